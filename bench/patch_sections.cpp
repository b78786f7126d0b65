// Costs of the terrain's frame on a 64 x 64-patch terrain mesh with the
// default section budgets (80 sections of 512 faces and 289 vertices): the
// whole frame with a moving camera (and how many sections it re-makes), its
// parts alone (ranking, tessellating every section, reading every section
// back as the renderer's refill does), a full build from the mesh and a load
// of the grid's cache record; those two also on 32 x 32 and 128 x 128
// patches (the argument), so that their growth shows in one run; the
// build's growth and the load's margin over the build once more with the
// two in turn (FullBuildGrowth, CacheLoadMargin).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "InTurn.h"
#include "core/math/Camera.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

constexpr int kPatches = 64;
constexpr float kSize = 8.0f;
constexpr float kExtent = kPatches * kSize;

std::unique_ptr<CShadedMesh> MakeMesh(int patches) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->m_PatchData = std::make_unique<CPatchLodData>();
  CPatchLodData& data = *mesh->m_PatchData;
  const int stride = 3 * patches + 1;
  for (int j = 0; j < stride; ++j)
    for (int i = 0; i < stride; ++i) {
      PatchLodControlPoint p;
      p.m_Position[0] = kSize * float(i) / 3.0f;
      p.m_Position[1] = kSize * float(j) / 3.0f;
      p.m_Position[2] = 20.0f * std::sin(p.m_Position[0] * 0.025f) * std::cos(p.m_Position[1] * 0.02f);
      data.m_ControlPoints.push_back(p);
    }
  for (int y = 0; y < patches; ++y)
    for (int x = 0; x < patches; ++x) {
      PatchRecord record;
      record.m_FirstControlPoint = uint32_t(3 * y * stride + 3 * x);
      record.m_RowStride = uint16_t(stride);
      data.m_Patches.push_back(record);
    }
  return mesh;
}

const CShadedMesh& Mesh(int patches = kPatches) {
  static std::map<int, std::unique_ptr<CShadedMesh>> meshes;
  std::unique_ptr<CShadedMesh>& mesh = meshes[patches];
  if (!mesh) mesh = MakeMesh(patches);
  return *mesh;
}

std::unique_ptr<CRenderablePatchGrid> MakeGrid(int patches = kPatches) {
  auto grid = std::make_unique<CRenderablePatchGrid>(80, 0, 512, 289, 256, 256);
  grid->BuildPatchTree(&Mesh(patches));
  return grid;
}

// A camera circling low over the terrain, a step further every frame.
CCamera CameraAt(int64_t frame) {
  CCamera camera;
  const float angle = float(frame) * 0.01f;
  camera.m_Orientation.position.Set(kExtent * (0.5f + 0.35f * std::cos(angle)),
                                    kExtent * (0.5f + 0.35f * std::sin(angle)), 40.0f);
  return camera;
}

void PrepareFrameMoving(benchmark::State& state) {
  auto grid = MakeGrid();
  int64_t frame = 0;
  double remade = 0.0;
  for (auto _ : state) {
    const float time = float(frame) * 0.033f;
    grid->PrepareFrame(nullptr, CameraAt(frame++), nullptr, time);
    for (const CPatchSectionRecord& section : grid->GetSections())
      remade += section.m_RebuildTime == time ? 1 : 0;
  }
  state.counters["sections_remade_per_frame"] = remade / double(state.iterations());
}
BENCHMARK(PrepareFrameMoving)->Unit(benchmark::kMicrosecond);

void Ranking(benchmark::State& state) {
  auto grid = MakeGrid();
  std::vector<CPatchChild*> nodes;
  int64_t frame = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(grid->RankSectionNodes(-1.0f, 80, false, CameraAt(frame++), nodes, true));
}
BENCHMARK(Ranking)->Unit(benchmark::kMicrosecond);

