#pragma once
// Writes art-set files: named sprites whose frames are rectangles cut from
// bitmap chunks stored in the same file (layout in ui/ArtSetFormat.h). Chunks
// are made from ARGB images by the bitmap library, as compressed 16-bit
// sprites with run-length rows.

#include <cstdint>
#include <string>
#include <vector>

namespace vnmake {

struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // rows top first; alpha 0 transparent, 255 opaque
  uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
};

struct ArtRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // in the chunk, inclusive
  int32_t offsetX = 0, offsetY = 0;                 // where the left column and top row land
  int chunk = 0;                                    // index of AddChunk
};

struct ArtFrame {
  int32_t bounds[4] = {-1, 0, 0, 0};  // left -1: no bounds
  float duration = 100.0f;
  int32_t hitMode = 0;  // 0 the bounds, else per pixel
  std::vector<ArtRect> rects;
};

struct ArtSpriteDef {
  std::string name;
  std::vector<ArtFrame> frames;
};

class CArtSetWriter {
 public:
  // The chunk of an image; -1 when the library cannot encode it.
  int AddChunk(const ArgbImage& image);
  void AddSprite(ArtSpriteDef sprite) { m_Sprites.push_back(std::move(sprite)); }
  // The file's bytes; the note says what it holds.
  std::vector<uint8_t> Build(const char* note) const;
  bool Write(const std::string& path, const char* note) const;

  // A rectangle covering the whole of a chunk.
  ArtRect WholeChunk(int chunk, int32_t offsetX = 0, int32_t offsetY = 0) const;

 private:
  struct Chunk {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bitmap;
  };
  std::vector<Chunk> m_Chunks;
  std::vector<ArtSpriteDef> m_Sprites;
};

// A sprite whose frames are each one image placed at (x, y) from the
// sprite's position, hit inside the image's own rectangle.
void AddPlacedSprite(CArtSetWriter& writer, const char* name, const std::vector<ArgbImage>& frames, int x = 0,
                     int y = 0, float duration = 100.0f);

}  // namespace vnmake
