#pragma once
// A TrueType face at one size with the metrics and drawing that 2D text is
// laid out by: a line is the face's ascender plus descender high, a text's
// extent is the sum of its characters' whole-pixel advances (no kerning), and
// a character's widths are its bearings and ink width. Text bytes are
// characters of the Windows Latin code page; a character the face has no
// glyph for advances by nothing.

#include <cstdint>

#include "platform/font/FontFace.h"

namespace plat::font {

class CTextFont {
 public:
  // A face of the family at an em size in pixels (the character height of
  // the face, without its line gap); false when no face opens.
  bool Create(const char* family, int32_t emPixels, bool bold, bool italic);
  bool IsValid() const { return m_Valid; }

  // Ascender plus descender, in pixels.
  int32_t GetHeight() const { return m_Height; }
  int32_t GetAscent() const { return m_Ascent; }
  int32_t GetAdvance(uint8_t code) const { return m_Advance[code]; }
  // Bearing before, ink width and bearing after, in whole pixels.
  void GetAbcWidths(uint8_t code, int32_t& a, int32_t& b, int32_t& c) const;
  // The width of the first count characters.
  int32_t GetTextWidth(const char* text, int32_t count) const;

  // Draws a line white on black: the pen at x, the line's top at y, into a
  // bitmap of rows pitch bytes apart with bytesPerPixel bytes a pixel (every
  // byte gets the coverage). Line feeds and carriage returns draw nothing.
  void DrawLine(const char* text, int32_t count, int32_t x, int32_t y, uint8_t* pixels, int32_t width,
                int32_t height, int32_t pitch, int32_t bytesPerPixel) const;

 private:
  CFontFace m_Face;
  bool m_Valid = false;
  int32_t m_Height = 0;
  int32_t m_Ascent = 0;
  int32_t m_Advance[256] = {};
  int32_t m_A[256] = {};
  int32_t m_B[256] = {};
};

}  // namespace plat::font
