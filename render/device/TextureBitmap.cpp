#include "render/device/TextureBitmap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files/Crc32.h"
#include "platform/debug/Debug.h"
#include "render/device/ColourPalette.h"
#include "render/device/DDTexture.h"

namespace {

// Larger sides than any device takes; a description beyond them is refused so
// that a damaged size cannot ask for gigabytes.
constexpr uint32_t kMaxBitmapSide = 16384;

constexpr uint32_t kRequestMask = kBitmapSquare | kBitmapPowerOfTwo | kBitmapMipLevels | kBitmapStandardArgb;

bool IsPowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

uint32_t NextPowerOfTwo(uint32_t v) {
  return v <= 1 ? 1 : std::bit_ceil(v);
}

uint32_t Expand5(uint32_t v) {
  return v << 3;
}

}  // namespace

int32_t FloorLog2(uint32_t value) {
  return value == 0 ? -1 : 31 - std::countl_zero(value);
}

CTextureBitmap::~CTextureBitmap() {
  m_Desc.m_Flags &= ~uint32_t(kBitmapKeepTexels);
  FreePixels();
}

void CTextureBitmap::ClearTexels() {
  m_Texels.clear();
  m_Texels.shrink_to_fit();
  m_LevelOffsets.clear();
  m_LevelOffsets.shrink_to_fit();
}

void CTextureBitmap::SetTexels(std::vector<uint8_t> texels, std::vector<uint32_t> offsets) {
  m_Texels = std::move(texels);
  if (!m_Texels.empty()) m_Texels.resize(size_t(m_Desc.m_TotalSize) + 3, 0);
  m_LevelOffsets = std::move(offsets);
}

void CTextureBitmap::FreePixels() {
  if ((m_Desc.m_Flags & kBitmapKeepTexels) != 0) return;
  m_Desc.m_Flags |= kBitmapNoTexels;
  ClearTexels();
  m_Palette.clear();
  m_Palette.shrink_to_fit();
}

