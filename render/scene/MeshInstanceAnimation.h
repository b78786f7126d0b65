#pragma once
// Where the game reaches a mesh instance's animation: the transform node on
// which its sequences play (operand stack, control operations, queries) and
// the sequence table of its source mesh. Until the instance is a transform
// node itself, the node is the one it keeps as its operation stack.

#include "render/scene/MeshInstance.h"

inline CXFormNode* GetAnimationNode(CMeshInstance* instance) {
  return instance != nullptr ? instance->GetOpStack() : nullptr;
}

// Null when the instance or its source has no sequences.
inline const CAnimSequenceTable* GetAnimationTable(CMeshInstance* instance) {
  return instance != nullptr ? instance->GetSequenceTable() : nullptr;
}
