/*
 * Draws text into a surface's pixels with smoothed edges. Create makes the face 1, 2 or 4 times
 * larger than asked, and the measuring methods scale their results back. DrawText and
 * DrawTextInRect both lead to Render, which draws the lines into a scratch bitmap, reduces it to a
 * coverage mask and has BlendCoverage mix the colour into the surface, the shadow before the text.
 * All fonts share the one scratch, and each Render overwrites it, so drawing must stay on one
 * thread at a time.
 */
#include "ui/TrueTypeFont.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/font/TextFont.h"

namespace {

// The scratch bitmap every TrueType font draws into (24 bits, the ink's
// coverage in the blue byte) and the coverage mask reduced from it, one byte
// per scratch pixel. Made by the first font, kept for the program's life.
struct Scratch {
  // 0 means there is no scratch: the constructor then makes one, and Render draws nothing.
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> bits;
  std::vector<uint8_t> coverage;

  // False (and no scratch) when the memory cannot be had.
  bool Resize(int32_t w, int32_t h) {
    try {
      // Rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes and gets a pitch
      // of 16.
      pitch = (w * 3 + 3) & ~3;
      bits.assign(size_t(pitch) * size_t(h), 0);
      coverage.assign(size_t(w) * size_t(h), 0);
      // Set only after both buffers exist, so the sizes never promise more memory than there is.
      width = w;
      height = h;
      return true;
    } catch (const std::bad_alloc&) {
      bits = {};
      coverage = {};
      width = height = pitch = 0;
      return false;
    }
  }
};

Scratch& SharedScratch() {
  static Scratch scratch;
  return scratch;
}

void CopyCoverage(const uint8_t* scratch, int32_t scratchPitch, uint8_t* coverage, int32_t coveragePitch,
                  int32_t w, int32_t h) {
  for (int32_t v = 0; v < h; ++v) {
    const uint8_t* row = scratch + ptrdiff_t(v) * scratchPitch;
    uint8_t* out = coverage + ptrdiff_t(v) * coveragePitch;
    for (int32_t u = 0; u < w; ++u) out[u] = row[u * 3];
  }
}

// Each output byte is the mean of an N x N block of scratch pixels, rounded down: for N = 2, the
// values 255, 255, 0, 0 give 510 / 4 = 127. w and h count output pixels, so w * N by h * N scratch
// pixels are read and must have been cleared or drawn.
template <int N>
void AverageCoverage(const uint8_t* scratch, int32_t scratchPitch, uint8_t* coverage, int32_t coveragePitch,
                     int32_t w, int32_t h) {
  for (int32_t v = 0; v < h; ++v) {
    uint8_t* out = coverage + ptrdiff_t(v) * coveragePitch;
    for (int32_t u = 0; u < w; ++u) {
      int sum = 0;
      for (int dy = 0; dy < N; ++dy) {
        const uint8_t* row = scratch + ptrdiff_t(v * N + dy) * scratchPitch + ptrdiff_t(u) * N * 3;
        for (int dx = 0; dx < N; ++dx) sum += row[dx * 3];
      }
      out[u] = uint8_t(sum / (N * N));
    }
  }
}

// The 5-bit blend of the bitmap library: old + new x l / 32 - old x l / 32.
int Blend5(int oldValue, int newValue, int level) {
  // The two products are rounded down separately: old 31, new 0, level 16 gives 31 + 0 - 15 = 16.
  return std::clamp(oldValue + newValue * level / 32 - oldValue * level / 32, 0, 31);
}

// Dividing by 256 falls just short of the new colour: a = 255 over black turns 255 into 254.
// BlendCoverage therefore writes fully covered pixels directly.
int Blend8(int oldValue, int newValue, int a) {
  return (oldValue * (255 - a) + newValue * a) / 256;
}

}  // namespace

CTrueTypeFont::CTrueTypeFont(uint32_t charset, const char* face, int height, CColor color, bool bold,
                             bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor,
                             int supersample) {
  Scratch& scratch = SharedScratch();
  // Four times 640 x 480, the size Render wants for such a surface, so drawing on one needs no
  // second allocation.
  if (scratch.width == 0) scratch.Resize(2560, 1920);
  Create(charset, face, height, color, bold, italic, shadow, shadowX, shadowY, shadowColor, supersample);
}

