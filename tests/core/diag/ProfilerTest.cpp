/*
 * Drives CProfiler with a counter and a millisecond clock that stand still until a test moves
 * them, so section times and report lines can be compared exactly. The fixture installs both
 * sources before any profiler is built, since building one measures what a begin and end pair
 * costs. Tests start a run, open and close sections around steps of the counter, then read the
 * returned seconds or the captured report. The last test uses the process-wide profiler on the
 * real clocks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/diag/Profiler.h"
#include "platform/time/Time.h"

namespace {

// Counts of 1 microsecond that move only when the test moves them, and a
// millisecond clock the same.
class ProfilerTest : public ::testing::Test {
 protected:
  // The frequency of 1000000 makes one count a microsecond. Both sources read the fixture's own
  // fields.
  ProfilerTest() {
    plat::time::SetCounterSource(
        [this] {
          // The value is taken before the step is added, so a step makes the next read later, not
          // this one.
          uint64_t value = m_Counter;
          m_Counter += m_Step;
          return value;
        },
        1000000);
    plat::time::SetTimeSource([this] { return m_Ms; });
  }
  // The sources hold a pointer to this fixture, so they must be taken out before it goes.
  ~ProfilerTest() override {
    plat::time::SetCounterSource({}, 0);
    plat::time::SetTimeSource({});
  }

  // The moment of this call matters: m_Step as it stands now decides the pair overhead the new
  // profiler works out.
  std::unique_ptr<CProfiler> MakeProfiler() { return std::make_unique<CProfiler>(); }

  // Returns the seconds EndSection reports: 1000 microseconds come back as 0.001.
  float Run(CProfiler& profiler, const char* name, uint32_t category, uint64_t microseconds) {
    profiler.BeginSection(name, category);
    m_Counter += microseconds;
    return profiler.EndSection(name, category);
  }

  // Builds a report row with the column widths the profiler uses. The caller passes the name
  // already padded to 30 characters, with its leading newline, which ties the match to the start
  // of a row.
  static std::string Line(const char* column, double total, unsigned count, double average, double minimum,
                          double maximum) {
    char text[256];
    std::snprintf(text, sizeof(text), "%s%9.6f %7u %15.6f %11.6f %11.6f\n", column, total, count, average,
                  minimum, maximum);
    return text;
  }

  uint64_t m_Counter = 5000000;
  uint64_t m_Step = 0;
  uint32_t m_Ms = 1000;
  vntest::LogCapture m_Log;
};

TEST_F(ProfilerTest, RunMaskSelectsSections) {
  auto profiler = MakeProfiler();
  const struct {
    uint32_t runMask;
    bool allBits;
    uint32_t category;
    bool recorded;
  } cases[] = {
      {2, true, 2, true}, {2, true, 3, true},  {2, true, 4, false}, {6, true, 4, false},
      {6, true, 7, true}, {4, false, 6, true}, {6, false, 2, true}, {4, false, 3, false},
  };
  // With allBits set, the category must contain every bit of the run mask: mask 6 takes 7 but not
  // 4. Without it one shared bit is enough, so mask 6 takes 2.
  for (const auto& c : cases) {
    profiler->Start(c.runMask, c.allBits);
    m_Log.Clear();
    float seconds = Run(*profiler, "Section", c.category, 1000);
    profiler->Stop(true);
    EXPECT_EQ(seconds, c.recorded ? 0.001f : 0.0f) << c.runMask << "/" << c.allBits << "/" << c.category;
    // The same name is used throughout, so this also shows that a section recorded in an earlier
    // run does not turn up in a later report.
    EXPECT_EQ(m_Log.Contains("\nSection "), c.recorded);
  }
  // Idle: nothing is measured at all.
  EXPECT_FALSE(profiler->IsRunning());
  // Even a category with all bits set is ignored once the run has stopped.
  EXPECT_EQ(Run(*profiler, "Section", 0xFFFFFFFFu, 1000), 0.0f);
}

TEST_F(ProfilerTest, ReportListsSamplesSinceTheLastReport) {
  auto profiler = MakeProfiler();
  profiler->Start(2, true);
  Run(*profiler, "GameWorld:Tick", 2, 500000);
  // Together with the call before: 0.5 + 0.25 = 0.75 seconds over 2 calls, 0.375 on average.
  Run(*profiler, "GameWorld:Tick", 2, 250000);
  // 40 characters long. The report keeps 29, up to "012", so that the columns stay aligned.
  Run(*profiler, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 2, 125000);

  m_Log.Clear();
  profiler->Report();
  const std::string header =
      "\nProfile Results:              TotalTime:  Calls:    AverageTime:    MinTime:    MaxTime:\n" +
      std::string(88, '-') + "\n";
  const std::string& text = m_Log.Text();
  EXPECT_EQ(text.substr(0, header.size()), header);
  EXPECT_TRUE(m_Log.Contains(
      "\nGameWorld:Tick                 0.750000       2        0.375000    0.250000    0.500000\n"));
  EXPECT_TRUE(m_Log.Contains(
      "\nABCDEFGHIJKLMNOPQRSTUVWXYZ012  0.125000       1        0.125000    0.125000    0.125000\n"));
  const std::string footer = "Done Profile Report!\n\n";
  ASSERT_GE(text.size(), footer.size());
  EXPECT_EQ(text.substr(text.size() - footer.size()), footer);

  // Nothing new in the same millisecond: zeros.
  m_Log.Clear();
  // A known section keeps its row without new samples, with the minimum and maximum back at zero
  // as well.
  profiler->Report();
  EXPECT_TRUE(m_Log.Contains(
      "\nGameWorld:Tick                 0.000000       0        0.000000    0.000000    0.000000\n"));

  // Only the sample taken after that report counts.
  ++m_Ms;
  Run(*profiler, "GameWorld:Tick", 2, 100000);
  m_Log.Clear();
  profiler->Stop(true);
  EXPECT_TRUE(m_Log.Contains(
      "\nGameWorld:Tick                 0.100000       1        0.100000    0.100000    0.100000\n"));
  EXPECT_TRUE(m_Log.Contains(
      "\nABCDEFGHIJKLMNOPQRSTUVWXYZ012  0.000000       0        0.000000    0.000000    0.000000\n"));
}

TEST_F(ProfilerTest, NestedPairsAreTakenOffTheParent) {
  m_Step = 1;  // each counter read costs a count, so the pairs have a cost
  auto profiler = MakeProfiler();
  // Reads are free again, so the times below are exact while the overhead stays as measured.
  m_Step = 0;
  float overhead = profiler->GetPairOverhead();
  EXPECT_GT(overhead, 0.0f);

  profiler->Start(1, true);
  profiler->BeginSection("Parent", 1);
  Run(*profiler, "Child", 1, 2000);
  Run(*profiler, "Child", 1, 3000);
  m_Counter += 5000;
  // 2000 + 3000 + 5000 microseconds. The returned time is the raw one, children included and no
  // overhead removed.
  EXPECT_EQ(profiler->EndSection("Parent", 1), 0.01f);
  m_Log.Clear();
  profiler->Stop(true);
  // The report takes off one pair's cost for each of the two children, but not the time they ran.
  float parent = 0.01f - 2.0f * overhead;
  EXPECT_TRUE(m_Log.Contains(Line("\nParent                        ", parent, 1, parent, parent, parent)));
  EXPECT_TRUE(m_Log.Contains(Line("\nChild                         ", 0.005, 2, 0.0025, 0.002, 0.003)));
}

TEST_F(ProfilerTest, MismatchedEndClosesTheInnermostSection) {
  auto profiler = MakeProfiler();
  profiler->Start(1, true);
  profiler->BeginSection("A", 1);
  profiler->BeginSection("B", 1);
  m_Counter += 1000;
  // The innermost section is closed whatever name is given, so the stack still shrinks by one and
  // later ends can match again.
  EXPECT_EQ(profiler->EndSection("A", 1), 0.001f);  // B's time
  EXPECT_TRUE(m_Log.Contains("A: Profile Section Mismatch!\n"));
  m_Log.Clear();
  m_Counter += 1000;
  // A has been open through both steps of 1000 microseconds.
  EXPECT_EQ(profiler->EndSection("A", 1), 0.002f);
  EXPECT_FALSE(m_Log.Contains("Mismatch"));
  EXPECT_EQ(profiler->EndSection("A", 1), 0.0f);  // nothing left open
}

TEST_F(ProfilerTest, RestartingARunWithOpenSectionsForgetsThem) {
  auto profiler = MakeProfiler();
  profiler->Start(1, true);
  profiler->BeginSection("Outer", 1);
  profiler->BeginSection("Inner", 1);
  profiler->Start(1, true);  // the sections above are gone
  // With no section open, an end returns 0 and is not called a mismatch.
  EXPECT_EQ(profiler->EndSection("Inner", 1), 0.0f);
  EXPECT_FALSE(m_Log.Contains("Mismatch"));
  EXPECT_EQ(Run(*profiler, "Outer", 1, 1000), 0.001f);
}

TEST(Profiler, ProcessWideProfilerIsIdleAfterCalibration) {
  CProfiler& profiler = GetProfiler();
  EXPECT_EQ(&profiler, &GetProfiler());
  EXPECT_FALSE(profiler.IsRunning());
  EXPECT_GE(profiler.GetPairOverhead(), 0.0f);
}

}  // namespace
