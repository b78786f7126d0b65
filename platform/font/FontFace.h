#pragma once
// TrueType faces for text drawn from textures. A face is found by its family
// name through fontconfig, so that the game's Windows face names reach the
// free faces installed as their metric-compatible stand-ins, and rasterised by
// FreeType into 8-bit coverage bitmaps. Character codes are those of the
// Windows Latin code page.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::font {

// The file of the face that best matches the family and style: a face file
// added for the program (AddFontFile) of that family first, then fontconfig,
// which reaches the metric-compatible stand-ins of the common Windows faces;
// a face it has none for is aliased to the nearest installed family. Empty
// when fontconfig finds none.
std::string FindFaceFile(const char* family, bool bold, bool italic);

// Adds the faces of a font file to the program's own face table, as if they
// were installed, until RemoveFontFile; false when the file holds no face.
// The first face's family name goes to family when given.
bool AddFontFile(const std::string& path, std::string* family = nullptr);
// False when the file was not added.
bool RemoveFontFile(const std::string& path);

// The Unicode code point of a character of the Windows Latin code page.
uint32_t CodePoint(uint8_t code);

// UTF-16 text as narrow text in the Windows Latin code page, the one
// single-byte code page of every narrow text (code page 0 and any other value
// mean that one): a character outside it becomes '?', a surrogate pair one
// '?'. The text ends at its first U+0000. Answers the bytes written with a
// terminator, as the conversion the string tables were written for does.
int WideToNarrow(std::u16string_view text, std::string& out, uint32_t codePage);

// Space before, glyph width and space after, in pixels.
struct AbcWidth {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
};

struct KerningPair {
  uint8_t first = 0;
  uint8_t second = 0;
  float amount = 0.0f;  // pixels
};

class CFontFace {
 public:
  CFontFace();
  ~CFontFace();
  CFontFace(const CFontFace&) = delete;
  CFontFace& operator=(const CFontFace&) = delete;

  // Opens the face matching the family and style; false when none is found
  // or the file cannot be read.
  bool Open(const char* family, bool bold, bool italic);
  bool IsOpen() const;
  // Character height (the em) in pixels.
  bool SetPixelHeight(int32_t pixels);
  // Ascent plus descent in pixels at the current height.
  int32_t GetCellHeight() const;
  int32_t GetAscent() const;
  // Widths of the codes 0 to 255 at the current height.
  void GetAbcWidths(AbcWidth out[256]) const;
  // The kerning pairs among the codes 0 to 255 that move the pen.
  std::vector<KerningPair> GetKerningPairs() const;
  // Draws a glyph with its cell's top-left at (x, y): the pen at x, the
  // cell top at y. Coverage adds (saturating) into the bitmap; pixels outside
  // are clipped.
  bool DrawGlyph(uint8_t code, int32_t x, int32_t y, uint8_t* pixels, int32_t width, int32_t height) const;
  // The same into a bitmap of rows pitch bytes apart with bytesPerPixel
  // bytes a pixel, each byte of a pixel given the coverage (white ink).
  bool DrawGlyph(uint8_t code, int32_t x, int32_t y, uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                 int32_t bytesPerPixel) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};

}  // namespace plat::font