CTrueTypeFont::~CTrueTypeFont() = default;

void CTrueTypeFont::GetScratchSize(int32_t& width, int32_t& height) {
  width = SharedScratch().width;
  height = SharedScratch().height;
}

// False means only that the name is null or longer than 30 characters. A face that could not be
// made still returns true but leaves m_hFont null; widths and heights are then 0 and drawing does
// nothing. The old font is dropped first, so it does not survive a failed call.
bool CTrueTypeFont::Create(uint32_t, const char* face, int height, CColor color, bool bold, bool italic,
                           bool shadow, int shadowX, int shadowY, CColor shadowColor, int supersample) {
  m_hFont.reset();
  m_Face = face != nullptr ? face : "";
  m_Height = height;
  m_Color = color;
  m_Shadow = shadow;
  m_ShadowX = shadowX;
  m_ShadowY = shadowY;
  m_ShadowColor = shadowColor;
  // Every metric is shifted by the factor: one outside 0..2 would shift by a
  // negative or absurd count.
  m_Supersample = std::clamp(supersample, 0, 2);
  m_Downsample = m_Supersample == 1   ? &AverageCoverage<2>
                 : m_Supersample == 2 ? &AverageCoverage<4>
                                      : &CopyCoverage;
  // A shadow without an offset would lie hidden under the text, so it gets one from the height: 12
  // gives (1, 0), 32 gives (2, 3).
  if (shadow && shadowX == 0 && shadowY == 0) {
    if (height < 14) {
      m_ShadowX = 1;
      m_ShadowY = 0;
    } else {
      m_ShadowX = height / 19 + 1;
      m_ShadowY = height / 16 + 1;
    }
  }
  if (face == nullptr || std::strlen(face) >= 31) return false;
  auto font = std::make_unique<plat::font::CTextFont>();
  if (font->Create(face, height * (1 << m_Supersample), bold, italic)) m_hFont = std::move(font);
  return true;
}

int CTrueTypeFont::GetLineHeight() {
  return m_hFont != nullptr ? m_hFont->GetHeight() >> m_Supersample : 0;
}

int CTrueTypeFont::GetTextHeight(const char* text) {
  if (text == nullptr || text[0] == '\0') return GetLineHeight();
  return GetLineHeight();
}

// Newlines at the end never count, blanks there only on request: for "ab \n" two characters are
// measured without trailing blanks, three with them.
int CTrueTypeFont::GetTextWidth(const char* text, int count, bool countTrailingBlanks) {
  if (text == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(text));
  if (count < 0 || count > length) count = length;
  while (count > 0) {
    const char last = text[count - 1];
    if (last == '\n' || (!countTrailingBlanks && (last == ' ' || last == '\t'))) {
      --count;
    } else {
      break;
    }
  }
  if (count < 1 || m_hFont == nullptr) return 0;
  // The sum is scaled down once, not each character: two advances of 5 at factor 2 give 10 >> 1 =
  // 5, where rounding each would give 4.
  return m_hFont->GetTextWidth(text, count) >> m_Supersample;
}

int CTrueTypeFont::FindLineBreak(const char* text, int width) {
  const int w = width * (1 << m_Supersample);
  int sum = 0;
  int measured = 0;
  // The callback gives the width of the first i characters from a running sum, so each advance is
  // fetched once. The sum never shrinks, so this relies on i not going down from one call to the
  // next.
  return FindBreak(text, w, [&](int i) {
    if (m_hFont == nullptr) return -1;
    while (measured < i) sum += m_hFont->GetAdvance(uint8_t(text[measured++]));
    return sum;
  });
}

// Draws a single line: newlines at the end are dropped, and one inside the text does not start a
// new line.
void CTrueTypeFont::DrawText(UISurface* surface, int x, int y, const char* text, UIRect clip, int count) {
  if (surface == nullptr || surface->m_Pixels == nullptr || m_hFont == nullptr || text == nullptr) return;
  const int length = static_cast<int>(std::strlen(text));
  if (count < 0 || count > length) count = length;
  while (count > 0 && text[count - 1] == '\n') --count;
  if (count == 0) return;
  Render(surface, text, count, x, y, clip, false);
}

