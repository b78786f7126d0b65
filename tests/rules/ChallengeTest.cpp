// Challenges played on a small level: the challenge file's types, the stage
// machine with its transitions, restarts and the forcing cheat, the stage
// scripts and the predicates, and savegames read within their bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/diag/DebugSwitches.h"
#include "core/params/ParamManager.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/input/UIInputEvent.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/ChallengeFile.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengePredicates.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/LevelSimulation.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/fire/FireTestFixture.h"
#include "tests/rules/CountingChallengeScreens.h"
#include "tests/units/FakeHUD.h"
#include "units/AIManager.h"
#include "units/StrandedAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// Writes challenge files as text, opens them in a small world and ticks the challenge logic to see
// how stages, scripts and predicates behave. The text helpers nest: predicates go into
// transitions, transitions into stages and stages into a challenge, which Open writes to c.ini and
// loads. Open also fetches the level anew, so pointers from an earlier level are not carried past
// it. The savegame tests build on the same fixture: they save structures, change the saved bytes
// or the file's name, and count what stands after loading.
constexpr int32_t kBoxMesh = 920001;

// The text begins with a bare Elem, which Stage later numbers; a transition is therefore not
// complete until it has gone through Stage.
std::string Transition(int target, const std::string& condition) {
  return "Elem = { TargetStage = " + std::to_string(target) + "\n Condition = " + condition + "\n}\n";
}

// The same block of type and data serves for transition conditions and for stage actions, so the
// script tests use this helper too.
std::string Predicate(const char* type, const std::string& data = "") {
  return std::string("{\n type = \"") + type + "\"\n" + (data.empty() ? "" : " data = " + data + "\n") + "}";
}

// Joins the transitions under numbered keys, with NumElements matching their count. The key
// Transtions has to keep this spelling, as the tests that move between stages depend on it being
// read.
std::string Stage(const std::string& action, const std::vector<std::string>& transitions) {
  std::string text = "{\n Name = \"S\"\n Action = " + action +
                     "\n Transtions = {\n NumElements = " + std::to_string(transitions.size()) + "\n";
  for (size_t i = 0; i < transitions.size(); ++i) {
    std::string t = transitions[i];
    // Replaces the first four characters, so that the second transition's Elem becomes Elem1.
    t.replace(0, 4, "Elem" + std::to_string(i));
    text += t;
  }
  return text + "}\n}";
}

std::string NoScript() {
  return "{\n type = \"NULL\"\n}";
}

// The extra text is placed before the stages and must bring its own line end, as in " SimVersion =
// 4\n". The scenario it names is not created by these tests.
std::string Challenge(const std::vector<std::string>& stages, const std::string& extra = "") {
  std::string text = "ChallengeLogic = {\n ScenarioFile = \"missing-scenario.ini\"\n" + extra +
                     " Stages = {\n NumElements = " + std::to_string(stages.size()) + "\n";
  for (size_t i = 0; i < stages.size(); ++i) text += " Elem" + std::to_string(i) + " = " + stages[i] + "\n";
  return text + " }\n}\n";
}

// Binary mode keeps line ends exactly as given. The stream is a temporary, so the file is closed
// and complete when the statement ends and can be loaded at once.
void WriteFile(const char* name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

class ChallengeFixture : public ::testing::Test {
 protected:
  ChallengeFixture() {
    std::filesystem::create_directories("data");
    // The two constants files are copied before the world is made; the unit type taken below comes
    // out of the world's constants.
    for (const char* file : {"data/Game.ini", "data/Fire.ini"}) {
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    }
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Mesh.m_FileName = "box";
    vntest::BuildBoxMesh(m_Mesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    SetTypeMesh(kBoxMesh, &m_Mesh);
    // A copy of the first unit type with a mesh and a known radius. Open writes it back over the
    // world's own entry, which is the one that spawned crews use.
    m_Crew = *GetUnitType(*m_World->GetConstants(), 0);
    m_Crew.MeshFilename = kBoxMesh;
    m_Crew.RadiusScalar = 1.5f;
  }
  ~ChallengeFixture() override {
    // The world goes first, while the mesh its units may use is still registered and alive. Left
    // to the member order, the mesh would be destroyed before the world.
    m_World.reset();
    SetTypeMesh(kBoxMesh, nullptr);
  }

  // Opens the challenge text as the level's challenge on a flat 160 m grid.
  CChallengeLogic* Open(const std::string& text) {
    WriteFile("c.ini", text);
    // Loading comes before the grid, the fire and the path grid are put in, so these belong to the
    // new level; the challenge is first ticked after Open has returned.
    m_World->LoadLevel("c.ini", nullptr);
    m_Level = GetVarnholtLevel();
    m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 10u, 10u));
    m_Level->CreateFire();
    m_Level->CreatePathGrid();
    // The game constants' crew has no mesh in the tests; it gets a box.
    GetUnitTypeForTest() = m_Crew;
    return m_Level->GetChallengeLogic();
  }

  // Gives write access to the world's entry itself, so a change reaches whatever uses that type
  // and not just one unit.
  UnitConstants& GetUnitTypeForTest() {
    return *const_cast<UnitConstants*>(GetUnitType(*m_World->GetConstants(), 0));
  }

  // Ticks only the challenge logic. Units, fire and world stand still meanwhile, so any change a
  // test sees was made by the challenge.
  void Run(CChallengeLogic* logic, int ticks, float dt = 0.1f) {
    for (int i = 0; i < ticks; ++i) logic->Tick(dt);
  }

  // Skips ids that no longer resolve and units that are dead but still listed, which matters right
  // after a restart.
  std::vector<CVNUnit*> Units() {
    std::vector<CVNUnit*> out;
    for (uint32_t id : m_Level->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit != nullptr && !unit->IsDead()) out.push_back(unit);
    }
    return out;
  }

  // The folder, the screens and the HUD factory are declared ahead of the world and so outlive it.
  ScopedTempDir m_Dir;
  vntest::CountingChallengeScreens m_Screens;
  vntest::ScopedFakeHUDFactory m_HUDFactory;
  std::unique_ptr<CVarnholtWorld> m_World;
  // Borrowed from the running game and null until the first Open; the fixture does not delete it.
  CVarnholtLevel* m_Level = nullptr;
  CShadedMesh m_Mesh;
  UnitConstants m_Crew{};
};

