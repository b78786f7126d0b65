#include "core/diag/HiResTimer.h"

#include "platform/time/Time.h"

namespace {

enum CalibrationState { kNotCalibrated = 0, kCounter = 1, kMillisecondClock = 2 };

// Process-wide, main thread only. The frequency lives here rather than in
// each timer: a timer started after another one calibrated must still know
// it, or its Elapsed would divide by zero.
struct TimerCalibration {
  int state = kNotCalibrated;
  int64_t frequency = 0;
  int64_t leastReadCost = 0;
};

TimerCalibration& Calibration() {
  static TimerCalibration calibration;
  return calibration;
}

constexpr int64_t kMaxReadCost = 200;
constexpr int kReadCostSamples = 20;

}  // namespace

void CHiResTimer::ResetCalibration() {
  Calibration().state = kNotCalibrated;
}

void CHiResTimer::Calibrate() {
  TimerCalibration& calibration = Calibration();
  calibration.state = kMillisecondClock;
  uint64_t frequency = plat::time::QueryCounterFrequency();
  if (frequency == 0) return;
  calibration.state = kCounter;
  calibration.frequency = static_cast<int64_t>(frequency);
  calibration.leastReadCost = kMaxReadCost;
  for (int i = 0; i < kReadCostSamples; ++i) {
    uint64_t first = plat::time::QueryCounter();
    uint64_t second = plat::time::QueryCounter();
    // Only the low 32 bits: a read that straddles a wrap of the high word
    // must not look like a huge cost.
    int32_t cost = static_cast<int32_t>(static_cast<uint32_t>(second) - static_cast<uint32_t>(first));
    if (cost >= 0 && cost < calibration.leastReadCost) calibration.leastReadCost = cost;
  }
}

void CHiResTimer::Start() {
  if (Calibration().state == kNotCalibrated) Calibrate();
  if (Calibration().state == kCounter) {
    m_Start = static_cast<int64_t>(plat::time::QueryCounter());
  } else {
    m_Start = plat::time::GetTimeMs();
  }
}

double CHiResTimer::Elapsed() const {
  const TimerCalibration& calibration = Calibration();
  if (calibration.state == kCounter && calibration.frequency > 0) {
    int64_t now = static_cast<int64_t>(plat::time::QueryCounter());
    return static_cast<double>(now - m_Start - calibration.leastReadCost) /
           static_cast<double>(calibration.frequency);
  }
  // The millisecond clock wraps at 2^32; the unsigned difference survives it.
  uint32_t elapsed = plat::time::GetTimeMs() - static_cast<uint32_t>(m_Start);
  return elapsed * 0.001;
}
