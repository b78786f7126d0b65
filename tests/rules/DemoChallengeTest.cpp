// The demo challenges as the build installs them, played headless through
// the world from the level load to their results stage: the tutorial makes
// its crew, pays, strikes its fire and shows its message; the scenario
// stands on the structures of its default savegame, and a restart strikes
// the same fire points again. The designers' simulation run measures both
// demo challenges unfought and records them for the rules layer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/files/FileUtils.h"
#include "core/files/ReadCacheStats.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "framework/level/SwoopCam.h"
#include "platform/audio/null/NullAudio.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/SimStats.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "sound/SoundMan.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/rules/CountingChallengeScreens.h"
#include "tests/units/FakeHUD.h"
#include "units/GameGrid.h"
#include "units/PathBitMask.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

class DemoChallenge : public ::testing::Test {
 protected:
  DemoChallenge() {
    for (const char* file : {"data/Game.ini", "data/Fire.ini", "data/terrain/demo/tutorial.ini",
                             "data/terrain/demo/scenario.ini", "data/terrain/demo/scenario.vns",
                             "data/ChallengeScenarios.ini", "data/RandomScenarios.ini"}) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    }
    // The level's whole folder (settings, triggers, terrain and meshes), the
    // meshes of the units and structures, which place them in the world, their
    // sounds, and the UI string files the world loads.
    for (const char* folder : {"data/levels/demo", "data/objects", "data/sounds", "data/ui"}) {
      if (!std::filesystem::exists(std::string(VN_BUILD_DIR) + "/" + folder)) continue;
      std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
      std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                            std::filesystem::copy_options::recursive);
    }
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~DemoChallenge() override { m_World.reset(); }

  // Ticks the world (one tick a frame) until the challenge reaches the stage.
  bool RunToStage(CChallengeLogic* logic, uint32_t stage, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (logic->GetStageIndex() == stage && logic->GetState() == CChallengeLogic::kTestTransitions)
        return true;
      vntest::RunWorldFrame(*m_World, 0.1f);
    }
    return false;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  vntest::CountingChallengeScreens m_Screens;
  vntest::ScopedFakeHUDFactory m_HUDFactory;
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(DemoChallenge, TheTutorialRunsToItsResults) {
  const int results = m_Screens.m_ResultsOpened;
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetChallengeFile(), "data/terrain/demo/tutorial.ini");
  EXPECT_EQ(level->GetScenarioFile(), "data/levels/demo/demo.ini");
  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  // Its fire burns until it is out or has scorched too much: either way the
  // results come by its stages, a while after the strike.
  int ticks = 0;
  while (m_Screens.m_ResultsOpened == results && ticks < 4000) {
    vntest::RunWorldFrame(*m_World, 0.1f);
    ++ticks;
  }
  EXPECT_GE(logic->GetStageIndex(), 5u);
  EXPECT_GT(ticks, 300) << "the results came at once";
  EXPECT_GT(level->GetFire()->GetAreaScorched(), 0.0f);
  EXPECT_NE(level->FindUnitByAlias("Crew 2", true), nullptr);
  EXPECT_GE(level->GetGameLogic()->GetTotalGranted(), 5000.0f);
  // Its briefing opens the goals panel, which says what ends it.
  EXPECT_NE(m_Screens.m_LastObjective.find("Goal: "), std::string::npos) << m_Screens.m_LastObjective;
  EXPECT_EQ(m_Screens.m_ResultsOpened, results + 1);
  EXPECT_NE(logic->GetResultsParams(), nullptr);
}