// ---------------------------------------------------------------------------
// Files and the stage machine

TEST_F(ChallengeFixture, FileTypesReadTheirMembersAndDefaults) {
  CParamDef* type = RegisterChallengeTypes();
  ASSERT_NE(type, nullptr);
  // Registering again must hand back the same type rather than make a second one.
  EXPECT_EQ(RegisterChallengeTypes(), type);
  struct Case {
    std::string text;
    int32_t simVersion;
    uint32_t stages;
  } cases[] = {
      {Challenge({}), 1, 0},
      {Challenge({Stage(NoScript(), {})}, " SimVersion = 4\n"), 4, 1},
  };
  for (const Case& c : cases) {
    void* value = GetParamManager()->ReadParamText(type, c.text.c_str(), false);
    ASSERT_NE(value, nullptr);
    const auto* challenge = static_cast<const ChallengeRecord*>(value);
    EXPECT_EQ(challenge->SimVersion, c.simVersion);
    EXPECT_EQ(GetNumStages(challenge), c.stages);
    EXPECT_STREQ(challenge->ScenarioFile, "missing-scenario.ini");
    // The value was allocated by the reader and is given back through the type that describes it.
    type->ReleaseParamValue(&value);
  }
}

TEST_F(ChallengeFixture, EmptyStagesEndAtTheFirstTickAndAnUnreadableFileAtOnce) {
  CChallengeLogic* logic = Open(Challenge({}));
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->GetState(), CChallengeLogic::kBegin);
  logic->Tick(0.1f);
  EXPECT_EQ(logic->GetState(), CChallengeLogic::kFinished);

  LogCapture log;
  // The logic is built directly from a failed read, without a level load. It is finished from the
  // start, while a readable challenge without stages needs one tick.
  CChallengeLogic missing("no-such-challenge.ini", ReadChallengeFile("no-such-challenge.ini").challenge);
  EXPECT_EQ(missing.GetState(), CChallengeLogic::kFinished);
  EXPECT_TRUE(log.Contains("Error Loading File: 'no-such-challenge.ini'")) << log.Text();
}

TEST_F(ChallengeFixture, TheLastPassingTransitionDecides) {
  const std::string always = Predicate("Always");
  // With both conditions true the later entry wins, so targets 3 and 1 lead to stage 1. Target 99
  // is beyond the four stages: the challenge finishes and the index keeps the 99. A later
  // condition that fails leaves the earlier choice of 3 standing.
  struct Case {
    std::vector<std::string> transitions;
    int32_t state;
    uint32_t stage;
  } cases[] = {
      {{Transition(3, always), Transition(1, always)}, CChallengeLogic::kTestTransitions, 1},
      {{Transition(2, always), Transition(99, always)}, CChallengeLogic::kFinished, 99},
      {{Transition(3, always), Transition(1, Predicate("Never"))}, CChallengeLogic::kTestTransitions, 3},
  };
  for (const Case& c : cases) {
    const std::string stay = Stage(NoScript(), {});
    CChallengeLogic* logic = Open(Challenge({Stage(NoScript(), c.transitions), stay, stay, stay}));
    // The 30 ticks make 3 seconds, enough to pass the one-second wait. The stages reached have no
    // transitions, so the index then stays put.
    Run(logic, 30);
    EXPECT_EQ(logic->GetState(), c.state);
    EXPECT_EQ(logic->GetStageIndex(), c.stage);
  }
}

