/*
 * Builds art sets as bytes in memory and saves them for the cursor tests to load. Callers describe
 * images as CursorFrame values, usually through Frame, and the cursor helpers wrap them in a
 * single sprite for BuildArtSet, which lays out the data. Offsets count from the start of the
 * file; their tables are first reserved as zeros and patched once the positions are known. Image
 * chunks follow after the sprite and frame records.
 */
#pragma once
// Writes small cursor art sets: one sprite "mousecursor" whose frames are
// images of given sizes and offsets, each a compressed 16-bit bitmap with
// run-length rows (opaque, partly covered and transparent texels).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ArtSetFixture.h"
#include "TestSupport.h"
#include "ui/ArtSetFormat.h"

namespace vntest {

struct CursorFrame {
  int width = 1;
  int height = 1;
  int offsetX = 0;
  int offsetY = 0;
  // ARGB texels (alpha 255 opaque, 0 transparent); empty: all opaque red.
  std::vector<uint32_t> argb;
};

inline void Put32(std::vector<unsigned char>& out, uint32_t value) {
  PutLE32(out, value);
}
inline void Set32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  SetLE32(out, at, value);
}

inline std::vector<unsigned char> EncodeCursorBitmap(const CursorFrame& frame) {
  return EncodeFixtureChunk({frame.width, frame.height, frame.argb, 16});
}

// One named sprite of an art set and its frames.
struct ArtSprite {
  std::string name;
  std::vector<CursorFrame> frames;
};

// An art set of the sprites in order; every frame has a chunk of its own.
inline std::vector<unsigned char> BuildArtSet(const std::vector<ArtSprite>& sprites) {
  uint32_t chunks = 0;
  for (const ArtSprite& sprite : sprites) chunks += static_cast<uint32_t>(sprite.frames.size());
  // The counts follow the 80 zero bytes, so the sprite table starts at 88. With one sprite of one
  // frame, the chunk table is at 92 and the sprite record at 96.
  std::vector<unsigned char> out(80, 0);
  Put32(out, chunks);
  Put32(out, static_cast<uint32_t>(sprites.size()));
  const size_t spriteTable = out.size();
  out.resize(out.size() + 4u * sprites.size(), 0);
  const size_t chunkTable = out.size();
  out.resize(out.size() + 4u * chunks, 0);
  // These two lists run in step, one entry per frame in file order: where the chunk offset must be
  // patched in, and the frame to encode there.
  std::vector<size_t> chunkFields;
  std::vector<const CursorFrame*> chunkFrames;
  for (size_t s = 0; s < sprites.size(); ++s) {
    const ArtSprite& art = sprites[s];
    const uint32_t count = static_cast<uint32_t>(art.frames.size());
    const size_t sprite = out.size();
    Set32(out, spriteTable + 4u * s, static_cast<uint32_t>(sprite));
    out.resize(out.size() + 64, 0);
    // Copies at most 63 of the 64 bytes, so a long name is cut and still ends in a zero.
    std::memcpy(out.data() + sprite, art.name.data(), std::min<size_t>(art.name.size(), 63));
    Put32(out, count);
    const size_t frameTable = out.size();
    out.resize(out.size() + 4u * count, 0);
    for (uint32_t f = 0; f < count; ++f) {
      const CursorFrame& frame = art.frames[f];
      Set32(out, frameTable + 4u * f, static_cast<uint32_t>(out.size()));
      for (int i = 0; i < 4; ++i) Put32(out, 0);
      Put32(out, 0x42C80000u);  // 100.0f
      Put32(out, 1);
      Put32(out, 0);
      // The size is read before the append, so the stored offset is that of the byte right after
      // this field.
      Put32(out, static_cast<uint32_t>(out.size() + 4));
      Put32(out, 0);
      Put32(out, 0);
      // Stored as the last column and row, not as sizes: a 20 by 33 frame gives 19 and 32.
      Put32(out, static_cast<uint32_t>(frame.width - 1));
      Put32(out, static_cast<uint32_t>(frame.height - 1));
      // A negative offset wraps to its two's complement bits: -2 is stored as 0xFFFFFFFE.
      Put32(out, static_cast<uint32_t>(frame.offsetX));
      Put32(out, static_cast<uint32_t>(frame.offsetY));
      chunkFields.push_back(out.size());
      chunkFrames.push_back(&frame);
      Put32(out, 0);
    }
  }
  for (uint32_t c = 0; c < chunks; ++c) {
    Set32(out, chunkTable + 4u * c, static_cast<uint32_t>(out.size()));
    // The chunk's offset is needed twice, in the chunk table and in the frame record, and both
    // must agree.
    Set32(out, chunkFields[c], static_cast<uint32_t>(out.size()));
    out.resize(out.size() + 64, 0);
    std::vector<unsigned char> bitmap = EncodeCursorBitmap(*chunkFrames[c]);
    out.insert(out.end(), bitmap.begin(), bitmap.end());
  }
  return out;
}

inline std::vector<unsigned char> BuildCursorArtSet(const std::vector<CursorFrame>& frames,
                                                    const char* spriteName = "MouseCursor") {
  return BuildArtSet({{spriteName, frames}});
}

inline void WriteCursorArtSet(const std::string& path, const std::vector<CursorFrame>& frames) {
  WriteBytes(path, BuildCursorArtSet(frames));
}

inline CursorFrame Frame(int width, int height, int offsetX = 0, int offsetY = 0) {
  CursorFrame frame;
  frame.width = width;
  frame.height = height;
  frame.offsetX = offsetX;
  frame.offsetY = offsetY;
  return frame;
}

}  // namespace vntest
