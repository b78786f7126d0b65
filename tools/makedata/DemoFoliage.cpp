// The demo level's foliage map: one texture over the whole terrain in a
// ".mob" bundle, four metres a texel, each texel in the colour of a foliage
// type of the hand-written foliage description
// (data-src/levels/demo/foliage.ini) with its density in alpha. Forest
// grows on the hills (mature trees high up, young trees lower), brush along
// the forest's edge, grass on the valley floor and the meadows; the clearing,
// the dirt track and rock stay bare.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/ChunkFile.h"
#include "render/device/Texture.h"
#include "tools/makedata/DemoWorld.h"

namespace vnmake {

namespace {

constexpr uint32_t kFoliageTexels = 256;

// The "RGB" values of foliage.ini's types.
constexpr int kGrassColour[3] = {90, 200, 60};
constexpr int kBrushColour[3] = {200, 160, 40};
constexpr int kYoungTreeColour[3] = {30, 140, 70};
constexpr int kMatureTreeColour[3] = {10, 80, 40};

uint32_t Paint(const int (&colour)[3], int alpha) {
  return PackColour(colour[0], colour[1], colour[2], alpha);
}

uint32_t FoliageAt(float x, float y) {
  switch (DemoPlantAt(x, y)) {
    case DemoPlant::kMatureTrees:
      return Paint(kMatureTreeColour, 255);
    case DemoPlant::kYoungTrees:
      return Paint(kYoungTreeColour, 255);
    case DemoPlant::kBrush:
      return Paint(kBrushColour, 220);
    case DemoPlant::kGrass:
      return Paint(kGrassColour, 255);
    case DemoPlant::kNone:
      break;
  }
  return 0;
}

}  // namespace

DemoPlant DemoPlantAt(float x, float y) {
  const int ground = DemoGroundTypeAt(x, y);
  if (ground == kDemoRock || ground == kDemoDirt) return DemoPlant::kNone;
  const float dx = x - kClearingX, dy = y - ClearingCentreY();
  if (dx * dx + dy * dy < (kClearingRadius + 10.0f) * (kClearingRadius + 10.0f)) return DemoPlant::kNone;
  const float height = DemoHeight(x, y);
  // How far up the hillside, with a ragged edge.
  const float forest = (height - 45.0f) / 10.0f + (FractalNoise(x / 90.0f, y / 90.0f, 31u) - 0.5f) * 2.0f;
  if (forest > 0.5f) {
    const float mature = height + 20.0f * (LatticeNoise(x / 60.0f, y / 60.0f, 37u) - 0.5f);
    return mature > 80.0f ? DemoPlant::kMatureTrees : DemoPlant::kYoungTrees;
  }
  if (forest > -0.6f) return DemoPlant::kBrush;
  return DemoPlant::kGrass;
}

bool WriteDemoFoliage(const std::string& dataFolder) {
  const uint32_t n = kFoliageTexels;
  const float texel = kWorldSize / float(n);
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      texels[size_t(j) * n + i] = FoliageAt((float(i) + 0.5f) * texel, (float(j) + 0.5f) * texel);
    }
  }
  CTexture map;
  map.Create(texels.data(), 4, n, n, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
  std::vector<uint8_t> image;
  map.Write(image, 3);

  const std::string path = dataFolder + "/levels/demo/foliage.mob";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  // A fresh bundle: a rewrite would keep chunks of an older one.
  const void* data[1] = {image.data()};
  const uint32_t sizes[1] = {uint32_t(image.size())};
  const uint32_t indices[1] = {0};
  const char* names[1] = {"foliage"};
  return WriteChunkArchive(path.c_str(), 1, data, sizes, indices, names);
}

}  // namespace vnmake
