#pragma once
// What the demo meshes are made of that their readers look for: the joint
// types of level-of-detail steps and of sequence tables, and the projected
// sizes at which the coarser steps of trees and brush take over.

#include <cstdint>

namespace vnmake {

// A level-of-detail step's joint: its payload is one float, the projected
// size in pixels below which the step hanging on it is drawn. No reader gives
// the type itself a meaning.
inline constexpr uint32_t kJointLodStep = 0;
// The joint whose payload is the mesh's animation sequence table.
inline constexpr uint32_t kJointSequenceTable = 63;
// Switch sizes of the "_LOD1" and "_LOD2" steps: smaller for coarser steps.
inline constexpr float kLodStepSizes[2] = {60.0f, 20.0f};

}  // namespace vnmake
