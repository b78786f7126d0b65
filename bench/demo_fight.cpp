// A fight on the demo level as a player sees it at 1024 x 768: the shipped
// scenario loaded through the game's world with the program's own services
// (command layer, display, weather), its fire burned for two minutes of game
// time, a water bomber sent along the fire's front, and, when it is a few
// seconds from pouring, 30 units of mixed types placed on the unburnt side of
// the front as the display places a delivered unit and ordered through the
// command layer (crews and pump trucks spray the flames, hotshots and
// bulldozers cut, backburners burn out ahead, helicopters spray from the
// air); the strategy camera looks down over the front with shadows on. The
// results screen is kept off the level (the scenario's stages would open it
// at its timer), so the fight goes on.
// - BM_DemoFightFrameNull: a frame (the draw and its tick) on the null
//   device, the game's own CPU time;
// - BM_DemoFightFrameGl: the same frame on the OpenGL device off-screen,
//   wall time (skipped where no context opens);
// - BM_DemoFightTick: the world's tick of 33 ms alone, the fire at its
//   default budget.
// - BM_MainMenuFrameGl, BM_ResultsFrameGl: the 2D pages around it, wall time
//   per frame on the OpenGL device at the same size: the main menu as the
//   splash opens it, and the scenario's results screen over its level as
//   its stages bring it (the orders closed as a player closes them).
// Each reports the heap allocations per frame or tick after warm-up
// ("allocs_per_frame", "allocs_per_tick"), the device's draws and
// primitives per frame ("draws_per_frame", "tris_per_frame"), the CPU time
// of all the process's threads per frame, the driver's rasterizing threads
// among them ("all_threads_cpu_ms"), the share of measured frames the bomber
// spent pouring ("dropping"), at the end the placed units still in the level,
// those of them at work (neither idle nor fleeing) and the burning fire nodes
// ("units", "working", "burning"), and the fuel the fire burnt per step
// ("burnt_per_step": the fight goes on). Every measurement runs the same
// number of frames, the same span of game time.
// With VN_TRACE_ALLOCS set, the call stacks of the measured allocations are
// printed (most frequent first); with VN_FIGHT_SHOT (the fight) or
// VN_PAGE_SHOT (a 2D page) set to a file name, the first measured OpenGL
// frame is saved there as a bitmap.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AllocTrace.h"
#include "CountingAllocator.h"
#include "DemoData.h"
#include "FrameMeter.h"
#include "LevelGround.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/application/AppShell.h"
#include "framework/level/SwoopCam.h"
#include "framework/world/GameActionLayer.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/null/NullDevice.h"
#include "platform/input/Mouse.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/ScreenshotFile.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/ChallengeScreens.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/MainScreen.h"
#include "tests/support/WorldFrames.h"
#include "ui/UIInputEvent.h"
#include "units/ActionServices.h"
#include "units/AirDropAction.h"
#include "units/UnitAction.h"
#include "units/VNUnit.h"

namespace {

// The challenge's screens the rules' host gives (none: the scripts go on
// without them).
void UseChallengeScreens(CChallengeScreens* screens) {
  RulesHost host = GetRulesHost();
  host.challengeScreens = screens;
  InstallRulesHost(host);
}

using namespace vnbench;

constexpr int kWidth = 1024, kHeight = 768;
const char* const kScenario = "data/terrain/demo/scenario.ini";
// Two minutes of game time in the world's largest steps before the fight.
constexpr int kBurnTicks = 1200;
constexpr float kBurnStep = 0.1f;
// Frames of 33 ms measured: two seconds of game time.
constexpr int kMeasuredFrames = 60;
constexpr float kTick = MinStep * 0.001f;

// Game.ini's unit types and how many of each fight.
enum : uint32_t { kCrew = 0, kHotshot = 1, kBackburner = 2, kBulldozer = 4, kPumpTruck = 6, kHelicopter = 9 };
struct Squad {
  uint32_t type;
  int count;
};
constexpr Squad kSquads[] = {{kCrew, 8},      {kHotshot, 6},   {kBackburner, 4},
                             {kBulldozer, 4}, {kPumpTruck, 6}, {kHelicopter, 2}};

// How far ahead of the flames a squad's order runs, in metres: the sprayers
// at the flames' edge, the cutters' break behind them (or the first stand of
// trees beyond, see CutLine), the burn-out furthest.
float WorkLine(uint32_t type) {
  switch (type) {
    case kHotshot:
    case kBulldozer:
      return 16.0f;
    case kBackburner:
      return 24.0f;
    default:
      return 6.0f;
  }
}

// Ticks before the drop begins, at most: the bomber's approach. The units
// come this many seconds of its flight before it pours.
constexpr int kMostApproachTicks = 1200;
constexpr float kUnitLead = 5.0f;
// The cutters' strip: its width, and the trees it holds at least (one for
// each of them).
constexpr float kCutWidth = 8.0f;
constexpr std::ptrdiff_t kLeastTrees = 20;

class DemoFight {
 public:
  ~DemoFight() { Close(); }

