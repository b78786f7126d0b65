#pragma once
// A screen's art: sprites from an art-set file. An art set made empty stays
// empty. The reader and the software drawing here are what the framework's
// own art (the cursor) needs until the player interface brings the full art
// code: records are checked against the file's bytes and read in place, and
// chunk bitmaps of the compressed 16-bit kind are drawn (see Sprite.h).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/device/bitmap/QWDib.h"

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
  // The bitmap of the chunk at that file offset; null for an offset that is
  // not a chunk of the loaded file.
  QWDib* GetChunkBitmap(uint32_t chunkOffset) const;

  uint8_t m_UsesTextureFonts = 0;  // drawn with texture fonts inside a 3D scene
  uint8_t m_Textured = 0;          // sprites are drawn as textured quads
  std::string m_FileName;

 private:
  bool Validate() const;
  // Makes the bitmaps of every chunk the tables and rectangles name; false
  // when one of them is not a readable bitmap.
  bool MakeChunkBitmaps();
  bool AddChunk(uint32_t chunkOffset);

  std::vector<uint8_t> m_Image;
  // Sorted by offset; released before the image they point into.
  std::vector<std::pair<uint32_t, QWBitmapHandle>> m_Chunks;
  int m_PixelFormat = 15;
  std::vector<std::unique_ptr<CSprite>> m_Sprites;
};
