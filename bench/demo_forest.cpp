// The demo level's forest as a player meets it at 1024 x 768, through the
// game's world with the program's own services (command layer, display,
// weather): the shipped scenario loaded, its densest stand of trees found
// (the square of 32 m holding the most static burnables), and
// - BM_ForestPanGl: the strategy camera at the level's own zoom, tilt and
//   heading over that stand, panned across it by a held arrow key (the
//   speed the arrow keys move it), wall time per frame on the OpenGL device;
// - BM_ForestFireGl: a crown fire struck in the stand and burned for two
//   minutes of game time (its flames, smoke, embers and scorched ground), 20
//   units of mixed types working its edge as the command layer orders them,
//   the camera at the level's own zoom and tilt over it; wall time per frame;
// - BM_ForestFireNull: the same frame on the null device, the game's own CPU
//   time;
// - BM_CameraJump: a minimap click across the map (the camera's focal point
//   set at once, as the minimap sets it) and the first frame after it, wall
//   time; the camera goes back and forth between the burning stand and the
//   map's far corner, settling a few unmeasured frames after each jump.
// Each reports beside the time the CPU time of all the process's threads per
// frame (the OpenGL driver's rasterizing threads among them:
// "all_threads_cpu_ms"), the heap allocations per frame after warm-up
// ("allocs_per_frame"), the device's draws and primitives per frame, the
// machine's load while it ran ("load") and, for the fire, its burning nodes.
// The results screen is kept off the level (the scenario's stages would open
// it at its timer). With VN_TRACE_ALLOCS set, the call stacks of the measured
// allocations are printed; with VN_FOREST_SHOT set to a file name, the first
// measured OpenGL frame is saved there as a bitmap.

// clang-format off
#include "CountingAllocator.h"
// clang-format on

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AllocTrace.h"
#include "DemoData.h"
#include "FrameMeter.h"
#include "LevelGround.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/application/AppShell.h"
#include "framework/level/SwoopCam.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/ScreenshotFile.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/support/WorldFrames.h"
#include "units/ActionServices.h"
#include "units/UnitAction.h"
#include "units/VNUnit.h"

namespace {

using namespace vnbench;

constexpr int kWidth = 1024, kHeight = 768;
const char* const kScenario = "data/terrain/demo/scenario.ini";
constexpr float kWorldSize = 1024.0f;
constexpr float kSquare = 32.0f;
// Two minutes of game time in the world's largest steps before the fire's
// frames are measured.
constexpr int kBurnTicks = 1200;
constexpr float kBurnStep = 0.1f;
constexpr int kMeasuredFrames = 60;
constexpr int kWarmFrames = 10;
// Frames after a jump before the next: the caches the jump emptied fill.
constexpr int kSettleFrames = 8;

// Game.ini's unit types and how many of each work the fire's edge.
enum : uint32_t { kCrew = 0, kHotshot = 1, kBulldozer = 4, kPumpTruck = 6, kHelicopter = 9 };
struct Squad {
  uint32_t type;
  int count;
};
constexpr Squad kSquads[] = {{kCrew, 8}, {kHotshot, 4}, {kBulldozer, 2}, {kPumpTruck, 4}, {kHelicopter, 2}};

void NoChallengeScreens() {
  RulesHost host = GetRulesHost();
  host.challengeScreens = nullptr;
  InstallRulesHost(host);
}

class DemoForest {
 public:
  ~DemoForest() {
    // The arrow the pan held, whichever it was: a key left down would pan
    // the camera of the benchmarks that follow.
    plat::input::SetKeyState(m_PanKey, false);
    m_Renderer = nullptr;
    CloseWorld(m_World);
  }

