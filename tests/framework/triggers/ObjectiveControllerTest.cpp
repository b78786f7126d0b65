// The objective controller's state machine over a scripted set of
// objectives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/triggers/ObjectiveController.h"

using namespace vntest;

namespace {

// Objectives that start (or not), run for a number of updates and report
// completion as the test says; every call is written down.
class ScriptedObjectives : public CObjectiveController {
 public:
  void SetState(int32_t state) override {
    // Logging before the base call keeps entries in call order, while the base still makes the
    // change that GetState reads back.
    m_Log.push_back("state " + std::to_string(state));
    CObjectiveController::SetState(state);
  }
  bool IsVerbose() override { return m_Verbose; }
  int32_t GetObjectiveCount() override { return static_cast<int32_t>(m_Starts.size()); }
  bool IsObjectiveComplete(int32_t index) override { return m_Complete[static_cast<size_t>(index)]; }
  void OnObjectiveIncomplete(int32_t index) override {
    m_Log.push_back("incomplete " + std::to_string(index));
  }
  bool StartObjective(int32_t index) override {
    m_Log.push_back("start " + std::to_string(index));
    return m_Starts[static_cast<size_t>(index)];
  }
  bool UpdateObjective(int32_t index, float) override {
    m_Log.push_back("update " + std::to_string(index));
    // Counts down before comparing, so a run count of 2 reports completion on the second call and
    // 0 would do so on the first.
    return --m_Runs[static_cast<size_t>(index)] <= 0;
  }
  void OnAllObjectivesDone() override { m_Log.push_back("done"); }
  void UpdateFinished(float) override { m_Log.push_back("finished"); }

  bool m_Verbose = false;
  // The objective count comes from this vector, and m_Runs and m_Complete are indexed unchecked,
  // so a test must fill all three to the same length.
  std::vector<bool> m_Starts;
  std::vector<int> m_Runs;
  std::vector<bool> m_Complete;
  std::vector<std::string> m_Log;
};

// Objective 0 takes two updates, then waits in state 2 until its flag is set. Objective 1 refuses
// to start, so it goes to state 2 without an update and, being complete already, ends the run.
TEST(ObjectiveControllerTest, RunsEachObjectiveThenFinishes) {
  ScriptedObjectives objectives;
  objectives.m_Starts = {true, false};
  objectives.m_Runs = {2, 0};
  objectives.m_Complete = {false, true};
  for (int i = 0; i < 4; ++i) objectives.Update(0.5f);
  objectives.m_Complete[0] = true;  // the first objective completes late
  for (int i = 0; i < 5; ++i) objectives.Update(0.5f);
  EXPECT_EQ(
      objectives.m_Log,
      (std::vector<std::string>{"start 0", "state 1", "update 0", "update 0", "state 2", "incomplete 0",
                                "state 0", "start 1", "state 2", "state 4", "done", "finished", "finished"}));
  EXPECT_EQ(objectives.GetState(), kObjectivesDone);
  EXPECT_EQ(objectives.GetObjectiveIndex(), 1);
  EXPECT_FLOAT_EQ(objectives.GetTotalTime(), 4.5f);
  // Nine updates of 0.5 give 4.5. The state time equals the total, so the state changes on the way
  // did not reset it.
  EXPECT_FLOAT_EQ(objectives.GetStateTime(), 4.5f);
}

// The empty log shows that a count of zero leads to no start call, which would index an empty
// vector, and to no SetState call.
TEST(ObjectiveControllerTest, NoObjectivesStaysStartingAndVerboseLogs) {
  ScriptedObjectives objectives;
  objectives.m_Verbose = true;
  LogCapture log;
  objectives.Update(0.1f);
  objectives.Update(0.1f);
  EXPECT_TRUE(objectives.m_Log.empty());
  EXPECT_EQ(objectives.GetState(), kObjectiveStarting);
  EXPECT_TRUE(log.Contains("Objective No. 0, State = 0"));
}

}  // namespace