TEST_F(ChallengeFixture, AFinishedScriptMovesOnOneSecondAndOneTickLater) {
  const std::string message = Predicate("TextMessage", "{ MessageText = X\n PersistentWindow = true }");
  CChallengeLogic* logic =
      Open(Challenge({Stage(message, {Transition(1, Predicate("Always"))}), Stage(NoScript(), {})}));
  // The count is taken after Open, so that only screens opened by the ticks are measured.
  const int opened = m_Screens.m_ObjectivesOpened;
  int ticks = 0;
  while (logic->GetStageIndex() == 0 && ticks < 100) {
    logic->Tick(0.25f);
    ++ticks;
  }
  // The script starts and finishes in the first tick; the transitions are
  // tested once more than a second has gone by.
  EXPECT_EQ(ticks, 6);
  // Of the six ticks five have counted: 5 x 0.25 = 1.25. After the fifth tick the timer is at
  // exactly 1, which is not yet more than a second. The timer still shows the time of the stage
  // just left.
  EXPECT_FLOAT_EQ(logic->GetStageTimer(), 1.25f);
  EXPECT_EQ(m_Screens.m_ObjectivesOpened, opened + 1);
}

TEST_F(ChallengeFixture, ForcingMovesOnlyAStageThatHasTransitions) {
  // The switch is global to the program and is put back at the end, so that other tests do not run
  // with cheats on.
  DebugSwitches::CheatsEnabled = true;
  const std::string never = Predicate("Never");
  CChallengeLogic* logic = Open(Challenge({Stage(NoScript(), {Transition(1, never), Transition(2, never)}),
                                           Stage(NoScript(), {}), Stage(NoScript(), {})}));
  Run(logic, 20);
  EXPECT_EQ(logic->GetStageIndex(), 0u);
  UIInputEvent next;
  next.control = kControlForceTransition;
  next.flags = 1;
  logic->HandleInput(next);  // with a modifier: the second transition
  UIInputEvent force;
  force.control = kControlForceTransition;
  // The plain press follows the one with the modifier before any tick, yet stage 2 is reached, so
  // it does not turn the choice back to the first transition.
  logic->HandleInput(force);
  Run(logic, 12);
  EXPECT_EQ(logic->GetStageIndex(), 2u);
  // The last stage has no transition to force.
  Run(logic, 50);
  EXPECT_EQ(logic->GetStageIndex(), 2u);
  EXPECT_EQ(logic->GetState(), CChallengeLogic::kTestTransitions);
  DebugSwitches::CheatsEnabled = false;
}

TEST_F(ChallengeFixture, RestartReplaysTheSameRandomChoices) {
  const std::string spawn = Predicate("CreateUnits",
                                      "{ UnitType = crew\n Alias = \"R\"\n Count = 2\n RandomInBox = true\n "
                                      "Region = (10,10,0), (150,150,0) }");
  CChallengeLogic* logic = Open(Challenge({Stage(spawn, {})}));
  Run(logic, 3);
  // Positions are copied out because the restart removes the units they came from.
  std::vector<C3DVector> first;
  for (CVNUnit* unit : Units()) first.push_back(unit->GetWorldTransform().position);
  ASSERT_EQ(first.size(), 2u);
  logic->Restart(false);
  EXPECT_TRUE(Units().empty());
  Run(logic, 3);
  std::vector<C3DVector> second;
  for (CVNUnit* unit : Units()) second.push_back(unit->GetWorldTransform().position);
  ASSERT_EQ(second.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(second[i].x, first[i].x);
    EXPECT_FLOAT_EQ(second[i].y, first[i].y);
  }
}

// ---------------------------------------------------------------------------
// Scripts

TEST_F(ChallengeFixture, CreateUnitsNamesPlacesAndWoundsItsUnits) {
  // The first unit takes the alias as it is and later ones get a number, starting at 1. A count of
  // 0 and the type 7 both give no units. The empty name in the second case means only that the
  // name is not checked.
  struct Case {
    const char* data;
    std::vector<std::string> names;
  } cases[] = {
      {"{ UnitType = crew\n Location = (50,50,0)\n Alias = \"Crew\"\n Count = 3 }",
       {"Crew", "Crew 1", "Crew 2"}},
      {"{ UnitType = crew\n Location = (50,50,0)\n Count = 1\n SpawnWounded = true\n SpawnStranded = true }",
       {""}},
      {"{ UnitType = crew\n Location = (50,50,0)\n Count = 0 }", {}},
      {"{ UnitType = 7\n Location = (50,50,0)\n Count = 2 }", {}},
  };
  for (const Case& c : cases) {
    CChallengeLogic* logic = Open(Challenge({Stage(Predicate("CreateUnits", c.data), {})}));
    logic->Tick(0.1f);
    std::vector<CVNUnit*> units = Units();
    ASSERT_EQ(units.size(), c.names.size()) << c.data;
    for (size_t i = 0; i < units.size(); ++i) {
      if (!c.names[i].empty()) {
        EXPECT_EQ(units[i]->GetAIName(), c.names[i]);
      }
    }
    // Only the second case makes a single unit, so this branch checks its place, wound and
    // stranded state. With a radius scalar of 1.5 it stands at x 50 + 2 x 1.5 = 53.
    if (c.names.size() == 1) {
      // One unit stands two radius scalars along +x.
      const C3DVector at = units[0]->GetWorldTransform().position;
      EXPECT_NEAR(at.x, 50.0f + 2.0f * 1.5f, 1e-4f);
      EXPECT_NEAR(at.y, 50.0f, 1e-4f);
      // A wounded unit starts with an energy from 0.25 up to but not including 0.5.
      EXPECT_GE(units[0]->GetEnergy(), 0.25f);
      EXPECT_LT(units[0]->GetEnergy(), 0.5f);
      EXPECT_NE(dynamic_cast<CStrandedAction*>(units[0]->GetActionScript()), nullptr);
    }
  }
}

