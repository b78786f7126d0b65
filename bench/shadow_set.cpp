// The shadow set's frame on the null device: 20 box-shaped casters in view
// under the level's default lights, each holding one of 20 records of 128
// texels, every one of them moved and drawn again each frame (the worst
// case: nothing is kept from the last frame), one of them standing on a
// 2,000-triangle grid its shadow is cut out of; the others' shadows fall
// beside it. Reported: frames per second, shadows drawn per frame,
// the polygons of the grid's shadow, and heap allocations per frame once the
// set's scratch and the layer lists have grown (expected: none). With
// VN_TRACE_ALLOCS set, the call stacks of the allocations made in the
// measured frames go to standard error.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "AllocTrace.h"
#include "GridMesh.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr int kCasters = 20;

// A closed box one unit wide and two high standing on the origin.
void BuildBox(CShadedMesh& mesh) {
  mesh.Init("caster", 8, 12, 0, 0, 8, 1);
  mesh.SetFilePath("caster");
  for (uint32_t v = 0; v < 8; ++v)
    mesh.m_AllPositions[v].Set((v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, (v & 4) ? 2.0f : 0.0f);
  const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  uint32_t face = 0;
  for (const auto& q : quads) {
    const uint16_t tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t : tris) {
      for (int c = 0; c < 3; ++c) mesh.m_FaceIndices[face].m_Vertices[c] = t[c];
      ++face;
    }
  }
  mesh.UpdateBounds();
}

struct Caster {
  CMeshInstance instance;
  CBoundedObject object;
  C3DVector home;
};

struct Stage {
  Stage() {
    setenv("VN_HEADLESS", "1", 1);
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 32;
    if (!renderer.Init(nullptr, mode, false)) return;
    context.Init(&renderer, nullptr);
    CreateLevelLights(lights);
    environment.m_pLights = &lights;
    context.SetEnvironment(&environment);
    context.m_Camera.m_Orientation.SetIdentity();
    context.m_Camera.m_Orientation.position.Set(-20.0f, 0.0f, 10.0f);
    context.m_Camera.SetFov(1.0f);

    octree.Init(CBox(C3DVector(-200, -200, -200), C3DVector(200, 200, 200)));
    vnbench::BuildGridMesh(gridMesh);
    grid.Init(&gridMesh, nullptr, nullptr);
    gridObject.m_Bounds = CBox(C3DVector(-16, -16, -1), C3DVector(16, 16, 1));
    gridObject.m_Flags = kShadowReceiverMask;
    gridObject.m_RenderInstance = &grid;
    octree.Add(&gridObject, false);

    BuildBox(boxMesh);
    for (int i = 0; i < kCasters; ++i) {
      auto caster = std::make_unique<Caster>();
      caster->home = i == 0 ? C3DVector(0.5f, 0.5f, 0.0f) : C3DVector(-12.0f + 1.5f * float(i), 22.0f, 0.0f);
      caster->instance.Init(&boxMesh, nullptr, nullptr);
      caster->object.m_Flags = kShadowCasterMask;
      caster->object.m_RenderInstance = &caster->instance;
      Place(*caster, 0.0f);
      octree.Add(&caster->object, true);
      casters.push_back(std::move(caster));
    }
    std::vector<int32_t> counts(kShadowSizeCount, 0);
    counts[7] = kCasters;
    set.Init(&context, &octree, counts, 40.0f);
    ready = true;
  }
  ~Stage() {
    set.Clear();
    for (auto& caster : casters) octree.Remove(&caster->object);
    octree.Remove(&gridObject);
    context.SetEnvironment(nullptr);
    casters.clear();
    ReleaseDirect3D();
  }
  static void Place(Caster& caster, float dx) {
    const C3DVector at = caster.home + C3DVector(dx, 0.0f, 0.0f);
    COrientation frame;
    frame.position = at;
    caster.instance.SetLocalTransform(frame);
    caster.object.NotifyHierarchy(CBox(at + C3DVector(-0.5f, -0.5f, 0.0f), at + C3DVector(0.5f, 0.5f, 2.0f)));
  }
  void Frame(uint64_t n) {
    const float dx = (n & 1) != 0 ? 0.1f : 0.0f;
    for (auto& caster : casters) Place(*caster, dx);
    set.RefreshAll();
    set.Prepare();
  }

  CD3DRasterizer renderer;
  CRenderContext context;
  CLightList lights{nullptr};
  CEnvironmentContext environment;
  COctree octree;
  CShadedMesh gridMesh, boxMesh;
  CMeshInstance grid;
  CBoundedObject gridObject;
  std::vector<std::unique_ptr<Caster>> casters;
  CShadowSet set;
  bool ready = false;
};

void BM_ShadowSetPrepare(benchmark::State& state) {
  Stage stage;
  if (!stage.ready) {
    state.SkipWithError("no renderer");
    return;
  }
  for (uint64_t n = 0; n < 4; ++n) stage.Frame(n);
  uint64_t frames = 0, allocations = 0, pictures = 0;
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) vnbench::StartAllocTraces();
  g_OnAllocation = vnbench::RecordAllocTrace;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    vnbench::g_Tracing = trace;
    stage.Frame(frames);
    vnbench::g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  g_OnAllocation = nullptr;
  if (trace) vnbench::PrintAllocTraces(frames, "frames");
  for (const auto& record : stage.set.GetRecords()) pictures += record->GetCaster() != nullptr ? 1 : 0;
  size_t polygons = 0;
  for (const auto& record : stage.set.GetRecords())
    if (record->GetCasterInstance() == &stage.casters[0]->instance)
      for (const auto& layer : record->GetLayers()) polygons += layer->m_Polygons.size();
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["shadows/frame"] = double(pictures);
  state.counters["grid polygons"] = double(polygons);
  state.counters["allocs/frame"] = frames != 0 ? double(allocations) / double(frames) : 0.0;
}

}  // namespace

BENCHMARK(BM_ShadowSetPrepare)->Unit(benchmark::kMicrosecond);
