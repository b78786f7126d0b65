/*
 * Packs and unpacks 4x4 texel blocks. Decoding rebuilds a palette of up to four colours from two
 * stored end points and looks up a 2-bit index per texel. Encoding fits a line through the block's
 * colours, takes its extremes as end points and gives each texel the nearest palette entry. Both
 * directions share Palette, and the DXT1 and DXT3 entry points differ in how they treat alpha and
 * in whether the order of the end points selects the mode.
 */
#include "platform/gfx/image/Dxt.h"

#include <cmath>
#include <cstring>

namespace plat::gfx::image {

namespace {

// Plain ints, so that the weighted sums in Palette and the signed differences in Distance need no
// casts.
struct Rgb {
  int r, g, b;
};

// Repeats the top bits in the freed low bits, so the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
Rgb Expand565(uint16_t c) {
  const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Clamps first, since a point on the fitted axis can lie outside 0..255, then rounds to the
// nearest step: 128 in five bits is (128 * 31 + 127) / 255 = 16.
uint16_t Pack565(int r, int g, int b) {
  auto q = [](int v, int max) {
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return (v * max + 127) / 255;
  };
  return static_cast<uint16_t>((q(r, 31) << 11) | (q(g, 63) << 5) | q(b, 31));
}

uint32_t Argb(int a, const Rgb& c) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
         (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}

// Put together byte by byte, low byte first, so neither the host's byte order nor the alignment of
// the block matters.
uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The four (or three) colours of a colour block.
void Palette(uint16_t c0, uint16_t c1, bool fourColour, Rgb* out, bool* transparent3) {
  const Rgb a = Expand565(c0), b = Expand565(c1);
  out[0] = a;
  out[1] = b;
  if (fourColour) {
    // Thirds, rounded down: between 255 and 0 the two inner entries are 170 and 85.
    out[2] = {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
    out[3] = {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
    *transparent3 = false;
  } else {
    out[2] = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    out[3] = {0, 0, 0};
    *transparent3 = true;
  }
}

void DecodeColour(const uint8_t* block, bool forceFour, uint32_t* texels, bool useAlpha) {
  const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
  Rgb pal[4];
  bool transparent3;
  // The order of the end points carries the mode: c0 > c1 means four colours, anything else three,
  // unless the caller forces four.
  Palette(c0, c1, forceFour || c0 > c1, pal, &transparent3);
  for (int i = 0; i < 16; ++i) {
    // One byte per row, leftmost texel in the low bits: texel 6 is in byte 5, bits 4 and 5.
    const int idx = (block[4 + i / 4] >> ((i % 4) * 2)) & 3;
    const int alpha = (useAlpha && transparent3 && idx == 3) ? 0 : 255;
    texels[i] = Argb(alpha, pal[idx]);
  }
}

int Distance(const Rgb& a, int r, int g, int b) {
  const int dr = a.r - r, dg = a.g - g, db = a.b - b;
  // Weighted towards green, as the eye is.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Picks two end points for the texels marked in `use` (principal axis of the
// colours, extremes of the projections) and writes the colour block.
// threeColour: the DXT1 mode with a transparent fourth entry.
void EncodeColour(const uint32_t* texels, const bool* use, bool threeColour, bool forceFourOrder,
                  uint8_t* block) {
  int n = 0;
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    mean[0] += (texels[i] >> 16) & 0xFF;
    mean[1] += (texels[i] >> 8) & 0xFF;
    mean[2] += texels[i] & 0xFF;
    ++n;
  }
  // Two equal end points decode in the three-colour mode, and bytes of 0xFF give all sixteen
  // texels index 3, the transparent entry. Returning here also avoids dividing by n = 0.
  if (n == 0) {  // nothing opaque: a transparent block
    Write16(block, 0);
    Write16(block + 2, 0);
    std::memset(block + 4, 0xFF, 4);
    return;
  }
  for (double& m : mean) m /= n;
  // Upper half of the symmetric covariance matrix, in the order rr, rg, rb, gg, gb, bb.
  double cov[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    const double r = ((texels[i] >> 16) & 0xFF) - mean[0];
    const double g = ((texels[i] >> 8) & 0xFF) - mean[1];
    const double b = (texels[i] & 0xFF) - mean[2];
    cov[0] += r * r;
    cov[1] += r * g;
    cov[2] += r * b;
    cov[3] += g * g;
    cov[4] += g * b;
    cov[5] += b * b;
  }
  // Power iteration for the principal axis, started from the covariance
  // column of the channel that varies most (a start orthogonal to the axis,
  // such as grey for a red-blue block, would never leave the origin).
  const double diag[3] = {cov[0], cov[3], cov[5]};
  const int k = diag[0] >= diag[1] ? (diag[0] >= diag[2] ? 0 : 2) : (diag[1] >= diag[2] ? 1 : 2);
  double axis[3] = {k == 0 ? cov[0] : (k == 1 ? cov[1] : cov[2]),
                    k == 0 ? cov[1] : (k == 1 ? cov[3] : cov[4]),
                    k == 0 ? cov[2] : (k == 1 ? cov[4] : cov[5])};
  // A block of a single colour has no covariance. Any axis will do then, as all projections are 0
  // and both end points land on the mean.
  if (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]) < 1e-9)
    axis[0] = axis[1] = axis[2] = 0.57735;
  // Each round multiplies by the matrix and scales back to length 1, which turns the axis towards
  // the direction of greatest spread. A vanishing product keeps the last axis instead of dividing
  // by almost zero.
  for (int it = 0; it < 8; ++it) {
    const double x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
    const double y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
    const double z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len < 1e-9) break;
    axis[0] = x / len;
    axis[1] = y / len;
    axis[2] = z / len;
  }
  double lo = 1e30, hi = -1e30;
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    const double t = (((texels[i] >> 16) & 0xFF) - mean[0]) * axis[0] +
                     (((texels[i] >> 8) & 0xFF) - mean[1]) * axis[1] +
                     ((texels[i] & 0xFF) - mean[2]) * axis[2];
    if (t < lo) lo = t;
    if (t > hi) hi = t;
  }
  auto point = [&](double t, int k) { return static_cast<int>(std::lround(mean[k] + axis[k] * t)); };
  uint16_t c0 = Pack565(point(hi, 0), point(hi, 1), point(hi, 2));
  uint16_t c1 = Pack565(point(lo, 0), point(lo, 1), point(lo, 2));
  bool four;
  if (threeColour) {
    // Swapping is harmless here because the indices are chosen later, against the palette of the
    // final order.
    if (c0 > c1) std::swap(c0, c1);  // c0 <= c1 selects the three-colour mode
    four = false;
  } else if (forceFourOrder) {
    if (c0 < c1) std::swap(c0, c1);
    four = true;  // DXT3 colour blocks always decode with four colours
  } else {
    if (c0 < c1) std::swap(c0, c1);
    if (c0 == c1) {
      // Equal end points cannot order for four colours; entry 0 alone is
      // exact then, whatever the mode.
      Write16(block, c0);
      Write16(block + 2, c1);
      std::memset(block + 4, 0, 4);
      return;
    }
    four = true;
  }
  Rgb pal[4];
  bool transparent3;
  // Uses the decoder's own palette, so distances are measured to the colours that decoding will
  // really give.
  Palette(c0, c1, four, pal, &transparent3);
  Write16(block, c0);
  Write16(block + 2, c1);
  uint8_t idx[4] = {0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (!use[i]) {
      best = 3;  // transparent entry (only reached in the three-colour mode)
    } else {
      const int r = (texels[i] >> 16) & 0xFF, g = (texels[i] >> 8) & 0xFF, b = texels[i] & 0xFF;
      int bestD = Distance(pal[0], r, g, b);
      // In the three-colour mode entry 3 is left out: a black opaque texel matched to it would
      // decode as transparent.
      const int entries = four ? 4 : 3;
      for (int k = 1; k < entries; ++k) {
        const int d = Distance(pal[k], r, g, b);
        if (d < bestD) {
          bestD = d;
          best = k;
        }
      }
    }
    idx[i / 4] = static_cast<uint8_t>(idx[i / 4] | (best << ((i % 4) * 2)));
  }
  std::memcpy(block + 4, idx, 4);
}

}  // namespace