TEST_F(ChallengeFixture, FireStrikeSpreadsInFiveSecondStepsAndAvoidsBuildings) {
  struct Case {
    const char* spread;
    // A started step counts as a whole one: 12 seconds give 5 + 5 + 2, which is three steps, 10
    // give two and 0 gives none.
    uint32_t steps;
  } cases[] = {{"12", 3}, {"10", 2}, {"0", 0}};
  for (const Case& c : cases) {
    CChallengeLogic* logic = Open(Challenge({Stage(
        Predicate("FireStrike",
                  std::string("{ Region = (10,10,0), (20,20,0)\n StrikeRadius = 2\n HeatIntensity = 1\n "
                              "NumStrikes = 1\n SpreadTime = ") +
                      c.spread + " }"),
        {})}));
    // The counter is static and keeps growing over the cases, so only the difference is
    // meaningful. All the steps run within the single tick that follows.
    const uint32_t before = CFireStrikeScript::GetSpreadStepsRun();
    logic->Tick(0.1f);
    EXPECT_EQ(CFireStrikeScript::GetSpreadStepsRun() - before, c.steps) << c.spread;
  }

  Open(Challenge({}));
  StructureConstants type{};
  type.MeshFilename = kBoxMesh;
  type.SelectSoundFilename = -1;
  CVNStructure* structure = NewStructure();
  COrientation at;
  at.SetIdentity();
  at.position.Set(50, 50, 0);
  structure->InitFromType(at, &type, CFootprint(), false);
  m_World->NotifyNewObject(structure, kNoObjectId);
  structure->Place(nullptr, -1);
  const CBox bounds = structure->GetBounds();
  struct Near {
    float away;
    bool near;
  } near[] = {{9.9f, true}, {10.0f, false}, {0.0f, true}};
  // The distance is measured from the edge of the bounds, not from the centre. Exactly 10 away is
  // no longer near, while a point on the edge itself is.
  for (const Near& n : near) {
    // Halfway along the side in y, the shortest way to the bounds is straight along x and equals
    // the distance in the table.
    const C3DVector candidate(bounds.max.x + n.away, (bounds.min.y + bounds.max.y) * 0.5f, 0.0f);
    EXPECT_EQ(IsNearStructure(candidate, 10.0f), n.near) << n.away;
  }
}

TEST_F(ChallengeFixture, WhileSimulatingOnlyTheFireAndTheWeatherAct) {
  const std::string stages[] = {
      Predicate("CreateUnits", "{ UnitType = crew\n Location = (50,50,0)\n Count = 2 }"),
      Predicate("AllocateResources", "{ InstantCash = 500 }"),
      Predicate("TextMessage", "{ MessageText = X }"),
      Predicate("Results", "{ BaseScore = 8 }"),
      Predicate("FireStrike", "{ Region = (10,10,0), (20,20,0)\n NumStrikes = 1\n SpreadTime = 5 }"),
      Predicate("SetWindProfile", "{ ForecastTime = 30 }"),
  };
  for (bool simulating : {false, true}) {
    std::vector<std::string> list;
    for (size_t i = 0; i < std::size(stages); ++i) {
      // Each stage leads on to the next. The last one targets 6, one beyond the list, and so
      // finishes the challenge.
      list.push_back(Stage(stages[i], {Transition(int(i) + 1, Predicate("Always"))}));
    }
    CChallengeLogic* logic = Open(Challenge(list));
    m_World->SetSimulating(simulating);
    const float money = m_Level->GetGameLogic()->GetMoney();
    // The screens outlive both rounds, so the count is cleared for each; the money, the spread
    // steps and the forecast queue are compared with their values at the start instead.
    m_Screens.m_ResultsOpened = 0;
    const uint32_t steps = CFireStrikeScript::GetSpreadStepsRun();
    CWindController* weather = m_World->GetWeather();
    ASSERT_NE(weather, nullptr);
    const size_t queued = weather->GetForecastQueue().size();
    // The challenge's own ticks, each its frame's first (the world around
    // it has no ground for the units to stand on).
    for (int i = 0; i < 300; ++i) {
      vntest::BeginWorldFrame(*m_World);
      logic->Tick(0.1f);
    }
    EXPECT_EQ(logic->GetState(), CChallengeLogic::kFinished);
    const bool plays = !simulating;
    EXPECT_EQ(Units().size(), plays ? 2u : 0u);
    // The gain counts from 500 upward, so other income would not upset the playing round; a
    // simulating round has to stay below that.
    EXPECT_EQ(m_Level->GetGameLogic()->GetMoney() - money >= 500.0f, plays);
    ASSERT_NE(vntest::FakeHUDOf(m_Level), nullptr);
    EXPECT_EQ(vntest::FakeHUDOf(m_Level)->m_Messages.size(), plays ? 1u : 0u);
    EXPECT_EQ(m_Screens.m_ResultsOpened, plays ? 1 : 0);
    // Five seconds of spread make one step, and this check and the next hold in both rounds: fire
    // and weather act even while simulating.
    EXPECT_EQ(CFireStrikeScript::GetSpreadStepsRun() - steps, 1u);
    EXPECT_EQ(weather->GetForecastQueue().size(), queued + 1);
    m_World->SetSimulating(false);
  }
}

