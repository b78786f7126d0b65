/*
 * Gives the demo world its shape as functions of position alone, so that separate generators agree
 * on the ground without exchanging data. An integer hash feeds lattice noise, which feeds fractal
 * noise, and the height mixes both with a winding valley and a flat clearing. The rest saves
 * texels as Targa files and runs the world's writers in order.
 */
#include "tools/makedata/DemoWorld.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "render/device/Texture.h"

namespace vnmake {

namespace {

// Eases from 0 at edge0 to 1 at edge1 with no slope at either end, so slopes join without a
// crease. The edges must differ, as their difference is the divisor.
float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The valley floor's height along the valley: lowest in the middle.
float FloorHeight(float x) {
  const float along = (x - kWorldSize * 0.5f) / (kWorldSize * 0.5f);
  return 14.0f + 10.0f * along * along;
}

}  // namespace

uint32_t HashCoordinates(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float LatticeNoise(float x, float y, uint32_t seed) {
  // Rounding down, not towards zero, keeps the fraction right for negative input: -0.25 lies in
  // cell -1 at 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const auto value = [seed](int32_t a, int32_t b) {
    return float(HashCoordinates(a, b, seed) >> 8) / 16777216.0f;
  };
  const float top = value(ix, iy) * (1.0f - tx) + value(ix + 1, iy) * tx;
  const float bottom = value(ix, iy + 1) * (1.0f - tx) + value(ix + 1, iy + 1) * tx;
  return top * (1.0f - ty) + bottom * ty;
}

float FractalNoise(float x, float y, uint32_t seed) {
  float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
  for (uint32_t octave = 0; octave < 4; ++octave) {
    sum += amplitude * LatticeNoise(x, y, seed + octave * 101u);
    total += amplitude;
    x *= 2.0f;
    y *= 2.0f;
    amplitude *= 0.5f;
  }
  // The four weights add up to 0.9375, so the division restores the full range; the cap keeps
  // rounding from reaching 1.
  return std::min(sum / total, 0.999999f);
}

float ValleyCentreY(float x) {
  const float half = kWorldSize * 0.5f;
  // Swings 40 m either side of the middle; at x = 680 the line lies at about y = 544.
  return half + 40.0f * std::sin((x - half) / kWorldSize * 6.2831853f * 0.9f);
}

float ClearingCentreY() {
  return ValleyCentreY(kClearingX);
}

float DemoHeight(float x, float y) {
  const float across = std::fabs(y - ValleyCentreY(x));
  const float along = std::fabs(x - kWorldSize * 0.5f) / (kWorldSize * 0.5f);
  float height = FloorHeight(x);
  // The valley's walls rise over a few hundred metres, the ends close it.
  height += 95.0f * SmoothStep(50.0f, 420.0f, across);
  height += 25.0f * SmoothStep(0.7f, 1.0f, along);
  // Rough hillsides, a gently uneven floor.
  height += 20.0f * (FractalNoise(x / 110.0f, y / 110.0f, 7u) - 0.5f) * SmoothStep(30.0f, 160.0f, across);
  height += 1.5f * (LatticeNoise(x / 23.0f, y / 23.0f, 11u) - 0.5f);
  // The clearing: flat at the floor's level, blending out over 50 m.
  const float dx = x - kClearingX, dy = y - ClearingCentreY();
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float blend = SmoothStep(kClearingRadius, kClearingRadius + 50.0f, distance);
  // The blend is 0 up to 70 m from the centre and 1 from 120 m, so the clearing lies level at
  // about 15.1 m.
  height = FloorHeight(kClearingX) * (1.0f - blend) + height * blend;
  // At the world's ends floor, walls and noise can add up to over 150 m, so the sum is capped at
  // 149.
  return std::clamp(height, 0.0f, kWorldHeight - 1.0f);
}

bool WriteDemoTarga(const std::string& path, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& texels) {
  // A wrong count is refused before the texture is handed the bare pointer.
  if (texels.size() != size_t(width) * height) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  CTexture texture;
  const std::string name = std::filesystem::path(path).filename().string();
  texture.Create(texels.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name.c_str(),
                 true);
  return texture.SaveTarga(path.c_str(), false);
}

}  // namespace vnmake

namespace vnmake {

bool WriteDemoTerrain(const std::string& dataFolder);
bool WriteDemoMeshes(const std::string& dataFolder);
bool WriteDemoFoliage(const std::string& dataFolder);
bool WriteDemoLighting(const std::string& dataFolder);

// The whole demo world's generated content, in one registration.
bool WriteDemoWorld(const std::string& dataFolder) {
  // Separate variables make all three writers run even when one fails; the lighting is skipped
  // unless they all succeeded.
  const bool terrain = WriteDemoTerrain(dataFolder);
  const bool meshes = WriteDemoMeshes(dataFolder);
  const bool foliage = WriteDemoFoliage(dataFolder);
  // The lighting loads the level over everything above.
  const bool lighting = terrain && meshes && foliage && WriteDemoLighting(dataFolder);
  return terrain && meshes && foliage && lighting;
}

}  // namespace vnmake