  // False (with the reason) when the renderer does not start.
  bool Start(bool gl, std::string& why) {
    if (!EnterDataFolder(why)) return false;
    FullDetail();
    UseChallengeScreens(nullptr);
    if (!ChooseBackEnd(gl, why)) return false;
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = OpenRenderer(*m_World, kWidth, kHeight, why);
    if (m_Renderer == nullptr) return false;
    // The pointer rests in the screen's middle, away from the edges that
    // scroll the camera.
    plat::input::MouseMotionEvent(kWidth / 2, kHeight / 2);
    return true;
  }

  // The scenario loaded, burned and fought; false (with the reason) when a
  // piece of the scene is missing.
  bool Stage(std::string& why) {
    m_World->LoadLevel(kScenario, nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    if (m_Level == nullptr || m_Level->GetFire() == nullptr) {
      why = "the scenario did not load";
      return false;
    }
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    if (m_Commands == nullptr || m_Level->GetHUD() == nullptr || m_Level->GetSwoopCam() == nullptr) {
      why = "the scenario has no command layer, display or strategy camera";
      return false;
    }
    for (int i = 0; i < kBurnTicks; ++i) Tick(kBurnStep);
    CFireMatrix& fire = *m_Level->GetFire();
    if (fire.GetActiveCount() == 0) {
      why = "the scenario's fire is out after two minutes";
      return false;
    }
    // The front: the square of 32 m holding the most flames (nodes burning
    // at the flames' intensity); it runs away from the burning nodes'
    // middle.
    C3DVector middle(0, 0, 0);
    uint32_t burning = 0;
    constexpr float kSquare = 32.0f;
    constexpr int kSquares = 64;  // over 2,048 m
    static int flames[kSquares][kSquares];
    std::fill(&flames[0][0], &flames[0][0] + kSquares * kSquares, 0);
    int best = -1, bestX = 0, bestY = 0;
    for (FireNode* node = fire.GetActiveHead(); node != nullptr; node = node->m_Next) {
      middle += node->m_Position;
      ++burning;
      const int x = int(node->m_Position.x / kSquare), y = int(node->m_Position.y / kSquare);
      if (node->m_Intensity < 0.3f || x < 0 || y < 0 || x >= kSquares || y >= kSquares) continue;
      if (++flames[x][y] > best) best = flames[x][y], bestX = x, bestY = y;
    }
    if (best < 0) {
      why = "no flames after two minutes";
      return false;
    }
    middle = middle * (1.0f / float(burning));
    const C3DVector front((float(bestX) + 0.5f) * kSquare, (float(bestY) + 0.5f) * kSquare, 0.0f);
    C3DVector ahead = front - middle;
    ahead.z = 0.0f;
    const float reach = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y);
    ahead = reach > 0.01f ? ahead * (1.0f / reach) : C3DVector(1, 0, 0);
    const C3DVector across(-ahead.y, ahead.x, 0.0f);
    const C3DVector focus = Ground(front);
    // The flames' edge across the front: how far ahead of its middle the
    // furthest burning node within the units' reach lies.
    float edge = 0.0f;
    for (FireNode* node = fire.GetActiveHead(); node != nullptr; node = node->m_Next) {
      const C3DVector d = node->m_Position - front;
      const float on = d.x * ahead.x + d.y * ahead.y, side = d.x * across.x + d.y * across.y;
      if (node->m_Intensity > 0.0f && std::fabs(side) <= 40.0f) edge = std::max(edge, on);
    }
    // The strategy camera over the front, looking along the fire's run, its
    // focus halfway from the flames to the cutters' strip: the flames at the
    // bottom of the picture, every squad at work above them.
    const float cutLine = CutLine(focus, ahead, across, edge);
    CSwoopCam& camera = *m_Level->GetSwoopCam();
    camera.SetFocalPoint(Ground(focus + ahead * (0.5f * cutLine)), false);
    const float heading[2] = {ahead.x, ahead.y};
    camera.SetHeading(heading, false);
    camera.SetZoom(0.45f, false);
    camera.SetTilt(0.6f, false);

    // The bomber's run along the front, a little ahead of the flames. Its
    // approach from the map's edge is long; the crews come when it is near,
    // as a player sends them with the drop, not to stand at the front for
    // the whole approach (where the fire kills them before the drop).
    m_DropFrom = Ground(focus - across * 60.0f + ahead * 6.0f);
    m_DropTo = Ground(focus + across * 60.0f + ahead * 6.0f);
    m_Commands->ClearSelection();
    m_Commands->OrderScooperDrop(m_DropFrom, m_DropTo);
    if (m_Level->GetUnitList().empty()) {
      why = "the water bomber was not made";
      return false;
    }
    m_Bomber = m_Level->GetUnitList().back();
    TicksUntilNear(kUnitLead, kMostApproachTicks);

    // The units, each squad in two rows a few metres beyond the line it
    // works (on the side the fire has not reached), as the display
    // delivers them: made, set on the ground and handed to the world; then
    // the squad's order along the front, as its buttons give it.
    const VarnholtGameConstants& constants = *m_World->GetConstants();
    const C3DVector from = focus - across * 30.0f, to = focus + across * 30.0f;
    for (const Squad& squad : kSquads) {
      const UnitConstants* type = GetUnitType(constants, squad.type);
      if (type == nullptr) {
        why = "Game.ini has no unit type " + std::to_string(squad.type);
        return false;
      }
      const bool cutters = squad.type == kHotshot || squad.type == kBulldozer;
      const float line = cutters ? cutLine : edge + WorkLine(squad.type);
      m_Commands->ClearSelection();
      for (int i = 0; i < squad.count; ++i) {
        const float along = -30.0f + 60.0f * (float(i) + 0.5f) / float(squad.count);
        const C3DVector at = focus + across * along + ahead * (line + (i % 2 == 0 ? 4.0f : 8.0f));
        auto unit = std::make_unique<CVNUnit>();
        COrientation o;
        o.SetIdentity();
        o.position = Ground(at);
        unit->Init(o, type);
        CVNUnit* made = unit.release();  // the world owns it from here
        m_World->NotifyNewObject(made, kNoObjectId);
        m_Commands->SelectObject(made->GetId());
        m_Crew.push_back(made->GetId());
      }
      const C3DVector a = Ground(from + ahead * line), b = Ground(to + ahead * line);
      switch (squad.type) {
        case kHotshot:
        case kBulldozer:
          m_Commands->OrderCutTrees(a, b, kCutWidth);
          break;
        case kBackburner:
          m_Commands->OrderBackburn(a, b);
          break;
        default:
          m_Commands->OrderSpray(a, b, 10.0f);
          break;
      }
    }
    m_Commands->ClearSelection();
    if (Units() != m_Crew.size()) {
      why =
          "the world took " + std::to_string(Units()) + " of the " + std::to_string(m_Crew.size()) + " units";
      return false;
    }
    return true;
  }

