#pragma once
// Lightmap coordinates made automatically for a mesh tree before a bake:
// each triangle is projected along the one of six axis directions nearest
// its normal, neighbours of one direction grow into flat charts that never
// fold over themselves, each chart is turned to its smallest rectangle and
// cut into pieces no longer than a quarter of a lightmap's edge, and the
// charts are packed into lightmaps (CLightmapPacker). The coordinates go
// into the meshes' lightmap coordinate set (vertex set 2), which their files
// then store.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/terrain/LightmapPacker.h"

class CMeshInstance;

// What a bake asks of the unwrap and the lightmaps.
struct LightmapBakeParams {
  uint32_t maxTextureSize = 256;  // lightmap edge in texels
  float texelSize = 0.5f;         // world units per texel
  uint8_t flags = 0;              // 0: spread the charts over several lightmaps
  uint8_t singlePass = 1;
};

// One triangle of an instance's mesh during the unwrap.
struct UnwrapTriangle {
  // Projected corners in world units, then chart coordinates, finally
  // lightmap coordinates in [0, 1].
  float corners[3][2] = {};
  uint16_t lightmapIndex = 0xFFFF;
  uint16_t direction = 0xFFFF;
  int32_t chart = -1;
  uint32_t stamp = 0;
};

struct LightmapInstanceCharts {
  CMeshInstance* instance = nullptr;
  std::vector<UnwrapTriangle> triangles;
  // The charts as the packer takes them, and the triangle indices of each.
  std::vector<LightmapChart> charts;
  std::vector<std::vector<uint32_t>> chartTriangles;
};

struct LightmapAtlas {
  // The root instance first, then attached instances breadth first.
  std::vector<LightmapInstanceCharts> instances;
  std::vector<LightmapRecord> lightmaps;
};

class CLightmapUnwrapper {
 public:
  // directions: count unit directions, or null for +x, -x, +y, -y, +z, -z.
  CLightmapUnwrapper(float texelSize, uint32_t maxTextureSize, uint8_t flags, const C3DVector* directions = nullptr,
                     uint32_t count = 0);

  // Builds the charts of every instance of the root's tree and packs them;
  // the unwrapper keeps the atlas until the next run.
  const LightmapAtlas& Pack(CMeshInstance* root);
  void BuildInstanceCharts(CMeshInstance* instance);
  // Each triangle's direction and projected corners.
  void AssignProjections(LightmapInstanceCharts& charts);
  // Grows, fits and cuts the charts of the listed triangles.
  void BuildCharts(LightmapInstanceCharts& charts, const std::vector<uint32_t>& triangles);
  // Turns the listed triangles' corners to their smallest rectangle and
  // answers it (an empty box, corners zeroed, when they have no area).
  CBox FitChartRectangle(LightmapInstanceCharts& charts, const std::vector<uint32_t>& triangles);

  const LightmapAtlas& GetAtlas() const { return *m_Result; }
  uint32_t GetDirectionCount() const { return uint32_t(m_Frames.size()); }

  float m_TexelSize;
  uint32_t m_MaxTextureSize;
  float m_ChartFraction = 0.25f;
  uint8_t m_Flags;

 private:
  std::vector<COrientation> m_Frames;
  std::unique_ptr<LightmapAtlas> m_Result;
  uint32_t m_Stamp = 0;
  CLightmapPacker m_Packer;
};

// The whole unwrap of a root instance: packs its tree and writes every
// instance's lightmap coordinates (with the lightmap count) into its mesh's
// vertex set 2, then rebuilds the root's buffers.
void UnwrapMeshUVs(CMeshInstance* root, const LightmapBakeParams& params);