void CTextureBitmap::Init(const void* pixels, uint32_t bytesPerTexel, uint32_t width, uint32_t height,
                          uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                          uint32_t requests, bool copy) {
  m_OpaqueBounds = TextureOpaqueBounds{};
  // An image without texels has nothing to analyse or resample.
  const auto* source = width != 0 && height != 0 ? static_cast<const uint8_t*>(pixels) : nullptr;
  if (bytesPerTexel == 0 || bytesPerTexel > 4 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    // Nothing sound can be described from such an image.
    plat::debug::OutputDebugString("CTexture: Unknown Texture Data Format!\n");
    ClearTexels();
    m_Desc = TextureBitmapDesc{};
    m_Desc.m_Flags = kBitmapNoTexels;
    return;
  }
  TextureBitmapDesc& d = m_Desc;
  d.m_BytesPerTexel = bytesPerTexel;
  d.m_RedMask = redMask;
  d.m_GreenMask = greenMask;
  d.m_BlueMask = blueMask;
  d.m_AlphaMask = alphaMask;

  if (alphaMask != 0) {
    bool allZero = true;
    if (source == nullptr) {
      d.m_Flags |= kBitmapAlphaZero;
    } else {
      const size_t count = size_t(width) * height;
      for (size_t i = 0; i < count; ++i) {
        const uint32_t alpha = ReadTexelWord(source + i * bytesPerTexel, bytesPerTexel) & alphaMask;
        if (alpha == 0) {
          d.m_Flags |= kBitmapAlphaZero;
        } else {
          allZero = false;
          if (alpha < alphaMask) d.m_Flags |= kBitmapAlphaPartial;
        }
      }
    }
    if (allZero) d.m_Flags |= kBitmapAlphaAllZero;
  }
  if (redMask != 0 || greenMask != 0 || blueMask != 0) d.m_Flags |= kBitmapColourMasks;
  if (bytesPerTexel == 4 && redMask == 0xFF0000u && greenMask == 0xFF00u && blueMask == 0xFFu &&
      alphaMask == 0xFF000000u) {
    d.m_Flags |= kBitmapStandardArgb;
  }
  if (IsPowerOfTwo(width) && IsPowerOfTwo(height)) d.m_Flags |= kBitmapPowerOfTwo;
  if (width == height) d.m_Flags |= kBitmapSquare;

  d.m_Width = width;
  d.m_Height = height;
  bool copyNeeded = false;
  if ((requests & kRequestMask) != 0) {
    d.m_Width = std::max(d.m_Width, 4u);
    d.m_Height = std::max(d.m_Height, 4u);
  }
  if ((requests & kBitmapPowerOfTwo) != 0 && !(IsPowerOfTwo(d.m_Width) && IsPowerOfTwo(d.m_Height))) {
    d.m_Width = NextPowerOfTwo(d.m_Width);
    d.m_Height = NextPowerOfTwo(d.m_Height);
    d.m_Flags |= kBitmapPowerOfTwo;
    copyNeeded = true;
  }
  if ((requests & kBitmapSquare) != 0 && d.m_Width != d.m_Height) {
    d.m_Width = d.m_Height = std::max(d.m_Width, d.m_Height);
    d.m_Flags |= kBitmapSquare;
    copyNeeded = true;
  }
  if (d.m_Width != width || d.m_Height != height) copyNeeded = true;
  d.m_Log2Width = FloorLog2(d.m_Width);
  d.m_Log2Height = FloorLog2(d.m_Height);
  d.m_Level0Size = d.m_Width * d.m_Height * bytesPerTexel;
  if ((requests & kBitmapMipLevels) != 0) {
    d.m_Flags |= kBitmapMipLevels;
    d.m_LevelCount = uint32_t(std::max(0, std::min(d.m_Log2Width, d.m_Log2Height) + 1));
    copyNeeded = true;
  } else {
    d.m_LevelCount = 1;
  }
  ClearTexels();
  if ((requests & kBitmapNoTexels) != 0) {
    d.m_Flags |= kBitmapNoTexels;
    d.m_TotalSize = 0;
    return;
  }
  std::vector<uint32_t> offsets(d.m_LevelCount);
  uint32_t total = 0;
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) {
    offsets[i] = total;
    total += d.m_Level0Size >> (2 * i);
  }
  d.m_TotalSize = total;
  d.m_Flags &= ~uint32_t(kBitmapNoTexels);
  std::vector<uint8_t> texels(size_t(total) + 3, 0);
  if (source != nullptr) {
    (void)copy;  // the texels are always this bitmap's own
    (void)copyNeeded;
    ResampleNearest(source, texels.data(), width, height, d.m_Width, d.m_Height, bytesPerTexel);
    const TexelMasks masks = GetMasks();
    for (uint32_t i = 0; i + 1 < d.m_LevelCount; ++i) {
      DownsampleLevel(texels.data() + offsets[i], texels.data() + offsets[i + 1], d.m_Width >> i,
                      d.m_Height >> i, bytesPerTexel, masks);
    }
  }
  m_Texels = std::move(texels);
  m_LevelOffsets = std::move(offsets);

  if ((requests & kRequestMask) != 0 && alphaMask != 0xFF000000u) {
    plat::debug::OutputDebugString("CTexture: Converting input into standard 32bit ARGB format.\n");
    ConvertFormat(4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u);
  }
  if (source != nullptr) FindOpaqueBounds();
}

