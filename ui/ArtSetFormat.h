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
// A chunk's bitmap is any image the bitmap library reads ("C2" compressed
// sprites, "QW" palettized bitmaps).
//
// Files we write mark the 80-byte block: the magic word, the layout version,
// then a zero-terminated note of what the file holds. The reader does not
// look at it, so files of other writers load too.

#include <cstdint>
#include <cstring>

namespace artset {

inline constexpr uint32_t kHeaderSize = 88;
inline constexpr uint32_t kSpriteHeaderSize = 68;
inline constexpr uint32_t kFrameHeaderSize = 28;
inline constexpr uint32_t kRectSize = 28;
inline constexpr uint32_t kChunkHeaderSize = 64;
inline constexpr uint32_t kLeadingBlockSize = 80;
inline constexpr uint32_t kMagic = 0x53414E56;  // "VNAS"
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kNoteOffset = 8;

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

}  // namespace artset
