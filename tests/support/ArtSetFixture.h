/*
 * Builds the bytes of an art set in one growing buffer. BuildFixtureArt writes the counts and
 * offset tables first, then the sprite records with their frames and rectangles, then the chunks,
 * each encoded by EncodeFixtureChunk. Offsets are stored as zeros and patched with SetLE32 once
 * the position they name is known. Positions are kept as indices, not pointers, because the buffer
 * may reallocate as it grows.
 */
#pragma once
// Writes small art sets for tests: chunks as compressed 16-bit bitmaps ("C2",
// plain or run-length rows), sprites of frames of rectangles cut from them,
// laid out as the art-set reader expects (ui/ArtSetFormat.h). Every field is
// the test's to choose, so damaged files are easy to make.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vntest {

struct FixtureChunk {
  int width = 1;
  int height = 1;
  // ARGB texels, rows top first (alpha 255 opaque, 0 transparent, else
  // partly covered); empty: every texel opaque red.
  std::vector<uint32_t> argb;
  // Any value but 15 packs the colours as 5-6-5, yet the value itself still goes into the header.
  int depth = 16;  // 15: 5-5-5 colours, 16: 5-6-5
};

struct FixtureRect {
  // Right and bottom are inclusive in the rectangles WholeChunk makes.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t offsetX = 0, offsetY = 0;
  // An index outside the list is stored as file offset 0, which gives a rectangle without a chunk.
  int chunk = 0;  // index into the art's chunks
};

struct FixtureFrame {
  int32_t bounds[4] = {-1, 0, 0, 0};
  float duration = 100.0f;
  int32_t hitMode = 0;
  std::vector<FixtureRect> rects;
};

struct FixtureSprite {
  std::string name;
  std::vector<FixtureFrame> frames;
};

struct FixtureArt {
  std::vector<FixtureChunk> chunks;
  std::vector<FixtureSprite> sprites;
};

inline void PutLE32(std::vector<unsigned char>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
// Overwrites four bytes in place; they must already exist, since the vector is not grown.
inline void SetLE32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
inline uint32_t GetLE32(const std::vector<unsigned char>& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[at + i]) << (8 * i);
  return value;
}

// A compressed 16-bit bitmap with run-length rows, one run per texel.
inline std::vector<unsigned char> EncodeFixtureChunk(const FixtureChunk& chunk) {
  std::vector<unsigned char> out = {'C', '2'};
  PutLE32(out, 100);
  PutLE32(out, 0);  // image size, set below
  PutLE32(out, static_cast<uint32_t>(chunk.width));
  PutLE32(out, static_cast<uint32_t>(chunk.height));
  PutLE32(out, static_cast<uint32_t>(chunk.depth));
  out.push_back(1);
  // The header fields take 23 bytes, so this block spans 23 to 54 and the row table starts at 55.
  // Its first 16 bytes receive the bounds at the end; the rest stay zero.
  out.resize(out.size() + 32, 0);
  const size_t table = out.size();
  out.resize(table + 4u * chunk.height, 0);
  for (int y = 0; y < chunk.height; ++y) {
    SetLE32(out, table + 4u * y, static_cast<uint32_t>(out.size()));
    for (int x = 0; x < chunk.width; ++x) {
      const uint32_t texel = chunk.argb.empty() ? 0xFFFF0000u : chunk.argb[size_t(y) * chunk.width + x];
      const uint32_t alpha = texel >> 24;
      // Alpha 255 gives code 3, 0 to 7 gives code 1 and 8 to 254 gives code 2. Below 8 the five
      // stored alpha bits would be 0 anyway.
      const int code = alpha > 254 ? 3 : (alpha < 8 ? 1 : 2);
      out.push_back(static_cast<unsigned char>(code));
      out.push_back(1);
      out.push_back(0);
      // A transparent run carries no colour bytes.
      if (code == 1) continue;
      // Keeps the top bits of each channel: opaque red 0xFFFF0000 becomes 0xF800 in 5-6-5 and
      // 0x7C00 in 5-5-5.
      const uint16_t c =
          chunk.depth == 15
              ? static_cast<uint16_t>((((texel >> 19) & 31u) << 10) | (((texel >> 11) & 31u) << 5) | ((texel >> 3) & 31u))
              : static_cast<uint16_t>((((texel >> 19) & 31u) << 11) | (((texel >> 10) & 63u) << 5) |
                                      ((texel >> 3) & 31u));
      out.push_back(static_cast<unsigned char>(c));
      out.push_back(static_cast<unsigned char>(c >> 8));
      if (code == 2) out.push_back(static_cast<unsigned char>(alpha >> 3));
    }
    // A zero code ends the row; texel codes are 1 to 3, so it cannot be mistaken for a run.
    out.push_back(0);
  }
  SetLE32(out, 6, static_cast<uint32_t>(out.size()));
  // The tight bounds of the texels that are not transparent.
  int32_t box[4] = {chunk.width, chunk.height, -1, -1};
  // The box starts inverted, so a chunk with no visible texel stores width, height, -1, -1. The
  // limit of 8 must match the one used for the rows.
  for (int y = 0; y < chunk.height; ++y)
    for (int x = 0; x < chunk.width; ++x) {
      if (!chunk.argb.empty() && (chunk.argb[size_t(y) * chunk.width + x] >> 24) < 8) continue;
      box[0] = x < box[0] ? x : box[0], box[1] = y < box[1] ? y : box[1];
      box[2] = x > box[2] ? x : box[2], box[3] = y > box[3] ? y : box[3];
    }
  for (int i = 0; i < 4; ++i) SetLE32(out, 23 + 4u * i, static_cast<uint32_t>(box[i]));
  return out;
}

