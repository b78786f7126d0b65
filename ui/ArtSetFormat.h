#pragma once
// Layout of art-set files and of the compressed 16-bit chunk bitmaps they
// hold, shared by the reader, the sprites and the demo-data writer. All
// numbers are little-endian; every offset counts from the start of the file.
//
// Header: 80 bytes not interpreted, u32 chunk count, i32 sprite count, the
// sprite record offsets, then the chunk offsets. Sprite record: name[64],
// i32 frame count, the frame record offsets. Frame record: bounds (4 x i32),
// f32 duration, i32 rectangle count, i32 hit-test mode, the rectangle record
// offsets. Rectangle record: source rectangle (4 x i32, inclusive), i32
// offset x, i32 offset y, u32 chunk offset. Chunk: 64 bytes not interpreted,
// then the bitmap.
//
// Compressed bitmap ("C2"): magic, u32 version 100, u32 image size, u32 width,
// u32 height, u32 colour depth (15 or 16), u8 1 = run-length rows, 16 bytes
// bounds, 16 spare bytes; then plain rows of u16 texels, or one u32 offset
// per row (from the image start) and the rows: runs {u8 code, u16 n, data}
// ended by a 0 byte; code 1 n transparent texels, 2 n x (u16 colour, u8 alpha
// 0..31), 3 n x u16 colour.

#include <cstdint>
#include <cstring>

namespace artset {

inline constexpr uint32_t kHeaderSize = 88;
inline constexpr uint32_t kSpriteHeaderSize = 68;
inline constexpr uint32_t kFrameHeaderSize = 28;
inline constexpr uint32_t kRectSize = 28;
inline constexpr uint32_t kChunkHeaderSize = 64;
inline constexpr uint32_t kBitmapHeaderSize = 55;
inline constexpr uint32_t kBitmapVersion = 100;

inline uint32_t Get32(const uint8_t* bytes, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, 4);
  return value;
}
inline uint16_t Get16(const uint8_t* bytes, uint64_t offset) {
  uint16_t value;
  std::memcpy(&value, bytes + offset, 2);
  return value;
}
inline bool Fits(uint64_t size, uint64_t offset, uint64_t length) {
  return offset <= size && length <= size - offset;
}

// The chunk's bitmap header and size lie inside the file; its rows are
// checked as they are read.
inline bool ChunkIsReadable(const uint8_t* bytes, uint64_t size, uint64_t chunk) {
  const uint64_t image = chunk + kChunkHeaderSize;
  if (!Fits(size, image, kBitmapHeaderSize)) return false;
  if (bytes[image] != 'C' || bytes[image + 1] != '2') return false;
  const uint32_t imageSize = Get32(bytes, image + 6);
  if (imageSize < kBitmapHeaderSize || !Fits(size, image, imageSize)) return false;
  const uint32_t width = Get32(bytes, image + 10);
  const uint32_t height = Get32(bytes, image + 14);
  if (width > 0x8000 || height > 0x8000) return false;
  const uint8_t rle = bytes[image + 22];
  const uint64_t body = rle != 0 ? 4ull * height : 2ull * width * height;
  return body <= imageSize - kBitmapHeaderSize;
}

}  // namespace artset