// The rectangle is both the origin and the clip. Lines break at newlines only; nothing is wrapped
// to its width here.
void CTrueTypeFont::DrawTextInRect(UISurface* surface, const char* text, UIRect r, int count) {
  if (surface == nullptr || surface->m_Pixels == nullptr || m_hFont == nullptr || text == nullptr) return;
  const int length = static_cast<int>(std::strlen(text));
  if (count < 0 || count > length) count = length;
  if (count == 0) return;
  Render(surface, text, count, r.left, r.top, r, true);
}

void CTrueTypeFont::Render(UISurface* surface, const char* text, int count, int x, int y, UIRect clip,
                           bool multiLine) {
  Scratch& scratch = SharedScratch();
  // The scratch follows the surface at the largest factor even when this font uses a smaller one,
  // so fonts of different factors on one surface share it without reallocating.
  if ((scratch.width != 4 * surface->m_Width || scratch.height != 4 * surface->m_Height) &&
      !scratch.Resize(4 * surface->m_Width, 4 * surface->m_Height))
    return;
  if (scratch.width <= 0 || scratch.height <= 0) return;
  const int k = 1 << m_Supersample;
  // From here to the final shift, positions and sizes are in enlarged pixels, k to each surface
  // pixel.
  const int X = x * k, Y = y * k;
  const UIRect c{clip.left * k, clip.top * k, clip.right * k, clip.bottom * k};
  const int lineHeight = m_hFont->GetHeight();

  // The text's extent: the widest line by the number of lines. A first
  // character whose ink reaches left of its pen is moved right, so that its
  // ink begins at the rectangle's edge.
  int pen = 0;
  int lines = 1;
  int width = 0;
  if (multiLine) {
    int32_t a = 0, b = 0, cw = 0;
    m_hFont->GetAbcWidths(uint8_t(text[0]), a, b, cw);
    if (a < 0) pen = -a;
    int start = 0;
    // Runs one step past the text so that the last line, which has no newline, is measured too:
    // "ab\ncd" is measured at i = 2 and at i = 5, giving 2 lines.
    for (int i = 0; i <= count; ++i) {
      if (i < count && text[i] != '\n') continue;
      width = std::max(width, m_hFont->GetTextWidth(text + start, i - start));
      if (i < count) ++lines;
      start = i + 1;
    }
  } else {
    width = m_hFont->GetTextWidth(text, count);
  }
  width += pen;
  const int height = lines * lineHeight;

  // Ink left of or above the clip falls off the scratch bitmap, so the ink at
  // the clip's edge lands at its origin.
  const int kx = std::min(0, X - c.left);
  const int ky = std::min(0, Y - c.top);
  const int dRight = std::min(width + kx, scratch.width - 1);
  const int dBottom = std::min(height + ky, scratch.height - 1);
  if (dRight <= 0 || dBottom <= 0) return;
  // Rounded up to whole k x k blocks, so that the averaging at the edge does not take in pixels of
  // an earlier text: with k = 4, 10 columns become 12. The cap is the last whole block of the
  // scratch.
  const int clearW = std::min((dRight + k - 1) / k * k, scratch.width - scratch.width % k);
  const int clearH = std::min((dBottom + k - 1) / k * k, scratch.height - scratch.height % k);
  for (int row = 0; row < clearH; ++row)
    std::memset(&scratch.bits[size_t(row) * size_t(scratch.pitch)], 0, size_t(clearW) * 3);

  int start = 0;
  int line = 0;
  // Splits the text as the measuring loop did, so the lines drawn match the height counted. For a
  // single line the body runs once, at i = count.
  for (int i = 0; i <= count; ++i) {
    if (i < count && !(multiLine && text[i] == '\n')) continue;
    m_hFont->DrawLine(text + start, i - start, kx + pen, ky + line * lineHeight, scratch.bits.data(), clearW,
                      clearH, scratch.pitch, 3);
    ++line;
    start = i + 1;
  }
  // Mask rows lie scratch.width apart whatever the text's width; BlendCoverage has to be given the
  // same pitch.
  m_Downsample(scratch.bits.data(), scratch.pitch, scratch.coverage.data(), scratch.width, clearW / k,
               clearH / k);

  // The text's rectangle cut to the clip and to the scratch bitmap, in
  // surface pixels.
  UIRect r{std::max(X, c.left), std::max(Y, c.top), std::min(X + width, c.right),
           std::min(Y + height, c.bottom)};
  // The mask was refreshed only for clearW by clearH; beyond that it still holds an earlier text.
  r.right = std::min(r.right, r.left + clearW);
  r.bottom = std::min(r.bottom, r.top + clearH);
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Left and top are multiples of k, so they shift exactly; right and bottom round down.
  r = {r.left >> m_Supersample, r.top >> m_Supersample, r.right >> m_Supersample, r.bottom >> m_Supersample};
  // The shadow uses the same mask, moved, and goes first so that the text covers it.
  if (m_Shadow) {
    const UIRect s{r.left + m_ShadowX, r.top + m_ShadowY, r.right + m_ShadowX, r.bottom + m_ShadowY};
    BlendCoverage(surface, s, m_ShadowColor, scratch.coverage.data(), scratch.width);
  }
  BlendCoverage(surface, r, m_Color, scratch.coverage.data(), scratch.width);
}

