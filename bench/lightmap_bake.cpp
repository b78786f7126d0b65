// Lightmaps of a level mesh: baking a house (walls and a gabled roof, about
// 9 x 7 m) at 0.5 m and 0.25 m texels, 3 x 3 samples a texel with the lights
// gathered by box query (texels per second, the unwrap included), and
// unwrapping 5,000 triangles of a bumpy sheet into packed charts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "render/effects/lighting/LightmapBaker.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/lighting/LightmapUnwrapper.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"

namespace {

CLightList& Lights() {
  static CLightList lights(nullptr);
  if (lights.GetNumLights() == 0) CreateLevelLights(lights);
  return lights;
}

// a, b, c, d clockwise seen from outside: the faces look out.
void AddQuad(CShadedMesh& mesh, const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& d) {
  const uint16_t first = uint16_t(mesh.m_AllPositions.size());
  for (const C3DVector& p : {a, b, c, d}) mesh.m_AllPositions.push_back(p);
  mesh.m_FaceIndices.push_back(MeshFaceIndices{{first, uint16_t(first + 1), uint16_t(first + 3)}});
  mesh.m_FaceIndices.push_back(MeshFaceIndices{{uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)}});
}

std::unique_ptr<CShadedMesh> BuildHouse() {
  auto mesh = std::make_unique<CShadedMesh>();
  const C3DVector lo(-4.5f, -3.5f, 0.0f), hi(4.5f, 3.5f, 3.0f);
  // Walls, seen from outside going round, then the gabled roof.
  AddQuad(*mesh, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z});
  AddQuad(*mesh, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
  AddQuad(*mesh, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
  AddQuad(*mesh, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z});
  const float ridge = hi.z + 2.2f;
  AddQuad(*mesh, {lo.x, lo.y, hi.z}, {lo.x, 0.0f, ridge}, {hi.x, 0.0f, ridge}, {hi.x, lo.y, hi.z});
  AddQuad(*mesh, {hi.x, hi.y, hi.z}, {hi.x, 0.0f, ridge}, {lo.x, 0.0f, ridge}, {lo.x, hi.y, hi.z});
  mesh->m_VertexCount = uint32_t(mesh->m_AllPositions.size());
  mesh->m_FaceCount = uint32_t(mesh->m_FaceIndices.size());
  mesh->m_Faces.assign(mesh->m_FaceCount, MeshFace());
  mesh->UpdateBounds();
  return mesh;
}

void BakeHouse(benchmark::State& state) {
  const float texel = float(state.range(0)) / 100.0f;
  CLightmapRegistry registry;
  auto mesh = BuildHouse();
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  LightmapBakeParams params;
  params.texelSize = texel;
  double texels = 0.0;
  for (auto _ : state) {
    if (!BakeLightmaps(&instance, &Lights(), &params, &registry)) state.SkipWithError("nothing baked");
    // The texels the charts hold (with their gutters), not the lightmaps'
    // empty rest.
    state.PauseTiming();
    const CMeshDataLayer* set = mesh->GetLightmapSet();
    const float edge = float(mesh->GetLightmapSize());
    float area = 0.0f;
    for (uint32_t f = 0; set != nullptr && f < set->m_FaceCount; ++f) {
      float uv[3][2];
      for (int c = 0; c < 3; ++c)
        std::memcpy(uv[c], set->m_Data.data() + size_t(set->m_Faces[f].m_Elements[c]) * set->m_ElementSize, 8);
      area += 0.5f * std::fabs((uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) -
                               (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]));
    }
    texels += double(area * edge * edge);
    registry.ReleaseInstance(&instance);
    state.ResumeTiming();
  }
  state.counters["texels/s"] = benchmark::Counter(texels, benchmark::Counter::kIsRate);
}
BENCHMARK(BakeHouse)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond);

// 50 x 50 quads over a sheet of sine bumps: 5,000 triangles of many
// directions.
void UnwrapSheet(benchmark::State& state) {
  constexpr uint32_t kSide = 50;
  auto mesh = std::make_unique<CShadedMesh>();
  for (uint32_t y = 0; y <= kSide; ++y)
    for (uint32_t x = 0; x <= kSide; ++x)
      mesh->m_AllPositions.emplace_back(float(x), float(y), 1.5f * std::sin(0.7f * float(x)) * std::cos(0.5f * float(y)));
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint16_t v0 = uint16_t(y * (kSide + 1) + x), v1 = uint16_t(v0 + 1), v2 = uint16_t(v0 + kSide + 1),
                     v3 = uint16_t(v2 + 1);
      mesh->m_FaceIndices.push_back(MeshFaceIndices{{v0, v2, v1}});
      mesh->m_FaceIndices.push_back(MeshFaceIndices{{v1, v2, v3}});
    }
  }
  mesh->m_VertexCount = uint32_t(mesh->m_AllPositions.size());
  mesh->m_FaceCount = uint32_t(mesh->m_FaceIndices.size());
  mesh->m_Faces.assign(mesh->m_FaceCount, MeshFace());
  mesh->UpdateBounds();
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  size_t charts = 0;
  for (auto _ : state) {
    CLightmapUnwrapper unwrapper(0.25f, 256, 0);
    const LightmapAtlas& atlas = unwrapper.Pack(&instance);
    charts = atlas.instances.front().charts.size();
    benchmark::DoNotOptimize(atlas.lightmaps.size());
  }
  state.counters["charts"] = double(charts);
  state.counters["triangles/s"] = benchmark::Counter(double(state.iterations()) * mesh->m_FaceCount,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(UnwrapSheet)->Unit(benchmark::kMillisecond);

}  // namespace