// The player's choice names a file; the level reads the challenge behind it
// once, and the scenario, the savegame, the swoop camera and the challenge
// logic all take what that one read gave. A challenge copied with camera keys
// in its comment starts the camera where they aim.
TEST_F(DemoChallenge, ALevelReadsItsChallengeFileOnce) {
  const C3DVector aim(300.0f, 300.0f, 0.0f);
  {
    std::ifstream in("data/terrain/demo/tutorial.ini", std::ios::binary);
    std::ofstream out("data/terrain/demo/aimed.ini", std::ios::binary);
    out << "// FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(300,300,0)) Zoom = 0.5 Smooth = false\n" << in.rdbuf();
  }
  const struct {
    const char* chosen;
    const char* challenge;
    bool aimed;
  } cases[] = {
      {"data/terrain/demo/aimed.ini", "data/terrain/demo/aimed.ini", true},
      {"data/terrain/demo/scenario.vns", "data/terrain/demo/scenario.ini", false},
  };
  for (const auto& c : cases) {
    // The read cache may hold the file from before; a read opens it anew.
    DropCachedFile(c.challenge);
    const uint32_t opened = GetReadCacheOpenCount(c.challenge);
    m_World->LoadLevel(LevelSource::Named(c.chosen));
    CVarnholtLevel* level = GetVarnholtLevel();
    ASSERT_NE(level, nullptr) << c.chosen;
    EXPECT_EQ(GetReadCacheOpenCount(c.challenge), opened + 1) << c.chosen;
    EXPECT_EQ(level->GetChallengeFile(), c.challenge);
    EXPECT_EQ(level->GetScenarioFile(), "data/levels/demo/demo.ini") << c.chosen;
    ASSERT_NE(level->GetChallengeLogic(), nullptr) << c.chosen;
    EXPECT_NE(level->GetChallengeLogic()->GetChallenge(), nullptr) << c.chosen;
    uint32_t standing = 0;
    for (uint32_t id : level->GetStructureList()) standing += CUnitLevel::GetStructure(id) != nullptr ? 1 : 0;
    EXPECT_EQ(standing, 2u) << c.chosen << ": the savegame's structures";
    ASSERT_NE(level->GetSwoopCam(), nullptr);
    const C3DVector focus = level->GetSwoopCam()->m_FocalPoint;
    const float off = std::hypot(focus.x - aim.x, focus.y - aim.y);
    if (c.aimed) {
      EXPECT_LT(off, 5.0f) << focus.x << ", " << focus.y;
    } else {
      EXPECT_GT(off, 50.0f) << focus.x << ", " << focus.y;
    }
  }
}

// Damaged camera values in the shipped level: camera keys that read as
// infinity are refused with a line naming the challenge; a CameraBounds
// marker that is not finite is left out, one whose corners are swapped is
// turned round, each with a line naming the mesh; the view stays on the map.
TEST_F(DemoChallenge, DamagedCameraKeysAndBoundsAreSaidAndKeepTheViewOnTheMap) {
  {
    std::ifstream in("data/terrain/demo/tutorial.ini", std::ios::binary);
    std::ofstream out("data/terrain/demo/far.ini", std::ios::binary);
    out << "// FocalPoint = ((1,0,0)(0,1,0)(0,0,1)(1e39,-1e39,0)) Zoom = 1e39 Smooth = false\n" << in.rdbuf();
  }
  LogCapture log;
  m_World->LoadLevel("data/terrain/demo/far.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(
      log.Contains("the challenge 'data/terrain/demo/far.ini' gives the camera's FocalPoint, Zoom a "
                   "value that is not a finite number; it is not used."))
      << log.Text();
  const CBox sound = level->GetSwoopCam()->GetSettings().m_BoundsBox;
  ASSERT_LT(sound.min.x, sound.max.x) << "the shipped level has its bounds";

  // The marker as a damaged mesh file would give it.
  MeshJointRecord* marker = nullptr;
  const char* mesh = nullptr;
  for (CMeshInstance* instance : level->GetEnvironmentMeshes()) {
    for (MeshJointRecord& joint : instance->m_pSourceMesh->m_JointRecords) {
      if (joint.m_Type == kJointMarkerBox && joint.m_Name.rfind("CameraBounds", 0) == 0) {
        marker = &joint;
        mesh = instance->m_pSourceMesh->GetName();
      }
    }
  }
  ASSERT_NE(marker, nullptr);
  const std::vector<uint8_t> kept = marker->m_Data;
  float box[6];
  std::memcpy(box, kept.data(), sizeof(box));
  const struct {
    const char* what;
    float words[6];
    const char* line;
    bool used;
  } cases[] = {
      {"swapped corners", {box[3], box[4], box[2], box[0], box[1], box[5]}, "has its corners swapped", true},
      {"NaN", {box[0], std::nanf(""), box[2], box[3], box[4], box[5]}, "is not a finite number", false},
      {"huge", {-1e30f, box[1], box[2], 1e30f, box[4], box[5]}, "is not a finite number", false},
  };
  for (const auto& c : cases) {
    std::memcpy(marker->m_Data.data(), c.words, sizeof(c.words));
    log.Clear();
    level->SetUpCameras();
    EXPECT_TRUE(log.Contains(std::string("the CameraBounds marker of '") + mesh + "' ")) << c.what;
    EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << log.Text();
    const CBox now = level->GetSwoopCam()->GetSettings().m_BoundsBox;
    if (c.used) {
      EXPECT_EQ(now.min.x, sound.min.x) << c.what;
      EXPECT_EQ(now.max.y, sound.max.y) << c.what;
    } else {
      EXPECT_EQ(now.min.x, 0.0f) << c.what << ": no bounds, as without a marker";
      EXPECT_EQ(now.max.x, 0.0f) << c.what;
    }
    const C3DVector focus = level->GetSwoopCam()->m_FocalPoint;
    EXPECT_TRUE(std::isfinite(focus.x) && std::isfinite(focus.y) && std::isfinite(focus.z)) << c.what;
  }
  marker->m_Data = kept;
}