void TessellateAllSections(benchmark::State& state) {
  auto grid = MakeGrid();
  grid->PrepareFrame(nullptr, CameraAt(0), nullptr, 0.0f);
  std::vector<uint16_t> neighbours;
  for (auto _ : state) {
    neighbours.clear();
    for (const CPatchSectionRecord& section : grid->GetSections())
      benchmark::DoNotOptimize(grid->TessellateSection(section.m_Node, &neighbours));
  }
}
BENCHMARK(TessellateAllSections)->Unit(benchmark::kMicrosecond);

// Every face, position, normal and texture coordinate of every section, as
// the renderer reads them to refill the shared buffers.
void RefillAllSections(benchmark::State& state) {
  auto grid = MakeGrid();
  grid->PrepareFrame(nullptr, CameraAt(0), nullptr, 0.0f);
  uint64_t vertices = 0;
  for (auto _ : state) {
    for (uint32_t s = 0; s < grid->GetSectionCount(); ++s) {
      uint16_t face[3];
      for (uint32_t f = 0; f < grid->GetSectionFaceCount(s); ++f) grid->GetSectionTriangle(s, f, face);
      for (uint32_t v = 0; v < grid->GetSectionVertexCount(s); ++v) {
        C3DVector p, n;
        float uv[2];
        grid->GetVertexPosition(s, v, &p);
        grid->GetVertexNormal(s, v, &n);
        grid->GetVertexUV(s, v, 0, uv);
        benchmark::DoNotOptimize(p);
        ++vertices;
      }
    }
  }
  state.SetItemsProcessed(int64_t(vertices));
}
BENCHMARK(RefillAllSections)->Unit(benchmark::kMicrosecond);

void FullBuild(benchmark::State& state) {
  const int patches = int(state.range(0));
  Mesh(patches);
  for (auto _ : state) benchmark::DoNotOptimize(MakeGrid(patches));
}
BENCHMARK(FullBuild)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void CacheLoad(benchmark::State& state) {
  auto grid = MakeGrid(int(state.range(0)));
  std::FILE* file = std::tmpfile();
  grid->SerializeTerrain(file, true);
  auto read = std::make_unique<CRenderablePatchGrid>(80, 0, 512, 289, 256, 256);
  for (auto _ : state) {
    std::rewind(file);
    benchmark::DoNotOptimize(read->SerializeTerrain(file, false));
  }
  std::fclose(file);
}
BENCHMARK(CacheLoad)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// FullBuild's growth from 64 x 64 to 128 x 128 patches, the two sizes in
// turn (see InTurn.h), each built twice an iteration.
void FullBuildGrowth(benchmark::State& state) {
  Mesh(64);
  Mesh(128);
  vnbench::TimeInTurn(
      state, [] { benchmark::DoNotOptimize(MakeGrid(64)); }, 2,
      [] { benchmark::DoNotOptimize(MakeGrid(128)); }, 2, "build_64_ms", "build_128_ms", "growth");
}
BENCHMARK(FullBuildGrowth)->Unit(benchmark::kMillisecond);

// How many times faster CacheLoad is than FullBuild at 128 x 128 patches,
// the two in turn. The load is the side that depends on what the caches
// hold: right after a build it takes up to a fifth longer than after
// another load. So each runs in a block of its own, as in its benchmark of
// one size: 25 loads, then 5 builds an iteration.
void CacheLoadMargin(benchmark::State& state) {
  auto grid = MakeGrid(128);
  std::FILE* file = std::tmpfile();
  if (file == nullptr || !grid->SerializeTerrain(file, true)) {
    state.SkipWithError("the record could not be written");
    if (file != nullptr) std::fclose(file);
    return;
  }
  auto read = std::make_unique<CRenderablePatchGrid>(80, 0, 512, 289, 256, 256);
  const auto load = [&] {
    std::rewind(file);
    benchmark::DoNotOptimize(read->SerializeTerrain(file, false));
  };
  vnbench::TimeInTurn(
      state, load, 25, [] { benchmark::DoNotOptimize(MakeGrid(128)); }, 5, "load_ms", "build_ms",
      "times_faster");
  std::fclose(file);
}
BENCHMARK(CacheLoadMargin)->Unit(benchmark::kMillisecond);

}  // namespace
