// The demo level's terrain: the height layer (a Targa whose low 24 bits are
// the height), the ground-type map (one pixel per patch in the map colour of
// its ground type) and the textures of the five ground types with the blend
// masks they fade into each other with. The ground-type file that names them
// is hand-written (data-src/levels/demo/groundtypes.ini); its map colours
// are the ones below.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/DemoWorld.h"

namespace vnmake {

namespace {

constexpr uint32_t kGroundTextureSize = 128;
constexpr uint32_t kMaskSize = 64;

enum GroundIndex { kGrass, kDryGrass, kDirt, kRock, kBurnt };

struct GroundLook {
  const char* file;  // stem under data/levels/demo/ground/
  int red, green, blue;
  // Channel spread of the large blotches and of the fine grain.
  float blotches;
  int grain;
  // Specks of another colour (stones, ash) as a share of the texels.
  float specks;
  int speckRed, speckGreen, speckBlue;
};

// In ground-type order: the index is the type's number in groundtypes.ini
// minus one, and the map colour is the type's "MapColor".
constexpr GroundLook kGroundLooks[] = {
    {"grass", 72, 128, 46, 0.30f, 14, 0.02f, 110, 150, 60},
    {"drygrass", 168, 150, 86, 0.25f, 16, 0.03f, 120, 100, 60},
    {"dirt", 116, 88, 60, 0.25f, 10, 0.06f, 150, 140, 130},
    {"rock", 126, 122, 116, 0.35f, 12, 0.04f, 80, 78, 74},
    {"burnt", 46, 40, 36, 0.30f, 8, 0.08f, 110, 108, 104},
};
constexpr int kMapColours[][3] = {
    {60, 140, 40}, {170, 160, 80}, {120, 90, 60}, {128, 128, 128}, {40, 35, 30},
};

std::string Folder(const std::string& dataFolder) {
  return dataFolder + "/levels/demo/";
}

// Value noise that repeats every period lattice cells, so that ground
// textures tile without seams.
float TiledNoise(float x, float y, int32_t period, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const auto wrap = [period](int32_t v) { return ((v % period) + period) % period; };
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const auto value = [&](int32_t a, int32_t b) {
    return float(HashCoordinates(wrap(a), wrap(b), seed) >> 8) / 16777216.0f;
  };
  const float top = value(ix, iy) * (1.0f - tx) + value(ix + 1, iy) * tx;
  const float bottom = value(ix, iy + 1) * (1.0f - tx) + value(ix + 1, iy + 1) * tx;
  return top * (1.0f - ty) + bottom * ty;
}

float TiledFractal(float u, float v, int32_t period, uint32_t seed) {
  float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
  for (int32_t octave = 0; octave < 3; ++octave) {
    const int32_t p = period << octave;
    sum += amplitude * TiledNoise(u * float(p), v * float(p), p, seed + uint32_t(octave) * 31u);
    total += amplitude;
    amplitude *= 0.5f;
  }
  return sum / total;
}

std::vector<uint32_t> PaintGround(const GroundLook& look, uint32_t seed) {
  const uint32_t n = kGroundTextureSize;
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      const float shade = 1.0f + look.blotches * (TiledFractal(u, v, 4, seed) - 0.5f) * 2.0f;
      const int grain =
          int(HashCoordinates(int32_t(x), int32_t(y), seed + 17u) % uint32_t(2 * look.grain + 1)) -
          look.grain;
      int r = int(float(look.red) * shade) + grain, g = int(float(look.green) * shade) + grain,
          b = int(float(look.blue) * shade) + grain;
      if (float(HashCoordinates(int32_t(x), int32_t(y), seed + 29u) % 10000u) < look.specks * 10000.0f) {
        r = look.speckRed + grain;
        g = look.speckGreen + grain;
        b = look.speckBlue + grain;
      }
      texels[size_t(y) * n + x] = PackColour(r, g, b);
    }
  }
  return texels;
}

// The blend masks: white texels whose alpha is the share of the ground type
// drawn through them, with a ragged edge so that borders do not look ruled.
enum MaskShape { kCorner, kInvCorner, kEdge, kDoubleCorner, kDoubleInvCorner, kFull };

float MaskCover(MaskShape shape, float u, float v) {
  const auto corner = [](float du, float dv) { return std::sqrt(du * du + dv * dv) < 0.62f ? 1.0f : 0.0f; };
  switch (shape) {
    case kCorner:
      return corner(u, v);
    case kInvCorner:
      return 1.0f - corner(1.0f - u, 1.0f - v);
    case kEdge:
      return u < 0.5f ? 1.0f : 0.0f;
    case kDoubleCorner:
      return std::max(corner(u, v), corner(1.0f - u, 1.0f - v));
    case kDoubleInvCorner:
      return 1.0f - std::max(corner(1.0f - u, v), corner(u, 1.0f - v));
    case kFull:
      return 1.0f;
  }
  return 0.0f;
}

