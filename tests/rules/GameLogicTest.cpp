// The game-rules layer: game speed, money over time, purchase pools, unit
// lookup by alias, work records and order records, the rain ambience that
// follows the weather, and the terrain's burnable decorations as the actions
// clear and collect them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "PlacedPlant.h"
#include "TestSupport.h"
#include "WaveFixtures.h"
#include "core/diag/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "rules/GameLogic.h"
#include "rules/MusicScript.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "sound/SoundMan.h"
#include "tests/fire/FireTestFixture.h"
#include "units/GameGrid.h"
#include "units/MoveToAction.h"
#include "units/PathBitMask.h"
#include "units/SplineManager.h"
#include "units/SplineSection.h"
#include "units/VNUnit.h"

namespace {

// Drives the game rules by hand: a test sets an input such as money, a pool, keys or the weather,
// calls Tick or one method, and reads the result back through getters. Many tests give the rules
// no level; LevelTest and DecorationLevel supply one, and the rain test uses the rules object its
// loaded level made. The rules also reach state they are not handed, such as the current world,
// the music script, the host hooks and the debug switches, so tests create the world first and put
// changed hooks and switches back.
TEST(GameLogic, GameSpeedSetsTheWorldsTimeScale) {
  CGameWorld world(nullptr, nullptr, nullptr, true);
  CGameLogic logic(nullptr);
  // Speeds 1 and 3 share one scale, and 0 and -1 both mean normal time. The rows run on the same
  // object, so 0 after 3 also shows the scale coming back down from 2.5 to 1.
  const struct {
    int32_t speed;
    float scale;
  } cases[] = {{2, 8.0f}, {1, 2.5f}, {3, 2.5f}, {0, 1.0f}, {-1, 1.0f}};
  for (const auto& c : cases) {
    logic.SetGameSpeed(c.speed);
    EXPECT_EQ(logic.GetGameSpeed(), c.speed);
    EXPECT_FLOAT_EQ(world.GetTimeScale(), c.scale) << c.speed;
  }
}

TEST(GameLogic, CashOverTimeIsPaidForItsSecondsOnly) {
  CGameLogic logic(nullptr);
  // The first amount is paid at once, as the 100 read before any tick shows. The next two are a
  // rate per second and a duration.
  logic.AddMoney(100.0f, 10.0f, 2.5f, true);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 100.0f);
  // The third tick runs past the end of the grant and may pay just the half second that is left:
  // 10 + 10 + 5 = 25, not 30.
  for (int i = 0; i < 3; ++i) logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 125.0f) << "10 a second for 2.5 s";
  EXPECT_FLOAT_EQ(logic.GetTotalGranted(), 125.0f);
  logic.SetHalted(true);
  logic.AddMoney(0.0f, 10.0f, 5.0f, false);
  logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 125.0f) << "nothing while halted";
  logic.SetHalted(false);
  logic.m_PauseForDialog = 1;
  logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 125.0f) << "nothing while a dialog waits for the player";
  logic.m_PauseForDialog = 0;
  // The same grant pays again here, which shows that the two unchanged readings came from the halt
  // and the dialog and not from a grant that had run out.
  logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 135.0f);
}

// The current music as a real script whose routines each leave their number
// in the variable "last": the routine the game rules called is read back.
class ScriptedMusic {
 public:
  ScriptedMusic() {
    std::filesystem::create_directories("data/sounds/music");
    std::string text = "variable last 0\n";
    // Routine numbers start at 1, which keeps 0 free to mean that nothing was called. DM_fade
    // leaves 1 and DM_loop_intensity_1 leaves 6.
    for (size_t i = 0; i < std::size(kRoutines); ++i)
      text += std::string("routine ") + kRoutines[i] + "\n  set last " + std::to_string(i + 1) + "\nend\n";
    vntest::WriteText("data/sounds/music/Rules.spt", text);
    EXPECT_TRUE(m_Man.Init(nullptr, nullptr, nullptr));
    EXPECT_NE(m_Man.PlayMusicScript("data/sounds/music/Rules.spt", 1, true), -1);
  }
  ~ScriptedMusic() { m_Man.StopAllSounds(false); }
  // The routines called since the last look (one at most per look).
  std::vector<std::string> TakeCalls() {
    CMusicScript* script = GetMusicScript();
    long last = 0;
    if (script == nullptr || !script->GetVariable("last", &last) || last == 0) return {};
    // Setting the variable back to 0 makes each look report just what was called since the one
    // before; otherwise an update without a call would show the old routine again.
    script->SetVariable(L"last", 0);
    return {kRoutines[last - 1]};
  }

