#pragma once
// World ticks as the program's frame driver runs them: a frame draws what the
// world shows, then runs its ticks, the first of which is the frame's first
// tick (what happens once a frame happens there). A test that called the
// world's Tick alone would run ticks that belong to no frame.

#include <cmath>
#include <cstdint>

#include "framework/world/GameWorld.h"

namespace vntest {

// One frame of `ticks` ticks of `seconds` each, all of them run however long
// they take (the program's frame stops at its budget and owes the rest to
// the next frame; a test wants the same ticks on any machine).
inline void RunWorldFrame(CGameWorld& world, float seconds, uint32_t ticks = 1) {
  const uint32_t step = static_cast<uint32_t>(std::lround(seconds * 1000.0f));
  world.RunFrame(step * ticks, step * ticks, step, step, UINT32_MAX);
}

// A frame begun without ticks of its own (too short for one), so that the
// tick a test then runs by hand, of one part of the world alone, is the
// frame's first tick as in the program.
inline void BeginWorldFrame(CGameWorld& world) {
  world.RunFrame(0, 0, 1, 1, UINT32_MAX);
}

}  // namespace vntest