// The demo level's ground types as its load reads them: the terrain's table
// holds one word for each, the rock is neither walkable nor buildable and
// the path grid marks its ground so, the grass is open.
TEST_F(DemoChallenge, TheLevelLoadReadsItsGroundTypesIntoTheTerrainAndThePathGrid) {
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  CRenderablePatchGrid* terrain = level->GetPatchGrid();
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->GetGroundTypes().size(), 5u);
  EXPECT_EQ(terrain->GetGroundTypeTable().size(), 5u);
  CGameGrid* grid = level->GetPathGrid();
  ASSERT_NE(grid, nullptr);
  int rock = 0, grass = 0;
  for (CRenderablePatchSquare* patch : terrain->GetPatchList()) {
    const std::string& name = terrain->GetGroundTypes()[size_t(patch->GetGroundType())]->name;
    if (name != "Rock" && name != "Grass") continue;
    const CBox& box = patch->GetBounds();
    const C3DVector centre = (box.min + box.max) * 0.5f;
    bool walkable = true, buildable = true;
    terrain->GetGroundTextureFlags(centre.x, centre.y, walkable, buildable);
    const bool marked = PathBitMaskTestBit(grid->m_Unwalkable, int32_t(centre.x - grid->m_Origin.x),
                                           int32_t(centre.y - grid->m_Origin.y), false);
    if (name == "Rock") {
      ++rock;
      EXPECT_FALSE(walkable);
      EXPECT_FALSE(buildable);
      EXPECT_TRUE(marked) << centre.x << ", " << centre.y;
    } else {
      ++grass;
      EXPECT_TRUE(walkable);
      EXPECT_TRUE(buildable);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(rock, 0);
  EXPECT_GT(grass, 0);
}

// Heard on the null output: the fire's ambience plays while the swoop camera
// looks on, and so do the interface's sounds of the demo data, without a
// sound error.
TEST_F(DemoChallenge, TheFireAndTheInterfaceAreHeard) {
  LogCapture log;
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  for (uint32_t i = 0; i < level->GetCameraCount(); ++i) {
    if (dynamic_cast<CSwoopCam*>(level->GetCamera(i)) != nullptr) level->SetCameraIndex(i);
  }
  ASSERT_NE(dynamic_cast<CSwoopCam*>(level->GetCurrentCameraObject()), nullptr);
  for (int i = 0; i < 20; ++i) {
    vntest::RunWorldFrame(*m_World, 0.1f);
  }
  CSoundMan* sounds = m_World->GetSoundMan();
  auto* output = dynamic_cast<plat::audio::NullDevice*>(sounds->GetAudioDevice());
  ASSERT_NE(output, nullptr);
  CResourceTable* resources = m_World->GetResourceTable();
  const SoundHandle fire = level->GetGameLogic()->GetFireSounds().GetHandle(FireSounds::kTrees);
  ASSERT_NE(fire, -1);
  ASSERT_NE(sounds->GetActiveSound(fire), nullptr);
  EXPECT_EQ(sounds->GetActiveSound(fire)->m_Desc.m_SoundId,
            resources->Register("data/sounds/ambience/fire/fire_trees.wav"));
  EXPECT_GT(output->CountCalls(plat::audio::AudioCall::Play), 0u);
  for (const char* ui : {"data/sounds/ui/rollover.wav", "data/sounds/ui/back.wav", "data/sounds/ui/downclick.wav"}) {
    const SoundHandle handle = sounds->PlaySound(resources->Register(ui), 0, false, 1.0f, -1);
    EXPECT_NE(handle, -1) << ui;
    EXPECT_TRUE(sounds->IsSoundActive(handle)) << ui;
  }
  for (const char* line : {"Failed to create sound buffer", "Error In Modify Sound", "Soundman Error", "SoundMan Error",
                           "Lock failed", "Unlock failed"})
    EXPECT_FALSE(log.Contains(line)) << line;
}

TEST_F(DemoChallenge, EveryTextTheDemoNeedsIsInTheStringFiles) {
  // One key of each of the twelve files.
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"ExplosionOccurred", "An explosion has occurred!"},
      {"Shell_Challenges", "Challenges"},
      {"Young Trees", "Young trees ("},
      {"CHALLENGE_TUTORIAL_FIRE",
       "Smoke has been sighted on the ridge.\nSelect your crew and send them to cut a line ahead of the "
       "fire.\n\nGoal: put the fire out, or hold it under 280 acres for two and a half minutes.\nYou lose if it "
       "scorches 280 acres."},
      {"CHALLENGE_SCENARIO_DESCRIPTION", "Keep a spreading fire away from the valley floor."},
      {"CHALLENGE_TUTORIAL_NAME", "First Smoke"},
      {"RPassed", "Challenge passed!"},
      {"RFail", "Challenge failed. Try again."},
      {"CHALLENGE_SCENARIO_END", "The valley is safe for now."},
      {"RANDOM_DEMO_NAME", "Demo Ridge"},
      {"RANDOM_DEMO_DESCRIPTION", "A dry ridge with a fire that starts somewhere new each time."},
      {"RANDOM_DEMO_ORDERS", "Find the fire and contain it."},
  };
  LogCapture log;
  for (const auto& [key, text] : texts) EXPECT_STREQ(GetString(key), text) << key;
  // The results screens' keys and the unit names of the lost-unit message.
  for (const char* key : {"Challenge", "Result New High Score", "Result Good Score", "Result Bad Score",
                          "Acres Saved", "Grass and Brush", "Mature Trees", "N_A", "crew", "hotshot",
                          "backburner", "Civilian", "bulldozer", "carrier", "pumptruck", "Chinook",
                          "superscoop", "helicopter"})
    EXPECT_STRNE(GetString(key), key) << key;
  // The HUD names the fuel under the cursor by its translated name: every
  // fuel's name is a key (a missing one logs "not found" below).
  const FireConstants* fire = m_World->GetFireConstants();
  ASSERT_NE(fire, nullptr);
  ASSERT_GT(GetNumFuels(*fire), 1u);
  for (uint32_t i = 0; i < GetNumFuels(*fire); ++i) GetString(GetFuelName(*GetFuelRecord(*fire, int32_t(i))));
  // Both challenges read every translated text they name.
  for (const char* file : {"data/terrain/demo/tutorial.ini", "data/terrain/demo/scenario.ini"}) {
    m_World->LoadLevel(file, nullptr);
    ASSERT_NE(GetVarnholtLevel(), nullptr) << file;
  }
  EXPECT_FALSE(log.Contains("not found")) << log.Text();
}

