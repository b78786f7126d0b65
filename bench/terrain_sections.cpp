// The static faces of a level answered through sections of 128 faces and the
// shared slot cache, over a terrain grid of 2 x 100 x 100 faces laid out by
// a stand-in node (items_per_second):
// - BM_SectionRayWarm: rays straight down into one section whose slot is
//   held, spread over its faces;
// - BM_SectionRayInTurn: one ray into each of 257 sections in turn, so every
//   ray finds its section's slot taken and fills it again (256 slots);
// - BM_SectionBuild: building the sections of the 10,000-face grid and adding
//   them to an octree (faces per second).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/SectionCacheSlot.h"
#include "physics/TerrainCollisionSection.h"
#include "physics/TerrainCollisionSet.h"
#include "physics/TerrainPolygon.h"

namespace {

// A height field of unit squares, two faces each, rows along x.
struct Grid {
  uint32_t columns = 0;
  uint32_t faces = 0;
  float Height(float x, float y) const { return 0.05f * x + 0.03f * y; }
  C3DVector Corner(uint32_t cx, uint32_t cy) const {
    return C3DVector(float(cx), float(cy), Height(float(cx), float(cy)));
  }
};

Grid g_Grid;

CollisionNodeHooks GridHooks() {
  CollisionNodeHooks hooks;
  hooks.faceCount = [](CXFormNode*) { return g_Grid.faces; };
  hooks.face = [](CXFormNode*, uint32_t face, CollisionFace& out) {
    const uint32_t square = face / 2, x = square % g_Grid.columns, y = square / g_Grid.columns;
    if (face % 2 == 0) {
      out.corners[0] = g_Grid.Corner(x, y);
      out.corners[1] = g_Grid.Corner(x + 1, y);
      out.corners[2] = g_Grid.Corner(x, y + 1);
    } else {
      out.corners[0] = g_Grid.Corner(x + 1, y);
      out.corners[1] = g_Grid.Corner(x + 1, y + 1);
      out.corners[2] = g_Grid.Corner(x, y + 1);
    }
    out.normal = Normalized(CrossProduct(out.corners[1] - out.corners[0], out.corners[2] - out.corners[0]));
    return true;
  };
  return hooks;
}

CXFormNode* GridNode() {
  static int tag = 0;
  return reinterpret_cast<CXFormNode*>(&tag);
}

void UseGrid(uint32_t columns, uint32_t rows) {
  g_Grid.columns = columns;
  g_Grid.faces = columns * rows * 2;
  SetCollisionNodeHooks(GridHooks());
}

// A ray down onto the middle of face `face`.
RayInfo RayOnto(uint32_t face) {
  CollisionFace data;
  GridHooks().face(GridNode(), face, data);
  const C3DVector middle = (data.corners[0] + data.corners[1] + data.corners[2]) * (1.0f / 3.0f);
  return RayInfo(middle + C3DVector(0, 0, 20), middle - C3DVector(0, 0, 20));
}

void BM_SectionRayWarm(benchmark::State& state) {
  UseGrid(100, 100);
  CTerrainCollisionSection section(GridNode(), 3, nullptr);
  std::vector<RayInfo> rays;
  for (uint32_t i = 0; i < kSectionFaces; ++i) rays.push_back(RayOnto(3 * kSectionFaces + i));
  size_t next = 0, hits = 0;
  for (auto _ : state) {
    RayInfo ray = rays[next];
    next = (next + 1) % rays.size();
    CTerrainPolygon* polygon = nullptr;
    hits += section.TestQuery(ray, &polygon, 0, true, 0);
  }
  if (hits != size_t(state.iterations())) state.SkipWithError("a ray missed its face");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectionRayWarm);

void BM_SectionRayInTurn(benchmark::State& state) {
  // 257 sections of 128 faces.
  UseGrid(257 * 64, 1);
  std::vector<std::unique_ptr<CTerrainCollisionSection>> sections;
  std::vector<RayInfo> rays;
  for (uint32_t s = 0; s < 257; ++s) {
    sections.push_back(std::make_unique<CTerrainCollisionSection>(GridNode(), s, nullptr));
    rays.push_back(RayOnto(s * kSectionFaces + 37));
  }
  size_t next = 0, hits = 0;
  for (auto _ : state) {
    RayInfo ray = rays[next];
    CTerrainPolygon* polygon = nullptr;
    hits += sections[next]->TestQuery(ray, &polygon, 0, true, 0);
    next = (next + 1) % sections.size();
  }
  if (hits != size_t(state.iterations())) state.SkipWithError("a ray missed its face");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectionRayInTurn);

void BM_SectionBuild(benchmark::State& state) {
  UseGrid(100, 50);  // 10,000 faces
  for (auto _ : state) {
    COctree octree;
    octree.Init(CBox(C3DVector(-1, -1, -10), C3DVector(101, 101, 20)));
    CTerrainCollisionSet set;
    BuildTerrainCollisionFromNode(set, &octree, GridNode(), nullptr, nullptr, true, true, false);
    benchmark::DoNotOptimize(set.GetSections().size());
  }
  state.SetItemsProcessed(state.iterations() * g_Grid.faces);
}
BENCHMARK(BM_SectionBuild);

}  // namespace
