#pragma once
// A TrueType face rendered once into a 512 x 512 texture (white, the glyph
// coverage in alpha) with per-character widths and kerning, so that text can
// be drawn as textured quads. Every metric is in line-height units: 1.0 is
// the face's cell height, so a caller drawing at line height s multiplies
// every width by s.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CShadedMesh;
class CTexture;

class CTextureFont {
 public:
  static constexpr int32_t kTextureSize = 512;
  // The glyphs are laid out four times larger and averaged down.
  static constexpr int32_t kLayoutSize = 2048;

  struct Kerning {
    uint16_t second = 0;
    float amount = 0.0f;
  };

  CTextureFont();
  virtual ~CTextureFont();
  CTextureFont(const CTextureFont&) = delete;
  CTextureFont& operator=(const CTextureFont&) = delete;

  // Renders the face at the largest size whose glyphs 33 to 255 fit the
  // layout. A face that cannot be found leaves a font without glyphs.
  void Build(uint32_t charset, const char* face, bool bold, bool italic);
  // Sets the flags the display device needs to make the texture again
  // (after a device reset the device textures are gone).
  void RebuildTexture();

  // Width of the text in line-height units (maxChars < 0: all of it).
  float MeasureText(const char* text, int32_t maxChars, bool countTrailingSpaces, bool countLastWidths) const;
  // How many characters of the text fit the width (line-height units). With
  // word break a line ends at a word start, though never before its first
  // word; spaces visible counts spaces as characters that end a run; lower
  // boundary keeps the count below the width instead of the nearer one.
  int32_t CountFittingChars(const char* text, float width, bool wordBreak, bool spacesVisible,
                            bool lowerBoundary, bool trailingWidths, bool stopAfterNewline) const;
  // The quads of a string: per quad four positions (0, along, up) with the
  // line's top at 0 and its bottom at -1, and four (u, v); at most maxQuads.
  // clip (or null): left, top, right, bottom relative to the text's origin,
  // y upward; glyphs outside it are left out, those across it cut. Returns
  // the quad count; width receives the pen position after the last character.
  int32_t BuildQuads(const char* text, float& width, const float* clip, int32_t maxQuads, float* positions,
                     float* uvs) const;
  // A mesh named "3d Text" of the string's quads with the font's texture;
  // null for a null text, a text without visible characters or a clip that
  // hides the whole line band -1 .. 0.
  std::unique_ptr<CShadedMesh> CreateTextMesh(const char* text, float& width, const float* clip) const;

  // The cache file of a face, set and style (TextureFontCache.cpp): every
  // font is kept there once rendered, and read from there on later runs.
  static std::string CacheFileName(uint32_t charset, const char* face, bool bold, bool italic);
  // Faces come from screen meshes' properties: one that could name a file
  // outside the font folder is rendered but never cached.
  static bool IsCacheableFace(const char* face);
  bool SaveCache(const char* fileName) const;
  bool LoadCache(const char* fileName);
  // The bytes of the cache file, and their reading: false (the font
  // unchanged) for another version or a record cut short.
  void WriteCacheImage(std::vector<uint8_t>& out) const;
  bool ReadCacheImage(const uint8_t* data, size_t size);

  CTexture* GetTexture() const { return m_Texture.get(); }
  const float* GetAbc(uint8_t code) const { return m_Abc[code]; }
  const float* GetTextureRect(uint8_t code) const { return m_Rects[code]; }
  const std::vector<Kerning>& GetKerning(uint8_t code) const { return m_Kerning[code]; }
  float GetEmSize() const { return m_EmSize; }
  float GetLineHeight() const { return m_LineHeight; }
  const std::string& GetFace() const { return m_Face; }
  bool IsBold() const { return m_Bold; }
  bool IsItalic() const { return m_Italic; }
  uint32_t GetCharset() const { return m_Charset; }
  // The pixel size the glyphs were rendered at (0 before a build).
  int32_t GetRenderedSize() const { return int32_t(m_EmSize * 4.0f + 0.5f); }

 private:
  float KerningAmount(uint8_t first, uint8_t second) const;
  // Marks the texture's bitmap to keep its texels after each upload.
  void KeepTexels();

  std::vector<Kerning> m_Kerning[256];
  float m_Abc[256][3] = {};
  float m_Rects[256][4] = {};
  std::unique_ptr<CTexture> m_Texture;
  float m_EmSize = 0.0f;
  float m_LineHeight = 0.0f;
  std::string m_Face;
  bool m_Bold = false;
  bool m_Italic = false;
  uint32_t m_Charset = 0;
};
