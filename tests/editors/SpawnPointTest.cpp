// The AI manager's spawn points. Their record holds a "Path", a type the
// editors register, so these run where the editors are registered, as in
// the game.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "editors/EditorServices.h"
#include "framework/session/Team.h"
#include "tests/units/AITestKinds.h"
#include "units/AIManager.h"

using namespace vntest;

namespace {

// The comma expression runs the registration for its side effect during static initialisation, so
// the "Path" type exists before a fixture builds its AIWorld.
const bool kRegistered = (RegisterEditorServices(), true);

class SpawnPointTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kRegistered); }
  CParamDef* Find(const char* name) { return m_AI.Params()->Find(name); }

  AIWorld m_AI;
};

TEST_F(SpawnPointTest, SpawnChecksComeEveryQuarterSecondAndFailuresAreLoggedOnce) {
  ScopedTempDir dir;
  WriteText("spawns.ini",
            "SpawnPointVector = { NumElements = 2 "
            "Elem0 = { Character = 1 Alias = \"Ranger\" Condition = { type = \"Always\" } } "
            "Elem1 = { Condition = { type = \"Value\" data = 0 } } }");
  CAIManager* ai = m_AI.ai;
  ai->LoadScriptFile("spawns.ini");
  ASSERT_EQ(ai->GetNumSpawnPoints(), 2u);
  EXPECT_EQ(ai->GetScriptFileName(), "spawns.ini");

  LogCapture log;
  std::vector<int> checks;
  for (int frame = 1; frame <= 8; ++frame) {
    // The counter is zeroed before each tick, so a nonzero count afterwards means that this very
    // frame ran a spawn check.
    m_AI.value->m_Evaluations = 0;
    ai->Tick(0.1f);
    if (m_AI.value->m_Evaluations > 0) checks.push_back(frame);
  }
  // The time past a quarter second carries over: 0.3 s passes 0.25 at frame 3, 0.5 s reaches 0.5
  // at frame 5 and 0.8 s passes 0.75 at frame 8. A timer restarted from zero would give 3 and 6.
  EXPECT_EQ(checks, (std::vector<int>{3, 5, 8}));
  // The first point spawned (and failed) once; the second never passed.
  ASSERT_EQ(ai->GetSpawnStates().size(), 2u);
  // The failed attempt still counts as a spawn. That keeps the first point, whose condition holds
  // at all three checks, from trying and logging again.
  EXPECT_EQ(ai->GetSpawnStates()[0].spawnCount, 1u);
  EXPECT_EQ(ai->GetSpawnStates()[1].spawnCount, 0u);
  const std::string failure = "CAIManager: Spawn Failure on Script 0\n";
  size_t at = log.Text().find(failure);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.Text().find(failure, at + 1), std::string::npos);

  ai->ClearScripts();
  EXPECT_EQ(ai->GetNumSpawnPoints(), 0u);
  EXPECT_TRUE(ai->GetSpawnStates().empty());

  // A missing file leaves an empty list with the file-error report.
  LogCapture missing;
  ai->LoadScriptFile("absent.ini");
  EXPECT_EQ(ai->GetNumSpawnPoints(), 0u);
  EXPECT_TRUE(missing.Contains("Error Loading File: 'absent.ini' - Check Path and File Exists!\n"));
}

TEST_F(SpawnPointTest, SpawnPointsDefaultAndDisplay) {
  CParamDef* type = Find("SpawnPoint");
  void* value = type->NewParamValue();
  SpawnPointRecord record = LoadBlock<SpawnPointRecord>(value);
  EXPECT_EQ(record.Team, 2);
  EXPECT_EQ(record.DefaultPath, nullptr);
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display.rfind("AI", 0), 0u);
  type->ReleaseParamValue(&value);
  EXPECT_EQ(CAIManager::GetDebugColor(0), 0xFFFFFFFFu);
  // Index 1 is one step of a linear congruential sequence from 0xFFFFFFFF, wrapping at 32 bits,
  // with the top byte forced to FF: 0x3C558D52 becomes 0xFF558D52.
  EXPECT_EQ(CAIManager::GetDebugColor(1), (0xFFFFFFFFu * 1664525u + 1013904223u) | 0xFF000000u);
}

// A team's avatars appear at the AI manager's spawn points of the team's
// group; a team whose group has none uses the level's start markers.
TEST_F(SpawnPointTest, ATeamsAvatarsAppearAtItsGroupsSpawnPointsBeforeTheLevelsMarkers) {
  ScopedTempDir dir;
  WriteText("spawns.ini",
            "SpawnPointVector = { NumElements = 2 "
            "Elem0 = { Team = 3 SpawnPoint = (1,0,0), (0,1,0), (0,0,1), (10,20,30) } "
            "Elem1 = { Team = 1 SpawnPoint = (0,1,0), (-1,0,0), (0,0,1), (40,50,60) } }");
  m_AI.ai->LoadScriptFile("spawns.ini");
  ASSERT_EQ(m_AI.ai->GetNumSpawnPoints(), 2u);
  CTeam team;
  COrientation marker;
  marker.position.Set(650.0f, 410.0f, 31.5f);
  team.AddStartPosition(marker, 0);
  // Group 1 matches the second element and group 3 the first, so a lookup by list position would
  // fail. The last column is the second number of the first rotation row, 1 for (0,1,0) and 0 for
  // (1,0,0).
  const struct {
    uint32_t group;
    float x, y, z, rotation1;
  } cases[] = {{1, 40, 50, 60, 1}, {3, 10, 20, 30, 0}, {2, 650.0f, 410.0f, 31.5f, 0}};
  for (const auto& c : cases) {
    team.m_StartGroup = c.group;
    const StartPosition* at = team.FindFreeStartPosition(0);
    ASSERT_NE(at, nullptr) << c.group;
    EXPECT_FLOAT_EQ(at->m_Position[0], c.x) << c.group;
    EXPECT_FLOAT_EQ(at->m_Position[1], c.y) << c.group;
    EXPECT_FLOAT_EQ(at->m_Position[2], c.z) << c.group;
    EXPECT_FLOAT_EQ(at->m_Rotation[1], c.rotation1) << c.group;
  }
  // The loop ended with group 2, and this check relies on that. The pointer comparison shows that
  // the team's own marker record is returned, so setting its flag below takes it out of the next
  // search.
  EXPECT_EQ(team.FindFreeStartPosition(0), &team.m_StartPositions[0]) << "group 2 has no spawn point";
  team.m_StartPositions[0].m_Flag = 1;
  EXPECT_EQ(team.FindFreeStartPosition(0), nullptr) << "nothing left for group 2";
}

}  // namespace
