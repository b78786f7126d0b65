#pragma once
// Texel conversions of the OpenGL back end for the formats GL cannot take
// as they are (paletted texels, A8R3G3B2, luminance): the device format the
// game locks and writes on one side, tightly packed R, G, B, A bytes on the
// other.

#include <cstddef>
#include <cstdint>

namespace plat::gfx::gl {

// Device format numbers as stored in texture, mesh and cache files.
namespace fmt {
constexpr uint32_t kR8G8B8 = 20;
constexpr uint32_t kA8R8G8B8 = 21;
constexpr uint32_t kX8R8G8B8 = 22;
constexpr uint32_t kR5G6B5 = 23;
constexpr uint32_t kX1R5G5B5 = 24;
constexpr uint32_t kA1R5G5B5 = 25;
constexpr uint32_t kA4R4G4B4 = 26;
constexpr uint32_t kR3G3B2 = 27;
constexpr uint32_t kA8 = 28;
constexpr uint32_t kA8R3G3B2 = 29;
constexpr uint32_t kX4R4G4B4 = 30;
constexpr uint32_t kA8P8 = 40;
constexpr uint32_t kP8 = 41;
constexpr uint32_t kL8 = 50;
constexpr uint32_t kA8L8 = 51;
constexpr uint32_t kA4L4 = 52;
constexpr uint32_t kDXT1 = 0x31545844;  // 'DXT1'
constexpr uint32_t kDXT2 = 0x32545844;
constexpr uint32_t kDXT3 = 0x33545844;
constexpr uint32_t kDXT4 = 0x34545844;
constexpr uint32_t kDXT5 = 0x35545844;
constexpr uint32_t kD16Lockable = 70;
constexpr uint32_t kD32 = 71;
constexpr uint32_t kD15S1 = 73;
constexpr uint32_t kD24S8 = 75;
constexpr uint32_t kD24X8 = 77;
constexpr uint32_t kD24X4S4 = 79;
constexpr uint32_t kD16 = 80;
}  // namespace fmt

// One texel of the device format to R, G, B, A bytes. `palette` (256 entries of
// R, G, B, flags) is used for paletted formats; null gives opaque black.
void DecodeTexel(uint32_t format, const uint8_t* src, const uint8_t* palette, uint8_t rgba[4]);
// R, G, B, A bytes to one texel of the device format (paletted formats store
// nothing; they are never written from RGBA).
void EncodeTexel(uint32_t format, const uint8_t rgba[4], uint8_t* dst);

// A whole level (width x height texels, rows `pitch` bytes apart) to tightly
// packed RGBA8 rows; and back.
void DecodeLevel(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 const uint8_t* palette, uint8_t* rgba);
void EncodeLevel(uint32_t format, const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* dst,
                 uint32_t pitch);

// Channel widths: expand an n-bit value to 8 bits and reduce 8 bits to n bits
// (rounded to the nearest, so that expanding and reducing round-trips).
inline uint8_t Expand(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}
inline uint32_t Reduce(uint8_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value * max + 127) / 255;
}

}  // namespace plat::gfx::gl
