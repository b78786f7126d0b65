/*
 * Steps one process-wide 32-bit state: seed 1 gives 2745024, so Rand returns 41.
 */
#include "platform/rand/Rand.h"

namespace plat::rand {
namespace {
uint32_t g_state = 1;
}

void Srand(uint32_t seed) { g_state = seed; }

int Rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

}  // namespace plat::rand
