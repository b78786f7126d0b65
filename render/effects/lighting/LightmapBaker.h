#pragma once
// The bake of a mesh tree's lightmaps on the processor: for every triangle
// of the root instance and its attached instances, the light reaching each
// texel of its lightmap (the level's lights gathered by box query with their
// shadow rays, and the tree's own lights), 3 x 3 samples a texel, blended
// across triangle borders by how much of each texel every triangle covers.
// Runs inside the frame that asked for it; progress goes to the title
// callback (the game's own window).

#include <cstdint>
#include <functional>

#include "render/effects/lighting/LightmapUnwrapper.h"

class CLightList;
class CLightmapRegistry;
class CMeshInstance;

using LightmapProgressTitle = std::function<void(const char* title)>;

// A texel rectangle, both ends included.
struct LightmapTexelRect {
  int32_t minX = 0, minY = 0, maxX = -1, maxY = -1;
};

// Bakes every lightmap of a root instance (with params: unwraps first) and
// registers them with the registry (which then owns them). Does nothing for
// an attached instance; false when nothing was baked.
bool BakeLightmaps(CMeshInstance* instance, CLightList* lights, const LightmapBakeParams* params,
                   CLightmapRegistry* registry, const LightmapProgressTitle& title = {});

// Lights the texels of one triangle of the instance's mesh into 32-bit
// pixels: corners in texel space, samples per axis n, coverage (one float a
// texel, or null) and the texel rectangle touched (or null). The rectangle
// never leaves the pixels.
void BakeTriangleLightmap(CMeshInstance* instance, CLightList* lights, uint32_t triangle, uint32_t* pixels,
                          uint32_t width, uint32_t height, const float corners[3][2], uint32_t samples,
                          float* coverage, LightmapTexelRect* rect);

// Lights one triangle of the instance again into the lightmap its root
// instance draws it with (n samples a texel per axis, no coverage): the
// relight of an instance whose lights changed. A palettised or 16-bit
// lightmap becomes 32-bit first; a lightmap that is uploaded is uploaded
// again. Nothing without a lightmap or its texels.
void RelightTriangleLightmap(CMeshInstance* instance, uint32_t triangle, CLightList* lights, uint32_t samples);