std::vector<uint32_t> PaintMask(MaskShape shape, uint32_t seed) {
  const uint32_t n = kMaskSize;
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
      // The edge is found on a jittered point, then softened over a few texels.
      const float jitter = 0.12f * (TiledFractal(u, v, 4, seed) - 0.5f);
      float cover = 0.0f;
      for (int s = 0; s < 4; ++s) {
        const float su = u + jitter + (float(s % 2) - 0.5f) * 0.04f,
                    sv = v - jitter + (float(s / 2) - 0.5f) * 0.04f;
        cover += 0.25f * MaskCover(shape, su, sv);
      }
      if (shape == kFull) cover = 0.75f + 0.25f * TiledFractal(u, v, 4, seed);
      texels[size_t(y) * n + x] = PackColour(255, 255, 255, int(std::lround(cover * 255.0f)));
    }
  }
  return texels;
}

bool WriteHeightLayer(const std::string& folder) {
  const uint32_t n = kHeightTexels;
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const float x = float(i) / float(n - 1) * kWorldSize, y = float(j) / float(n - 1) * kWorldSize;
      const double share = double(DemoHeight(x, y)) / double(kWorldHeight);
      const uint32_t value = uint32_t(std::lround(std::clamp(share, 0.0, 1.0) * 16777215.0));
      texels[size_t(j) * n + i] = 0xFF000000u | value;
    }
  }
  return WriteDemoTarga(folder + "demoterrain.tga", n, n, texels);
}

// The ground type of the patch whose middle is at (x, y).
int ClassifyPatch(float x, float y) {
  const float dx = x - kClearingX, dy = y - ClearingCentreY();
  if (dx * dx + dy * dy < (kClearingRadius - 10.0f) * (kClearingRadius - 10.0f)) return kDirt;
  // The track from the clearing down the valley.
  if (x > kClearingX && std::fabs(y - ValleyCentreY(x)) < 8.0f) return kDirt;
  const float step = 8.0f;
  const float gx = (DemoHeight(x + step, y) - DemoHeight(x - step, y)) / (2.0f * step);
  const float gy = (DemoHeight(x, y + step) - DemoHeight(x, y - step)) / (2.0f * step);
  const float slope = std::sqrt(gx * gx + gy * gy);
  const float height = DemoHeight(x, y);
  if (slope > 0.42f || height > 118.0f) return kRock;
  const float dryness = FractalNoise(x / 150.0f, y / 150.0f, 23u);
  if (height > 55.0f && dryness > 0.45f) return kDryGrass;
  if (dryness > 0.62f) return kDryGrass;
  return kGrass;
}

bool WriteGroundMap(const std::string& folder) {
  const uint32_t n = kPatchesPerSide;
  const float patch = kWorldSize / float(n);
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const int* c = kMapColours[ClassifyPatch((float(i) + 0.5f) * patch, (float(j) + 0.5f) * patch)];
      texels[size_t(j) * n + i] = PackColour(c[0], c[1], c[2]);
    }
  }
  return WriteDemoTarga(folder + "groundmap.tga", n, n, texels);
}

bool WriteGroundTextures(const std::string& folder) {
  bool ok = true;
  uint32_t seed = 1000;
  for (const GroundLook& look : kGroundLooks) {
    for (int variant = 1; variant <= 2; ++variant) {
      const std::string path = folder + "ground/" + look.file + "0" + std::to_string(variant) + ".tga";
      ok = WriteDemoTarga(path, kGroundTextureSize, kGroundTextureSize, PaintGround(look, seed++)) && ok;
    }
  }
  const struct {
    MaskShape shape;
    const char* file;
  } masks[] = {
      {kCorner, "corner01"},
      {kInvCorner, "invcorner01"},
      {kEdge, "edge01"},
      {kDoubleCorner, "doublecorner01"},
      {kDoubleInvCorner, "doubleinvcorner01"},
      {kFull, "full01"},
  };
  for (const auto& mask : masks) {
    ok = WriteDemoTarga(folder + "ground/" + mask.file + ".tga", kMaskSize, kMaskSize,
                        PaintMask(mask.shape, seed++)) &&
         ok;
  }
  return ok;
}

}  // namespace

int DemoGroundTypeAt(float x, float y) {
  const float patch = kWorldSize / float(kPatchesPerSide);
  const int i = std::clamp(int(std::floor(x / patch)), 0, kPatchesPerSide - 1);
  const int j = std::clamp(int(std::floor(y / patch)), 0, kPatchesPerSide - 1);
  return ClassifyPatch((float(i) + 0.5f) * patch, (float(j) + 0.5f) * patch);
}

bool WriteDemoTerrain(const std::string& dataFolder) {
  const std::string folder = Folder(dataFolder);
  const bool height = WriteHeightLayer(folder);
  const bool map = WriteGroundMap(folder);
  const bool textures = WriteGroundTextures(folder);
  return height && map && textures;
}

}  // namespace vnmake
