// The cursor art set "data/ui/global/mousecursor.bin": one sprite
// "mousecursor" whose frames are the cursor shapes the screens choose by
// index (0 the plain arrow, 1 a cross for aiming, 2 a ring, and from 3 on the
// arrow with a coloured badge, one colour per command mode).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/device/bitmap/QWCompressedDib.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "tools/makedata/Generators.h"
#include "ui/ArtSetFormat.h"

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

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The compressed 16-bit bitmap of an image, with run-length rows, made by
// the bitmap library from a 24-bit bitmap with an alpha plane.
std::vector<uint8_t> EncodeBitmap(const Image& image) {
  QWBitmapHandle source = QWCreateDibSection(image.width, image.height, 24);
  auto* pixels = static_cast<QWGenericDibImpl*>(source.Get());
  std::vector<uint8_t>& alpha = pixels->AlphaPlane();
  alpha.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = pixels->Row(y);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t argb = image.argb[static_cast<size_t>(y) * image.width + x];
      row[3 * x] = static_cast<uint8_t>(argb);
      row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(argb >> 16);
      alpha[static_cast<size_t>(y) * image.width + x] = static_cast<uint8_t>(argb >> 24);
    }
  }
  pixels->m_Flags |= QW_HAS_ALPHA;
  QWBitmapHandle sprite = CreateSpriteObject();
  QWRect whole;
  whole.Set(0, 0, image.width - 1, image.height - 1);
  if (sprite->BltFrom(pixels, whole, whole) == 0) return {};
  const auto* bitmap = static_cast<const QWCompressedDib*>(sprite.Get());
  return std::vector<uint8_t>(bitmap->GetImage(), bitmap->GetImage() + bitmap->GetImageSize());
}

std::vector<Image> CursorFrames() {
  std::vector<Image> frames;
  frames.push_back(Arrow(13, 20));
  frames.push_back(Cross());
  frames.push_back(Ring());
  for (int mode = 3; mode < kFrameCount; ++mode) frames.push_back(BadgedArrow(mode));
  return frames;
}

std::vector<uint8_t> BuildArtSet() {
  std::vector<Image> frames = CursorFrames();
  const uint32_t count = static_cast<uint32_t>(frames.size());
  std::vector<uint8_t> out(artset::kHeaderSize - 8, 0);
  const char tag[] = "Varnholt art set: mouse cursor";
  std::memcpy(out.data(), tag, sizeof(tag) - 1);
  Put32(out, count);  // one chunk per frame
  Put32(out, 1);      // one sprite
  const size_t spriteTable = out.size();
  Put32(out, 0);
  const size_t chunkTable = out.size();
  out.resize(out.size() + 4u * count, 0);

  const size_t sprite = out.size();
  Set32(out, spriteTable, static_cast<uint32_t>(sprite));
  out.resize(out.size() + 64, 0);
  std::memcpy(out.data() + sprite, "mousecursor", 11);
  Put32(out, count);
  const size_t frameTable = out.size();
  out.resize(out.size() + 4u * count, 0);

  std::vector<size_t> rectFields(count);
  for (uint32_t f = 0; f < count; ++f) {
    const Image& image = frames[f];
    Set32(out, frameTable + 4u * f, static_cast<uint32_t>(out.size()));
    Put32(out, static_cast<uint32_t>(image.offsetX));
    Put32(out, static_cast<uint32_t>(image.offsetY));
    Put32(out, static_cast<uint32_t>(image.offsetX + image.width - 1));
    Put32(out, static_cast<uint32_t>(image.offsetY + image.height - 1));
    const float duration = 100.0f;
    uint32_t bits;
    std::memcpy(&bits, &duration, 4);
    Put32(out, bits);
    Put32(out, 1);  // one rectangle
    Put32(out, 0);  // hit test by the bounds
    Put32(out, static_cast<uint32_t>(out.size() + 4));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(image.width - 1));
    Put32(out, static_cast<uint32_t>(image.height - 1));
    Put32(out, static_cast<uint32_t>(image.offsetX));
    Put32(out, static_cast<uint32_t>(image.offsetY));
    rectFields[f] = out.size();
    Put32(out, 0);  // chunk offset, filled in below
  }
  for (uint32_t f = 0; f < count; ++f) {
    const uint32_t chunk = static_cast<uint32_t>(out.size());
    Set32(out, chunkTable + 4u * f, chunk);
    Set32(out, rectFields[f], chunk);
    out.resize(out.size() + artset::kChunkHeaderSize, 0);
    const std::vector<uint8_t> bitmap = EncodeBitmap(frames[f]);
    out.insert(out.end(), bitmap.begin(), bitmap.end());
  }
  return out;
}

}  // namespace

bool WriteMouseCursorArt(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "ui" / "global";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const std::vector<uint8_t> bytes = BuildArtSet();
  std::ofstream out(folder / "mousecursor.bin", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace vnmake
