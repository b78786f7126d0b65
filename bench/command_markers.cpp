// The command layer's markers and status graphics on a frame with 200 units
// and 30 structures on its overlay list, half of them selected and the
// others fading out, drawn into a render context without a renderer: the
// scene part (rings, boxes, units) and the four overlay passes; then the
// scene part with an area order pending, for each of the modes 7 to 11. Heap
// allocations per frame are counted ("allocs_per_frame"; none expected once
// the lists have grown); VN_TRACE_ALLOCS=1 prints where they come from.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
// after the counting allocator
#include "AllocTrace.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/support/RecordingRasterizer.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

using namespace vnbench;

constexpr int32_t kBoxMesh = 920201;

// A renderer that takes everything and keeps nothing, so that only the
// drawing code's own allocations are counted.
class CNullRasterizer : public CRecordingRasterizer {
 public:
  void SetEnvironment(CRenderEnvironment*) override {}
  bool BeginScene() override { return true; }
  void EndScene() override {}
  void Clear(bool, bool, uint32_t) override {}
  void SetFogColor(uint32_t) override {}
  void SetCamera(CCamera*, const CBox*) override {}
  void SetViewport(const CBox*) override {}
  void DrawPrimitives(const CTLVertex*, uint32_t, const uint16_t*, uint32_t, CTexture*, CTexture*,
                      uint32_t) override {}
  void DrawLines(const CTLVertex*, uint32_t, const uint16_t*, uint32_t) override {}
  void DrawSource(CRenderableInstance*, uint32_t) override {}
  void DrawSourceTriangles(CRenderableInstance*, const std::vector<uint32_t>&) override {}
  void EnableBufferWrites(bool) override {}
  void SetZCompareFunction(uint32_t) override {}
};

struct MarkerLevel {
  MarkerLevel() {
    world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    level = std::make_unique<CVarnholtLevel>();
    level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 32u, 32u));
    level->CreateFire();
    level->CreatePathGrid();
    commands = std::make_unique<CCommandLayer>();
    level->SetCommandLayer(commands.get());
    box.m_FileName = "box.mesh";
    box.m_Bounds = CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2));
    SetTypeMesh(kBoxMesh, &box);
    for (std::unique_ptr<CMeshInstance>* marker :
         {&commands->m_SelectedMarker, &commands->m_SelectedBuildingMarker, &commands->m_UnitMarker}) {
      *marker = std::make_unique<CMeshInstance>();
      (*marker)->Init(&box, nullptr, nullptr);
    }
    crew = UnitConstants{};
    crew.Name = const_cast<char*>("Crew");
    crew.MeshFilename = kBoxMesh;
    crew.SelectSoundFilename = crew.MoveSoundFilename = crew.LoadingSoundFilename = -1;
    crew.MarkerColor = 0x80FFFFFFu;
    crew.CarryCapacity = 4;
    crew.MaxSecondsOfWaterAvailable = 60.0f;
    camp = StructureConstants{};
    camp.Name = const_cast<char*>("Camp");
    camp.MeshFilename = kBoxMesh;
    camp.SelectSoundFilename = -1;
    uint32_t id = 1000;
    for (int i = 0; i < 200; ++i) {
      auto unit = std::make_unique<CVNUnit>();
      COrientation o;
      o.SetIdentity();
      o.position.Set(100.0f + 4.0f * float(i % 20), 100.0f + 4.0f * float(i / 20), 0);
      unit->Init(o, &crew);
      CVNUnit* raw = unit.release();  // the world owns it from here
      world->NotifyNewObject(raw, ++id);
      Choose(raw, i);
    }
    for (int i = 0; i < 30; ++i) {
      CVNStructure* s = NewStructure();
      COrientation o;
      o.SetIdentity();
      o.position.Set(300.0f + 10.0f * float(i % 6), 100.0f + 10.0f * float(i / 6), 0);
      s->InitFromType(o, &camp, CFootprint(), false);
      world->NotifyNewObject(s, ++id);
      Choose(s, i);
    }
    context.m_Camera.m_Orientation.SetIdentity();
    context.m_Camera.m_Orientation.position.Set(0, 0, 60);
    context.m_Camera.m_Orientation.LookAt(C3DVector(200, 150, 0), true);
    context.Init(&rasterizer, nullptr);
  }
  // One frame's scene: begun, drawn into, flushed and ended, as the level's
  // frame does, so that the context's vertex storage is reused.
  template <class Draw>
  void Scene(const Draw& draw) {
    context.BeginScene(nullptr, nullptr, true);
    draw();
    context.Flush();
    context.EndScene();
  }
  // Every other object selected (fully faded in), the others deselected a
  // quarter second ago (half faded out): all of them in the draw list.
  void Choose(CVNBaseObject* object, int i) {
    commands->SelectObject(object->GetId());
    object->Tick(0.5f);
    if (i % 2 != 0) {
      commands->DeselectObject(object->GetId());
      object->Tick(0.25f);
    }
  }
  ~MarkerLevel() {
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
  StructureConstants camp;
  CNullRasterizer rasterizer;
  CRenderContext context;
};

// Runs the frame once per iteration and counts its allocations, tracing them
// when asked.
template <class Frame>
double AllocationsPerFrame(benchmark::State& state, const Frame& frame) {
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  g_OnAllocation = RecordAllocTrace;
  uint64_t frames = 0, allocations = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    g_Tracing = trace;
    frame();
    g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  g_OnAllocation = nullptr;
  if (trace) PrintAllocTraces(frames, "frames");
  return double(allocations) / double(frames != 0 ? frames : 1);
}

void MarkersAndOverlaysPerFrame(benchmark::State& state) {
  MarkerLevel scene;
  CCommandLayer& commands = *scene.commands;
  const auto frame = [&] {
    scene.Scene([&] {
      commands.Render(scene.context);
      commands.RenderOverlays(scene.context);
    });
  };
  // Warm-up: the lists and the context's buffers reach their size.
  frame();
  const double allocations = AllocationsPerFrame(state, frame);
  state.counters["draw_list"] = double(commands.m_DrawObjects.size());
  state.counters["allocs_per_frame"] = allocations;
}
BENCHMARK(MarkersAndOverlaysPerFrame)->Unit(benchmark::kMicrosecond);

// The same frame with an area order of modes 7 to 11 pending (radius 20 at
// the middle of the units): the preview's unit set is brought up to date
// every frame and its band drawn, for the 100 selected crews able to do it.
void PendingOrderPerFrame(benchmark::State& state) {
  MarkerLevel scene;
  scene.crew.ChainsawClearRate = scene.crew.SpotDegreesPerSecond = scene.crew.BurnDegreesPerSecond = 1.0f;
  CCommandLayer& commands = *scene.commands;
  commands.m_CommandMode = int32_t(state.range(0));
  commands.m_OrderRadius = 20.0f;
  commands.m_CursorPoint = commands.m_PressPoint = C3DVector(140, 120, 0);
  const auto frame = [&] { scene.Scene([&] { commands.Render(scene.context); }); };
  frame();
  frame();
  state.counters["allocs_per_frame"] = AllocationsPerFrame(state, frame);
}
BENCHMARK(PendingOrderPerFrame)->DenseRange(kModeCutTrees, kModeCrewDrop)->Unit(benchmark::kMicrosecond);

}  // namespace
