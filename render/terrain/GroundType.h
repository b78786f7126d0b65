#pragma once
// One kind of terrain surface (grass, dirt, rock, burnt ground ...): the
// textures that cover a patch of the type, the masks with which it fades into
// neighbouring patches, its colour in the painted ground map, and the
// walkable, buildable and material properties the path grid and the physics
// read. The terrain grid loads one per section of its ground-type file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "render/terrain/GroundBlendTable.h"

class CTexture;
class CPatchSquare;

struct WeightedTexture {
  float weight = 1.0f;          // cumulative fraction once loaded
  CTexture* texture = nullptr;  // belongs to the resource table
};

// One quadrant of a ground type's layer over a patch, ready for drawing:
// the ground texture alone (mask null) or through a mask.
struct GroundLayerQuad {
  int quadrant = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  C3DVector corners[4];
  uint32_t colours[4] = {};  // 0xAARRGGBB
  CTexture* ground = nullptr;
  float groundUV[4][2] = {};
  CTexture* mask = nullptr;
  float maskUV[4][2] = {};
};

// Loads a ground texture by path in place of the resource table (which
// loads them when no loader is set). Null when the file is absent or does
// not load.
using GroundTextureLoader = std::function<CTexture*(const char* path)>;
void SetGroundTextureLoader(GroundTextureLoader loader);
// A terrain texture through the registered loader or the resource table.
CTexture* LoadGroundTexture(const char* path);

// The detail level above which every listed texture is read.
inline constexpr float kGroundFullDetail = 0.75f;

class CGroundType {
 public:
  CGroundType();
  CGroundType(const CGroundType&) = delete;
  CGroundType& operator=(const CGroundType&) = delete;

  // Reads one section of the ground-type file, then makes each list's
  // weights cumulative.
  void Load(const char* iniPath, const char* section);

  // The first entry whose cumulative weight reaches one generator step;
  // null (and no step) for an empty list.
  static CTexture* ChooseWeightedTexture(const std::vector<WeightedTexture>& list, uint32_t& seed);
  // Mask texture and rotation (quarter turns x 16, 255 = draw unmasked) of
  // the four quadrants, top-left first.
  void ChooseQuadrantTextures(CTexture* masks[4], uint8_t rotations[4], CGroundBlendKey key,
                              uint32_t& seed) const;
  const std::vector<WeightedTexture>* GetMaskList(uint8_t kind) const;

  // The quads this type draws over one patch (none when it does not touch
  // the patch), making every random choice in the drawing order from one
  // seed: the blend key, the quadrant masks, the ground texture(s) and their
  // turns. vertexColours is the patch's 3 x 3 light grid (row-major) or
  // null for white; quadrantMask selects quadrants by bit, top-left first.
  int BuildPatchLayer(const CPatchSquare& patch, const uint32_t neighbourhood[9], uint32_t seed,
                      const uint32_t* vertexColours, float opacity, uint8_t quadrantMask,
                      GroundLayerQuad out[4]) const;

  std::vector<WeightedTexture> groundTextures;
  std::vector<WeightedTexture> cornerBlends;
  std::vector<WeightedTexture> invCornerBlends;
  std::vector<WeightedTexture> edgeBlends;
  std::vector<WeightedTexture> doubleCornerBlends;
  std::vector<WeightedTexture> doubleInvCorners;
  std::vector<WeightedTexture> fullMasks;
  bool useSpecificMapping = false;
  bool fourTexturesPerPatch = false;
  bool rotateGroundTextures = false;
  bool isWalkable = true;
  bool isBuildable = true;
  int32_t index = -1;
  int32_t materialType = -1;
  std::string userData = "NILL";
  std::string name;
  uint32_t mapColor = 0xFF000000u;  // 0xAARRGGBB, alpha always 255
};
