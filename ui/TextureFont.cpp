#include "ui/TextureFont.h"

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/font/FontFace.h"
#include "render/device/Texture.h"

namespace {

// The largest character height tried, in layout pixels.
constexpr int32_t kStartSize = 256;
// Space around every glyph in the layout (and in its texture rectangle).
constexpr int32_t kGap = 16;
constexpr int32_t kRectMargin = 4;
constexpr int32_t kDownsample = CTextureFont::kLayoutSize / CTextureFont::kTextureSize;
// Flags of the font texture: its own alpha, clamped, never mip-mapped.
constexpr uint32_t kClearedFlags = 0xC0000u;
constexpr uint32_t kSetFlags = 0x30A00u;
// The quad's overhang above the line and to both sides of a glyph.
constexpr float kOverhang = 1.0f / 512.0f;

enum class LayoutResult { kFits, kDoesNotFit, kFailure };

int32_t RoundUpTo16(int32_t value) {
  return (value + 15) & ~15;
}

// Places the glyphs 33 to 255 in rows on the layout bitmap; with pixels set
// it also draws them and records their texture rectangles.
LayoutResult LayOut(const plat::font::CFontFace& face, const plat::font::AbcWidth abc[256], uint8_t* pixels,
                    float rects[256][4]) {
  const int32_t h = face.GetCellHeight();
  if (h <= 0) return LayoutResult::kFailure;
  const int32_t size = CTextureFont::kLayoutSize;
  const int32_t rowStep = RoundUpTo16(h) + kGap;
  int32_t x = kGap, y = kGap;
  for (int32_t code = 33; code < 256; ++code) {
    const int32_t w = int32_t(abc[code].b);
    if (x + w + kRectMargin > size) {
      y += rowStep;
      x = kGap;
    }
    if (y + rowStep > size) return LayoutResult::kDoesNotFit;
    if (pixels != nullptr) {
      // A code the face has no glyph for stays blank.
      face.DrawGlyph(uint8_t(code), x - int32_t(abc[code].a), y, pixels, size, size);
      const float s = float(size);
      rects[code][0] = (float(x - kRectMargin) + 0.5f) / s;
      rects[code][1] = (float(y - kRectMargin) + 0.5f) / s;
      rects[code][2] = (float(x + w + kRectMargin) + 0.5f) / s;
      rects[code][3] = (float(y + h + kRectMargin) + 0.5f) / s;
    }
    x = RoundUpTo16(x + w) + kGap;
  }
  return LayoutResult::kFits;
}

}  // namespace

CTextureFont::CTextureFont() = default;
CTextureFont::~CTextureFont() = default;

