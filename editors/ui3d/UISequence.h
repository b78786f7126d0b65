#pragma once
// The named sequences of a screen node's mesh, as the controls look them up
// and start them.

#include "render/scene/AnimSequenceTable.h"

class CMeshInstance;

// The sequence of that exact name (case ignored), else the first whose name
// begins with it; null without a node, a table or such a sequence.
const AnimSequenceRecord* FindUISequence(const CMeshInstance* node, const char* name);
// Starts the sequence on the node and its children at the time (no
// blending) with the speed; nothing without a node or a sequence.
void PlayUISequence(CMeshInstance* node, const AnimSequenceRecord* sequence, float start, float speed);
// The node's running sequence has played through.
bool IsUISequenceFinished(const CMeshInstance* node);