// ---------------------------------------------------------------------------
// Predicates

// An empty or cut level file would make an empty or smaller level without a
// word.
TEST_F(ChallengeFixture, AnEmptyOrCutLevelFileIsNamed) {
  vntest::LogCapture log;
  Open("");
  EXPECT_TRUE(log.Contains("CVarnholtLevel: the level file 'c.ini' is empty; the level has nothing in it.\n"))
      << log.Text();
  // The log is cleared between cases, or the line from the empty file would still be found in the
  // next one.
  log.Clear();
  Open(Challenge({}));
  EXPECT_FALSE(log.Contains("is empty")) << log.Text();
  // One cut short inside a block loads as a smaller level: it is named too.
  log.Clear();
  Open("NumTerrainMeshes = 0\r\nfog = {\r\n\tFogStart = 1\r\n");
  EXPECT_TRUE(
      log.Contains("CVarnholtLevel: the level file 'c.ini' ends inside a block: it is cut short; the "
                   "level has only what it gives.\n"))
      << log.Text();
}

TEST(ChallengePredicates, TheRangeTestTakesTheBoundsInEitherOrder) {
  // Both ends belong to the range, and equal bounds accept just their own value: 5 passes for 5 to
  // 5, while 5.01 does not.
  struct Case {
    float v, a, b, result;
  } cases[] = {
      {30, 30, 1e6f, 1}, {30, 1e6f, 30, 1}, {29.9f, 30, 1e6f, 0}, {29.9f, 1e6f, 30, 0},
      {5, 5, 5, 1},      {5.01f, 5, 5, 0},  {0, 0, 0.5f, 1},      {0, 0.1f, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RangeTest(c.v, c.a, c.b), c.result) << c.v << " " << c.a << " " << c.b;
}

TEST_F(ChallengeFixture, StageTimerPassesFromThirtySecondsWithTheBoundsEitherWay) {
  for (const char* bounds :
       {"LowerRange = 30\n UpperRange = 1000000", "LowerRange = 1000000\n UpperRange = 30"}) {
    CChallengeLogic* logic = Open(Challenge(
        {Stage(NoScript(), {Transition(1, Predicate("StageTimer", std::string("{ ") + bounds + " }"))}),
         Stage(NoScript(), {})}));
    // Stays at -1 if the stage never changes within the 400 ticks, so a transition that does not
    // fire fails the comparison below.
    float timerAtMove = -1.0f;
    for (int i = 0; i < 400 && logic->GetStageIndex() == 0; ++i) {
      logic->Tick(0.25f);
      if (logic->GetStageIndex() == 1) timerAtMove = logic->GetStageTimer();
    }
    // The lower bound counts as inside, and 30 is a whole number of 0.25 steps, so the timer meets
    // it exactly.
    EXPECT_FLOAT_EQ(timerAtMove, 30.0f) << bounds;
  }
}

TEST_F(ChallengeFixture, PredicatesMeasureUnitsLostAndHealth) {
  Open(Challenge({}));
  CUnitsLostPredicate lost;
  // A range from 0 to 0 passes only with no losses, which is the state of a level where no unit
  // has been made.
  IntegerIntervalParams none{0, 0};
  EXPECT_EQ(lost.Evaluate(nullptr, &none), 1.0f);

  CUnitHealthPredicate health;
  // A name that no unit bears is treated as health 0: it passes for 0 to 0.5 and fails for 0.1 to
  // 1.
  UnitHealthParams unknown{const_cast<char*>("Nobody"), {0.0f, 0.5f}};
  EXPECT_EQ(health.Evaluate(nullptr, &unknown), 1.0f);
  unknown.HealthCheckRange = {0.1f, 1.0f};
  EXPECT_EQ(health.Evaluate(nullptr, &unknown), 0.0f);

  auto* unit = new CVNUnit();
  COrientation at;
  at.SetIdentity();
  unit->Init(at, &GetUnitTypeForTest());
  unit->SetAIName("Crew 1");
  unit->SetEnergy(0.75f);
  m_World->NotifyNewObject(unit, kNoObjectId);
  // The predicate asks for crew and finds the unit named Crew 1, so neither the letter case nor
  // the number after the name stands in the way. Its energy of 0.75 lies between 0.7 and 0.8.
  UnitHealthParams crew{const_cast<char*>("crew"), {0.7f, 0.8f}};
  EXPECT_EQ(health.Evaluate(nullptr, &crew), 1.0f);
}

TEST_F(ChallengeFixture, TotalAreaScorchedComparesTheCharredAreaInHundredths) {
  Open(Challenge({}));
  CFireMatrix* fire = m_Level->GetFire();
  ASSERT_NE(fire, nullptr);
  // Ground type 1 chars to type 2 once any of its fuel has burnt.
  firetest::SetGroundCharMapping(GetFireConstantsDef(), *m_World->GetFireConstants(), 1, {2});
  CRenderablePatchGrid* terrain = m_Level->GetPatchGrid();
  // The table and every patch are set to ground type 1, so the whole terrain follows the char
  // mapping set above.
  terrain->GetGroundTypeTable().assign(4, 1);
  for (auto& patch : terrain->GetPatchList()) {
    patch->SetBaseGroundType(1);
    patch->SetGroundType(1, false);
  }
  // Half the fuel of n of the 16 m patches burnt: n x 256 square metres.
  auto burnPatches = [&](uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      // The box is drawn in by half a metre on each side, so that nodes of the neighbouring
      // patches are not burnt along with it.
      const CBox patch(C3DVector(16.0f * float(i) + 0.5f, 0.5f, 0.0f),
                       C3DVector(16.0f * float(i) + 15.5f, 15.5f, 0.0f));
      std::vector<FireNode*> nodes;
      fire->GetNodesInBox(patch, nodes, false, true, true);
      for (FireNode* node : nodes)
        fire->GetNodeCold(node)->m_InitialFuel = 100.0f, node->m_RemainingFuel = 50.0f;
      std::vector<CFireNodeContainer*> containers;
      fire->GetContainersInBox(patch, containers);
      // The fuel was written straight into the nodes and not burnt by the fire's tick, so the
      // containers over the patch are updated by hand.
      for (CFireNodeContainer* container : containers) fire->UpdateBurnables(container);
    }
  };
  CAreaScorchedPredicate scorched;
  const struct {
    uint32_t patches;
    float lower, upper;
    float result;
  } cases[] = {
      {0, 0.0f, 0.0f, 1},  {0, 0.01f, 1e6f, 0},  {1, 2.55f, 2.57f, 1}, {1, 1e6f, 2.55f, 1},
      {1, 2.57f, 1e6f, 0}, {1, 256.0f, 1e6f, 0}, {3, 7.67f, 7.69f, 1}, {3, 0.0f, 7.6f, 0},
  };
  uint32_t burnt = 0;
  for (const auto& c : cases) {
    // Burning is not undone between cases, so the table has to list the patch counts in rising
    // order.
    if (c.patches > burnt) burnPatches(c.patches), burnt = c.patches;
    IntervalParams range{c.lower, c.upper};
    EXPECT_EQ(scorched.Evaluate(nullptr, &range), c.result)
        << c.patches << " patches, " << c.lower << ".." << c.upper;
  }
  EXPECT_FLOAT_EQ(fire->GetAreaScorched(), 3 * 256.0f);

  // The simulation tool's record measures the same area in hundredths, with
  // the fuel burnt as the fire counts it.
  CLevelSimStepper stepper(fire, nullptr);
  // Starting at -1 makes sure that a value Measure did not write cannot pass for a result.
  float fuelBurnt = -1.0f, area = -1.0f;
  float perFuel[kSimStatsFuelSlots] = {};
  stepper.Measure(fuelBurnt, area, perFuel);
  EXPECT_FLOAT_EQ(area, 7.68f);
  EXPECT_FLOAT_EQ(fuelBurnt, fire->GetBurnedAcres());
}