TEST_F(DemoChallenge, TheScenarioStandsOnItsSavegameAndRestartsTheSameWay) {
  m_World->LoadLevel("data/terrain/demo/scenario.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  uint32_t standing = 0;
  for (uint32_t id : level->GetStructureList()) standing += CUnitLevel::GetStructure(id) != nullptr ? 1 : 0;
  EXPECT_EQ(standing, 2u);
  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  ASSERT_TRUE(RunToStage(logic, 1));
  const uint32_t randomAfterStrike = m_World->GetRandomState();
  ASSERT_TRUE(RunToStage(logic, 2));

  logic->Restart(false);
  ASSERT_TRUE(RunToStage(logic, 1));
  EXPECT_EQ(m_World->GetRandomState(), randomAfterStrike);
  standing = 0;
  for (uint32_t id : level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    standing += structure != nullptr && !structure->IsDead() ? 1 : 0;
  }
  EXPECT_EQ(standing, 2u);
  EXPECT_TRUE(RunToStage(logic, 2));
}

// The tutorial starts on the base of its savegame: its Command Center
// stands in the level and the crew of its first stage arrives near it.
// The player's camera starts over the base looking down at the level, and
// the level's camera bounds let it pan over the whole terrain but not off it.
TEST_F(DemoChallenge, TheTutorialStartsOnItsBaseUnderThePlayersCamera) {
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  CVNStructure* centre = CUnitLevel::GetStructure(level->GetGameLogic()->FindCommandCenter());
  ASSERT_NE(centre, nullptr) << "no Command Center";
  const CBox terrain = level->GetPatchGrid()->GetBounds();
  const C3DVector base = centre->GetPosition();
  EXPECT_GT(base.x, terrain.min.x + 100.0f);
  EXPECT_LT(base.x, terrain.max.x - 100.0f);
  EXPECT_GT(base.y, terrain.min.y + 100.0f);
  EXPECT_LT(base.y, terrain.max.y - 100.0f);

  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  ASSERT_TRUE(RunToStage(logic, 1));
  const auto flat = [](C3DVector a, const C3DVector& b) {
    a -= b;
    a.z = 0.0f;
    return a.Length();
  };
  uint32_t crews = 0;
  for (uint32_t id : level->GetUnitList()) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr) continue;
    ++crews;
    EXPECT_LT(flat(unit->GetPosition(), base), 80.0f);
  }
  EXPECT_EQ(crews, 3u);

  CSwoopCam* camera = level->GetSwoopCam();
  ASSERT_NE(camera, nullptr);
  const COrientation& view = camera->GetView().m_Orientation;
  EXPECT_LT(flat(view.position, base), 150.0f) << "the eye stands over the base";
  EXPECT_LT(view.rows[0].z, -0.3f) << "it looks down";
  C3DVector ground, normal;
  ASSERT_TRUE(level->GetGround(view.position.x, view.position.y, ground, normal));
  EXPECT_GT(view.position.z, ground.z + 50.0f);
  EXPECT_LT(flat(camera->m_FocalPoint, base), 150.0f);

  // Pans go anywhere over the terrain, short of its edges.
  const struct {
    C3DVector wanted;
    bool inside;
  } pans[] = {{{200.0f, 800.0f, 0.0f}, true}, {{900.0f, 150.0f, 0.0f}, true}, {{-400.0f, 1500.0f, 0.0f}, false}};
  for (const auto& pan : pans) {
    camera->SetFocalPoint(pan.wanted, false);
    const C3DVector& at = camera->m_FocalPoint;
    if (pan.inside) {
      EXPECT_LT(flat(at, pan.wanted), 1.0f) << pan.wanted.x << ", " << pan.wanted.y;
    } else {
      EXPECT_GT(at.x, terrain.min.x);
      EXPECT_LT(at.y, terrain.max.y);
      EXPECT_LT(flat(at, C3DVector(terrain.min.x, terrain.max.y, 0.0f)), 100.0f);
    }
  }
}