 private:
  // The order of this table fixes the numbers written into the script and also turns them back
  // into names, so both sides stay in step when a routine is added.
  static constexpr const char* kRoutines[] = {"DM_fade",
                                              "DM_ingame_1",
                                              "DM_ingame_2",
                                              "DM_ingame_3",
                                              "DM_ingame_4",
                                              "DM_loop_intensity_1",
                                              "DM_loop_intensity_2",
                                              "DM_loop_intensity_3",
                                              "DM_loop_intensity_4"};
  // Declared before the sound manager, so the scratch folder exists before the manager does and is
  // removed after it.
  vntest::ScopedTempDir m_Dir;
  CSoundMan m_Man;
};

TEST(GameLogic, MusicFollowsTheFireThroughItsTwoSetsWithAFadeBetween) {
  ScriptedMusic music;
  CGameLogic logic(nullptr);  // no fire: strength 0
  logic.Tick(10.5f);
  EXPECT_EQ(music.TakeCalls(), std::vector<std::string>{"DM_loop_intensity_1"})
      << "the first pick ends the fade";
  // Changing sets takes two updates: the first calls DM_fade and gives mode 2, the next starts the
  // new set in mode 0 (calm) or 1 (intense). Level 0 goes with DM_ingame_1, 4 with
  // DM_loop_intensity_1 and 7 with DM_loop_intensity_4. The fire strength stays 0, so the level is
  // moved through the maximum: 2000 gives a set's lowest level, while a maximum of 0 gives its
  // highest.
  const struct {
    bool fromList;
    int32_t challenge;
    float most;
    const char* call;  // null: nothing called
    int32_t level;
    int32_t mode;
  } steps[] = {
      {false, -1, 2000.0f, nullptr, 4, 1},           // the same level again
      {true, 3, 2000.0f, "DM_fade", 0, 2},           // a calm challenge: the other set
      {true, 3, 2000.0f, "DM_ingame_1", 0, 0},       // faded: the calm set plays
      {true, 9, 2000.0f, "DM_fade", 4, 2},           // an intense challenge
      {true, 9, 0.0f, "DM_loop_intensity_1", 4, 1},  // the level chosen before the fade stays
      {true, 9, 0.0f, "DM_loop_intensity_4", 7, 1},  // strength at the scale's top, same set
  };
  for (const auto& step : steps) {
    logic.m_ChallengeOrigin = step.fromList;
    logic.m_ChallengeNumber = step.challenge;
    logic.m_MaxFireStrength = step.most;
    // Called directly instead of through Tick, so that each row is exactly one update; the script
    // variable can hold a single call between two looks.
    logic.UpdateMusic();
    EXPECT_EQ(music.TakeCalls(),
              step.call != nullptr ? std::vector<std::string>{step.call} : std::vector<std::string>{})
        << step.challenge << " " << step.most;
    EXPECT_EQ(logic.GetMusicLevel(), step.level);
    EXPECT_EQ(logic.GetMusicMode(), step.mode);
  }
}

// Stands in for the real edit layer. The name must stay the one that CountEditLayers compares
// with, or the test would count 0 whatever the rules open.
class FakeEditLayer : public CGameActionLayer {
 public:
  const char* GetName() override { return "EditLayer"; }
};

size_t CountEditLayers(const CGameWorld& world) {
  size_t n = 0;
  for (CGameActionLayer* layer : world.GetLayers()) n += std::strcmp(layer->GetName(), "EditLayer") == 0;
  return n;
}

