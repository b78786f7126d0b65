// Level loading, reset and the world's services.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "app/Services.h"
#include "WaveFixtures.h"
#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "core/resources/ResourceTable.h"
#include "framework/level/LevelMarkerMakers.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "rules/VarnholtWorld.h"
#include "sound/SoundMan.h"
#include "tests/framework/WorldTestSupport.h"
#include "ui/StringTable.h"
#include "units/AIManager.h"

using namespace vntest;

namespace {

// The recording world with the units' AI manager, as the game's world makes it.
class AITestWorld : public TestWorld {
 public:
  using TestWorld::TestWorld;
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override { return std::make_unique<CAIManager>(); }
  CAIManager* Units() const { return static_cast<CAIManager*>(GetAIManager()); }
};

TEST(WorldLifecycle, TwoLevelLoadsInARowReplaceTheLevelWithoutFlush) {
  ScopedTempDir dir;
  Journal journal;
  auto world = std::make_unique<AITestWorld>(&journal);
  world->Tick(0.033f);  // makes the AI manager, which a flush would clear
  ASSERT_NE(world->Units()->LoadPath("Patrol"), nullptr);
  // A sound playing across the level changes shows whether they stopped it.
  WriteWave("beep.wav");
  CSoundMan* sounds = world->GetSoundMan();
  const SoundHandle beep = sounds->PlaySound(world->GetResourceTable()->Register("beep.wav"), 0, true, 1.0f, -1);
  ASSERT_NE(beep, -1);

  world->LoadLevel("first", "arg");
  world->LoadLevel("second", nullptr);
  ASSERT_NE(world->GetLevel(), nullptr);
  EXPECT_EQ(world->GetLevel()->GetLevelName(), "second");
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"make level 1", "load level 1 first", "delete level 1",
                                                     "make level 2", "load level 2 second"}));
  EXPECT_NE(sounds->GetActiveSound(beep), nullptr) << "a level load without flush keeps the sounds";
  EXPECT_EQ(world->Units()->GetNumPaths(), 1);
  // The level is not an object of the table (which holds the session
  // manager and the teams and player single play made at the first load).
  EXPECT_EQ(world->GetObjectCount(), 4u);

  // Closing with flush clears what the level used.
  world->CloseLevel(true);
  EXPECT_EQ(world->GetLevel(), nullptr);
  EXPECT_TRUE(journal.Has("delete level 2"));
  EXPECT_EQ(sounds->GetActiveSound(beep), nullptr);
  EXPECT_EQ(sounds->GetNumParked(), 0u);
  EXPECT_EQ(world->Units()->GetNumPaths(), 0);
}

TEST(WorldLifecycle, ResetStartsOverWithANewSessionManager) {
  ScopedTempDir dir;
  Journal journal;
  auto world = std::make_unique<TestWorld>(&journal);
  world->LoadLevel("l", nullptr);
  auto* object = new TrackedObject(&journal, "o", ObjectFlags::Networked | ObjectFlags::InWorldTable);
  world->NotifyNewObject(object, 20);
  world->Tick(0.033f);
  EXPECT_EQ(world->GetNextNetworkId(), 21u);

  struct Case {
    uint32_t mode;
    bool server;
    bool client;
  };
  const Case cases[] = {
      {kNetworkHost, true, false}, {kNetworkClient, false, true}, {kNetworkSinglePlayer, false, false}};
  for (const Case& c : cases) {
    world->Reset(c.mode);
    EXPECT_EQ(world->GetNetworkMode(), c.mode);
    EXPECT_EQ(world->GetNetServer() != nullptr, c.server);
    EXPECT_EQ(world->GetNetClient() != nullptr, c.client);
    EXPECT_EQ(world->GetObjectCount(), 1u);
    ASSERT_NE(world->GetSessionManager(), nullptr);
    EXPECT_EQ(world->GetNextNetworkId(), 2u);
    EXPECT_EQ(world->GetTickCount(), 0u);
    EXPECT_EQ(world->GetLevel(), nullptr);
  }
  EXPECT_TRUE(journal.Has("delete o"));
  EXPECT_TRUE(journal.Has("delete level 1"));
  // An unknown mode changes nothing.
  world->SetNetworkMode(3);
  EXPECT_EQ(world->GetNetworkMode(), kNetworkSinglePlayer);
}

