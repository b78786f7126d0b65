#pragma once
// The patches one terrain edit changed, each once, in the order they were
// added, with its box as it was when added (relighting needs the area the
// patch covered before the edit as well as after).

#include <set>
#include <vector>

#include "core/math/Box.h"

class CRenderablePatchSquare;

class PatchChangeSet {
 public:
  // Ignored when the patch is already in the set.
  void Add(CRenderablePatchSquare* patch, const CBox& box) {
    if (!m_Members.insert(patch).second) return;
    m_Patches.push_back(patch);
    m_Boxes.push_back(box);
  }
  void Clear() {
    m_Members.clear();
    m_Patches.clear();
    m_Boxes.clear();
  }
  bool Contains(CRenderablePatchSquare* patch) const { return m_Members.count(patch) != 0; }
  const std::vector<CRenderablePatchSquare*>& GetPatches() const { return m_Patches; }
  const std::vector<CBox>& GetBoxes() const { return m_Boxes; }

 private:
  std::set<CRenderablePatchSquare*> m_Members;
  std::vector<CRenderablePatchSquare*> m_Patches;
  std::vector<CBox> m_Boxes;
};
