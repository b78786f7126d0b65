/*
 * Opens a face at one size and caches its rounded metrics, so that measuring text needs only table
 * lookups. Create must succeed before DrawLine draws anything. GetTextWidth and DrawLine step by
 * the same m_Advance table, which keeps measured and drawn positions in agreement.
 */
#include "platform/font/TextFont.h"

#include <cmath>

namespace plat::font {

bool CTextFont::Create(const char* family, int32_t emPixels, bool bold, bool italic) {
  // Stays false until the tables are filled, so a failed Create also disables an earlier font.
  m_Valid = false;
  if (family == nullptr || emPixels <= 0 || !m_Face.Open(family, bold, italic) ||
      !m_Face.SetPixelHeight(emPixels))
    return false;
  m_Height = m_Face.GetCellHeight();
  m_Ascent = m_Face.GetAscent();
  AbcWidth abc[256];
  m_Face.GetAbcWidths(abc);
  for (int code = 0; code < 256; ++code) {
    const bool control = code == '\n' || code == '\r';
    m_Advance[code] = control ? 0 : int32_t(std::lround(abc[code].a + abc[code].b + abc[code].c));
    m_A[code] = control ? 0 : int32_t(std::lround(abc[code].a));
    m_B[code] = control ? 0 : int32_t(std::lround(abc[code].b));
  }
  m_Valid = true;
  return true;
}

void CTextFont::GetAbcWidths(uint8_t code, int32_t& a, int32_t& b, int32_t& c) const {
  a = m_A[code];
  b = m_B[code];
  // Taking c from the rounded advance keeps the sum exact: 0.6, 7.4 and 1.4 give an advance of 9,
  // then a = 1, b = 7, c = 1.
  c = m_Advance[code] - a - b;
}

int32_t CTextFont::GetTextWidth(const char* text, int32_t count) const {
  if (text == nullptr) return 0;
  int32_t width = 0;
  // The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
  for (int32_t i = 0; i < count && text[i] != '\0'; ++i) width += m_Advance[uint8_t(text[i])];
  return width;
}

void CTextFont::DrawLine(const char* text, int32_t count, int32_t x, int32_t y, uint8_t* pixels,
                         int32_t width, int32_t height, int32_t pitch, int32_t bytesPerPixel) const {
  if (!m_Valid || text == nullptr || pixels == nullptr) return;
  int32_t pen = x;
  for (int32_t i = 0; i < count && text[i] != '\0'; ++i) {
    const auto code = uint8_t(text[i]);
    if (code != '\n' && code != '\r' && code != ' ')
      m_Face.DrawGlyph(code, pen, y, pixels, width, height, pitch, bytesPerPixel);
    pen += m_Advance[code];
    // Past the bitmap's right edge nothing more shows.
    if (pen >= width && m_Advance[code] >= 0) break;
  }
}

}  // namespace plat::font