TEST(GameLogic, ShiftCtrlEOpensOneEditLayerWithGameDebugging) {
  using namespace plat::input;
  CGameWorld world(nullptr, nullptr, nullptr, true);
  CGameLogic logic(nullptr);
  // The host hooks are shared by the whole program. The copy changes the edit layer's factory
  // alone, and the kept one goes back at the end so that later tests find the hooks as they were.
  const RulesHost kept = GetRulesHost();
  RulesHost host = kept;
  host.editLayer = []() -> std::unique_ptr<CGameActionLayer> { return std::make_unique<FakeEditLayer>(); };
  InstallRulesHost(host);
  // The keys stay down through all three ticks until they are released below. The second tick with
  // debugging on therefore sees the same held keys and must not open another layer.
  for (uint8_t key : {VK_SHIFT, VK_CONTROL, uint8_t('E')}) KeyEvent(key, true, false);
  logic.Tick(0.1f);
  EXPECT_EQ(CountEditLayers(world), 0u) << "not without game debugging";
  DebugSwitches::GameDiagnostics = true;
  logic.Tick(0.1f);
  logic.Tick(0.1f);
  EXPECT_EQ(CountEditLayers(world), 1u);
  DebugSwitches::GameDiagnostics = false;
  for (uint8_t key : {VK_SHIFT, VK_CONTROL, uint8_t('E')}) KeyEvent(key, false, false);
  InstallRulesHost(kept);
}

TEST(GameLogic, PoolsCountAndRestock) {
  CGameLogic logic(nullptr);
  logic.ResizePools({10.0f, 10.0f});
  // The second argument is the total allocated and the third how many are available at once; the
  // rest is queued. A total of -1 counts as 9999, which leaves 9997 in the queue.
  logic.SetPool(0, -1, 2, false);
  EXPECT_EQ(logic.GetAvailableUnitCount(0), 9999u) << "queued 9997 plus 2";
  // A request is met in full or not at all: asking for 3 with 2 available returns 0 and leaves
  // both in the pool.
  EXPECT_EQ(logic.TakeUnitFromPool(0, 3), 0u);
  EXPECT_EQ(logic.GetPool(0)->available, 2u);

  // More at once than allocated queues nothing.
  logic.SetPool(1, 1, 3, false);
  // Plain subtraction would give 1 - 3 = -2; the queue is held at 0 instead.
  EXPECT_EQ(logic.GetPool(1)->queued, 0u);
  // Type indexes outside the pools do nothing.
  EXPECT_EQ(logic.TakeUnitFromPool(7, 1), 0u);
  EXPECT_EQ(logic.GetAvailableUnitCount(7), 0u);
  logic.SetPool(7, 5, 1, false);
  logic.RestockPool(7, 1);

  // At once 2, none available, 5 queued, the timer at 10 as after a
  // purchase: one unit after 10 s, two after 20 s, then the timer stops.
  CGameLogic restock(nullptr);
  restock.ResizePools({10.0f});
  restock.SetPool(0, 7, 2, false);
  ASSERT_EQ(restock.TakeUnitFromPool(0, 2), 2u);
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 10.0f);
  for (int i = 0; i < 10; ++i) restock.Tick(1.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 1u);
  // One of the two places is still empty after the first delivery, so the timer starts again at
  // its full 10 s.
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 10.0f);
  for (int i = 0; i < 10; ++i) restock.Tick(1.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 2u);
  // Two of the five queued units have moved over. Restocking ends when the at-once count of 2 is
  // reached, even with 3 still queued, so the 30 s tick below adds nothing.
  EXPECT_EQ(restock.GetPool(0)->queued, 3u);
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 0.0f);
  restock.Tick(30.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 2u);

  // With the timer at 0 the first tick makes one unit available at once.
  CGameLogic instant(nullptr);
  instant.ResizePools({10.0f});
  instant.SetPool(0, 5, 2, false);
  instant.TakeUnitFromPool(0, 2);
  instant.RestockPool(0, 0);
  // GetPool hands out a const pool, hence the cast. A tick of 0.01 s is far too short for a 10 s
  // restock, so the unit that appears can only come from the timer standing at 0.
  const_cast<UnitPool*>(instant.GetPool(0))->restockTimer = 0.0f;
  instant.Tick(0.01f);
  EXPECT_EQ(instant.GetPool(0)->available, 1u);
}