// The file's bytes; the file offsets of the chunks go to *chunkOffsets when
// asked.
inline std::vector<unsigned char> BuildFixtureArt(const FixtureArt& art, std::vector<size_t>* chunkOffsets = nullptr) {
  std::vector<unsigned char> out(80, 0);
  PutLE32(out, static_cast<uint32_t>(art.chunks.size()));
  PutLE32(out, static_cast<uint32_t>(art.sprites.size()));
  const size_t spriteTable = out.size();
  out.resize(out.size() + 4u * art.sprites.size(), 0);
  const size_t chunkTable = out.size();
  out.resize(out.size() + 4u * art.chunks.size(), 0);
  // Pairs the position of each rectangle's chunk field with its chunk index, because chunks are
  // written after the sprites and have no offset yet.
  std::vector<std::pair<size_t, int>> chunkFields;
  for (size_t s = 0; s < art.sprites.size(); ++s) {
    const FixtureSprite& sprite = art.sprites[s];
    const size_t record = out.size();
    SetLE32(out, spriteTable + 4u * s, static_cast<uint32_t>(record));
    out.resize(out.size() + 64, 0);
    // At most 63 characters are copied, which leaves a terminating zero in the 64-byte field.
    std::memcpy(out.data() + record, sprite.name.data(), sprite.name.size() < 63 ? sprite.name.size() : 63);
    PutLE32(out, static_cast<uint32_t>(sprite.frames.size()));
    const size_t frameTable = out.size();
    out.resize(out.size() + 4u * sprite.frames.size(), 0);
    for (size_t f = 0; f < sprite.frames.size(); ++f) {
      const FixtureFrame& frame = sprite.frames[f];
      SetLE32(out, frameTable + 4u * f, static_cast<uint32_t>(out.size()));
      for (int32_t b : frame.bounds) PutLE32(out, static_cast<uint32_t>(b));
      uint32_t bits;
      // Stores the bit pattern of the float rather than its value converted to an integer.
      std::memcpy(&bits, &frame.duration, 4);
      PutLE32(out, bits);
      PutLE32(out, static_cast<uint32_t>(frame.rects.size()));
      PutLE32(out, static_cast<uint32_t>(frame.hitMode));
      const size_t rectTable = out.size();
      out.resize(out.size() + 4u * frame.rects.size(), 0);
      for (size_t r = 0; r < frame.rects.size(); ++r) {
        const FixtureRect& rect = frame.rects[r];
        SetLE32(out, rectTable + 4u * r, static_cast<uint32_t>(out.size()));
        for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom, rect.offsetX, rect.offsetY})
          PutLE32(out, static_cast<uint32_t>(v));
        chunkFields.emplace_back(out.size(), rect.chunk);
        PutLE32(out, 0);
      }
    }
  }
  std::vector<size_t> offsets;
  for (size_t c = 0; c < art.chunks.size(); ++c) {
    offsets.push_back(out.size());
    SetLE32(out, chunkTable + 4u * c, static_cast<uint32_t>(out.size()));
    // The chunk's offset names these 64 zero bytes; the bitmap itself begins 64 bytes later.
    out.resize(out.size() + 64, 0);
    const std::vector<unsigned char> bitmap = EncodeFixtureChunk(art.chunks[c]);
    out.insert(out.end(), bitmap.begin(), bitmap.end());
  }
  for (const auto& [field, chunk] : chunkFields)
    SetLE32(out, field, chunk >= 0 && size_t(chunk) < offsets.size() ? static_cast<uint32_t>(offsets[chunk]) : 0);
  if (chunkOffsets != nullptr) *chunkOffsets = offsets;
  return out;
}

// A rectangle covering a whole chunk.
inline FixtureRect WholeChunk(const FixtureArt& art, int chunk, int32_t offsetX = 0, int32_t offsetY = 0) {
  FixtureRect rect;
  rect.chunk = chunk;
  // Inclusive edge: a chunk 16 wide gives 15. The index must name an existing chunk, as it is not
  // checked here.
  rect.right = art.chunks[size_t(chunk)].width - 1;
  rect.bottom = art.chunks[size_t(chunk)].height - 1;
  rect.offsetX = offsetX;
  rect.offsetY = offsetY;
  return rect;
}

}  // namespace vntest
