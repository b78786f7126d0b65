// Finding the placed plants of a region: those standing in a box (what the
// path grid, the fire and the units read) and the removal of those under a
// structure's footprint.

#include <vector>

#include "render/terrain/DecorationGDI.h"
#include "render/terrain/PatchQuery.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The leaves of one walk. The path grid asks for every square it refreshes;
// the list keeps its room between calls (the walk never calls back in here).
std::vector<CPatchSquare*>& WalkScratch() {
  static std::vector<CPatchSquare*> leaves;
  return leaves;
}

}  // namespace

int32_t CRenderablePatchGrid::GetPatchSectionsInBox(const CBox& box, std::vector<CTerrainDecoration*>& out,
                                                    bool twoD, bool grow) {
  if (!m_Root) return int32_t(out.size());
  CPatchBoxQuery query(box);
  query.SetFlag(twoD ? 1 : 0);
  query.m_Mode = grow ? 1 : 0;
  std::vector<CPatchSquare*>& leaves = WalkScratch();
  m_Root->WalkQuery(&query, leaves);
  for (CPatchSquare* leaf : leaves)
    for (CTerrainDecoration& d : static_cast<CRenderablePatchSquare*>(leaf)->GetDecorations())
      if (d.m_Instance != nullptr && query.TestItem(&d)) out.push_back(&d);
  return int32_t(out.size());
}

int32_t CRenderablePatchGrid::GetPatchesInComplexBounds(const std::vector<CBox>& bounds, bool twoD,
                                                        bool grow) {
  if (!m_Root) return 0;
  CPatchComplexBoundsQuery query(&bounds);
  query.SetFlag(twoD ? 1 : 0);
  query.m_Mode = grow ? 1 : 0;
  // A list of its own, not the shared scratch: removal detaches parts,
  // which may walk the tree again.
  std::vector<CPatchSquare*> leaves;
  m_Root->WalkQuery(&query, leaves);
  int32_t removed = 0;
  for (CPatchSquare* leaf : leaves) {
    auto* patch = static_cast<CRenderablePatchSquare*>(leaf);
    std::vector<CTerrainDecoration>& decorations = patch->GetDecorations();
    bool lost = false;
    for (size_t i = 0; i < decorations.size(); ++i) {
      if (decorations[i].m_Instance == nullptr || !query.TestItem(&decorations[i])) continue;
      RemoveDecoration(patch, int32_t(i));
      lost = true;
      ++removed;
    }
    // The freed slots go at once, so that the patch never keeps holes that
    // only a save would close.
    if (lost) patch->CompactDecorations();
  }
  return removed;
}