// The world is declared before the level, so it exists when the level is built and is destroyed
// after it. Each test gets a fresh fixture, with no units left from another.
class LevelTest : public ::testing::Test {
 protected:
  CVNUnit* AddUnit(const char* alias) {
    auto* unit = new CVNUnit();
    unit->SetAIName(alias);
    // The counter is raised before use: the first unit gets 51, and ids stay unique within a test.
    // The order tests name their units by these ids.
    m_World.NotifyNewObject(unit, ++m_LastId);
    return unit;
  }
  CGameWorld m_World{nullptr, nullptr, nullptr, true};
  CVarnholtLevel m_Level;
  uint32_t m_LastId = 50;
};

TEST_F(LevelTest, FindUnitByAliasComparesWithoutCase) {
  // An empty alias stands first in the search order. It must match none of the texts below, not
  // even the null one.
  AddUnit("");
  CVNUnit* three = AddUnit("Crew 3");
  CVNUnit* man = AddUnit("crewman");
  CVNUnit* crew = AddUnit("CREW");
  // Without the exact flag the text need only begin the alias, and the unit added first wins:
  // "Crew" finds "Crew 3" although "CREW" matches in full. With the flag the whole alias must
  // match, so "Cre" finds nothing.
  const struct {
    const char* text;
    bool exact;
    CVNUnit* found;
  } cases[] = {{"Crew", false, three},  {"crewm", false, man},  {"crew", true, crew},
               {"Crew 3", true, three}, {"Cre", true, nullptr}, {nullptr, false, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(m_Level.FindUnitByAlias(c.text, c.exact), c.found) << (c.text ? c.text : "null") << c.exact;
  }
  three->MarkDead();
  EXPECT_EQ(m_Level.FindUnitByAlias("Crew", false), man) << "dead units are skipped";
}

TEST_F(LevelTest, WorkRecordsNeedALineWithLength) {
  CGameLogic logic(&m_Level);
  CSplineManager* splines = m_Level.GetSplineManager();
  auto plan = [splines](const std::vector<C3DVector>& points) {
    return splines->CreateTrail(points, 2.0f, 0, 0, nullptr, false, 36);
  };
  auto sections = [splines](int32_t line) {
    std::vector<CSplineSection*> out;
    splines->GetLineSections(line, out);
    return out.size();
  };
  // Two equal points still make a line, but one of length 0, while a single point makes none and
  // gives -1. A work record must refuse both, since its progress step is divided by the line's
  // length.
  const int32_t flat = plan({C3DVector(5, 5, 0), C3DVector(5, 5, 0)});
  const int32_t single = plan({C3DVector(5, 5, 0)});
  EXPECT_EQ(single, -1);
  // The first leg is 50 long (a 30-40-50 triangle) and the second 20, which gives the 70 expected
  // below.
  const int32_t line = plan({C3DVector(0, 0, 0), C3DVector(30, 40, 0), C3DVector(30, 60, 0)});
  EXPECT_EQ(logic.CreateWorkRecord(flat, 0), nullptr);
  EXPECT_EQ(logic.CreateWorkRecord(single, 0), nullptr);
  EXPECT_EQ(logic.CreateWorkRecord(12345, 0), nullptr);
  WorkRecord* record = logic.CreateWorkRecord(line, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(record->lineLength, 70.0f);
  EXPECT_FLOAT_EQ(record->progressStep, 4.0f / 70.0f);
  EXPECT_GT(sections(record->trailLine), 0u);
  EXPECT_EQ(logic.FindWorkRecord(line), record);
  EXPECT_EQ(logic.FindWorkRecord(flat), nullptr);

  // With no unit assigned the record ends at the next scan; its line stays.
  logic.Tick(0.6f);
  EXPECT_TRUE(logic.GetWorkRecords().empty());
  EXPECT_EQ(logic.GetEndedLines(), std::vector<int32_t>{line});
  // An ended line is remembered by its id until this call, which takes its sections out of the
  // spline manager.
  logic.ClearPlannedLines();
  EXPECT_EQ(sections(line), 0u);
}

TEST_F(LevelTest, OrdersLastWhileOneUnitRunsItsAction) {
  CGameLogic logic(&m_Level);
  std::vector<uint32_t> ids;
  std::vector<CVNUnit*> units;
  for (const char* name : {"a", "b", "c"}) {
    CVNUnit* unit = AddUnit(name);
    // The actions must be running before the order is recorded, because an order keeps the actions
    // its units have at that moment. The idle unit has none, so order 8 is dropped and order 9
    // takes index 0.
    unit->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(1, 1, 0)), true);
    ids.push_back(unit->GetId());
    units.push_back(unit);
  }
  CVNUnit* idle = AddUnit("no order");
  logic.RecordOrder(C3DVector(), C3DVector(), 1, 2, {idle->GetId()}, 8);
  EXPECT_EQ(logic.GetOrderIdAt(0), -1) << "an order without actions is not kept";
  logic.RecordOrder(C3DVector(), C3DVector(), 1, 2, ids, 9);
  EXPECT_EQ(logic.GetOrderIdAt(0), 9);
  EXPECT_EQ(logic.GetOrderIdAt(1), -1);
  for (size_t i = 0; i < units.size(); ++i) {
    logic.PruneOrders();
    ASSERT_EQ(logic.GetOrders().size(), 1u) << i;
    // Pruning comes before the replacement in each pass, so i actions have been replaced by now:
    // 3, 2 and then 1 remain.
    EXPECT_EQ(logic.GetOrders().front().actions.size(), 3 - i);
    EXPECT_FLOAT_EQ(logic.GetOrders().front().averageProgress, 0.0f);
    // The new action is of the same kind, yet it does not count for the order: the order follows
    // the action object it recorded, not the unit.
    units[i]->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(2, 2, 0)), true);
  }
  logic.PruneOrders();
  EXPECT_TRUE(logic.GetOrders().empty());
  EXPECT_EQ(logic.GetOrderIdAt(0), -1);
}

