// The program's icon for the desktop menu: a flame rising from a green hill
// against a dusk sky, in a rounded square, drawn at each size of the icon
// theme and written as PNG files (uncompressed deflate blocks: the files stay
// small enough, and no compression library is needed).

#include "tools/makedata/Icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vnmake {
namespace {

// Channels run from 0 to 1, and the colour is not multiplied by its alpha.
struct Colour {
  float r, g, b, a;
};

// Each colour is weighted by the share of it that shows, then divided by the joint alpha; the
// early return avoids dividing by zero when both are clear.
Colour Over(const Colour& top, const Colour& below) {
  const float a = top.a + below.a * (1.0f - top.a);
  if (a <= 0.0f) return {0, 0, 0, 0};
  const auto mix = [&](float t, float b) { return (t * top.a + b * below.a * (1.0f - top.a)) / a; };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

// The clamp lets callers pass factors beyond 0 to 1 and get a flat end colour.
Colour Lerp(const Colour& a, const Colour& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The picture at a point of the unit square (y down).
Colour Sample(float x, float y) {
  // Rounded square.
  const float corner = 0.18f;
  // Only the part beyond an inner square of half-width 0.32 counts, so straight sides stay whole
  // and corners are cut round. At (0.05, 0.05) both parts are 0.13, and 0.0338 exceeds 0.0324, so
  // the point is clear.
  const float qx = std::max(std::fabs(x - 0.5f) - (0.5f - corner), 0.0f);
  const float qy = std::max(std::fabs(y - 0.5f) - (0.5f - corner), 0.0f);
  if (qx * qx + qy * qy > corner * corner) return {0, 0, 0, 0};

  Colour colour = Lerp({0.16f, 0.12f, 0.32f, 1}, {0.95f, 0.55f, 0.25f, 1}, y * 1.3f);
  // The hill, with a darker ridge of trees.
  const float hill = 0.74f - 0.16f * std::exp(-std::pow((x - 0.42f) / 0.32f, 2.0f));
  if (y > hill) colour = Lerp({0.25f, 0.50f, 0.18f, 1}, {0.10f, 0.28f, 0.10f, 1}, (y - hill) * 4.0f);
  for (int tree = 0; tree < 7; ++tree) {
    const float tx = 0.08f + tree * 0.14f;
    // Same formula as the hill's, taken at the tree's middle, so the two must change together or
    // the trees leave the ground.
    const float ground = 0.74f - 0.16f * std::exp(-std::pow((tx - 0.42f) / 0.32f, 2.0f));
    const float height = 0.09f + 0.02f * float(tree % 3);
    const float up = ground - y;
    // A triangle that narrows from 0.035 either side at the ground to nothing at its top.
    if (up > 0 && up < height && std::fabs(x - tx) < 0.035f * (1.0f - up / height))
      colour = {0.07f, 0.20f, 0.08f, 1};
  }
  // The flame: a teardrop with a hot core.
  const float fx = (x - 0.60f) / 0.17f;
  const float fy = (y - 0.60f) / 0.40f;  // 0 at its base, -1 at its tip
  if (fy < 0.12f && fy > -1.0f) {
    // Below the base the outline is a half ellipse that closes at 0.12, whose square is 0.0144;
    // above it the flame tapers to the tip. Both give width 1 at the base, so they meet without a
    // step.
    const float width = fy > 0 ? std::sqrt(std::max(0.0f, 1.0f - fy * fy / 0.0144f))
                               : std::pow(1.0f + fy, 0.8f) * (1.0f + 0.25f * std::sin(-fy * 7.0f));
    const float across = std::fabs(fx + 0.12f * std::sin(-fy * 5.0f)) / std::max(width, 0.001f);
    if (across < 1.0f) {
      const Colour outer{0.85f, 0.18f, 0.05f, 1};
      const Colour inner{1.0f, 0.85f, 0.25f, 1};
      // On the middle line the factor is 1.2 at the base, clamped to full yellow, and falls to 0.2
      // near the tip, which stays mostly red.
      colour = Over(Lerp(outer, inner, (1.0f - across) * (1.2f + fy)), colour);
    }
  }
  return colour;
}

void PutBig(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The CRC-32 that PNG uses, a byte at a time through a table built on the first call.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The length counts the body alone, while the checksum covers the type and the body.
void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& body) {
  PutBig(png, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBig(png, Crc32(typed.data(), typed.size()));
}

// Expects size * size * 4 bytes of RGBA, top row first.
std::vector<uint8_t> EncodePng(int size, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + y * size * 4, rgba.begin() + (y + 1) * size * 4);
  }
  std::vector<uint8_t> zlib{0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block's length field has 16 bits, hence the limit. The 256-pixel icon has 256 *
    // 1025 = 262400 raw bytes, which makes four full blocks and one of 260.
    const size_t count = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + count == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(uint8_t(count));
    zlib.push_back(uint8_t(count >> 8));
    // The length is followed by its complement, both low byte first, unlike PNG's own numbers.
    zlib.push_back(uint8_t(~count));
    zlib.push_back(uint8_t(~count >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + count);
    at += count;
    if (last) break;
  }
  // Adler-32 over the raw bytes, without the block headers; the zlib stream ends with it, high
  // byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig(zlib, (b << 16) | a);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig(header, uint32_t(size));
  PutBig(header, uint32_t(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

bool WriteIcons(const std::string& folder, const std::string& name) {
  for (int size : {32, 48, 64, 128, 256}) {
    constexpr int kSamples = 4;  // per side, for smooth edges
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const Colour c = Sample((x + (sx + 0.5f) / kSamples) / size, (y + (sy + 0.5f) / kSamples) / size);
            // Weighting by alpha keeps clear samples from darkening the rim. With 8 of 16 samples
            // opaque, the colour is divided by 8 and stays full, while alpha becomes 128.
            r += c.r * c.a;
            g += c.g * c.a;
            b += c.b * c.a;
            a += c.a;
          }
        }
        uint8_t* pixel = &rgba[(size_t(y) * size + x) * 4];
        const auto channel = [&](float premultiplied) {
          return uint8_t(std::lround(std::clamp(a > 0 ? premultiplied / a : 0.0f, 0.0f, 1.0f) * 255.0f));
        };
        pixel[0] = channel(r);
        pixel[1] = channel(g);
        pixel[2] = channel(b);
        pixel[3] = uint8_t(std::lround(a / (kSamples * kSamples) * 255.0f));
      }
    }
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path target = std::filesystem::path(folder) / "hicolor" / dimensions / "apps";
    std::error_code error;
    std::filesystem::create_directories(target, error);
    const std::vector<uint8_t> png = EncodePng(size, rgba);
    std::ofstream out(target / (name + ".png"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // A folder that could not be made also ends here, as the file then fails to open. Sizes
    // already written stay on disk.
    if (!out.good()) return false;
  }
  return true;
}

}  // namespace vnmake
