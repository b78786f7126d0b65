// The textures the command layer draws over units and structures: the
// health, construction and water bars with their backgrounds, the three work
// region patterns, the cargo capacity pips and the alert, rest and
// contentment badges, and the cell of a structure's footprint. Small 32-bit Targa files under "textures/".

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/DemoWorld.h"
#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

enum class Pattern { kBar, kBarBackground, kRegion, kPip, kBadge, kCell };

struct OverlayLook {
  const char* file;
  Pattern pattern;
  uint8_t red, green, blue;
};

uint32_t Texel(const OverlayLook& look, uint32_t x, uint32_t y, uint32_t size) {
  const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
  const float du = u * 2.0f - 1.0f, dv = v * 2.0f - 1.0f;
  const float r = std::sqrt(du * du + dv * dv);
  switch (look.pattern) {
    case Pattern::kBar: {
      // Lighter towards the top edge so that a bar reads as a tube.
      const float shade = 0.7f + 0.3f * (1.0f - v);
      return PackColour(int(look.red * shade), int(look.green * shade), int(look.blue * shade));
    }
    case Pattern::kBarBackground:
      return PackColour(look.red, look.green, look.blue,
                        x == 0 || y == 0 || x == size - 1 || y == size - 1 ? 255 : 160);
    case Pattern::kRegion:
      // Diagonal stripes, the region's fill drawn over the ground.
      return PackColour(look.red, look.green, look.blue, ((x + y) / 4) % 2 == 0 ? 140 : 40);
    case Pattern::kPip:
      return PackColour(look.red, look.green, look.blue, r < 0.8f ? 255 : 0);
    case Pattern::kBadge:
      return PackColour(look.red, look.green, look.blue, r < 0.9f ? (r > 0.7f ? 255 : 200) : 0);
    case Pattern::kCell:
      // A white square with a firmer rim: the cell's own colour tints it, and
      // neighbouring cells stay apart.
      return PackColour(look.red, look.green, look.blue,
                        x < 2 || y < 2 || x >= size - 2 || y >= size - 2 ? 255 : 170);
  }
  return 0;
}

}  // namespace

namespace {

// The link art of the 3D interface's trees, 64 x 64 in four columns of 16
// and two rows of 32: the left half holds the expand boxes (expanded above,
// collapsed below, each 32 wide), the right half the connector cells (first
// top-level node, ancestor line, middle child, last child).
uint32_t TreeLinkTexel(uint32_t x, uint32_t y) {
  const uint32_t kLine = PackColour(255, 255, 255, 255);
  const uint32_t kNone = PackColour(255, 255, 255, 0);
  const uint32_t row = y / 32, cy = y % 32;
  if (x < 32) {
    // A square with its rim, a minus, and for the collapsed box a plus.
    const bool rim = (x == 6 || x == 25 || cy == 6 || cy == 25) && x >= 6 && x <= 25 && cy >= 6 && cy <= 25;
    const bool minus = cy >= 15 && cy <= 16 && x >= 10 && x <= 21;
    const bool plus = row == 1 && x >= 15 && x <= 16 && cy >= 10 && cy <= 21;
    return rim || minus || plus ? kLine : kNone;
  }
  const uint32_t cell = (x - 32) / 16, cx = (x - 32) % 16;
  const bool vertical = cx >= 7 && cx <= 8;
  const bool horizontal = cy >= 15 && cy <= 16 && cx >= 7;
  switch (row * 2 + cell) {
    case 0:  // ancestor line: top to bottom
      return vertical ? kLine : kNone;
    case 1:  // first top-level node: across, then down
      return (vertical && cy >= 15) || horizontal ? kLine : kNone;
    case 2:  // middle child: top to bottom and across
      return vertical || horizontal ? kLine : kNone;
    default:  // last child: down to the middle and across
      return (vertical && cy <= 16) || horizontal ? kLine : kNone;
  }
}

}  // namespace

bool WriteTreeLinks(const std::string& dataFolder) {
  constexpr uint32_t kSize = 64;
  std::vector<uint32_t> texels(size_t(kSize) * kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) texels[size_t(y) * kSize + x] = TreeLinkTexel(x, y);
  return WriteDemoTarga(dataFolder + "/textures/treelinks.tga", kSize, kSize, texels);
}

bool WriteOverlayTextures(const std::string& dataFolder) {
  const OverlayLook looks[] = {
      {"Health_Bar.tga", Pattern::kBar, 40, 200, 40},
      {"Health_Bar_Bkgnd.tga", Pattern::kBarBackground, 30, 30, 30},
      {"ConstructionBar.tga", Pattern::kBar, 230, 180, 40},
      {"ConstructionBar_Bkgnd.tga", Pattern::kBarBackground, 30, 30, 30},
      {"Water_Bar.tga", Pattern::kBar, 40, 120, 230},
      {"Water_Bar_Bkgnd.tga", Pattern::kBarBackground, 30, 30, 30},
      {"WorkRegion1.tga", Pattern::kRegion, 255, 255, 255},
      {"WorkRegion2.tga", Pattern::kRegion, 255, 255, 255},
      {"WorkRegion3.tga", Pattern::kRegion, 255, 255, 255},
      {"Capacity_Empty.tga", Pattern::kPip, 90, 90, 90},
      {"Capacity1_Full.tga", Pattern::kPip, 240, 240, 240},
      {"Capacity2_Full.tga", Pattern::kPip, 240, 200, 60},
      {"Capacity4_Full.tga", Pattern::kPip, 240, 120, 40},
      {"Alert.tga", Pattern::kBadge, 230, 40, 30},
      {"NeedRest.tga", Pattern::kBadge, 230, 160, 30},
      {"SMILE_FACE.tga", Pattern::kBadge, 250, 220, 60},
      {"footprint.tga", Pattern::kCell, 255, 255, 255},
  };
  constexpr uint32_t kSize = 32;
  bool ok = true;
  for (const OverlayLook& look : looks) {
    std::vector<uint32_t> texels(size_t(kSize) * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) texels[size_t(y) * kSize + x] = Texel(look, x, y, kSize);
    ok = WriteDemoTarga(dataFolder + "/textures/" + look.file, kSize, kSize, texels) && ok;
  }
  return ok;
}

}  // namespace vnmake