void CTextureBitmap::FindOpaqueBounds() {
  m_OpaqueBounds = TextureOpaqueBounds{};
  const TextureBitmapDesc& d = m_Desc;
  const bool palettized = (d.m_Flags & kBitmapPalette) != 0;
  if ((d.m_Flags & kBitmapDxt3) != 0 || (d.m_AlphaMask == 0 && !palettized)) return;
  const uint32_t bytes = d.m_BytesPerTexel;
  if (bytes == 0 || d.m_Width == 0 || d.m_Height == 0 || size_t(d.m_Width) * d.m_Height * bytes > m_Texels.size())
    return;
  // The columns and rows that hold a texel with any alpha.
  uint32_t left = d.m_Width, right = 0, top = d.m_Height, bottom = 0;
  for (uint32_t y = 0; y < d.m_Height; ++y) {
    const uint8_t* row = m_Texels.data() + size_t(y) * d.m_Width * bytes;
    for (uint32_t x = 0; x < d.m_Width; ++x) {
      const uint32_t word = ReadTexelWord(row + size_t(x) * bytes, bytes);
      const bool shows = palettized ? (word >= m_Palette.size() || (m_Palette[word] >> 24) != 0)
                                    : (word & d.m_AlphaMask) != 0;
      if (!shows) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (left > right) return;
  // A bilinear sample reaches half a texel beyond the texel centres it
  // blends; a wrapped image brings its last column in before its first.
  auto span = [](uint32_t first, uint32_t last, uint32_t size, float& from, float& to) {
    const float n = float(size);
    from = last + 1 == size ? 0.0f : std::max(0.0f, (float(first) - 0.5f) / n);
    to = first == 0 ? 1.0f : std::min(1.0f, (float(last) + 1.5f) / n);
  };
  span(left, right, d.m_Width, m_OpaqueBounds.u0, m_OpaqueBounds.u1);
  span(top, bottom, d.m_Height, m_OpaqueBounds.v0, m_OpaqueBounds.v1);
}

void CTextureBitmap::ConvertFormat(uint32_t bytesPerTexel, uint32_t redMask, uint32_t greenMask,
                                   uint32_t blueMask, uint32_t alphaMask) {
  TextureBitmapDesc& d = m_Desc;
  // Block-compressed texels have no per-texel word to convert.
  if (m_Texels.empty() || (d.m_Flags & kBitmapDxt3) != 0 || d.m_BytesPerTexel == 0) return;
  const uint32_t oldBytes = d.m_BytesPerTexel;
  if ((d.m_Flags & kBitmapHasAlpha) == 0 && d.m_AlphaMask != 0) {
    const size_t count = d.m_TotalSize / oldBytes;
    for (size_t i = 0; i < count; ++i) {
      uint8_t* texel = m_Texels.data() + i * oldBytes;
      WriteTexelWord(texel, oldBytes, ReadTexelWord(texel, oldBytes) | d.m_AlphaMask);
    }
  }
  const bool palettized = (d.m_Flags & kBitmapPalette) != 0;
  std::vector<uint8_t> converted(size_t(d.m_Width) * d.m_Height * bytesPerTexel + 3, 0);
  ConvertPixels(m_Texels.data(), converted.data(), d.m_Width, d.m_Height, d.m_Width * oldBytes,
                d.m_Width * bytesPerTexel, oldBytes, GetMasks(), bytesPerTexel,
                TexelMasks{redMask, greenMask, blueMask, alphaMask}, palettized ? m_Palette.data() : nullptr,
                uint32_t(m_Palette.size()), 255);
  // The texels are colours now: the palette no longer describes them.
  if (palettized) {
    d.m_Flags &= ~uint32_t(kBitmapPalette);
    m_Palette.clear();
  }
  d.m_Flags &= ~uint32_t(kBitmapStandardArgb);
  const uint32_t width = d.m_Width, height = d.m_Height;
  Init(converted.data(), bytesPerTexel, width, height, redMask, greenMask, blueMask, alphaMask, d.m_Flags,
       true);
}

void CTextureBitmap::ConvertToStandardArgb() {
  const TextureBitmapDesc& d = m_Desc;
  if (d.m_BytesPerTexel == 4 && d.m_RedMask == 0xFF0000u && d.m_GreenMask == 0xFF00u &&
      d.m_BlueMask == 0xFFu && d.m_AlphaMask == 0xFF000000u && (d.m_Flags & kBitmapPalette) == 0) {
    return;
  }
  ConvertFormat(4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u);
}

uint8_t* CTextureBitmap::GetLevelData(uint32_t level) {
  if (m_Texels.empty() || level >= m_LevelOffsets.size()) return nullptr;
  return m_Texels.data() + m_LevelOffsets[level];
}

const uint8_t* CTextureBitmap::GetLevelData(uint32_t level) const {
  return const_cast<CTextureBitmap*>(this)->GetLevelData(level);
}

uint32_t CTextureBitmap::GetLevelWidth(uint32_t level) const {
  if (level > 31) return 0;
  return std::max(m_Desc.m_Width >> level, m_Desc.m_Width != 0 ? 1u : 0u);
}

uint32_t CTextureBitmap::GetLevelHeight(uint32_t level) const {
  if (level > 31) return 0;
  return std::max(m_Desc.m_Height >> level, m_Desc.m_Height != 0 ? 1u : 0u);
}

uint32_t CTextureBitmap::GetLevelSize(uint32_t level) const {
  return level < 16 ? m_Desc.m_Level0Size >> (2 * level) : 0;
}

uint8_t* CTextureBitmap::GetPixelPtr(int32_t x, int32_t y) {
  if (m_Texels.empty() || m_LevelOffsets.empty() || x < 0 || y < 0 || uint32_t(x) >= m_Desc.m_Width ||
      uint32_t(y) >= m_Desc.m_Height) {
    return nullptr;
  }
  const uint64_t at = (uint64_t(y) * m_Desc.m_Width + uint32_t(x)) * m_Desc.m_BytesPerTexel;
  if (at >= m_Desc.m_TotalSize) return nullptr;
  return m_Texels.data() + at;
}

uint32_t& CTextureBitmap::GetPixelColor(uint32_t& colour, float u, float v, int32_t level,
                                        uint32_t addressing) const {
  const TextureBitmapDesc& d = m_Desc;
  if (!(u >= -4048.0f && u <= 4048.0f)) u = 0.0f;
  if (!(v >= -4048.0f && v <= 4048.0f)) v = 0.0f;
  if (m_Texels.empty()) {
    if (m_DeviceTexture != nullptr) {
      m_DeviceTexture->SampleColour(colour, u, v, level);
      if (!HasAlpha()) colour |= 0xFF000000u;
    } else {
      colour = 0xFFFFFFFFu;
    }
    return colour;
  }
  if (d.m_Width == 0 || d.m_Height == 0 || d.m_LevelCount == 0 || m_LevelOffsets.empty()) {
    colour = d.m_AlphaMask != 0 ? 0u : 0xFF000000u;
    return colour;
  }
  // A level beyond the chain reads the last one.
  const uint32_t last = std::min<uint32_t>(d.m_LevelCount, uint32_t(m_LevelOffsets.size())) - 1;
  const uint32_t lv = level < 0 ? 0u : std::min(uint32_t(level), last);

  auto address = [](int32_t t, uint32_t side, bool clamp, bool mirror) -> uint32_t {
    const int32_t s = int32_t(side);
    if (clamp) return uint32_t(std::clamp(t, 0, s - 1));
    if (mirror) {
      int64_t m = std::llabs(int64_t(t)) % (2 * int64_t(s));
      if (m >= s) m = 2 * int64_t(s) - m - 1;
      return uint32_t(m);
    }
    return uint32_t(t) & (side - 1);
  };
  int32_t x = int32_t(u * float(d.m_Width));
  int32_t y = int32_t(v * float(d.m_Height));
  uint32_t ux =
      address(x, d.m_Width, (addressing & kAddressClampU) != 0, (addressing & kAddressMirrorU) != 0);
  uint32_t uy =
      address(y, d.m_Height, (addressing & kAddressClampV) != 0, (addressing & kAddressMirrorV) != 0);
  ux >>= lv;
  uy >>= lv;
  const uint8_t* base = m_Texels.data() + m_LevelOffsets[lv];
  const uint8_t* end = m_Texels.data() + d.m_TotalSize;
  const uint32_t levelWidth = GetLevelWidth(lv);

  if ((d.m_Flags & kBitmapPalette) != 0) {
    const int32_t shift = std::max(0, d.m_Log2Width - int32_t(lv));
    const uint8_t* p = base + (size_t(uy) << shift) + ux;
    const uint32_t index = p < end ? *p : 0xFFFFFFFFu;
    colour = index < m_Palette.size() ? m_Palette[index] : 0u;
    return colour;
  }
  if ((d.m_Flags & kBitmapDxt3) != 0) {
    const uint8_t* block = base + size_t(levelWidth) * 4 * (uy / 4) + size_t(ux / 4) * 16;
    if (block + 16 > end) {
      colour = 0;
      return colour;
    }
    const uint32_t c0 = uint32_t(block[8]) | uint32_t(block[9]) << 8;
    const uint32_t c1 = uint32_t(block[10]) | uint32_t(block[11]) << 8;
    const uint32_t rgb0[3] = {Expand5(c0 >> 11), ((c0 >> 5) & 63u) << 2, Expand5(c0 & 31u)};
    const uint32_t rgb1[3] = {Expand5(c1 >> 11), ((c1 >> 5) & 63u) << 2, Expand5(c1 & 31u)};
    const uint32_t row = uint32_t(block[2 * (uy & 3)]) | uint32_t(block[2 * (uy & 3) + 1]) << 8;
    const uint32_t alpha = ((row >> (4 * (ux & 3))) & 15u) << 4;
    const uint32_t index = (block[12 + (uy & 3)] >> (2 * (ux & 3))) & 3u;
    uint32_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      if (index == 0) {
        rgb[c] = rgb0[c];
      } else if (index == 1) {
        rgb[c] = rgb1[c];
      } else {
        const float f0 = index == 2 ? 0.666666f : 0.333333f;
        const float f1 = index == 2 ? 0.333333f : 0.666666f;
        const uint32_t a = std::min<uint32_t>(uint32_t(float(rgb0[c]) * f0), 255u);
        const uint32_t b = std::min<uint32_t>(uint32_t(float(rgb1[c]) * f1), 255u);
        rgb[c] = std::min<uint32_t>(a + b, 255u);
      }
    }
    colour = alpha << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    return colour;
  }
  const size_t at = (size_t(d.m_Width >> lv) * uy + ux) * d.m_BytesPerTexel;
  const uint8_t* p = base + at;
  if (p + d.m_BytesPerTexel > end) {
    colour = 0;
    return colour;
  }
  colour = TexelToArgb(ReadTexelWord(p, d.m_BytesPerTexel), GetMasks());
  if (!HasAlpha()) colour |= 0xFF000000u;
  return colour;
}

uint32_t CTextureBitmap::ComputeKey() const {
  if (m_Texels.empty()) return 0;
  uint32_t words[13] = {m_Desc.m_Width,
                        m_Desc.m_Height,
                        m_Desc.m_BytesPerTexel,
                        m_Desc.m_RedMask,
                        m_Desc.m_GreenMask,
                        m_Desc.m_BlueMask,
                        m_Desc.m_AlphaMask,
                        m_Desc.m_Flags,
                        uint32_t(m_Desc.m_Log2Width),
                        uint32_t(m_Desc.m_Log2Height),
                        m_Desc.m_LevelCount,
                        m_Desc.m_Level0Size,
                        m_Desc.m_TotalSize};
  uint32_t key = Crc32Update(0, words, int32_t(sizeof(words)));
  for (uint32_t offset : m_LevelOffsets) key = Crc32Update(key, &offset, 4);
  return Crc32Update(key, m_Texels.data(), int32_t(m_Desc.m_TotalSize));
}

bool CTextureBitmap::IsDescriptionConsistent(const TextureBitmapDesc& d) {
  if (d.m_BytesPerTexel < 1 || d.m_BytesPerTexel > 4) return false;
  if (d.m_Width > kMaxBitmapSide || d.m_Height > kMaxBitmapSide) return false;
  if (d.m_Log2Width != FloorLog2(d.m_Width) || d.m_Log2Height != FloorLog2(d.m_Height)) return false;
  const int32_t chain = std::max(1, std::min(d.m_Log2Width, d.m_Log2Height) + 1);
  if (d.m_LevelCount < 1 || d.m_LevelCount > uint32_t(chain)) return false;
  if (uint64_t(d.m_Width) * d.m_Height * d.m_BytesPerTexel != d.m_Level0Size) return false;
  uint64_t total = 0;
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) total += d.m_Level0Size >> (2 * i);
  return total == d.m_TotalSize;
}

