// The game's own clock as the whole-program tests wait on it: a pass of the
// program's loop runs a tick only once enough time is owed, so a test that
// sends one input after another waits for a tick in between, not for a
// length of real time that a loaded machine may fill with a single pass.

#pragma once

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

}  // namespace vntest
