#pragma once
// Clocks: a millisecond clock that wraps as an unsigned 32-bit value (the
// game compares its readings by unsigned difference) and a high-resolution
// counter with its frequency.

#include <cstdint>
#include <functional>

namespace plat::time {

// Milliseconds since an arbitrary start; wraps at 2^32.
uint32_t GetTimeMs();

// High-resolution counter ticks and ticks per second.
uint64_t QueryCounter();
uint64_t QueryCounterFrequency();

// Tests replace the millisecond clock; an empty function restores the real one.
void SetTimeSource(std::function<uint32_t()> source);

// Tests replace the high-resolution counter and its frequency; a frequency of
// 0 stands for a machine without such a counter. An empty function restores
// the real one.
void SetCounterSource(std::function<uint64_t()> counter, uint64_t frequency);

}  // namespace plat::time
