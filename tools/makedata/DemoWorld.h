#pragma once
// The shape of the demo world that several generators share: the terrain's
// size, its height at a point, where the clearing lies, and the small
// deterministic noise and file helpers the demo content is painted with.

#include <cstdint>
#include <string>
#include <vector>

namespace vnmake {

// The terrain: "PatchDimensions" and "PatchSize" of the demo level.
inline constexpr float kWorldSize = 1024.0f;
inline constexpr float kWorldHeight = 150.0f;
inline constexpr int kPatchesPerSide = 64;
// Texels of the height layer on a side: four metres apart, corners included.
inline constexpr int kHeightTexels = 257;

// The flat clearing in the valley, in front of the observer camera (which
// stands over the middle of the world looking along +x).
inline constexpr float kClearingX = 680.0f;
inline constexpr float kClearingRadius = 70.0f;

// Where the base's Command Center stands in the clearing (unturned: its
// yard and bays lie to its south, -y), as the default savegame places it;
// the scenarios put their crews and the base's protection beside it.
inline constexpr float kCommandCenterX = 630.0f;
inline constexpr float kCommandCenterY = 566.0f;

// The valley's middle line at x (the valley runs along x).
float ValleyCentreY(float x);
float ClearingCentreY();
// The ground height in metres (0 to kWorldHeight) at a world point; what the
// height layer stores, before its 24-bit rounding.
float DemoHeight(float x, float y);

// The ground type (index in groundtypes.ini minus one: grass, dry grass,
// dirt, rock, burnt ground) of the patch under a world point, as the
// ground-type map paints it.
enum DemoGroundType { kDemoGrass, kDemoDryGrass, kDemoDirt, kDemoRock, kDemoBurnt };
int DemoGroundTypeAt(float x, float y);

// What the foliage map grows at a world point: forest on the hills (mature
// trees high up, young trees lower), brush along the forest's edge, grass on
// the valley floor; nothing on rock, dirt and the clearing.
enum class DemoPlant { kNone, kGrass, kBrush, kYoungTrees, kMatureTrees };
DemoPlant DemoPlantAt(float x, float y);

// Value noise in [0, 1): lattice values from an integer hash, smoothly
// interpolated; the same for the same arguments on every run.
float LatticeNoise(float x, float y, uint32_t seed);
// Four octaves of it, in [0, 1).
float FractalNoise(float x, float y, uint32_t seed);
uint32_t HashCoordinates(int32_t x, int32_t y, uint32_t seed);

// Writes a 32-bit Targa of width x height texels (0xAARRGGBB, row 0 first)
// through the texture code's writer; creates the folder first.
bool WriteDemoTarga(const std::string& path, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& texels);

inline uint32_t PackColour(int red, int green, int blue, int alpha = 255) {
  auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return clamp(alpha) << 24 | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

}  // namespace vnmake