  // The ticks of a frame's length until the bomber pours (at most `most`),
  // without drawing: the approach is long and not what is measured.
  void TicksUntilDropping(int most) {
    for (int i = 0; i < most && !Dropping(); ++i) Tick();
  }

  // How far ahead of the front's middle the cutters work: the first strip
  // beyond their line that holds trees (a break is cut through a stand,
  // not through grass, where a chainsaw finds nothing to do).
  static float CutLine(const C3DVector& focus, const C3DVector& ahead, const C3DVector& across, float edge) {
    std::vector<BurnableInfo> found;
    for (float line = edge + WorkLine(kHotshot); line <= edge + 120.0f; line += 4.0f) {
      found.clear();
      GetActionServices()->CollectBurnablesInBox(focus - across * 30.0f + ahead * line,
                                                 focus + across * 30.0f + ahead * line, kCutWidth, found);
      const auto trees =
          std::count_if(found.begin(), found.end(), [](const BurnableInfo& b) { return b.isStaticBurnable; });
      if (trees >= kLeastTrees) return line;
    }
    return edge + WorkLine(kHotshot);
  }

  // The ticks until the bomber, at the speed of its last tick, is at most
  // `seconds` away from the start of its drop (or pours already).
  void TicksUntilNear(float seconds, int most) {
    CVNUnit* bomber = CUnitLevel::GetUnit(m_Bomber);
    if (bomber == nullptr) return;
    C3DVector last = bomber->GetPosition();
    for (int i = 0; i < most && !Dropping(); ++i) {
      Tick();
      if ((bomber = CUnitLevel::GetUnit(m_Bomber)) == nullptr) return;
      const C3DVector now = bomber->GetPosition();
      const float step = Flat(now - last).Length(), left = Flat(m_DropFrom - now).Length();
      last = now;
      if (step > 0.0f && left <= step * (seconds / kTick)) return;
    }
  }