void CTextureBitmap::Palettize(const CColourPalette& palette) {
  ConvertToStandardArgb();
  if (m_Texels.empty()) return;
  TextureBitmapDesc& d = m_Desc;
  std::vector<uint8_t> indices;
  indices.reserve(d.m_TotalSize / 4 + 3);
  std::vector<uint32_t> offsets(d.m_LevelCount);
  for (uint32_t level = 0; level < d.m_LevelCount && level < m_LevelOffsets.size(); ++level) {
    offsets[level] = uint32_t(indices.size());
    const uint8_t* data = GetLevelData(level);
    const size_t count = size_t(GetLevelSize(level)) / 4;
    for (size_t i = 0; i < count; ++i) {
      const int32_t index = palette.FindNearest(ReadTexelWord(data + i * 4, 4));
      indices.push_back(index < 0 ? uint8_t(255) : uint8_t(index));
    }
  }
  d.m_BytesPerTexel = 1;
  d.m_RedMask = d.m_GreenMask = d.m_BlueMask = d.m_AlphaMask = 0;
  d.m_Flags = (d.m_Flags & ~uint32_t(kBitmapStandardArgb)) | kBitmapPalette;
  d.m_Level0Size = d.m_Width * d.m_Height;
  d.m_TotalSize = uint32_t(indices.size());
  SetTexels(std::move(indices), std::move(offsets));
  m_Palette = palette.GetColours();
}