// A level weather whose precipitation the test sets.
class SettableWeather : public CLevelWeather {
 public:
  // Does nothing, so the precipitation a test sets stays as it is through the ticks.
  void Tick(float) override {}
  float GetNormalisedWindStrength() const override { return 0.0f; }
  CWindController* GetWindController() override { return &m_Controller; }
  void RenderPrecipitation(CRenderContext*) override {}
  firetest::FakeWindController m_Controller;
};

class RainWorld : public CVarnholtWorld {
 public:
  RainWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) {}
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override {
    auto weather = std::make_unique<SettableWeather>();
    // The pointer is taken before the weather is handed over. It leads into the weather object
    // itself, so it is good for as long as the level keeps that weather.
    m_Weather = &weather->m_Controller;
    return weather;
  }
  firetest::FakeWindController* m_Weather = nullptr;
};

TEST(GameLogic, TheRainSoundFollowsThePrecipitation) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  std::filesystem::create_directories("data/sounds/ambience");
  vntest::WriteWave("data/sounds/ambience/rain.wav");
  vntest::WriteText("level.ini", "NumTerrainMeshes = 0\n");
  RainWorld world;
  world.LoadLevel("level.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_NE(world.m_Weather, nullptr);
  ASSERT_EQ(level->GetWeather(), world.m_Weather);
  CGameLogic* logic = level->GetGameLogic();
  ASSERT_NE(logic, nullptr);
  CSoundMan* sounds = world.GetSoundMan();
  ASSERT_NE(sounds, nullptr);

  // Rain of strength 0.3 or more plays one looping sound at the strength as
  // its volume; a weaker rain, or none, stops it.
  const struct {
    // Type 0 is silent even at full strength. Types 1 and 2 share one sound: the change from 1 to
    // 2 keeps the handle and just sets the volume to 0.5.
    int32_t type;
    float strength;
    bool playing;
    bool sameSound;  // the sound of the step before goes on
  } steps[] = {
      {0, 1.0f, false, false}, {1, 0.29f, false, false}, {1, 0.3f, true, false},  {1, 0.8f, true, true},
      {2, 0.5f, true, true},   {1, 0.2f, false, false},  {0, 0.9f, false, false}, {1, 0.6f, true, false},
  };
  int32_t before = -1;
  for (const auto& step : steps) {
    world.m_Weather->SetPrecipitation(step.type, step.strength);
    logic->Tick(0.1f);
    const int32_t handle = logic->GetRainSound();
    CActiveSound* sound = handle >= 0 ? sounds->GetActiveSound(handle) : nullptr;
    EXPECT_EQ(sound != nullptr, step.playing) << step.type << " " << step.strength;
    if (sound != nullptr) {
      EXPECT_FLOAT_EQ(sound->m_Desc.m_Volume, step.strength);
      EXPECT_TRUE(sound->m_Desc.m_Loop);
    }
    if (step.sameSound) {
      EXPECT_EQ(handle, before) << step.type << " " << step.strength;
    }
    if (!step.playing && before >= 0) {
      // Asks the sound manager about the old handle, so a sound that the rules merely forgot while
      // it played on would fail here.
      EXPECT_EQ(sounds->GetActiveSound(before), nullptr) << "stopped";
    }
    before = handle;
  }
}