// Every challenge and instant-action scenario the build ships starts on a
// savegame that the build ships too.
TEST_F(DemoChallenge, EveryShippedChallengeStartsOnAShippedSavegame) {
  const std::filesystem::path root = std::string(VN_BUILD_DIR);
  int challenges = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "data/terrain")) {
    if (entry.path().extension() != ".ini") continue;
    ChallengeRecord* challenge = LoadChallengeDef(entry.path().string().c_str());
    if (challenge == nullptr) continue;
    ++challenges;
    const std::string savegame = challenge->DefaultSavegame != nullptr ? challenge->DefaultSavegame : "";
    FreeChallengeDef(challenge);
    EXPECT_FALSE(savegame.empty()) << entry.path();
    EXPECT_TRUE(std::filesystem::is_regular_file(root / savegame)) << entry.path() << ": " << savegame;
  }
  EXPECT_GT(challenges, 40);
}

std::vector<uint8_t> ReadBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DemoChallenge, ChallengeEntriesResolveToTheirChallenge) {
  LogCapture log;
  // A savegame cut inside its challenge name.
  std::vector<uint8_t> cut = ReadBytes("data/terrain/demo/scenario.vns");
  ASSERT_GT(cut.size(), 10u);
  cut.resize(10);
  std::ofstream("cut.vns", std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), 10);
  const struct {
    const char* entry;
    const char* savegame;  // null: no challenge
  } cases[] = {
      {"data/terrain/demo/tutorial.ini", "data/terrain/demo/scenario.vns"},
      {"data/terrain/demo/scenario.vns", "data/terrain/demo/scenario.vns"},
      {"cut.vns", nullptr},
      {"data/terrain/demo/missing.ini", nullptr},
      {"data/Game.ini", nullptr},
  };
  for (const auto& c : cases) {
    ChallengeRecord* challenge = LoadChallengeDef(c.entry);
    EXPECT_EQ(challenge != nullptr, c.savegame != nullptr) << c.entry;
    if (challenge != nullptr && c.savegame != nullptr) {
      EXPECT_STREQ(challenge->DefaultSavegame, c.savegame) << c.entry;
      EXPECT_EQ(challenge->SimVersion, 1) << c.entry;
    }
    FreeChallengeDef(challenge);
  }
  EXPECT_TRUE(log.Contains("Error Loading File: 'data/terrain/demo/missing.ini'"));
  EXPECT_TRUE(log.Contains("Error Loading File: 'cut.vns'"));
}