TEST(WorldLifecycle, DataFoldersAreRegisteredInTheirOrder) {
  ScopedTempDir dir;
  WriteText("placeholder", "");
  std::filesystem::create_directories("data/sounds/Voice");
  std::filesystem::create_directories("data/textures/particles");
  WriteText("data/sounds/b.wav", "");
  WriteText("data/sounds/A.wav", "");
  WriteText("data/sounds/Voice/c.wav", "");
  WriteText("data/sounds/skip.ogg", "");
  WriteText("data/textures/particles/p.psys", "");
  WriteText("data/textures/t.tga", "");
  auto world = std::make_unique<TestWorld>(nullptr);
  CResourceTable* table = world->GetResourceTable();
  ASSERT_EQ(table->GetNumRecords(), 5u);
  EXPECT_STREQ(table->GetPath(0), "data/textures/t.tga");
  EXPECT_STREQ(table->GetPath(1), "data/textures/particles/p.psys");
  EXPECT_STREQ(table->GetPath(2), "data/sounds/a.wav");
  EXPECT_STREQ(table->GetPath(3), "data/sounds/b.wav");
  EXPECT_STREQ(table->GetPath(4), "data/sounds/voice/c.wav");
}

TEST(WorldLifecycle, StringsComeFromTheGamesTable) {
  ScopedTempDir dir;
  {
    auto world = std::make_unique<TestWorld>(nullptr);
    EXPECT_EQ(GetString("Missing"), nullptr);  // no table in the bare world
  }
  // The game's world reads its texts from the UI string files.
  std::filesystem::create_directories("data/ui");
  std::vector<unsigned char> file = {0xFF, 0xFE};
  for (char c : std::string("FIELD_ID=\"UI_Title\"\nTEXT=\"Wildfire\"\n")) file.insert(file.end(), {uint8_t(c), 0});
  WriteBytes("data/ui/Shell_Text.eng", file);
  auto game = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  EXPECT_STREQ(GetString("Missing"), "Missing");
  EXPECT_STREQ(GetString("UI_Title"), "Wildfire");
  EXPECT_EQ(GetGameWorld(), game.get());
  // The game's world makes its own level class.
  game->LoadLevel("l", nullptr);
  ASSERT_NE(game->GetLevel(), nullptr);
  EXPECT_STREQ(game->GetLevel()->GetName(), "<Varnholt Level>");
  // "StringTableID" values read their text from the world's table.
  CParamDef* type = FindParamType("StringTableID");
  ASSERT_NE(type, nullptr);
  void* value = type->NewParamValue();
  type->ReadText(value, "UI_Title");
  EXPECT_STREQ(CStringParamDef::Get(value), "Wildfire");
  CStringParamDef::Set(value, "UI_Title");
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Wildfire");
  type->ReadText(value, "Missing");
  EXPECT_STREQ(CStringParamDef::Get(value), "String Entry Not Found!");
  type->ReleaseParamValue(&value);
  game.reset();
  EXPECT_EQ(GetString("Missing"), nullptr);
}

}  // namespace

namespace {

// The rules' piece of the program's composition root hands the level load
// the units' makers of path-graph and spline markers, so the program's levels
// build them; making the game's world installs nothing and takes nothing
// away.
TEST(WorldLifecycle, TheRulesPieceOfTheRootInstallsTheLevelMarkerMakers) {
  ScopedTempDir dir;
  SetLevelMarkerMaker(kJointPathGraph, nullptr);
  SetLevelMarkerMaker(kJointSpline, nullptr);
  InstallServices(RulesServices());
  EXPECT_NE(GetLevelMarkerMaker(kJointPathGraph), nullptr);
  EXPECT_NE(GetLevelMarkerMaker(kJointSpline), nullptr);
  EXPECT_EQ(GetLevelMarkerMaker(kJointCrossReference), nullptr) << "bodies are the framework's own";

  SetLevelMarkerMaker(kJointSpline, nullptr);
  auto game = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  EXPECT_EQ(GetLevelMarkerMaker(kJointSpline), nullptr) << "the world's construction installs nothing";
  game.reset();
  EXPECT_NE(GetLevelMarkerMaker(kJointPathGraph), nullptr) << "nor does its destruction take anything away";
}

}  // namespace
