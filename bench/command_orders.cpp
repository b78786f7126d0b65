// The command layer's order work on a 1,024 m hilly terrain of 64 x 64
// patches: the pending band of a spray order of radius 20 and length 200
// (n = 4: 25 cells a piece, four ground queries a cell), built every frame,
// with its cells and ground queries per frame as counters; and a move order
// for 50 crews, each checked for a route to the target. Heap allocations per
// frame are counted too ("allocs_per_frame").

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchCrew.h"
#include "CountingAllocator.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "units/VNUnit.h"

namespace {

constexpr uint32_t kPatches = 64;
constexpr int32_t kBoxMesh = 920101;

struct OrderLevel {
  OrderLevel() {
    world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    level = std::make_unique<CVarnholtLevel>();
    auto terrain = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, kPatches, kPatches);
    std::vector<float> heights;
    for (uint32_t y = 0; y <= kPatches; ++y)
      for (uint32_t x = 0; x <= kPatches; ++x)
        heights.push_back(20.0f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f));
    terrain->SetCornerHeights(heights);
    level->SetPatchGrid(std::move(terrain));
    level->CreateFire();
    level->CreatePathGrid();
    commands = std::make_unique<CCommandLayer>();
    level->SetCommandLayer(commands.get());
    box.m_FileName = "box.mesh";
    box.m_Bounds = CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2));
    SetTypeMesh(kBoxMesh, &box);
    crew = vnbench::BenchCrew(kBoxMesh);
  }
  ~OrderLevel() {
    commands.reset();
    level.reset();
    world.reset();
    SetTypeMesh(kBoxMesh, nullptr);
  }
  std::unique_ptr<CVarnholtWorld> world;
  std::unique_ptr<CVarnholtLevel> level;
  std::unique_ptr<CCommandLayer> commands;
  CShadedMesh box;
  UnitConstants crew;
};

void PendingSprayBand(benchmark::State& state) {
  OrderLevel scene;
  CCommandLayer& commands = *scene.commands;
  const float radius = 20.0f;
  const int32_t n = int32_t(std::floor(radius * 0.2f));
  const C3DVector from(300, 300, 0), to(500, 300, 0);
  uint64_t cells = 0;
  const auto count = [](void* user, const CCommandLayer::PreviewQuad&) { ++*static_cast<uint64_t*>(user); };
  const ObjectIdSet none;
  uint64_t frames = 0, allocations = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    commands.BuildOrderPreview(none, kModeSpray, from, to, radius, n, false, count, &cells);
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  state.counters["cells_per_frame"] = double(cells) / double(frames);
  state.counters["ground_queries_per_frame"] = 4.0 * double(cells) / double(frames);
  state.counters["allocs_per_frame"] = double(allocations) / double(frames);
}
BENCHMARK(PendingSprayBand)->Unit(benchmark::kMicrosecond);

void MoveFiftyCrews(benchmark::State& state) {
  OrderLevel scene;
  CCommandLayer& commands = *scene.commands;
  uint32_t id = 1000;
  for (int i = 0; i < 50; ++i) {
    auto unit = std::make_unique<CVNUnit>();
    COrientation o;
    o.SetIdentity();
    o.position.Set(200.0f + 4.0f * float(i % 10), 200.0f + 4.0f * float(i / 10), 0);
    unit->Init(o, &scene.crew);
    CVNUnit* raw = unit.release();  // the world owns it from here
    scene.world->NotifyNewObject(raw, ++id);
    commands.SelectObject(raw->GetId());
  }
  const C3DVector targets[2] = {C3DVector(600, 600, 0), C3DVector(240, 260, 0)};
  int turn = 0;
  for (auto _ : state) {
    const C3DVector& t = targets[turn++ & 1];
    commands.m_CursorPoint = t;
    commands.OrderMove(t);
  }
}
BENCHMARK(MoveFiftyCrews)->Unit(benchmark::kMillisecond);

}  // namespace