// A grassland of 64 x 64 m with three plants placed on its patches (each
// with the fire's part that the world's factory makes): a bush and a tree on
// the line y = 20, another bush 30 m off it.
class DecorationLevel : public ::testing::Test {
 protected:
  DecorationLevel() {
    std::filesystem::create_directories("data");
    // The settings are copied into the scratch folder before the world is made, so that the world
    // can find them there.
    for (const char* file : {"data/Game.ini", "data/Fire.ini"})
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    // The tree colour's fuel stands in the canopy.
    const_cast<FuelRecord*>(GetFuelRecord(*m_World->GetFireConstants(), firetest::kTree))->CanopyFactor =
        0.5f;
    m_Level = std::make_unique<CVarnholtLevel>();
    m_Level->SetPatchGrid(m_Foliage.Build(64, 64, std::vector<uint32_t>(32, firetest::kGrassColour)));
    vntest::BuildBoxMesh(m_Mesh, CBox(C3DVector(-2, -3, 0), C3DVector(2, 3, 10)));
    m_Bush = Add(m_BushKind, C3DVector(20, 20, 0));
    m_Tree = Add(m_TreeKind, C3DVector(40, 20, 0));
    m_FarBush = Add(m_BushKind, C3DVector(20, 50, 0));
    m_Level->CreateFire();
    // The path grid is built after the plants are placed, so that their trunks are in it as
    // obstacles; the clearing test relies on that.
    m_Level->CreatePathGrid();
    m_Logic = std::make_unique<CGameLogic>(m_Level.get());
  }
  // The rules hold a pointer to the level, so they go first. The level goes next, while the world,
  // the plant kinds and the mesh it uses still exist.
  ~DecorationLevel() override {
    m_Logic.reset();
    m_Level.reset();
  }

  CTerrainDecoration* Add(const CTerrainDecorationInfo& kind, const C3DVector& at) {
    return vntest::PlacePlant(*m_Level->GetPatchGrid(), &kind, at, 1.0f, &m_Mesh);
  }