  // Whether the bomber is pouring its load now.
  bool Dropping() const {
    CVNUnit* bomber = CUnitLevel::GetUnit(m_Bomber);
    auto* drop = bomber != nullptr ? dynamic_cast<CAirDropAction*>(bomber->GetAction()) : nullptr;
    return drop != nullptr && drop->IsDropping();
  }

  // One frame of the world: it draws the level and runs one tick.
  void Frame() { m_World->RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget); }
  // A frame of one tick; on the null device its drawing costs next to
  // nothing beside the tick.
  void Tick(float seconds = kTick) { vntest::RunWorldFrame(*m_World, seconds); }

  CD3DRasterizer* Renderer() const { return m_Renderer; }
  // The placed units still in the level (the bomber not among them), those
  // of them at work (neither idle nor fleeing), and burning fire nodes.
  size_t Units() const {
    return size_t(std::count_if(m_Crew.begin(), m_Crew.end(),
                                [](uint32_t id) { return CUnitLevel::GetUnit(id) != nullptr; }));
  }
  size_t Working() const {
    return size_t(std::count_if(m_Crew.begin(), m_Crew.end(), [](uint32_t id) {
      const CVNUnit* unit = CUnitLevel::GetUnit(id);
      return unit != nullptr && unit->GetActionKind() != kActionIdle &&
             unit->GetActionKind() != kActionDanger;
    }));
  }
  uint32_t Burning() const { return m_Level->GetFire()->GetActiveCount(); }
  // Fuel the fire has burnt so far.
  float Burnt() const { return m_Level->GetFire()->GetTotalBurnt(); }
  CVarnholtWorld& World() { return *m_World; }

  void Close() {
    m_Renderer = nullptr;
    CloseWorld(m_World);
  }

 private:
  C3DVector Ground(const C3DVector& p) const { return GroundUnder(*m_Level, p); }

  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  CVarnholtLevel* m_Level = nullptr;
  CCommandLayer* m_Commands = nullptr;
  C3DVector m_DropFrom, m_DropTo;
  uint32_t m_Bomber = kNoObjectId;
  std::vector<uint32_t> m_Crew;
};

// Frames that settle the caches before anything is measured.
constexpr int kWarmFrames = 10;

enum class Measured { kFrame, kTick };

