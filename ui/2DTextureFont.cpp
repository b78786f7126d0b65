/*
 * Draws flat text by asking a shared texture font for quads measured in line heights and scaling
 * them to screen pixels. Both text calls go through Layout, which fills the scratch arrays, and
 * then DrawQuads, which reads them back, so the two must run as a pair with no other layout in
 * between. Measuring and line breaking convert with the same pixel height, which keeps them in
 * step with what is drawn. Without a texture font, text has width zero and nothing is drawn.
 */
#include "ui/2DTextureFont.h"

#include <cmath>
#include <cstring>

#include "render/scene/RenderContext.h"
#include "ui/Sprite.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

C2DTextureFont::C2DTextureFont(CTextureFontManager* fonts, uint32_t charset, const char* face, int height,
                               CColor color, bool bold, bool italic, bool shadow, int shadowX, int shadowY,
                               CColor shadowColor) {
  m_Face = face != nullptr ? face : "";
  // Without a texture font the line height is still the one asked for, so
  // that screens lay their lines out alike.
  m_PixelHeight = float(height);
  m_Height = height;
  // The result is dropped: after a failure m_TextureFont stays null, which the other methods test
  // for.
  Create(fonts, charset, face, height, color, bold, italic, shadow, shadowX, shadowY, shadowColor);
}

C2DTextureFont::~C2DTextureFont() = default;

bool C2DTextureFont::Create(CTextureFontManager* fonts, uint32_t charset, const char* face, int height,
                            CColor color, bool bold, bool italic, bool shadow, int shadowX, int shadowY,
                            CColor shadowColor) {
  CTextureFont* font = fonts != nullptr ? fonts->FindOrCreate(charset, face, bold, italic) : nullptr;
  if (font == nullptr) return false;
  m_TextureFont = font;
  m_Color = color;
  m_PixelHeight = float(height);
  m_Height = height;
  m_Shadow = shadow;
  m_ShadowX = shadowX;
  m_ShadowY = shadowY;
  m_ShadowColor = shadowColor;
  return true;
}

int C2DTextureFont::GetTextWidth(const char* text, int count, bool countTrailingBlanks) {
  if (m_TextureFont == nullptr || text == nullptr) return 0;
  // Rounded up so that a box of this width holds the text: 3.21 line heights at 20 pixels are
  // 64.2, answered as 65.
  return int(std::ceil(m_TextureFont->MeasureText(text, count, countTrailingBlanks, false) * m_PixelHeight));
}

int C2DTextureFont::FindLineBreak(const char* text, int width) {
  const int length = text != nullptr ? int(std::strlen(text)) : 0;
  if (m_TextureFont == nullptr) return length;
  const int n =
      m_TextureFont->CountFittingChars(text, float(width) / m_PixelHeight, true, true, true, false, true);
  // The index of the last character that fits, or -1 when the whole text does: with 6 of 10
  // characters fitting the answer is 5. If none fits, n is 0 and the answer is -1 as well.
  return n != length ? n - 1 : -1;
}

void C2DTextureFont::Refresh() {
  if (m_TextureFont != nullptr) m_TextureFont->RebuildTexture();
}

int32_t C2DTextureFont::Layout(const char* text, const float clip[4], int32_t maxQuads, float& width) {
  // Each quad has four corners, with three position and two texture values each, hence 12 and 8.
  // Both arrays are resized together, so testing one covers both.
  if (m_Positions.size() < size_t(maxQuads) * 12) {
    m_Positions.resize(size_t(maxQuads) * 12);
    m_Uvs.resize(size_t(maxQuads) * 8);
  }
  return m_TextureFont->BuildQuads(text, width, clip, maxQuads, m_Positions.data(), m_Uvs.data());
}

void C2DTextureFont::DrawQuads(float x, float y, int32_t quads) {
  CRenderContext* context = GetSpriteRenderContext();
  if (context == nullptr || context->GetRasterizer() == nullptr || context->m_bInScene == 0) return;
  const auto pass = [&](float ox, float oy, uint32_t colour) {
    for (int32_t q = 0; q < quads; ++q) {
      const float* p = m_Positions.data() + 12 * q;
      const float* t = m_Uvs.data() + 8 * q;
      ScreenPolygonVertex corners[4];
      for (int k = 0; k < 4; ++k) {
        // The font's y runs along the line and its z points up, so z is subtracted to go down the
        // screen. The half pixel lines texels up with pixels where Direct3D puts pixel centres on
        // whole coordinates.
        corners[k].x = p[3 * k + 1] * m_PixelHeight + ox - 0.5f;
        corners[k].y = oy - p[3 * k + 2] * m_PixelHeight - 0.5f;
        corners[k].tu0 = t[2 * k];
        corners[k].tv0 = t[2 * k + 1];
        corners[k].colour = colour;
      }
      context->DrawScreenPolygon(corners, m_TextureFont->GetTexture(), 4, nullptr);
    }
  };
  // The shadow goes first so that the text covers it. Setting the top byte makes both passes
  // opaque, whatever alpha the colours carry.
  if (m_Shadow) pass(x + float(m_ShadowX), y + float(m_ShadowY), m_ShadowColor.value | 0xFF000000u);
  pass(x, y, m_Color.value | 0xFF000000u);
}

void C2DTextureFont::DrawText(UISurface*, int x, int y, const char* text, UIRect clip, int) {
  if (m_TextureFont == nullptr || text == nullptr || text[0] == 0) return;
  // The clip becomes line heights from the text's start, with up positive: at height 20 and x 100,
  // a right edge of 200 gives 5, and a bottom 20 pixels below y gives -1.
  const float units[4] = {float(clip.left - x) / m_PixelHeight, -float(clip.top - y) / m_PixelHeight,
                          float(clip.right - x) / m_PixelHeight, -float(clip.bottom - y) / m_PixelHeight};
  float width = 0.0f;
  const int32_t quads = Layout(text, units, int32_t(std::strlen(text)), width);
  DrawQuads(float(x), float(y), quads);
}

void C2DTextureFont::DrawTextInRect(UISurface*, const char* text, UIRect r, int) {
  if (m_TextureFont == nullptr || text == nullptr || text[0] == 0) return;
  // The rectangle's edges are inclusive: left 10 to right 109 is 100 pixels, or 5 line heights of
  // 20.
  const float lineWidth = float(r.right - r.left + 1) / m_PixelHeight;
  const float clip[4] = {0.0f, 0.0f, lineWidth, float(r.top - r.bottom + 1) / m_PixelHeight};
  int y = r.top;
  while (*text != 0) {
    const int32_t n = m_TextureFont->CountFittingChars(text, lineWidth, true, true, true, false, true);
    // A line that takes no character would never move the text on, and the loop would not end.
    if (n < 1) break;
    // Only the line's own characters: spaces give no quads, so a quad limit
    // of n alone would let the next line's first glyphs onto this one.
    m_Line.assign(text, size_t(n));
    float width = 0.0f;
    const int32_t quads = Layout(m_Line.c_str(), clip, n, width);
    DrawQuads(float(r.left), float(y), quads);
    y = int(float(y) + m_PixelHeight);
    if (y > r.bottom) break;
    text += n;
  }
}
