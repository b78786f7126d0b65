// The game's own clock as the whole-program tests wait on it: a pass of the
// program's loop runs a tick only once enough time is owed, so a test that
// sends one input after another waits for a tick in between, not for a
// length of real time that a loaded machine may fill with a single pass.

#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"

namespace vntest {

// How long a test waits at most for the next tick of a running world.
inline constexpr double kTickPatience = 10.0;

// The running world's ticks so far (0 without a world).
inline uint32_t WorldTicks() {
  const CGameWorld* world = GetAppWorld();
  return world != nullptr ? world->GetTickCount() : 0;
}

// Whether a tick has run since `before` was read; without a world there is
// none to wait for.
inline bool WorldTicked(uint32_t before) {
  return GetAppWorld() == nullptr || WorldTicks() != before;
}

// Passes of the program's loop (`pass`) for `seconds` of real time and for at
// least one game tick, at most `kTickPatience` seconds longer, until `stop`
// holds: what was sent before would otherwise meet what is sent after in one
// tick (a key's press and release, two Escapes where one page was to close).
template <typename Pass, typename Stop>
void RunPasses(double seconds, Pass pass, Stop stop) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration<double>(seconds);
  const auto cap = start + std::chrono::duration<double>(std::max(seconds, kTickPatience));
  const uint32_t ticks = WorldTicks();
  while (!stop()) {
    const auto now = Clock::now();
    if (now >= cap || (now >= until && WorldTicked(ticks))) break;
    pass();
  }
}

}  // namespace vntest