void DecodeDxt1Block(const uint8_t* block, uint32_t* texels) {
  DecodeColour(block, false, texels, true);
}

// The colour half comes first because it writes whole texels with alpha 255; the loop then
// replaces that alpha. A factor of 17 spreads 0..15 over 0..255, so 8 becomes 136.
void DecodeDxt3Block(const uint8_t* block, uint32_t* texels) {
  DecodeColour(block + 8, true, texels, false);
  for (int i = 0; i < 16; ++i) {
    const int a = (block[i / 2] >> ((i % 2) * 4)) & 0xF;
    texels[i] = (texels[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(a * 17) << 24);
  }
}

// One texel below alpha 128 moves the whole block to the three-colour mode, so its opaque texels
// have three entries left to choose from.
void EncodeDxt1Block(const uint32_t* texels, uint8_t* block) {
  bool use[16];
  bool anyTransparent = false;
  for (int i = 0; i < 16; ++i) {
    use[i] = (texels[i] >> 24) >= 128;
    anyTransparent |= !use[i];
  }
  EncodeColour(texels, use, anyTransparent, false, block);
}

void EncodeDxt3Block(const uint32_t* texels, uint8_t* block) {
  // Two alphas per byte, the even texel in the low half. Rounded to 4 bits, 128 gives (128 * 15 +
  // 127) / 255 = 8.
  for (int i = 0; i < 8; ++i) {
    const uint32_t a0 = ((texels[2 * i] >> 24) * 15 + 127) / 255;
    const uint32_t a1 = ((texels[2 * i + 1] >> 24) * 15 + 127) / 255;
    block[i] = static_cast<uint8_t>(a0 | (a1 << 4));
  }
  bool use[16];
  // Alpha has its own half of the block, so even fully transparent texels take part in the colour
  // fit.
  for (bool& u : use) u = true;
  EncodeColour(texels, use, false, true, block + 8);
}

}  // namespace plat::gfx::image
