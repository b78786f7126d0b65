#pragma once
// Where the game reaches a mesh instance's animation: the instance is itself
// the transform node on which its sequences play, and the table is its source
// mesh's.

#include "render/scene/MeshInstance.h"

inline CXFormNode* GetAnimationNode(CMeshInstance* instance) {
  return instance;
}

// Null when the instance or its source has no sequences.
inline const CAnimSequenceTable* GetAnimationTable(const CMeshInstance* instance) {
  return instance != nullptr ? instance->GetSequenceTable() : nullptr;
}