  // The world and its renderer on the chosen device, the scenario loaded
  // and the densest stand found; false (with the reason) otherwise.
  bool Start(bool gl, std::string& why) {
    if (!EnterDataFolder(why)) return false;
    FullDetail();
    NoChallengeScreens();
    if (!ChooseBackEnd(gl, why)) return false;
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = OpenRenderer(*m_World, kWidth, kHeight, why);
    if (m_Renderer == nullptr) return false;
    // The pointer rests in the screen's middle, away from the edges that
    // scroll the camera.
    plat::input::MouseMotionEvent(kWidth / 2, kHeight / 2);
    m_World->LoadLevel(kScenario, nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    if (m_Level == nullptr || m_Level->GetFire() == nullptr || m_Level->GetSwoopCam() == nullptr) {
      why = "the scenario did not load";
      return false;
    }
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    if (m_Commands == nullptr) {
      why = "the scenario has no command layer";
      return false;
    }
    if (!FindStand(why)) return false;
    // A few frames let the level's own opening camera settle.
    for (int i = 0; i < kWarmFrames; ++i) Tick();
    return true;
  }

  // The crown fire struck in the stand, burned for two minutes, its edge
  // manned; false (with the reason) when the fire or the units fail.
  bool Burn(std::string& why) {
    CFireMatrix& fire = *m_Level->GetFire();
    fire.IgniteRadius(m_Stand, 12.0f, -1.0f, true);
    fire.IgniteRadius(m_Stand, 12.0f, -1.0f, false);
    for (int i = 0; i < kBurnTicks; ++i) Tick(kBurnStep);
    // The flames' reach from where the crown fire was struck: the furthest
    // node burning within 150 m (the scenario's own grass fire lies further
    // off).
    const C3DVector middle = m_Stand;
    float reach = 0.0f;
    uint32_t burning = 0;
    for (FireNode* node = fire.GetActiveHead(); node != nullptr; node = node->m_Next) {
      const float d = Flat(node->m_Position - middle).Length();
      if (d > 150.0f || node->m_Intensity <= 0.0f) continue;
      reach = std::max(reach, d);
      ++burning;
    }
    if (burning == 0) {
      why = "the crown fire is out after two minutes";
      return false;
    }

    // The units in a ring a few metres beyond the flames' reach, each with
    // its own order along the ring, as the display delivers a unit and its
    // buttons order it: sprayers at the edge, cutters further out.
    const VarnholtGameConstants& constants = *m_World->GetConstants();
    int index = 0;
    constexpr int kUnits = 20;
    for (const Squad& squad : kSquads) {
      const UnitConstants* type = GetUnitType(constants, squad.type);
      if (type == nullptr) {
        why = "Game.ini has no unit type " + std::to_string(squad.type);
        return false;
      }
      const bool cutter = squad.type == kHotshot || squad.type == kBulldozer;
      for (int i = 0; i < squad.count; ++i, ++index) {
        const float angle = 6.2831853f * float(index) / float(kUnits);
        const C3DVector out(std::cos(angle), std::sin(angle), 0.0f), along(-out.y, out.x, 0.0f);
        const float line = reach + (cutter ? 16.0f : 6.0f);
        auto unit = std::make_unique<CVNUnit>();
        COrientation o;
        o.SetIdentity();
        o.position = Ground(middle + out * (line + 4.0f));
        unit->Init(o, type);
        CVNUnit* made = unit.release();  // the world owns it from here
        m_World->NotifyNewObject(made, kNoObjectId);
        m_Crew.push_back(made->GetId());
        m_Commands->ClearSelection();
        m_Commands->SelectObject(made->GetId());
        const C3DVector a = Ground(middle + out * line - along * 10.0f);
        const C3DVector b = Ground(middle + out * line + along * 10.0f);
        if (cutter)
          m_Commands->OrderCutTrees(a, b, 8.0f);
        else
          m_Commands->OrderSpray(a, b, 10.0f);
      }
    }
    m_Commands->ClearSelection();
    m_Level->GetSwoopCam()->SetFocalPoint(middle, false);
    m_Fire = middle;
    return true;
  }

  // The camera over the stand, a held arrow key about to pan it across:
  // the arrow whose pan runs most nearly along the forest's band (along x,
  // the valley's run), the camera starting half the measured run short of
  // the stand.
  void StartPan() {
    CSwoopCam& camera = *m_Level->GetSwoopCam();
    camera.SetFocalPoint(m_Stand, false);
    Tick();
    C3DVector ahead = camera.m_View.m_Orientation.rows[0];
    ahead.z = 0.0f;
    ahead = ahead.Length() > 0.0f ? ahead * (1.0f / ahead.Length()) : C3DVector(1, 0, 0);
    const C3DVector right(ahead.y, -ahead.x, 0.0f);
    const bool sideways = std::fabs(right.x) >= std::fabs(ahead.x);
    const C3DVector axis = sideways ? right : ahead;
    m_PanKey = sideways ? (axis.x >= 0.0f ? plat::input::VK_RIGHT : plat::input::VK_LEFT)
                        : (axis.x >= 0.0f ? plat::input::VK_UP : plat::input::VK_DOWN);
    const float direction = axis.x >= 0.0f ? 1.0f : -1.0f;
    const float speed = camera.m_Settings.m_PanSpeedOut +
                        (camera.m_Settings.m_PanSpeedIn - camera.m_Settings.m_PanSpeedOut) * camera.m_Zoom;
    const float run = speed * MinStep * 0.001f * float(kWarmFrames + kMeasuredFrames);
    camera.SetFocalPoint(Ground(m_Stand - axis * (direction * 0.5f * run)), false);
    plat::input::SetKeyState(m_PanKey, true);
  }

  // A minimap click across the map: from the fire to the far corner and
  // back.
  void Jump() {
    m_JumpedAway = !m_JumpedAway;
    const C3DVector far(m_Fire.x < kWorldSize * 0.5f ? kWorldSize - 100.0f : 100.0f,
                        m_Fire.y < kWorldSize * 0.5f ? kWorldSize - 100.0f : 100.0f, 0.0f);
    m_Level->GetSwoopCam()->SetFocalPoint(Ground(m_JumpedAway ? far : m_Fire), false);
  }

  // One frame of the world: it draws the level and runs one tick.
  void Frame() { m_World->RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget); }
  void Tick(float seconds = MinStep * 0.001f) { vntest::RunWorldFrame(*m_World, seconds); }

