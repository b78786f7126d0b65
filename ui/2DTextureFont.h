#pragma once
// A 2D font drawn as one textured screen quad per character from a shared
// texture font, for screens drawn on the textured path where no locked
// surface exists. The texture font lays text out for a line height of 1;
// this font scales by its height in pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Color.h"
#include "ui/Font.h"

class CTextureFont;
class CTextureFontManager;

class C2DTextureFont : public CFont {
 public:
  // height: pixels per line (the font manager passes 1.175 x the request).
  C2DTextureFont(CTextureFontManager* fonts, uint32_t charset, const char* face, int height, CColor color,
                 bool bold, bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor);
  ~C2DTextureFont() override;

  // False (nothing changed) when no texture font can be had.
  bool Create(CTextureFontManager* fonts, uint32_t charset, const char* face, int height, CColor color,
              bool bold, bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor);

  void DrawTextInRect(UISurface* surface, const char* text, UIRect r, int count) override;
  void DrawText(UISurface* surface, int x, int y, const char* text, UIRect clip, int count) override;
  int GetLineHeight() override { return int(m_PixelHeight); }
  int GetTextHeight(const char*) override { return int(m_PixelHeight); }
  int FindLineBreak(const char* text, int width) override;
  int GetTextWidth(const char* text, int count, bool countTrailingBlanks) override;
  void Refresh() override;

  CTextureFont* GetTextureFont() const { return m_TextureFont; }
  float GetPixelHeight() const { return m_PixelHeight; }

 private:
  // Lays out up to maxQuads quads of the text against the clip (font units)
  // into the scratch arrays; answers the quad count.
  int32_t Layout(const char* text, const float clip[4], int32_t maxQuads, float& width);
  void DrawQuads(float x, float y, int32_t quads);

  CTextureFont* m_TextureFont = nullptr;
  CColor m_Color{0xFFFFFFFFu};
  bool m_Shadow = false;
  int32_t m_ShadowX = 0;
  int32_t m_ShadowY = 0;
  CColor m_ShadowColor{0u};
  float m_PixelHeight = 11.0f;
  // Quad scratch, grown to the longest text drawn and then kept, so that a
  // frame's drawing allocates nothing.
  std::vector<float> m_Positions;
  std::vector<float> m_Uvs;
  std::string m_Line;
};
