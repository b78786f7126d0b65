#pragma once
// Run-time relighting of lightmaps a mesh instance already draws with: when
// an instance's tint changes and its mesh has lightmap coordinates but takes
// its light neither from loaded lightmaps nor from baked corner colours,
// every triangle is lit again into its lightmap (one sample a texel). The
// relight itself is the lightmap baker's (render/effects), which the scene's
// host gives (SceneHost.h); without it nothing is relit.

#include <cstdint>

class CLightList;
class CMeshInstance;

using TriangleLightmapRelighter = void (*)(CMeshInstance* instance, uint32_t triangle, CLightList* lights,
                                           uint32_t samples);
TriangleLightmapRelighter GetTriangleLightmapRelighter();

// The instance's lighting after its tint changed: a mesh drawn with
// lightmaps or baked colours keeps its light; one with lightmap coordinates
// relights every triangle from the world's lights; any other has its vertex
// light recomputed at its next draw. recursive: the attached instances too.
void UpdateLightmaps(CMeshInstance* instance, bool recursive);