  CD3DRasterizer* Renderer() const { return m_Renderer; }
  uint32_t Burning() const { return m_Level->GetFire()->GetActiveCount(); }
  size_t Working() const {
    return size_t(std::count_if(m_Crew.begin(), m_Crew.end(), [](uint32_t id) {
      const CVNUnit* unit = CUnitLevel::GetUnit(id);
      return unit != nullptr && unit->GetActionKind() != kActionIdle &&
             unit->GetActionKind() != kActionDanger;
    }));
  }
  size_t Trees() const { return m_StandTrees; }

 private:
  C3DVector Ground(const C3DVector& p) const { return GroundUnder(*m_Level, p); }

  // The square of the map holding the most trees (static burnables).
  bool FindStand(std::string& why) {
    std::vector<BurnableInfo> found;
    size_t best = 0;
    for (float y = 0.0f; y < kWorldSize; y += kSquare) {
      for (float x = 0.0f; x < kWorldSize; x += kSquare) {
        found.clear();
        GetActionServices()->CollectBurnablesInBox(C3DVector(x, y + 0.5f * kSquare, 0.0f),
                                                   C3DVector(x + kSquare, y + 0.5f * kSquare, 0.0f), kSquare,
                                                   found);
        const auto trees = size_t(std::count_if(found.begin(), found.end(),
                                                [](const BurnableInfo& b) { return b.isStaticBurnable; }));
        if (trees > best)
          best = trees, m_Stand = Ground(C3DVector(x + 0.5f * kSquare, y + 0.5f * kSquare, 0.0f));
      }
    }
    m_StandTrees = best;
    if (best == 0) why = "the level has no trees";
    return best != 0;
  }

  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  CVarnholtLevel* m_Level = nullptr;
  CCommandLayer* m_Commands = nullptr;
  C3DVector m_Stand, m_Fire;
  size_t m_StandTrees = 0;
  uint8_t m_PanKey = plat::input::VK_RIGHT;
  bool m_JumpedAway = false;
  std::vector<uint32_t> m_Crew;
};

enum class Scene { kPan, kFire, kJump };

void MeasureForest(benchmark::State& state, bool gl, Scene scene) {
  DemoForest forest;
  std::string why;
  if (!forest.Start(gl, why) || (scene != Scene::kPan && !forest.Burn(why))) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (scene == Scene::kPan) forest.StartPan();
  for (int i = 0; i < kWarmFrames; ++i) forest.Frame();
  const char* shot = std::getenv("VN_FOREST_SHOT");
  if (gl && shot != nullptr) RequestScreenshotFile(forest.Renderer(), shot);
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  FrameMeter meter;
  g_OnAllocation = RecordAllocTrace;
  for (auto _ : state) {
    if (scene == Scene::kJump) {
      state.PauseTiming();
      for (int i = 0; i < kSettleFrames; ++i) forest.Frame();
      forest.Jump();
      state.ResumeTiming();
    }
    meter.Begin();
    g_Tracing = trace;
    forest.Frame();
    g_Tracing = false;
    meter.End();
  }
  g_OnAllocation = nullptr;
  meter.Report(state);
  state.counters["trees_in_stand"] = double(forest.Trees());
  if (scene != Scene::kPan) {
    state.counters["burning"] = double(forest.Burning());
    state.counters["working"] = double(forest.Working());
  }
  if (trace) PrintAllocTraces(meter.Frames(), "frames");
}

void BM_ForestPanGl(benchmark::State& state) {
  MeasureForest(state, true, Scene::kPan);
}

void BM_ForestFireGl(benchmark::State& state) {
  MeasureForest(state, true, Scene::kFire);
}

void BM_ForestFireNull(benchmark::State& state) {
  MeasureForest(state, false, Scene::kFire);
}

void BM_CameraJump(benchmark::State& state) {
  MeasureForest(state, true, Scene::kJump);
}

BENCHMARK(BM_ForestPanGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kMeasuredFrames);
BENCHMARK(BM_ForestFireGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kMeasuredFrames);
BENCHMARK(BM_ForestFireNull)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);
BENCHMARK(BM_CameraJump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
