#pragma once
// A screen's art: sprites from an art-set file. An art set made empty stays
// empty. The reader and the software drawing here are what the framework's
// own art (the cursor) needs until the player interface brings the full art
// code: records are checked against the file's bytes and read in place, and
// chunk bitmaps of the compressed 16-bit kind are drawn (see Sprite.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSprite;

class CArtSet {
 public:
  CArtSet();
  // Loads the file (not textured).
  explicit CArtSet(const char* fileName);
  ~CArtSet();
  CArtSet(const CArtSet&) = delete;
  CArtSet& operator=(const CArtSet&) = delete;

  // Reads the whole file; false (and no image) for a missing, unreadable or
  // damaged file.
  bool Load(const char* fileName, bool textured);
  // Brings the art up to the current art pixel format when it changed.
  void Reload();
  // The sprite of that name (letter case ignored), owned by the art set;
  // null without an image or such a sprite.
  CSprite* CreateSprite(const char* name);

  bool HasImage() const { return !m_Image.empty(); }
  bool IsTextured() const { return m_Textured != 0; }
  int GetPixelFormat() const { return m_PixelFormat; }
  const std::vector<uint8_t>& GetImage() const { return m_Image; }

  uint8_t m_UsesTextureFonts = 0;  // drawn with texture fonts inside a 3D scene
  uint8_t m_Textured = 0;          // sprites are drawn as textured quads
  std::string m_FileName;

 private:
  bool Validate() const;

  std::vector<uint8_t> m_Image;
  int m_PixelFormat = 15;
  std::vector<std::unique_ptr<CSprite>> m_Sprites;
};