// The world of the simulation run, counting the levels it loads (a
// restart of the open challenge is not a load).
class CountingWorld : public CVarnholtWorld {
 public:
  CountingWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) {}
  int m_Loads = 0;

 protected:
  bool OpenChallengeLevel(const char* challengeFile, uint32_t gameNumber) override {
    CVarnholtLevel* open = GetVarnholtLevel();
    if (open == nullptr || open->GetChallengeLogic() == nullptr || open->GetChallengeFile() != challengeFile)
      ++m_Loads;
    return CVarnholtWorld::OpenChallengeLevel(challengeFile, gameNumber);
  }
};

TEST_F(DemoChallenge, TheSimulationRunRecordsTheDemoChallengesForTheRulesLayer) {
  LogCapture log;
  m_World.reset();
  auto owned = std::make_unique<CountingWorld>();
  CountingWorld* world = owned.get();
  m_World = std::move(owned);
  const char* tutorial = "data/terrain/demo/tutorial.ini";
  const char* scenario = "data/terrain/demo/scenario.ini";

  // A first game number loads the level; the next ones restart the open
  // challenge, and a restart measures exactly what a fresh load does.
  SimStatsRecord loaded, other, restarted;
  ASSERT_TRUE(m_World->SimulateLevel(tutorial, 3, loaded));
  EXPECT_EQ(world->m_Loads, 1);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->GetUnitList().empty()) << "an unfought run creates no crew";
  EXPECT_FALSE(m_World->IsSimulating());
  ASSERT_TRUE(m_World->SimulateLevel(tutorial, 4, other));
  ASSERT_TRUE(m_World->SimulateLevel(tutorial, 3, restarted));
  EXPECT_EQ(world->m_Loads, 1) << "restarted, not reloaded";
  // The fire's intensity history runs on through a restart, so only the
  // strengths may differ from the fresh load's, and only by what the last
  // run left in it.
  EXPECT_EQ(restarted.FuelBurnt, loaded.FuelBurnt);
  EXPECT_EQ(restarted.EarlyFuelBurnt, loaded.EarlyFuelBurnt);
  EXPECT_EQ(std::memcmp(restarted.FuelTypeBurnt, loaded.FuelTypeBurnt, sizeof loaded.FuelTypeBurnt), 0);
  EXPECT_NEAR(restarted.MaxFireStrength, loaded.MaxFireStrength, 2e-2f * loaded.MaxFireStrength);
  EXPECT_EQ(loaded.Key, CVarnholtWorld::MakeRandomSeed(tutorial, 3));
  EXPECT_EQ(other.Key, CVarnholtWorld::MakeRandomSeed(tutorial, 4));
  EXPECT_EQ(loaded.SimVersion, 1u);
  EXPECT_EQ(loaded.SimulatedTime, 30.0f) << "the Results stage's SimulationTime";
  EXPECT_EQ(loaded.EarlyTime, 3.0f);
  EXPECT_EQ(loaded.TimeStep, kSimStep);
  EXPECT_GT(loaded.MaxFireStrength, 0.0f);
  EXPECT_GT(loaded.FuelBurnt, 0.0f);
  EXPECT_GT(loaded.FuelTypeBurnt[1], 0.0f) << "the grass";
  EXPECT_GE(loaded.MaxFireStrength, loaded.EarlyMaxFireStrength);
  EXPECT_GE(loaded.FuelBurnt, loaded.EarlyFuelBurnt);

  // The whole run: ten game numbers of each listed challenge, in the order
  // first stored, then the level closed. (The shipped list holds every
  // instant-action scenario; this run lists the two demo challenges.)
  {
    std::ofstream list("data/RandomScenarios.ini", std::ios::trunc);
    list << "StringVector = {\n\tNumElements = 2\n\tElem0 = \"" << tutorial << "\"\n\tElem1 = \"" << scenario
         << "\"\n}\n";
  }
  m_World->SimulateAllLevels(false);
  EXPECT_EQ(GetVarnholtLevel(), nullptr);
  EXPECT_TRUE(log.Contains("SimulateAllLevels: Finished in"));
  const std::vector<uint8_t> file = ReadBytes(kSimStatsFile);
  ASSERT_EQ(SimStatsRecordCount(file.data(), file.size()), 20u);
  SimStatsRecord record;
  for (const char* challenge : {tutorial, scenario}) {
    for (uint32_t g = 0; g < 10; ++g) {
      ASSERT_TRUE(m_World->LoadSimStats(challenge, g, record)) << challenge << " " << g;
      EXPECT_EQ(record.SimulatedTime, 30.0f);
      EXPECT_GT(record.MaxFireStrength, 0.0f) << challenge << " " << g;
    }
  }
  ASSERT_TRUE(m_World->LoadSimStats(tutorial, 3, record));
  EXPECT_EQ(record.FuelBurnt, loaded.FuelBurnt);

  // Every record current: skipping existing ones simulates nothing.
  log.Clear();
  m_World->SimulateAllLevels(true);
  EXPECT_FALSE(log.Contains("Simulating ")) << log.Text();
  EXPECT_EQ(ReadBytes(kSimStatsFile), file);

  // A challenge played afterwards reads its own record.
  ASSERT_TRUE(m_World->LoadSimStats(scenario, 2, record));
  m_World->SetGameNumber(2, scenario);
  m_World->LoadLevel(scenario, nullptr);
  ASSERT_NE(GetVarnholtLevel(), nullptr);
  ASSERT_NE(GetVarnholtLevel()->GetGameLogic(), nullptr);
  EXPECT_EQ(GetVarnholtLevel()->GetGameLogic()->GetSimStats().MaxFireStrength, record.MaxFireStrength);
  EXPECT_EQ(GetVarnholtLevel()->GetGameLogic()->GetSimStats().EarlyMaxFireStrength,
            record.EarlyMaxFireStrength);
}

}  // namespace