// ---------------------------------------------------------------------------
// Savegames

TEST(Savegame, TheGroundCacheNameReplacesTheLastComponentsExtension) {
  // Only the last component of the path counts: the dot in old.saves is left alone, and c.d.vns
  // loses just its final extension.
  struct Case {
    const char* savegame;
    const char* cache;
  } cases[] = {
      {"save.vns", "save.map"},
      {"save", "save.map"},
      {"old.saves/game", "old.saves/game.map"},
      {"a.b/c.d.vns", "a.b/c.d.map"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetGroundCacheName(c.savegame), c.cache) << c.savegame;
}

class SavegameFixture : public ChallengeFixture {
 protected:
  // Puts a structure of the level's first type on the ground and leaves it with the world. The
  // mesh is written into the type before the structure is initialised from it, and no id is asked
  // for, so the structure is given a free one.
  CVNStructure* Place(float x, float y, uint8_t placedInPlay) {
    CVNStructure* structure = NewStructure();
    COrientation at;
    at.SetIdentity();
    at.position.Set(x, y, 0);
    const StructureConstants* type = m_Level->GetStructureType(0);
    const_cast<StructureConstants*>(type)->MeshFilename = kBoxMesh;
    structure->InitFromType(at, type, CFootprint(), false);
    m_World->NotifyNewObject(structure, kNoObjectId);
    structure->Place(nullptr, -1);
    structure->m_PlacedInPlay = placedInPlay;
    return structure;
  }

  // Saves to base.vns and returns its bytes, so a test can change a copy and read it back under
  // the same name, which the log lines then quote.
  std::vector<uint8_t> Saved() {
    EXPECT_TRUE(m_Level->WriteSavegame("base.vns"));
    std::ifstream in("base.vns", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // Takes the bytes by value because the memory stream needs a writable buffer. The buffer must
  // stay alive while the stream is open, so the file is closed before the function returns.
  bool Read(std::vector<uint8_t> bytes) {
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    const bool read = m_Level->SerializeSavegame(file, "base.vns", false, false);
    std::fclose(file);
    return read;
  }

  // Counts structures that still resolve and are alive. Reading a savegame adds to those already
  // standing, so tests compare with the count before the read.
  uint32_t Standing() {
    uint32_t n = 0;
    for (uint32_t id : m_Level->GetStructureList()) {
      CVNStructure* s = CUnitLevel::GetStructure(id);
      n += s != nullptr && !s->IsDead() ? 1 : 0;
    }
    return n;
  }
};

TEST_F(SavegameFixture, RecordsAreReadWithinTheirBytes) {
  Open(Challenge({}));
  Place(40, 40, 1);
  Place(80, 40, 1);
  const std::vector<uint8_t> saved = Saved();
  // Header: version, two names, count; then two records.
  const size_t header = 1 + 4 + 5 + 4 + 20 + 4;
  ASSERT_GT(saved.size(), header);
  const size_t record = (saved.size() - header) / 2;

  // An out-of-range type index in the first record: it is skipped and the
  // second is still read; its stored id is taken, so it gets a fresh one.
  std::vector<uint8_t> skipped = saved;
  // Within a record the type index follows the version, build time, placed flag and id: 38 + 1 + 4
  // + 1 + 4 = byte 48, the low byte of the index.
  skipped[header + 1 + 4 + 1 + 4] = 99;
  const uint32_t before = Standing();
  {
    vntest::LogCapture log;
    EXPECT_TRUE(Read(skipped));
    // A structure left out is said, with the file and where it stood.
    EXPECT_TRUE(log.Contains("savegame 'base.vns': structure 1 of 2 is of a type the game does not know"))
        << log.Text();
    EXPECT_FALSE(log.Contains("structure 2 of 2")) << log.Text();
  }
  EXPECT_EQ(Standing(), before + 1);

  // Every cut ends the load with false; a length beyond the bytes as well.
  for (size_t cut : {size_t(0), size_t(3), header - 1, header + record / 2, saved.size() - 1}) {
    std::vector<uint8_t> shortened(saved.begin(), saved.begin() + long(cut));
    EXPECT_FALSE(Read(shortened)) << cut;
  }
  std::vector<uint8_t> huge = saved;
  // Byte 4 is the high byte of the first name's length, so 5 becomes 0x7F000005, over two billion
  // and far more than the file holds.
  huge[1 + 3] = 0x7F;
  EXPECT_FALSE(Read(huge));
}

// A record whose position or rotation is not a finite number in range puts
// its structure nowhere: it is left out with a line naming the file, and the
// next record still loads.
TEST_F(SavegameFixture, AStructureSavedAtNoFinitePlaceIsLeftOutAndSaid) {
  Open(Challenge({}));
  Place(40, 40, 1);
  Place(80, 40, 1);
  const std::vector<uint8_t> saved = Saved();
  const size_t header = 1 + 4 + 5 + 4 + 20 + 4;
  // Version, build time, placed flag, id, type index, then the rotation's
  // nine words and the position's three.
  const size_t words = header + 1 + 4 + 1 + 4 + 4;
  const struct {
    const char* what;
    size_t offset;
    float value;
  } cases[] = {
      {"a position at NaN", words + 36, std::nanf("")},
      {"a height at infinity", words + 44, INFINITY},
      {"a position far beyond any terrain", words + 40, 1e30f},
      {"a rotation at minus infinity", words + 4, -INFINITY},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = saved;
    std::memcpy(&bytes[c.offset], &c.value, 4);
    // Counted again for each case, because every successful read leaves one more structure
    // standing.
    const uint32_t before = Standing();
    vntest::LogCapture log;
    EXPECT_TRUE(Read(bytes)) << c.what;
    EXPECT_EQ(Standing(), before + 1) << c.what << ": only the sound record";
    EXPECT_TRUE(
        log.Contains("savegame 'base.vns': structure 1 of 2 has a position or rotation that is not a "
                     "finite number in range; it is left out."))
        << c.what << "\n"
        << log.Text();
  }
}

TEST_F(SavegameFixture, OnlyTheVersionThisGameWritesIsRead) {
  Open(Challenge({}));
  Place(40, 40, 1);
  const std::vector<uint8_t> saved = Saved();
  ASSERT_EQ(saved[0], 1);
  struct Case {
    uint8_t version;
    // The last two versions have the high bits set; 0xFF has to be reported as 255, so the byte is
    // read without a sign.
    bool read;
  } cases[] = {{1, true}, {0, false}, {2, false}, {0x7F, false}, {0xFF, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = saved;
    bytes[0] = c.version;
    const uint32_t before = Standing();
    vntest::LogCapture log;
    EXPECT_EQ(Read(bytes), c.read) << int(c.version);
    // A refused version must leave the level as it was, without a single structure added.
    EXPECT_EQ(Standing(), before + (c.read ? 1 : 0)) << int(c.version);
    const std::string line =
        "savegame 'base.vns' is of version " + std::to_string(c.version) + "; this game reads version 1.";
    EXPECT_EQ(log.Contains(line), !c.read) << int(c.version) << ": " << log.Text();
  }
}

TEST_F(SavegameFixture, SavedStructuresComeBackOnARestartAndPlacedOnesGo) {
  Open(Challenge({}));
  Place(40, 40, 1);
  const std::vector<uint8_t> saved = Saved();
  // Opening again gives a fresh level, so what stands after the read came from the savegame alone.
  CChallengeLogic* logic = Open(Challenge({}));
  ASSERT_TRUE(Read(saved));
  ASSERT_EQ(Standing(), 1u);
  Place(100, 100, 1);  // built during play
  ASSERT_EQ(Standing(), 2u);
  logic->Restart(false);
  // Both structures were placed with the same in-play flag of 1. What tells them apart on a
  // restart is that one was loaded and the other was added afterwards.
  EXPECT_EQ(Standing(), 1u);
}

// Challenge files and scenarios name savegames in any letter case; the file
// on disk keeps its own spelling.
TEST_F(SavegameFixture, SavegamesAreFoundWhateverTheLetterCaseOfTheirName) {
  Open(Challenge({}));
  Place(40, 40, 1);
  std::filesystem::create_directories("Saves");
  ASSERT_TRUE(m_Level->WriteSavegame("Saves/Game.vns"));

  std::string challenge;
  // Besides the letter case, a backslash is accepted as the separator between folder and file.
  EXPECT_TRUE(ReadSavegameChallenge("SAVES\\game.VNS", challenge));
  EXPECT_EQ(challenge, "c.ini");
  EXPECT_FALSE(ReadSavegameChallenge("saves/other.vns", challenge));

  // The challenge's default savegame puts its structure back.
  Open(Challenge({}, " DefaultSavegame = \"saves/GAME.VNS\"\n"));
  EXPECT_EQ(Standing(), 1u);

  // Saving again under another spelling replaces the file in place.
  ASSERT_TRUE(m_Level->WriteSavegame("SAVES/game.vns"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("Saves"))
    names.push_back(entry.path().filename());
  // One entry under the first spelling shows that the second save found the existing file instead
  // of making a new one beside it.
  EXPECT_EQ(names, std::vector<std::string>{"Game.vns"});
}

// A challenge's default savegame counts by where its name really leads: one
// outside the install folder (by "..", an absolute path or a link) is not
// read, and one that is missing or a folder is said; each time one line
// names the file and the level starts without its structures.
TEST_F(SavegameFixture, ADefaultSavegameIsReadOnlyFromInsideTheInstallFolderAndEveryMissOneIsSaid) {
  Open(Challenge({}));
  Place(40, 40, 1);
  // A sound savegame beside the install folder, where a challenge could
  // reach it by a parent-folder name or a link.
  const std::string outside = m_Dir.Path() + ".outside";
  // Removes the outside folder even when an ASSERT leaves the test early. The error code form
  // keeps the destructor from throwing.
  struct RemoveOutside {
    std::string path;
    ~RemoveOutside() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeOutside{outside};
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(m_Level->WriteSavegame("base.vns"));
  std::filesystem::copy_file("base.vns", outside + "/evil.vns");
  std::filesystem::create_directories("saves/folder.vns");
  std::filesystem::create_symlink(outside + "/evil.vns", "saves/linked.vns");
  std::filesystem::create_directory_symlink(outside, "saves/linkdir");
  // The working folder is the temporary one, so one step up and back down by name leads to the
  // sibling folder.
  const std::string parent = "../" + std::filesystem::path(outside).filename().string() + "/evil.vns";
  const std::string absolute = outside + "/evil.vns";

  // The two linked names look as if they were inside, so the check has to follow the links before
  // it compares folders.
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {parent, "lies outside the install folder"},
      {absolute, "lies outside the install folder"},
      {"saves/linked.vns", "lies outside the install folder"},
      {"saves/linkdir/evil.vns", "lies outside the install folder"},
      {"saves/none.vns", "does not exist"},
      {"saves/folder.vns", "is a folder"},
  };
  for (const auto& c : cases) {
    vntest::LogCapture log;
    Open(Challenge({}, " DefaultSavegame = \"" + c.name + "\"\n"));
    // The level itself still opens; only the saved structure is absent.
    EXPECT_EQ(Standing(), 0u) << c.name;
    const std::string line =
        "the default savegame '" + c.name + "' of 'c.ini' " + c.problem + "; the level starts without it.";
    EXPECT_TRUE(log.Contains(line)) << c.name << "\n" << log.Text();
  }
  // The same savegame inside the install folder, through a link that stays
  // inside, is read.
  std::filesystem::create_symlink("../base.vns", "saves/inside.vns");
  Open(Challenge({}, " DefaultSavegame = \"saves/inside.vns\"\n"));
  EXPECT_EQ(Standing(), 1u);
}

}  // namespace
