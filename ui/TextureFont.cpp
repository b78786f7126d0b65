#include "ui/TextureFont.h"

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/3DVector.h"
#include "platform/font/FontFace.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/ShadedMesh.h"

namespace {

// The largest character height tried, in layout pixels.
constexpr int32_t kStartSize = 256;
// Space around every glyph in the layout (and in its texture rectangle).
constexpr int32_t kGap = 16;
constexpr int32_t kRectMargin = 4;
constexpr int32_t kDownsample = CTextureFont::kLayoutSize / CTextureFont::kTextureSize;
// Requests of the font texture's bitmap: square, power of two, standard
// ARGB and its mip levels. Text drawn small or at a slant is sampled from the
// smaller levels, so they must hold the glyphs too.
constexpr uint32_t kBitmapRequests = 0x113u;
// Flags of the font texture: its own alpha, clamped, not mirrored.
constexpr uint32_t kClearedFlags = 0xC0000u;
constexpr uint32_t kSetFlags = 0x30A00u;
constexpr uint32_t kTextureClass = 0x300u;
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
  const bool cached = IsCacheableFace(face);
  if (!cached) DebugPrintf("Texture font face '%s' names a path; it is not cached.\n", face);
  const std::string cacheName = CacheFileName(charset, face, bold, italic);
  if (cached && LoadCache(cacheName.c_str())) return;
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
                    0xFF000000u, kBitmapRequests, m_Face.c_str(), true);
  // Format class 3: the glyphs' alpha blends them over what lies behind
  // (without it every glyph's quad is drawn solid).
  m_Texture->SetFlags(kTextureClass, 0, 0, false);
  KeepTexels();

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
  if (cached) SaveCache(cacheName.c_str());
  RebuildTexture();
}

void CTextureFont::KeepTexels() {
  // The texture is made in memory, not read from a texture file: once its
  // texels were freed after an upload, a display device made anew (a level's
  // video mode, the menus' again) would get an empty texture and every text
  // drawn with the font would vanish.
  if (m_Texture != nullptr && m_Texture->GetBitmap() != nullptr)
    m_Texture->GetBitmap()->GetDesc().m_Flags |= kBitmapKeepTexels;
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

int32_t CTextureFont::CountFittingChars(const char* text, float width, bool wordBreak, bool spacesVisible,
                                        bool lowerBoundary, bool trailingWidths, bool stopAfterNewline) const {
  if (text == nullptr) return 0;
  float total = 0.0f, held = 0.0f, pending = 0.0f;
  float previousTotal = 0.0f, lastTotal = 0.0f;
  int32_t previousEnd = 0, lastEnd = 0, wordStart = 0;
  bool stopped = false;
  for (int32_t i = 0; text[i] != 0; ++i) {
    const uint8_t c = uint8_t(text[i]);
    float w = pending + m_Abc[c][0] + m_Abc[c][1];
    pending = m_Abc[c][2] + KerningAmount(c, uint8_t(text[i + 1]));
    if (trailingWidths) {
      w += pending;
      pending = 0.0f;
    }
    if (c > 32 || spacesVisible) {
      previousTotal = lastTotal;
      previousEnd = lastEnd;
      total += held + w;
      held = 0.0f;
      lastTotal = total;
      lastEnd = i + 1;
    } else {
      held += w;
    }
    if (c <= 32) wordStart = i + 1;
    if (total >= width && (!wordBreak || wordStart != 0)) stopped = true;
    if (stopAfterNewline && c == '\n') {
      stopped = true;
      wordStart = i + 1;
    }
    if (stopped) break;
  }
  if (!stopped) return lastEnd;
  if (wordBreak) return wordStart;
  if (lowerBoundary) return previousEnd;
  return std::fabs(width - previousTotal) < std::fabs(lastTotal - width) ? previousEnd : lastEnd;
}

int32_t CTextureFont::BuildQuads(const char* text, float& width, const float* clip, int32_t maxQuads,
                                 float* positions, float* uvs) const {
  width = 0.0f;
  if (text == nullptr) return 0;
  float top = kOverhang, bottom = -1.0f - kOverhang;
  if (clip != nullptr) {
    if (clip[1] < 0.0f) top = clip[1];
    if (clip[3] > -1.0f) bottom = clip[3];
  }
  float x = 0.0f, pending = 0.0f;
  int32_t quads = 0;
  for (int32_t i = 0; text[i] != 0 && quads < maxQuads; ++i) {
    const uint8_t c = uint8_t(text[i]);
    x += pending + m_Abc[c][0];
    const bool outside = clip != nullptr && (x >= clip[2] || x + m_Abc[c][1] <= clip[0]);
    if (c > 32 && !outside) {
      const float* r = m_Rects[c];
      // The line band's v runs from the rectangle's bottom up to its top.
      const auto vAt = [r](float y) { return r[3] + (y + 1.0f + kOverhang) * (r[1] - r[3]) * 0.99610895f; };
      const float vTop = top == kOverhang ? r[1] : vAt(top);
      const float vBottom = bottom == -1.0f - kOverhang ? r[3] : vAt(bottom);
      float left = x - kOverhang, right = x + m_Abc[c][1] + kOverhang;
      float uL = r[0], uR = r[2];
      if (clip != nullptr && right > left) {
        const float du = (uR - uL) / (right - left);
        if (left < clip[0]) {
          uL += (clip[0] - left) * du;
          left = clip[0];
        }
        if (right > clip[2]) {
          uR -= (right - clip[2]) * du;
          right = clip[2];
        }
      }
      const float p[12] = {0, left, top, 0, right, top, 0, right, bottom, 0, left, bottom};
      const float t[8] = {uL, vTop, uR, vTop, uR, vBottom, uL, vBottom};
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

std::unique_ptr<CShadedMesh> CTextureFont::CreateTextMesh(const char* text, float& width, const float* clip) const {
  width = 0.0f;
  if (text == nullptr) return nullptr;
  // No part of the line band -1 .. 0 inside the clip: nothing to show.
  if (clip != nullptr && (clip[1] <= -1.0f || clip[3] >= 0.0f)) return nullptr;
  int32_t visible = 0;
  {
    float x = 0.0f, pending = 0.0f;
    for (int32_t i = 0; text[i] != 0; ++i) {
      const uint8_t c = uint8_t(text[i]);
      x += pending + m_Abc[c][0];
      const bool outside = clip != nullptr && (x >= clip[2] || x + m_Abc[c][1] <= clip[0]);
      if (c > 32 && !outside) ++visible;
      x += m_Abc[c][1];
      pending = m_Abc[c][2] + KerningAmount(c, uint8_t(text[i + 1]));
    }
  }
  if (visible == 0) return nullptr;
  auto mesh = std::make_unique<CShadedMesh>("3d Text", uint32_t(visible), m_Texture.get());
  // The texture stays the font's.
  mesh->m_Flags |= meshflags::kTexturesNotOwned;
  std::vector<float> positions(size_t(visible) * 12), uvs(size_t(visible) * 8);
  const int32_t quads = BuildQuads(text, width, clip, visible, positions.data(), uvs.data());
  for (int32_t v = 0; v < 4 * quads; ++v) {
    mesh->m_AllPositions[size_t(v)] = C3DVector(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
    mesh->m_TexCoords[size_t(v)] = {uvs[2 * v], uvs[2 * v + 1]};
  }
  mesh->ComputeFaceNormals();
  mesh->SetUniformNormal(1.0f, 0.0f, 0.0f);
  mesh->UpdateBounds();
  return mesh;
}
