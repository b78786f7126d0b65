/*
 * Finds and starts the key sequences of a mesh node. The exact name is tried before the prefix, so
 * "Open" does not pick "OpenFast" while a plain "Open" exists. A null node counts as not finished.
 */
#include "editors/ui3d/UISequence.h"

#include "render/scene/MeshInstance.h"

const AnimSequenceRecord* FindUISequence(const CMeshInstance* node, const char* name) {
  if (node == nullptr || name == nullptr) return nullptr;
  const CAnimSequenceTable* table = node->GetSequenceTable();
  if (table == nullptr) return nullptr;
  const AnimSequenceRecord* record = FindAnimSequence(table, name, false);
  return record != nullptr ? record : FindAnimSequence(table, name, true);
}

void PlayUISequence(CMeshInstance* node, const AnimSequenceRecord* sequence, float start, float speed) {
  if (node == nullptr || sequence == nullptr) return;
  node->AddKeySequence(node->GetSequenceTable(), sequence, start, 0.0f, true, speed);
}

bool IsUISequenceFinished(const CMeshInstance* node) {
  return node != nullptr && node->m_OpStack.IsSequenceFinished();
}