void CTextureFont::Build(uint32_t charset, const char* face, bool bold, bool italic) {
  const std::string cacheName = CacheFileName(charset, face, bold, italic);
  if (LoadCache(cacheName.c_str())) return;
  m_Face = face != nullptr ? face : "";
  m_Bold = bold;
  m_Italic = italic;
  m_Charset = charset;
  plat::font::CFontFace fontFace;
  if (!fontFace.Open(m_Face.c_str(), bold, italic)) {
    DebugPrintf("No font face found for '%s'.\n", m_Face.c_str());
    return;
  }
  plat::font::AbcWidth abc[256];
  int32_t size = kStartSize;
  for (; size > 0; --size) {
    if (!fontFace.SetPixelHeight(size)) break;
    fontFace.GetAbcWidths(abc);
    if (LayOut(fontFace, abc, nullptr, m_Rects) != LayoutResult::kDoesNotFit) break;
  }
  if (size <= 0) return;
  DebugPrintf("Font Size: %d\n", size);

  std::vector<uint8_t> layout(size_t(kLayoutSize) * kLayoutSize, 0);
  std::memset(m_Rects, 0, sizeof m_Rects);
  LayOut(fontFace, abc, layout.data(), m_Rects);

  // Each 4 x 4 block of coverage becomes one texel's alpha, rounded.
  std::vector<uint32_t> texels(size_t(kTextureSize) * kTextureSize);
  for (int32_t ty = 0; ty < kTextureSize; ++ty)
    for (int32_t tx = 0; tx < kTextureSize; ++tx) {
      uint32_t sum = 0;
      for (int32_t by = 0; by < kDownsample; ++by) {
        const uint8_t* row = layout.data() + size_t(ty * kDownsample + by) * kLayoutSize + tx * kDownsample;
        for (int32_t bx = 0; bx < kDownsample; ++bx) sum += row[bx];
      }
      texels[size_t(ty) * kTextureSize + tx] = ((sum + 7) / 16) << 24 | 0x00FFFFFFu;
    }
  m_Texture = std::make_unique<CTexture>();
  m_Texture->Create(texels.data(), 4, kTextureSize, kTextureSize, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                    0xFF000000u, 0, m_Face.c_str(), true);

  const int32_t cell = fontFace.GetCellHeight();
  m_EmSize = float(size) * 0.25f;
  m_LineHeight = float(cell) * 0.25f;
  for (int32_t code = 0; code < 256; ++code) {
    m_Abc[code][0] = abc[code].a / float(cell);
    m_Abc[code][1] = abc[code].b / float(cell);
    m_Abc[code][2] = abc[code].c / float(cell);
    m_Kerning[code].clear();
  }
  for (const plat::font::KerningPair& pair : fontFace.GetKerningPairs())
    m_Kerning[pair.first].push_back({pair.second, pair.amount / float(cell)});
  SaveCache(cacheName.c_str());
  RebuildTexture();
}

void CTextureFont::RebuildTexture() {
  if (m_Texture == nullptr) return;
  m_Texture->SetFlagWord((m_Texture->GetFlags() & ~kClearedFlags) | kSetFlags);
  m_Texture->UpdateDerivedFlags();
}

float CTextureFont::KerningAmount(uint8_t first, uint8_t second) const {
  for (const Kerning& k : m_Kerning[first])
    if (k.second == second) return k.amount;
  return 0.0f;
}

float CTextureFont::MeasureText(const char* text, int32_t maxChars, bool countTrailingSpaces,
                                bool countLastWidths) const {
  if (text == nullptr) return 0.0f;
  float total = 0.0f, held = 0.0f, pending = 0.0f;
  for (int32_t i = 0; text[i] != 0 && (maxChars < 0 || i < maxChars); ++i) {
    const uint8_t c = uint8_t(text[i]);
    const uint8_t next = uint8_t(text[i + 1]);
    float width = pending + m_Abc[c][0] + m_Abc[c][1];
    pending = m_Abc[c][2] + KerningAmount(c, next);
    if (countLastWidths) {
      width += pending;
      pending = 0.0f;
    }
    if (c > 32) {
      total += held + width;
      held = 0.0f;
    } else {
      held += width;
    }
  }
  return countTrailingSpaces ? total + held : total;
}

int32_t CTextureFont::BuildQuads(const char* text, float& width, int32_t maxQuads, float* positions,
                                 float* uvs) const {
  width = 0.0f;
  if (text == nullptr) return 0;
  const float top = kOverhang, bottom = -1.0f - kOverhang;
  float x = 0.0f, pending = 0.0f;
  int32_t quads = 0;
  for (int32_t i = 0; text[i] != 0 && quads < maxQuads; ++i) {
    const uint8_t c = uint8_t(text[i]);
    x += pending + m_Abc[c][0];
    if (c > 32) {
      const float left = x - kOverhang, right = x + m_Abc[c][1] + kOverhang;
      const float* r = m_Rects[c];
      const float p[12] = {0, left, top, 0, right, top, 0, right, bottom, 0, left, bottom};
      const float t[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
      std::memcpy(positions + 12 * quads, p, sizeof p);
      std::memcpy(uvs + 8 * quads, t, sizeof t);
      ++quads;
    }
    x += m_Abc[c][1];
    pending = m_Abc[c][2] + KerningAmount(c, uint8_t(text[i + 1]));
  }
  width = x;
  return quads;
}