// The mask's first byte belongs to (d.left, d.top) even when that point is off the surface: with
// d.left = -3, surface column 0 reads mask column 3. Only the loop bounds are cut to the surface,
// not the origin.
void CTrueTypeFont::BlendCoverage(UISurface* surface, UIRect d, CColor c, const uint8_t* coverage,
                                  int32_t pitch) {
  if (surface == nullptr || surface->m_Pixels == nullptr || coverage == nullptr) return;
  const int left = std::max(d.left, 0), top = std::max(d.top, 0);
  const int right = std::min(d.right, surface->m_Width), bottom = std::min(d.bottom, surface->m_Height);
  int depth = surface->m_BitsPerPixel;
  const int surfacePitch = surface->m_Pitch;
  // A 24-bit surface laid out four bytes a pixel is a 32-bit one.
  if (depth == 24 && surface->m_Width > 0 && surfacePitch >= surface->m_Width * 4) depth = 32;
  auto* bytes = static_cast<uint8_t*>(surface->m_Pixels);
  const int red = c.Red(), green = c.Green(), blue = c.Blue();
  // Five bits a channel serve both 15 and 16 bit surfaces, green included.
  const int r5 = red >> 3, g5 = green >> 3, b5 = blue >> 3;
  for (int py = top; py < bottom; ++py) {
    const uint8_t* mask = coverage + ptrdiff_t(py - d.top) * pitch;
    uint8_t* row = bytes + ptrdiff_t(py) * surfacePitch;
    for (int px = left; px < right; ++px) {
      const int a = mask[px - d.left];
      if (a == 0) continue;
      if (depth == 32 || depth == 24) {
        // Bytes lie in the order blue, green, red; the fourth byte of a 32-bit pixel is left
        // alone.
        uint8_t* p = row + ptrdiff_t(px) * (depth / 8);
        if (a == 255) {
          p[0] = uint8_t(blue), p[1] = uint8_t(green), p[2] = uint8_t(red);
        } else {
          p[0] = uint8_t(Blend8(p[0], blue, a));
          p[1] = uint8_t(Blend8(p[1], green, a));
          p[2] = uint8_t(Blend8(p[2], red, a));
        }
      } else if (depth == 16 || depth == 15) {
        auto* p = reinterpret_cast<uint16_t*>(row + ptrdiff_t(px) * 2);
        const int v = *p;
        int oldR, oldG, oldB;
        if (depth == 16) {
          // Only the upper five of green's six bits are read, and the lowest is written back as 0.
          oldR = (v >> 11) & 31, oldG = (v >> 6) & 31, oldB = v & 31;
        } else {
          oldR = (v >> 10) & 31, oldG = (v >> 5) & 31, oldB = v & 31;
        }
        // Coverage falls into 32 steps: 128 gives level 16, and anything below 8 gives level 0,
        // which keeps the old channel values.
        const int l = a == 255 ? 32 : a / 8;
        const int nr = a == 255 ? r5 : Blend5(oldR, r5, l);
        const int ng = a == 255 ? g5 : Blend5(oldG, g5, l);
        const int nb = a == 255 ? b5 : Blend5(oldB, b5, l);
        *p = depth == 16 ? uint16_t((nr << 11) | (ng << 6) | nb) : uint16_t((nr << 10) | (ng << 5) | nb);
      }
    }
  }
}
