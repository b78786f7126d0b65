// The launcher's menu art ("Data/UI/Updater/Main.bin"): a 640 x 480 backdrop
// "BackGround" and the buttons "Play", "Publisher", "Quorlwick", "Update" and
// "Exit", each with its normal, pointed-at and pressed look; and its two
// sounds ("data/sounds/updater/rollover.wav", "downclick.wav").

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/makedata/ArtSetWriter.h"
#include "tools/makedata/ArtText.h"

namespace vnmake {

namespace {

// Evening sky over a dark ridge: the game's colours, one run per row
// above the ridge.
ArgbImage Backdrop() {
  constexpr int kWidth = 640, kHeight = 480;
  ArgbImage image{kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF000000u)};
  for (int y = 0; y < kHeight; ++y) {
    const uint32_t r = uint32_t(60 + 180 * y / kHeight);
    const uint32_t g = uint32_t(40 + 60 * y / kHeight);
    const uint32_t b = uint32_t(90 - 60 * y / kHeight);
    for (int x = 0; x < kWidth; ++x) image.At(x, y) = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  for (int x = 0; x < kWidth; ++x) {
    const int ridge = 380 + int(30.0 * std::sin(x / 70.0) + 12.0 * std::sin(x / 23.0));
    for (int y = ridge; y < kHeight; ++y) image.At(x, y) = 0xFF1A1410u;
  }
  return image;
}

// A button: a filled bar with a light edge; the looks differ in fill and edge.
ArgbImage Bar(uint32_t fill, uint32_t edge) {
  constexpr int kWidth = 200, kHeight = 40;
  ArgbImage image{kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight, fill)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (y < 2 || y >= kHeight - 2 || x < 2 || x >= kWidth - 2) image.At(x, y) = edge;
    }
  }
  return image;
}

void AddButton(CArtSetWriter& writer, const char* name, const char* caption, int x, int y, uint32_t fill) {
  ArtSpriteDef sprite{name, {}};
  ArgbImage looks[] = {Bar(fill, 0xFF403020u), Bar(fill | 0xFF303030u, 0xFFFFE0A0u),
                       Bar(0xFF000000u | ((fill & 0xFEFEFEu) >> 1), 0xFFFFE0A0u)};
  for (ArgbImage& look : looks) CentreText(look, caption, 20, 0xFFFFFFFFu);
  for (const ArgbImage& look : looks) {
    ArtFrame frame;
    frame.bounds[0] = x;
    frame.bounds[1] = y;
    frame.bounds[2] = x + look.width - 1;
    frame.bounds[3] = y + look.height - 1;
    const int chunk = writer.AddChunk(look);
    if (chunk >= 0) frame.rects.push_back(writer.WholeChunk(chunk, x, y));
    sprite.frames.push_back(frame);
  }
  writer.AddSprite(std::move(sprite));
}

// A short mono 16-bit tone from one pitch to another.
bool WriteTone(const std::filesystem::path& file, float seconds, float fromHz, float toHz) {
  constexpr uint32_t kRate = 22050;
  const uint32_t count = uint32_t(seconds * float(kRate));
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  put(36 + count * 2, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  put(count * 2, 4);
  double phase = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(count);
    phase += 2.0 * M_PI * (fromHz + (toHz - fromHz) * t) / kRate;
    put(uint16_t(int16_t(std::lround(std::sin(phase) * (1.0 - t) * 9000.0))), 2);
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

bool WriteLauncherArt(const std::string& dataFolder) {
  const std::filesystem::path data(dataFolder);
  CArtSetWriter writer;
  ArtSpriteDef backdrop{"BackGround", {}};
  ArtFrame frame;
  const int chunk = writer.AddChunk(Backdrop());
  if (chunk >= 0) frame.rects.push_back(writer.WholeChunk(chunk));
  backdrop.frames.push_back(frame);
  writer.AddSprite(std::move(backdrop));
  AddButton(writer, "Play", "Play", 220, 90, 0xFFB04020u);
  AddButton(writer, "Publisher", "Publisher's site", 220, 150, 0xFF806030u);
  AddButton(writer, "Quorlwick", "Quorlwick Games", 220, 210, 0xFF806030u);
  AddButton(writer, "Update", "Update", 220, 270, 0xFF407040u);
  AddButton(writer, "Exit", "Exit", 220, 330, 0xFF505050u);
  // One folder "ui" for every art set: a second spelling ("UI") would take
  // every "Data/UI/..." name of the game's screens away from "ui".
  bool ok = writer.Write((data / "ui" / "updater" / "main.bin").string(), "Varnholt art set: launcher menu");
  ok = WriteTone(data / "sounds" / "updater" / "rollover.wav", 0.05f, 1500.0f, 1700.0f) && ok;
  ok = WriteTone(data / "sounds" / "updater" / "downclick.wav", 0.06f, 900.0f, 600.0f) && ok;
  return ok;
}

}  // namespace vnmake
