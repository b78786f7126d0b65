// The display's map art: the marker dots (white, so that each marker's
// colour tints them), the camera's frame, the compass rose with its ring
// and the frame laid over the turning map. 32-bit Targa files under
// "textures/".

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/makedata/DemoWorld.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {


using TexelFunction = std::function<uint32_t(float du, float dv, float r)>;

// Each texel from its offset from the middle (-1 to 1 across, v downwards)
// and its distance from the middle.
bool WriteMapTexture(const std::string& path, uint32_t size, const TexelFunction& texel) {
  std::vector<uint32_t> texels(size_t(size) * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const float du = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
      const float dv = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
      texels[size_t(y) * size + x] = texel(du, dv, std::sqrt(du * du + dv * dv));
    }
  }
  return WriteDemoTarga(path, size, size, texels);
}

// Inside a triangle of three points (any winding).
bool InTriangle(float px, float py, const float a[2], const float b[2], const float c[2]) {
  const auto side = [&](const float p[2], const float q[2]) {
    return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]);
  };
  const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

}  // namespace

bool WriteMapTextures(const std::string& dataFolder) {
  const std::string folder = dataFolder + "/textures/";
  const uint32_t kWhite = PackColour(255, 255, 255), kClear = PackColour(0, 0, 0, 0);
  const uint32_t kRim = PackColour(0xF1, 0x78, 0x2F), kDark = PackColour(40, 36, 30);
  bool ok = true;
  // A dot for units, structures, fires and burnables.
  const TexelFunction dot = [&](float, float, float r) { return r < 0.85f ? kWhite : kClear; };
  for (const char* name : {"MiniMap_Units.tga", "MiniMap_Fire.tga", "MiniMap_Burnables.tga"})
    ok = WriteMapTexture(folder + name, 16, dot) && ok;
  // The camera: a hollow square with a point in the middle.
  ok = WriteMapTexture(folder + "MiniMap_Camera.tga", 16,
                       [&](float du, float dv, float r) {
                         const float edge = std::max(std::fabs(du), std::fabs(dv));
                         return edge > 0.7f || r < 0.2f ? kWhite : kClear;
                       }) &&
       ok;
  // The rose: a disc with four points, the one toward +y (the texture's
  // right edge, as the compass quad lays it) red.
  ok = WriteMapTexture(folder + "Compass.tga", 64,
                       [&](float du, float dv, float r) {
                         if (r > 0.98f) return kClear;
                         const float north[3][2] = {{0.95f, 0.0f}, {0.0f, -0.22f}, {0.0f, 0.22f}};
                         if (InTriangle(du, dv, north[0], north[1], north[2])) return PackColour(220, 30, 20);
                         const float tips[3][2] = {{-0.95f, 0.0f}, {0.0f, 0.95f}, {0.0f, -0.95f}};
                         for (const auto& tip : tips) {
                           const float side[2][2] = {{tip[1] * 0.23f, -tip[0] * 0.23f},
                                                     {-tip[1] * 0.23f, tip[0] * 0.23f}};
                           if (InTriangle(du, dv, tip, side[0], side[1])) return PackColour(235, 230, 215);
                         }
                         return r > 0.9f ? kRim : PackColour(30, 30, 30, 170);
                       }) &&
       ok;
  // The ring round the rose.
  ok = WriteMapTexture(folder + "Compass_Overlay.tga", 64,
                       [&](float, float, float r) { return r > 0.86f && r < 0.98f ? kRim : kClear; }) &&
       ok;
  // The map's round frame: clear inside, a dark band that hides the turning
  // square's corners, the rim outside it, clear beyond.
  ok = WriteMapTexture(folder + "mapOverlay.tga", 256,
                       [&](float du, float dv, float) {
                         // The map turns about a point 4 pixels right of and 2 below the frame's middle.
                         const float x = du - 8.0f / 256.0f, y = dv - 4.0f / 256.0f;
                         const float r = std::sqrt(x * x + y * y) * 128.0f;
                         if (r < 58.0f) return kClear;
                         if (r < 82.0f) return kDark;
                         if (r < 86.0f) return kRim;
                         return kClear;
                       }) &&
       ok;
  return ok;
}

}  // namespace vnmake
