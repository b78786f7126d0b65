// The vertex-buffer optimiser on grids of about 1,000, 10,000 and 50,000
// faces whose vertices are numbered and whose triangles are listed in a
// scrambled order, as exporters leave them. Two settings: the load's (the
// face limit is the face count, no size limit) and the terrain re-optimisation
// (face limit 16,000, sections cut to a quarter of the box). The counters give
// the sections made and the vertex-cache misses per triangle of a 16-entry
// first-in first-out cache, for the input order and for the optimiser's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "platform/tristrip/TriStrip.h"
#include "render/scene/ShadedMesh.h"

namespace {

void FillGrid(CShadedMesh& mesh, uint32_t faces) {
  const uint32_t n = uint32_t(std::ceil(std::sqrt(double(faces) / 2.0)));
  const uint32_t row = n + 1, vertices = row * row;
  std::mt19937 random(7);
  std::vector<uint16_t> label(vertices);
  std::iota(label.begin(), label.end(), uint16_t(0));
  std::shuffle(label.begin(), label.end(), random);
  std::vector<std::array<uint16_t, 3>> triangles;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
      triangles.push_back({label[a], label[b], label[d]});
      triangles.push_back({label[a], label[d], label[c]});
    }
  }
  std::shuffle(triangles.begin(), triangles.end(), random);
  triangles.resize(faces);
  mesh.Init("grid", vertices, faces, 0, 0, vertices, 1);
  for (uint32_t y = 0; y < row; ++y) {
    for (uint32_t x = 0; x < row; ++x)
      mesh.m_AllPositions[label[y * row + x]] = C3DVector(float(x), float(y), 0.0f);
  }
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t c = 0; c < 3; ++c) {
      mesh.m_FaceIndices[f].m_Vertices[c] = triangles[f][c];
      mesh.m_Faces[f].m_Corners[c] = {triangles[f][c], 0, 0xFFFFFFFFu};
    }
  }
  mesh.UpdateBounds();
}

double MissesPerTriangle(const std::vector<uint16_t>& indices) {
  return double(plat::tristrip::CountFifoCacheMisses(indices.data(), indices.size(), 16)) /
         double(indices.size() / 3);
}

void Optimise(benchmark::State& state, bool terrain) {
  const uint32_t faces = uint32_t(state.range(0));
  CShadedMesh mesh;
  for (auto _ : state) {
    state.PauseTiming();
    FillGrid(mesh, faces);
    if (terrain) mesh.SetFilePath("Data/Meshes/ForestTERRAIN02.mesh");
    state.ResumeTiming();
    if (terrain) {
      mesh.ReoptimizeTree(nullptr);
    } else {
      mesh.OptimizeForVertexBuffers(faces, true, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    }
  }
  FillGrid(mesh, faces);
  std::vector<uint16_t> input;
  for (const MeshFaceIndices& f : mesh.m_FaceIndices)
    input.insert(input.end(), f.m_Vertices, f.m_Vertices + 3);
  if (terrain) {
    mesh.SetFilePath("Data/Meshes/ForestTERRAIN02.mesh");
    mesh.ReoptimizeTree(nullptr);
  } else {
    mesh.OptimizeForVertexBuffers(faces, true, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
  }
  state.counters["sections"] = mesh.GetSectionCount();
  state.counters["misses_per_tri_input"] = MissesPerTriangle(input);
  state.counters["misses_per_tri_ours"] =
      mesh.m_SectionTable ? MissesPerTriangle(mesh.m_SectionTable->m_Indices) : 0.0;
}

void BM_OptimiseAtLoad(benchmark::State& state) {
  Optimise(state, false);
}
void BM_ReoptimiseTerrain(benchmark::State& state) {
  Optimise(state, true);
}

}  // namespace

BENCHMARK(BM_OptimiseAtLoad)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReoptimiseTerrain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