void MeasureFight(benchmark::State& state, bool gl, Measured what) {
  DemoFight fight;
  std::string why;
  if (!fight.Start(gl, why) || !fight.Stage(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  fight.TicksUntilDropping(kMostApproachTicks);
  for (int i = 0; i < kWarmFrames; ++i) fight.Frame();
  if (!fight.Dropping()) {
    state.SkipWithError("the water bomber never began its drop");
    return;
  }
  const char* shot = std::getenv("VN_FIGHT_SHOT");
  if (gl && shot != nullptr) RequestScreenshotFile(fight.Renderer(), shot);
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  uint64_t allocations = 0, steps = 0, dropping = 0;
  uint64_t drawsBefore = 0, primitivesBefore = 0;
  DeviceCounts(drawsBefore, primitivesBefore);
  const float burntBefore = fight.Burnt();
  const double cpuBefore = ProcessCpuMs();
  g_OnAllocation = RecordAllocTrace;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    g_Tracing = trace;
    if (what == Measured::kFrame)
      fight.Frame();
    else
      fight.Tick();
    g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++steps;
    if (fight.Dropping()) ++dropping;
  }
  g_OnAllocation = nullptr;
  const double cpu = ProcessCpuMs() - cpuBefore;
  uint64_t draws = 0, primitives = 0;
  DeviceCounts(draws, primitives);
  const double n = double(steps != 0 ? steps : 1);
  state.counters["all_threads_cpu_ms"] = cpu / n;
  state.counters[what == Measured::kFrame ? "allocs_per_frame" : "allocs_per_tick"] = double(allocations) / n;
  if (what == Measured::kFrame) {
    state.counters["draws_per_frame"] = double(draws - drawsBefore) / n;
    state.counters["tris_per_frame"] = double(primitives - primitivesBefore) / n;
  }
  state.counters["dropping"] = double(dropping) / n;
  state.counters["units"] = double(fight.Units());
  state.counters["working"] = double(fight.Working());
  state.counters["burning"] = double(fight.Burning());
  state.counters["burnt_per_step"] = double(fight.Burnt() - burntBefore) / n;
  if (trace) PrintAllocTraces(steps, what == Measured::kFrame ? "frames" : "ticks");
}

void BM_DemoFightFrameNull(benchmark::State& state) {
  MeasureFight(state, false, Measured::kFrame);
}

void BM_DemoFightFrameGl(benchmark::State& state) {
  MeasureFight(state, true, Measured::kFrame);
}

void BM_DemoFightTick(benchmark::State& state) {
  MeasureFight(state, false, Measured::kTick);
}

// The 2D pages: a world on the OpenGL device with the page on top.
enum class Page { kMainMenu, kResults };

// Ticks of a tenth of a second until the named layer is live on the world's
// stack; null when it never comes.
CGameActionLayer* TickUntilLayer(DemoFight& world, const char* name, int most) {
  for (int i = 0; i < most; ++i) {
    CGameActionLayer* layer = world.World().FindLayerByName(name);
    if (layer != nullptr && !layer->IsDead()) return layer;
    world.Tick(kBurnStep);
  }
  return nullptr;
}

void MeasurePage(benchmark::State& state, Page page) {
  DemoFight world;
  std::string why;
  if (!world.Start(true, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (page == Page::kMainMenu) {
    // As the splash opens it when its movie ends.
    world.World().InsertLayerAtBottom(std::make_unique<CMainScreen>().release());
  } else {
    UseChallengeScreens(ProgramChallengeScreens());
    world.World().LoadLevel(kScenario, nullptr);
    CGameActionLayer* orders = TickUntilLayer(world, "ObjectiveScreen", 600);
    if (orders == nullptr) {
      UseChallengeScreens(nullptr);
      state.SkipWithError("the scenario's orders never showed");
      return;
    }
    UIInputEvent escape;
    escape.keyCode = 27;
    escape.character = 27;
    orders->HandleInput(escape);
    const bool shown = TickUntilLayer(world, "ResultsScreen", 1500) != nullptr;
    UseChallengeScreens(nullptr);
    if (!shown) {
      state.SkipWithError("the scenario's results never showed");
      return;
    }
  }
  for (int i = 0; i < 10; ++i) world.Frame();
  const char* shot = std::getenv("VN_PAGE_SHOT");
  if (shot != nullptr) RequestScreenshotFile(world.Renderer(), shot);
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  uint64_t allocations = 0, frames = 0;
  uint64_t drawsBefore = 0, primitivesBefore = 0;
  DeviceCounts(drawsBefore, primitivesBefore);
  const double cpuBefore = ProcessCpuMs();
  g_OnAllocation = RecordAllocTrace;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    g_Tracing = trace;
    world.Frame();
    g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  g_OnAllocation = nullptr;
  const double cpu = ProcessCpuMs() - cpuBefore;
  uint64_t draws = 0, primitives = 0;
  DeviceCounts(draws, primitives);
  const double n = double(frames != 0 ? frames : 1);
  state.counters["all_threads_cpu_ms"] = cpu / n;
  state.counters["allocs_per_frame"] = double(allocations) / n;
  state.counters["draws_per_frame"] = double(draws - drawsBefore) / n;
  state.counters["tris_per_frame"] = double(primitives - primitivesBefore) / n;
  if (trace) PrintAllocTraces(frames, "frames");
}

void BM_MainMenuFrameGl(benchmark::State& state) {
  MeasurePage(state, Page::kMainMenu);
}

void BM_ResultsFrameGl(benchmark::State& state) {
  MeasurePage(state, Page::kResults);
}

BENCHMARK(BM_DemoFightFrameNull)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);
BENCHMARK(BM_DemoFightFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kMeasuredFrames);
BENCHMARK(BM_DemoFightTick)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);
BENCHMARK(BM_MainMenuFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kMeasuredFrames);
BENCHMARK(BM_ResultsFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kMeasuredFrames);

}  // namespace
