// The AI manager's spawn points. Their record holds a "Path", a type the
// editors register, so these run where the editors are registered, as in
// the game.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "editors/EditorServices.h"
#include "tests/units/AITestKinds.h"
#include "units/AIManager.h"

using namespace vntest;

namespace {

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
    m_AI.value->m_Evaluations = 0;
    ai->Tick(0.1f);
    if (m_AI.value->m_Evaluations > 0) checks.push_back(frame);
  }
  EXPECT_EQ(checks, (std::vector<int>{3, 5, 8}));
  // The first point spawned (and failed) once; the second never passed.
  ASSERT_EQ(ai->GetSpawnStates().size(), 2u);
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
  EXPECT_EQ(CAIManager::GetDebugColor(1), (0xFFFFFFFFu * 1664525u + 1013904223u) | 0xFF000000u);
}

}  // namespace
