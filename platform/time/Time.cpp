#include "platform/time/Time.h"

#include <chrono>
#include <utility>

namespace plat::time {
namespace {

using Clock = std::chrono::steady_clock;

std::function<uint32_t()>& Source() {
  static std::function<uint32_t()> source;
  return source;
}

}  // namespace

uint32_t GetTimeMs() {
  if (Source()) return Source()();
  auto now = Clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint64_t QueryCounter() {
  auto now = Clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

uint64_t QueryCounterFrequency() { return 1000000000ull; }

void SetTimeSource(std::function<uint32_t()> source) { Source() = std::move(source); }

}  // namespace plat::time
