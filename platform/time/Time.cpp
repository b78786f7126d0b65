/*
 * Both clocks read the steady clock, so changing the system date never moves them, unless a setter
 * has stored a replacement, which is asked first on every call.
 */
#include "platform/time/Time.h"

#include <chrono>
#include <utility>

namespace plat::time {
namespace {

using Clock = std::chrono::steady_clock;

// Built on first use, so static initialisers elsewhere can already call it.
std::function<uint32_t()>& Source() {
  static std::function<uint32_t()> source;
  return source;
}

struct CounterSource {
  std::function<uint64_t()> counter;
  uint64_t frequency = 0;
};

CounterSource& Counter() {
  static CounterSource source;
  return source;
}

}  // namespace

uint32_t GetTimeMs() {
  if (Source()) return Source()();
  auto now = Clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // Keeps the low 32 bits: 4294967301 ms reads as 5, and 5 minus an earlier 4294967295 still gives
  // 6 unsigned.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint64_t QueryCounter() {
  if (Counter().counter) return Counter().counter();
  auto now = Clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

uint64_t QueryCounterFrequency() {
  // Tests the function, not the frequency, so a replacement's 0 reaches the caller, who must check
  // before dividing.
  if (Counter().counter) return Counter().frequency;
  return 1000000000ull;
}

void SetTimeSource(std::function<uint32_t()> source) { Source() = std::move(source); }

void SetCounterSource(std::function<uint64_t()> counter, uint64_t frequency) {
  Counter().counter = std::move(counter);
  Counter().frequency = frequency;
}

}  // namespace plat::time
