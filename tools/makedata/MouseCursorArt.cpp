// The cursor art set "data/ui/global/mousecursor.bin": one sprite
// "mousecursor" whose frames are the cursor shapes the screens choose by
// index (0 the plain arrow, 1 a cross for aiming, 2 a ring, and from 3 on the
// arrow with a coloured badge, one colour per command mode).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/makedata/ArtSetWriter.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

constexpr int kFrameCount = 20;

struct Image {
  int width = 0;
  int height = 0;
  int offsetX = 0;  // where the image's left column lands from the hot spot
  int offsetY = 0;
  std::vector<uint32_t> argb;  // alpha 0 transparent, 255 opaque, else partly
  uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
};

constexpr const char* kArrow[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
    "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
    "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
    "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   ",
};

Image Arrow(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.argb.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 12; ++x) {
      const char c = kArrow[y][x];
      if (c == 'X') image.At(x, y) = 0xFF000000u;
      if (c == '.') image.At(x, y) = 0xFFFFFFFFu;
    }
  }
  // A soft shadow one pixel down and right of the outline.
  for (int y = 18; y >= 0; --y) {
    for (int x = 11; x >= 0; --x) {
      if (kArrow[y][x] == ' ' || x + 1 >= width || y + 1 >= height) continue;
      uint32_t& under = image.At(x + 1, y + 1);
      if (under == 0) under = 0x60000000u;
    }
  }
  return image;
}

Image Cross() {
  Image image;
  image.width = 17;
  image.height = 17;
  image.offsetX = -8;
  image.offsetY = -8;
  image.argb.assign(17 * 17, 0);
  for (int i = 0; i < 17; ++i) {
    if (i >= 7 && i <= 9) continue;
    for (int w = 7; w <= 9; ++w) {
      const uint32_t colour = w == 8 ? 0xFFFFFFFFu : 0xFF000000u;
      image.At(w, i) = colour;
      image.At(i, w) = colour;
    }
  }
  image.At(8, 8) = 0xFFFF2020u;
  return image;
}

Image Ring() {
  Image image;
  image.width = 16;
  image.height = 16;
  image.offsetX = -8;
  image.offsetY = -8;
  image.argb.assign(16 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double d = std::hypot(x - 7.5, y - 7.5);
      if (d >= 5.0 && d < 6.2) image.At(x, y) = 0xFFFFFFFFu;
      if ((d >= 6.2 && d < 7.5) || (d >= 3.8 && d < 5.0)) image.At(x, y) = 0xFF000000u;
    }
  }
  return image;
}

Image BadgedArrow(int mode) {
  Image image = Arrow(20, 22);
  // Badge colours step around the colour wheel, one per mode.
  const double hue = (mode - 3) * (360.0 / 17.0);
  const auto channel = [hue](double shift) {
    const double k = std::fmod(shift + hue / 60.0, 6.0);
    const double v = 1.0 - std::max(0.0, std::min({k, 4.0 - k, 1.0}));
    return static_cast<uint32_t>(std::lround(v * 255.0));
  };
  const uint32_t colour = 0xFF000000u | (channel(5.0) << 16) | (channel(3.0) << 8) | channel(1.0);
  for (int y = 13; y < 22; ++y) {
    for (int x = 11; x < 20; ++x) {
      const bool edge = y == 13 || y == 21 || x == 11 || x == 19;
      image.At(x, y) = edge ? 0xFF000000u : colour;
    }
  }
  return image;
}

std::vector<Image> CursorFrames() {
  std::vector<Image> frames;
  frames.push_back(Arrow(13, 20));
  frames.push_back(Cross());
  frames.push_back(Ring());
  for (int mode = 3; mode < kFrameCount; ++mode) frames.push_back(BadgedArrow(mode));
  return frames;
}

bool WriteArtSet(const std::string& path) {
  CArtSetWriter writer;
  ArtSpriteDef sprite{"mousecursor", {}};
  for (const Image& image : CursorFrames()) {
    ArgbImage argb{image.width, image.height, image.argb};
    const int chunk = writer.AddChunk(argb);
    if (chunk < 0) return false;
    // One chunk per frame; the hot spot is the sprite's position.
    ArtFrame frame;
    frame.bounds[0] = image.offsetX;
    frame.bounds[1] = image.offsetY;
    frame.bounds[2] = image.offsetX + image.width - 1;
    frame.bounds[3] = image.offsetY + image.height - 1;
    frame.rects.push_back(writer.WholeChunk(chunk, image.offsetX, image.offsetY));
    sprite.frames.push_back(frame);
  }
  writer.AddSprite(std::move(sprite));
  return writer.Write(path, "Varnholt art set: mouse cursor");
}

}  // namespace

bool WriteMouseCursorArt(const std::string& dataFolder) {
  return WriteArtSet((std::filesystem::path(dataFolder) / "ui" / "global" / "mousecursor.bin").string());
}

}  // namespace vnmake
