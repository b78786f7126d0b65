#include <gtest/gtest.h>

#include <cstdint>

#include "core/diag/HiResTimer.h"
#include "platform/time/Time.h"

namespace {

// A counter that moves only when the test says so, plus `step` per read.
struct FakeCounter {
  explicit FakeCounter(uint64_t frequency) {
    plat::time::SetCounterSource(
        [this] {
          ++reads;
          uint64_t value = now;
          now += step;
          return value;
        },
        frequency);
  }
  ~FakeCounter() { plat::time::SetCounterSource({}, 0); }
  uint64_t now = 1000000;
  uint64_t step = 0;
  int reads = 0;
};

TEST(HiResTimer, CalibratesOnceUntilReset) {
  FakeCounter counter(1000000);
  counter.step = 3;  // every read costs 3 counts
  CHiResTimer::ResetCalibration();
  CHiResTimer first;
  first.Start();
  EXPECT_EQ(counter.reads, 41);  // 20 pairs of calibration reads, then the start
  counter.step = 0;
  EXPECT_DOUBLE_EQ(first.Elapsed(), 0.0);  // the read after the start cost 3
  counter.now += 250000;
  EXPECT_DOUBLE_EQ(first.Elapsed(), 0.25);

  // A second start keeps the calibration: still a cost of 3.
  counter.step = 5;
  counter.reads = 0;
  CHiResTimer second;
  second.Start();
  EXPECT_EQ(counter.reads, 1);
  EXPECT_DOUBLE_EQ(second.Elapsed(), 2.0 / 1000000.0);

  // After a reset the cost is measured again.
  CHiResTimer::ResetCalibration();
  counter.reads = 0;
  second.Start();
  EXPECT_EQ(counter.reads, 41);
  EXPECT_DOUBLE_EQ(second.Elapsed(), 0.0);
}

TEST(HiResTimer, TimerStartedAfterAnotherCalibratedKnowsTheFrequency) {
  FakeCounter counter(2000000);
  CHiResTimer::ResetCalibration();
  CHiResTimer first;
  first.Start();
  CHiResTimer later;
  later.Start();  // no calibration of its own
  counter.now += 3000000;
  EXPECT_DOUBLE_EQ(later.Elapsed(), 1.5);
  EXPECT_DOUBLE_EQ(first.Elapsed(), 1.5);
}

TEST(HiResTimer, WithoutACounterFallsBackToTheMillisecondClock) {
  FakeCounter counter(0);  // no high-resolution counter
  uint32_t ms = 0;
  plat::time::SetTimeSource([&ms] { return ms; });
  const struct {
    uint32_t start, stretch;
    double seconds;
  } cases[] = {{5000, 250, 0.25}, {0xFFFFFF00u, 0x200, 0.512}, {7, 0, 0.0}};
  for (const auto& c : cases) {
    CHiResTimer::ResetCalibration();
    ms = c.start;
    CHiResTimer timer;
    timer.Start();
    ms = c.start + c.stretch;
    EXPECT_DOUBLE_EQ(timer.Elapsed(), c.seconds) << c.start;
  }
  EXPECT_EQ(counter.reads, 0);
  plat::time::SetTimeSource({});
}

TEST(HiResTimer, RealCounterReadsAboutZeroStraightAfterStart) {
  CHiResTimer::ResetCalibration();
  CHiResTimer timer;
  timer.Start();
  double elapsed = timer.Elapsed();
  EXPECT_GT(elapsed, -0.001);
  EXPECT_LT(elapsed, 1.0);
}

}  // namespace
