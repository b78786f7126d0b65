#pragma once
// A TrueType font of the 2D toolkit: text is rasterised white on black into a
// scratch bitmap shared by every TrueType font, reduced to an anti-aliased
// coverage mask (optionally from a 2 or 4 times larger rendering) and blended
// in one colour into the surface, after an optional drop shadow.

#include <cstdint>
#include <memory>

#include "core/math/Color.h"
#include "ui/Font.h"

namespace plat::font {
class CTextFont;
}

class CTrueTypeFont : public CFont {
 public:
  CTrueTypeFont(uint32_t charset, const char* face, int height, CColor color, bool bold, bool italic,
                bool shadow, int shadowX, int shadowY, CColor shadowColor, int supersample);
  ~CTrueTypeFont() override;

  // Makes the face again with these settings; false (and no face) for a
  // face name of 31 or more characters.
  bool Create(uint32_t charset, const char* face, int height, CColor color, bool bold, bool italic,
              bool shadow, int shadowX, int shadowY, CColor shadowColor, int supersample);

  void DrawTextInRect(UISurface* surface, const char* text, UIRect r, int count) override;
  void DrawText(UISurface* surface, int x, int y, const char* text, UIRect clip, int count) override;
  int GetLineHeight() override;
  int GetTextHeight(const char* text) override;
  int FindLineBreak(const char* text, int width) override;
  int GetTextWidth(const char* text, int count, bool countTrailingBlanks) override;

  bool HasFace() const { return m_hFont != nullptr; }
  // The shared scratch bitmap's size; 0 before the first TrueType font.
  static void GetScratchSize(int32_t& width, int32_t& height);

  // Blends a coverage mask (rows pitch bytes apart, (0, 0) at d's uncut
  // top-left; right and bottom excluded) in colour c into the surface.
  static void BlendCoverage(UISurface* surface, UIRect d, CColor c, const uint8_t* coverage, int32_t pitch);

  std::unique_ptr<plat::font::CTextFont> m_hFont;
  CColor m_Color;
  bool m_Shadow = false;
  int32_t m_ShadowX = 0;
  int32_t m_ShadowY = 0;
  CColor m_ShadowColor;
  int32_t m_Supersample = 0;
  using Downsample = void (*)(const uint8_t* scratch, int32_t scratchPitch, uint8_t* coverage,
                              int32_t coveragePitch, int32_t width, int32_t height);
  Downsample m_Downsample = nullptr;

 private:
  // Rasterises the lines and blends them; the text rectangle's top-left in
  // surface pixels (times 2^s) is (x, y), the ink is cut to clip.
  void Render(UISurface* surface, const char* text, int count, int x, int y, UIRect clip, bool multiLine);
};
