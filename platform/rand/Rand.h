#pragma once
// The pseudo-random generator the game's code was written against: a linear
// congruential generator with RAND_MAX 32767. Replays and the game's divisions
// by 32767 depend on exactly this sequence, so the host's rand is never used.

#include <cstdint>

namespace plat::rand {

inline constexpr int RandMax = 32767;

// Seeds the process-wide generator (seed 1 when never seeded).
void Srand(uint32_t seed);

// Next value in 0..RandMax: state = state * 214013 + 2531011, bits 16..30.
int Rand();

}  // namespace plat::rand