  std::vector<CTerrainDecoration*> Collect(const C3DVector& a, const C3DVector& b, float width, bool ground,
                                           bool canopy) {
    std::vector<CTerrainDecoration*> out;
    m_Logic->CollectBurnablesInBox(a, b, width, out, ground, canopy);
    // Sorted by address because the order of the answer does not matter; an expected list of two
    // plants has to be sorted the same way before comparing.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Whether the path grid holds an obstacle at the point.
  bool Blocked(CTerrainDecoration* item) {
    const C3DVector& at = item->m_Instance->m_WorldTransform.position;
    // The position is cut to whole numbers to pick the bit, so one bit covers one metre: the bush
    // at (20, 20) is looked up at bit 20, 20.
    return PathBitMaskTestBit(m_Level->GetPathGrid()->m_Obstacles, int32_t(at.x), int32_t(at.y), false);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
  firetest::FoliageTerrain m_Foliage;
  // Trunks of 1.5 m; the plants' kinds and mesh outlive the level.
  CShadedMesh m_Mesh;
  // The two kinds differ in their colour alone, which selects the fuel record. The tree colour's
  // record has its canopy factor set to 0.5 in the constructor, and that is what puts the tree in
  // the canopy layer.
  CTerrainDecorationInfo m_BushKind = vntest::MakePlantKind(1.5f, 1.5f, firetest::kGrassColour);
  CTerrainDecorationInfo m_TreeKind = vntest::MakePlantKind(1.5f, 1.5f, firetest::kTreeColour);
  std::unique_ptr<CVarnholtLevel> m_Level;
  std::unique_ptr<CGameLogic> m_Logic;
  CTerrainDecoration* m_Bush = nullptr;
  CTerrainDecoration* m_Tree = nullptr;
  CTerrainDecoration* m_FarBush = nullptr;
};

TEST_F(DecorationLevel, BurnablesAreCollectedAlongTheStripByTheirFuelsLayer) {
  using Items = std::vector<CTerrainDecoration*>;
  auto sorted = [](Items items) {
    std::sort(items.begin(), items.end());
    return items;
  };
  // The segment passes through the bush at x = 20 and the tree at x = 40. The width counts to each
  // side: 30 reaches from y = 20 to the far bush at y = 50, where half of it would end at y = 35.
  // The ends limit the strip too, so a segment that stops at x = 5 misses the bush on its own
  // line.
  const C3DVector a(10, 20, 0), b(50, 20, 0);
  const struct {
    const char* what;
    C3DVector a, b;
    float width;
    bool ground, canopy;
    Items expected;
  } cases[] = {
      {"both layers", a, b, 2.0f, true, true, sorted({m_Bush, m_Tree})},
      {"ground fuels", a, b, 2.0f, true, false, {m_Bush}},
      {"canopy fuels", a, b, 2.0f, false, true, {m_Tree}},
      {"neither", a, b, 2.0f, false, false, {}},
      {"wide enough for the far bush", a, b, 30.0f, true, false, sorted({m_Bush, m_FarBush})},
      {"beyond the segment's end", C3DVector(0, 20, 0), C3DVector(5, 20, 0), 2.0f, true, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Collect(c.a, c.b, c.width, c.ground, c.canopy), c.expected) << c.what;
}

TEST_F(DecorationLevel, EachBurnableSearchAnswersItsOwnStripOnly) {
  // One after the other on the same rules, as the units ask tick by tick:
  // nothing of an earlier strip may show up in a later answer.
  const struct {
    const char* what;
    C3DVector a, b;
    float width;
    std::vector<float> xs;  // the found plants' x, in ascending order
  } searches[] = {
      {"bush and tree", C3DVector(10, 20, 0), C3DVector(50, 20, 0), 2.0f, {20.0f, 40.0f}},
      {"the tree alone", C3DVector(35, 20, 0), C3DVector(45, 20, 0), 2.0f, {40.0f}},
      {"an empty strip", C3DVector(0, 0, 0), C3DVector(5, 0, 0), 1.0f, {}},
      {"both bushes", C3DVector(20, 15, 0), C3DVector(20, 55, 0), 2.0f, {20.0f, 20.0f}},
  };
  for (const auto& search : searches) {
    // A new list for each search, so a plant left over from an earlier strip could only come from
    // the rules themselves.
    std::vector<BurnableInfo> found;
    m_Logic->CollectBurnables(search.a, search.b, search.width, found);
    std::vector<float> xs;
    for (const BurnableInfo& info : found) xs.push_back(info.position.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, search.xs) << search.what;
  }
}

TEST_F(DecorationLevel, AClearedDecorationLeavesTheGridAndComesBackOnRestore) {
  // Both trunks must block at the start, or finding the cell free after the clearing would prove
  // nothing.
  ASSERT_TRUE(Blocked(m_Bush)) << "a trunk blocks walking";
  ASSERT_TRUE(Blocked(m_Tree));
  m_Logic->ClearBurnableObject(m_Bush);
  EXPECT_TRUE(m_Bush->IsRemoved());
  EXPECT_FALSE(m_Bush->m_Instance->IsVisibleRecursive()) << "the plant is no longer drawn";
  EXPECT_FALSE(Blocked(m_Bush)) << "the grid around it is free at once";
  EXPECT_TRUE(Blocked(m_Tree));
  EXPECT_EQ(Collect(C3DVector(10, 20, 0), C3DVector(50, 20, 0), 2.0f, true, true),
            std::vector<CTerrainDecoration*>{m_Tree})
      << "no longer a burnable";
  m_Logic->ClearBurnableObject(m_Bush);  // once cleared, nothing more happens
  EXPECT_TRUE(m_Bush->IsRemoved());

  // The tree is cleared as well, so that the restore has two plants to bring back, each with its
  // obstacle and its place among the burnables.
  m_Logic->ClearBurnableObject(m_Tree);
  m_Logic->RestoreDecorations();
  EXPECT_FALSE(m_Bush->IsRemoved());
  EXPECT_FALSE(m_Tree->IsRemoved());
  EXPECT_TRUE(Blocked(m_Bush));
  EXPECT_TRUE(Blocked(m_Tree));
  EXPECT_EQ(Collect(C3DVector(10, 20, 0), C3DVector(50, 20, 0), 2.0f, true, true).size(), 2u);
}

TEST_F(DecorationLevel, AKeptHandleFollowsItsPlantAndForgetsARemovedOne) {
  CTerrainDecoration* neighbour = Add(m_BushKind, C3DVector(22, 22, 0));
  // A difference of 1 means that the plants are neighbours in one patch's array. Removing the
  // first then shifts the second into its slot, which is the case this test needs.
  ASSERT_EQ(neighbour - m_Bush, 1) << "the two bushes share a patch";
  std::vector<BurnableInfo> found;
  m_Logic->CollectBurnables(C3DVector(10, 20, 0), C3DVector(30, 20, 0), 3.0f, found);
  ASSERT_EQ(found.size(), 2u);
  // The order of the answers is not relied on; the handles are told apart by x, 20 for the first
  // bush and 22 for its neighbour.
  const void* bush = found[0].position.x == 20.0f ? found[0].handle : found[1].handle;
  const void* other = found[0].position.x == 20.0f ? found[1].handle : found[0].handle;
  ASSERT_EQ(m_Logic->FindPlacedDecoration(bush), m_Bush);
  ASSERT_EQ(m_Logic->FindPlacedDecoration(other), neighbour);
  EXPECT_NE(m_Logic->FindBurnable(m_Bush), nullptr) << "a placed plant burns through its own part";

  // A structure over the first bush: it goes and the patch closes up.
  ASSERT_EQ(m_Level->GetPatchGrid()->GetPatchesInComplexBounds(
                {CBox(C3DVector(19, 19, 0), C3DVector(21, 21, 1))}, true, false),
            1);
  EXPECT_EQ(m_Logic->FindPlacedDecoration(bush), nullptr) << "the removed bush is not found again";
  // After the removal the earlier plant pointers no longer stand for the same plants, so the
  // neighbour is looked up again through its handle. Its x of 22 tells it from the removed bush at
  // 20.
  CTerrainDecoration* moved = m_Logic->FindPlacedDecoration(other);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->m_Instance->GetLocalTransform().position.x, 22.0f) << "the handle follows the moved bush";
  m_Logic->ClearBurnableObject(moved);
  EXPECT_TRUE(moved->IsRemoved());
}

}  // namespace
