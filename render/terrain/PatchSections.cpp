// The terrain's sections: which nodes of the patch tree are drawn as
// sections this frame, their tessellation level, the crack-free
// tessellation into the section's slice of the shared buffers, the reads
// the renderer fills the buffers from, and the frame driver.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/SpacialQuery.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The section index of a node that holds no section. While there are at most 65535 sections, the
// bounds tests against m_Sections.size() reject it as well, so a stale or missing index needs no
// test of its own there.
constexpr uint16_t kNoSection = 65535;
// Sections never tessellate finer than this, whatever their budget allows.
constexpr uint32_t kMaxSectionLevel = 12;

}  // namespace

// The patches of a section share its texture, so a redraw of one patch marks the whole section.
// Clearing the flag leaves the section's mark as it is.
void CRenderablePatchSquare::SetRedraw(bool redraw) {
  m_Redraw = redraw;
  if (redraw && m_Grid != nullptr) m_Grid->MarkSectionDirty(GetSectionIndex());
}

// Gives each side the smaller count of the two patches that meet there. Both patches come to the
// same number on their own, which keeps the seam free of cracks: a patch at 8 beside one at 5 gets
// 5, and so does the other. Sides 0 and 2 run with the U count, sides 1 and 3 with V.
void CRenderablePatchSquare::GetEdgeTessellation(CPatchLodState& out) const {
  for (int k = 0; k < 4; ++k) {
    const int32_t own = (k % 2 == 0) ? m_TessellationU : m_TessellationV;
    int32_t count = own;
    const auto* n = static_cast<const CRenderablePatchSquare*>(m_Neighbours[k]);
    // A neighbour that is in no section is not drawn as part of one, so its counts are ignored and
    // the side keeps the patch's own.
    if (n != nullptr && n->GetSectionIndex() != kNoSection) {
      // The neighbour may be turned against this patch, so the side it touches with has to be
      // searched for; that side decides whether its U or its V count applies.
      int back = -1;
      for (int j = 0; j < 4; ++j)
        if (n->m_Neighbours[j] == this) back = j;
      // The link goes one way only: there is no matching side to agree a count with, and the side
      // gets 0.
      if (back < 0)
        count = 0;
      else
        count = std::min(own, (back % 2 == 0) ? n->m_TessellationU : n->m_TessellationV);
    }
    // The counts are stored in single bytes, hence the range of 0 to 255.
    out.edges[k] = uint8_t(std::clamp<int32_t>(count, 0, 255));
  }
  out.level = 0;
}

// Lets callers walk a section's patches alike for both kinds of node: a leaf is its own single
// patch, an inner node lends its list of leaves. A null node or a missing list gives an empty set.
CRenderablePatchGrid::SectionPatches CRenderablePatchGrid::PatchesOf(CPatchChild* node) {
  SectionPatches patches;
  if (node == nullptr) return patches;
  if (node->IsLeaf()) {
    patches.one = static_cast<CPatchSquare*>(node);
    patches.count = 1;
  } else {
    const auto* inner = static_cast<const CPatchNode*>(node);
    patches.list = inner->GetLeaves();
    patches.count = patches.list != nullptr ? std::max(inner->GetNumLeafs(), 0) : 0;
  }
  return patches;
}

// An index out of range is ignored, so a patch without a section may call this freely.
void CRenderablePatchGrid::MarkSectionDirty(uint16_t section) {
  if (section < m_Sections.size()) m_Sections[section].m_TextureDirty = 1;
}

// Puts a node into a section, or empties the section when node is null. Both directions of the
// link, record to node and node to index, are kept in step here. The node held until now must
// still exist, as its index may be written. Texture, dirty mark and level stay as they were;
// whoever assigns a node sees to them.
void CRenderablePatchGrid::AssignSection(uint32_t index, CPatchChild* node) {
  CPatchSectionRecord& section = m_Sections[index];
  // The old node may have been given another section already; its index is cleared only if it
  // still names this one.
  if (section.m_Node != nullptr && section.m_Node->m_SectionIndex == index)
    section.m_Node->m_SectionIndex = kNoSection;
  section.m_Node = nullptr;
  section.m_Visible = 0;
  section.m_FacesUsed = section.m_VerticesUsed = 0;
  // The values of an unranked section: the lowest priority keeps it from being split, the highest
  // parent priority keeps it from being merged.
  section.m_Priority = -FLT_MAX;
  section.m_ParentPriority = FLT_MAX;
  if (node == nullptr) return;
  section.m_Node = node;
  node->m_SectionIndex = uint16_t(index);
}

void CRenderablePatchGrid::ClearSections() {
  // A new tree: the coarse picture showed the old one.
  m_CoarsePainted = false;
  for (uint32_t i = 0; i < m_Sections.size(); ++i) {
    AssignSection(i, nullptr);
    m_Sections[i].m_TextureDirty = 1;
    m_Sections[i].m_Level = 0;
  }
}

// Starts the frame count afresh while the sections keep their nodes. PrepareFrame raises the stamp
// before it selects, so the first frame is 1 and no section's 0 passes for selected; the dirty
// marks send the sections that stay in use through a repaint.
void CRenderablePatchGrid::ResetSections() {
  for (CPatchSectionRecord& section : m_Sections) {
    section.m_TextureDirty = 1;
    section.m_SelectedFrame = 0;
    section.m_LastVisibleFrame = 0;
  }
  m_Selection.m_FrameStamp = 0;
  m_PassStamp = 0;
  m_Selection.m_LastPrepareTime = 0.0f;
}

// Runs once the tree stands. The counts and the extent come before PrepareSources, which sizes the
// buffers by them, and the sections are emptied before the root is put in the first.
void CRenderablePatchGrid::FinishBuild() {
  // The sections own equal slices of the buffers, whether they fill them or not: 60 sections of
  // 1000 vertices make 60000, and section 2 begins at vertex 2000.
  m_VertexCount = uint32_t(m_Sections.size()) * m_VertsPerSection;
  m_TriangleCount = uint32_t(m_Sections.size()) * m_FacesPerSection;
  m_FirstVertex = m_FirstTriangle = 0;
  m_SourceFlags = kSourceDefaultPool;
  // The terrain's extent is its ground; the drawn whole also holds the plants.
  // The ground's extent (m_Bounds) is the cell layout's, taken just before.
  const CBox box = m_Root ? m_Root->m_Box : CBox();
  m_Centre = (box.min + box.max) * 0.5f;
  m_Radius = 0.5f * (box.max - box.min).Length();
  m_OriginRadius = m_Radius;
  // The renderer makes the grid's buffers once it knows the source's counts.
  if (CRasterizerInterface* renderer = GetRasterizer()) {
    const std::vector<CRenderableSource*> sources{this};
    renderer->PrepareSources(sources);
  }
  ClearSections();
  // The incremental choice only splits and merges sections that hold nodes, so it needs the root
  // as a seed; with all sections empty it would find nothing to split.
  if (m_Root && !m_Sections.empty()) AssignSection(0, m_Root.get());
}

// Ranks a node by its size against its distance from the eye. Inner nodes get values from 0 up and
// leaves the negated value, so a leaf, which cannot be split, sorts behind the inner nodes while
// its size can still be read with fabs.
float CRenderablePatchGrid::GetNodePriority(const CCamera& camera, const CPolyhedron* view,
                                            const CPatchChild* node) const {
  // Even the corner counts of this node exceed a section's slice, so it must be split. This comes
  // before the view test, so such a node is not dropped for being out of view.
  if (!node->IsLeaf() && (node->GetCornerVertexCount() > m_VertsPerSection ||
                          node->GetCornerTriangleCount() > m_FacesPerSection))
    return FLT_MAX;
  float p = node->m_Radius;
  const C3DVector& eye = camera.m_Orientation.position;
  C3DVector nearest;
  float best = FLT_MAX;
  // The small addend keeps the quotient finite when the eye lies on the surface. With a radius of
  // 20 and best at 39.99 the priority is 0.5. If no point is found, the plain radius stands.
  if (camera.m_NoDistanceWeighting == 0 && CollectSurfacePoints(node, eye, nearest, nullptr, best, 0))
    p = node->m_Radius / (best + 0.01f);
  if (view != nullptr) {
    uint8_t cache = 0;
    // A box outside the view fades out over ten units instead of vanishing at once, which softens
    // the change as the camera turns: 4 units beyond its radius leaves 0.6 of the priority, 10 or
    // more leaves 0.
    if (const_cast<CPolyhedron*>(view)->ContainsBox(node->m_Box, false, &cache) < 0) {
      const C3DVector centre = (node->m_Box.min + node->m_Box.max) * 0.5f;
      const float d = view->DistanceToPoint(centre) - node->m_Radius;
      if (d >= 10.0f)
        p = 0.0f;
      else if (d > 0.0f)
        p *= 1.0f - 0.1f * d;
    }
  }
  // A leaf faded to 0 becomes -0, which still compares equal to 0, so the skipZero test in
  // RankSectionNodes catches it too.
  return node->IsLeaf() ? -p : p;
}

// Refines the tree from the root: the node of highest priority is replaced by its children until a
// leaf is on top, the threshold is reached or the nodes would outnumber maxCount. Fills out by
// falling size of priority and returns the largest size; without a tree, out is empty and the
// result is 0.
float CRenderablePatchGrid::RankSectionNodes(float threshold, uint32_t maxCount, bool useVisibility,
                                             const CCamera& camera, std::vector<CPatchChild*>& out,
                                             bool skipZero) {
  out.clear();
  if (!m_Root) return 0.0f;
  const CPolyhedron* view = useVisibility ? camera.GetFrustum() : nullptr;
  auto less = [](const std::pair<CPatchChild*, float>& a, const std::pair<CPatchChild*, float>& b) {
    return a.second < b.second;
  };
  m_Selection.m_RankHeap.clear();
  // The root's priority is not worked out: at the maximum it is opened first, whatever the
  // threshold.
  m_Selection.m_RankHeap.emplace_back(m_Root.get(), FLT_MAX);
  std::pair<CPatchChild*, float> kept[4];
  while (!m_Selection.m_RankHeap.empty()) {
    const auto top = m_Selection.m_RankHeap.front();
    // A threshold of 0 or less switches that test off; SelectSections passes -1.
    if (top.first->IsLeaf() || (threshold > 0.0f && top.second < threshold)) break;
    int count = 0;
    for (CPatchChild* child : static_cast<CPatchNode*>(top.first)->m_Children) {
      if (child == nullptr) continue;
      const float priority = GetNodePriority(camera, view, child);
      // The child is left out with all that lies below it. If this drops all the children, the
      // parent goes without replacement.
      if (skipZero && priority == 0.0f) continue;
      kept[count++] = {child, priority};
    }
    // Tested before the parent is popped, so that on stopping it stays in the heap and its ground
    // stays covered. With a limit of 64 and 62 nodes held, three children make 64 and are taken,
    // four make 65 and end the search.
    if (m_Selection.m_RankHeap.size() - 1 + size_t(count) > maxCount) break;
    std::pop_heap(m_Selection.m_RankHeap.begin(), m_Selection.m_RankHeap.end(), less);
    m_Selection.m_RankHeap.pop_back();
    for (int k = 0; k < count; ++k) {
      m_Selection.m_RankHeap.push_back(kept[k]);
      std::push_heap(m_Selection.m_RankHeap.begin(), m_Selection.m_RankHeap.end(), less);
    }
  }
  // Largest priority first; leaves (negative) gather at the back, so the
  // output takes whichever end is larger in size.
  m_Selection.m_RankList.clear();
  while (!m_Selection.m_RankHeap.empty()) {
    std::pop_heap(m_Selection.m_RankHeap.begin(), m_Selection.m_RankHeap.end(), less);
    m_Selection.m_RankList.push_back(m_Selection.m_RankHeap.back());
    m_Selection.m_RankHeap.pop_back();
  }
  float largest = 0.0f;
  size_t front = 0, back = m_Selection.m_RankList.size();
  // Priorities 5, 2, -1, -4 come out as 5, -4, 2, -1. On a tie the front, where the inner nodes
  // are, goes first.
  while (front < back) {
    const float a = std::fabs(m_Selection.m_RankList[front].second),
                b = std::fabs(m_Selection.m_RankList[back - 1].second);
    const auto& pick = a >= b ? m_Selection.m_RankList[front++] : m_Selection.m_RankList[--back];
    if (out.empty()) largest = std::fabs(pick.second);
    out.push_back(pick.first);
  }
  return largest;
}

// Chooses the nodes anew from the root and keeps the sections that still fit. The rest of the
// ranked nodes go to work in rank order, to be given free sections and made again by PrepareFrame.
void CRenderablePatchGrid::SelectSections(const CCamera& camera, CSpacialQuery* visibility,
                                          std::vector<CPatchChild*>& work, float dt) {
  (void)dt;
  work.clear();
  RankSectionNodes(-1.0f, uint32_t(m_Sections.size()), visibility != nullptr, camera, m_Selection.m_Ranked,
                   true);
  for (size_t n = 0; n < m_Selection.m_Ranked.size(); ++n) {
    CPatchChild* node = m_Selection.m_Ranked[n];
    const uint16_t index = node->m_SectionIndex;
    // The first m_HDSectionCount sections are the HD ones and belong to the highest ranked nodes.
    // A node on the wrong side of that border has to move, even if its section is otherwise
    // current.
    const bool wantsHD = n < m_HDSectionCount;
    if (index < m_Sections.size() && m_Sections[index].m_Node == node &&
        m_Sections[index].m_TextureDirty == 0 && (index < m_HDSectionCount) == wantsHD) {
      m_Sections[index].m_SelectedFrame = m_Selection.m_FrameStamp;
      continue;
    }
    work.push_back(node);
  }
  // Frees what was not kept above. This includes the old section of a node now in work, so that a
  // node does not end up in two sections.
  for (uint32_t i = 0; i < m_Sections.size(); ++i)
    if (m_Sections[i].m_SelectedFrame != m_Selection.m_FrameStamp || m_Sections[i].m_Node == nullptr)
      AssignSection(i, nullptr);
  size_t next = 0;
  // Free sections are filled from the lowest index with nodes in rank order, so the HD sections
  // left over go to the nodes that want them.
  for (uint32_t i = 0; i < m_Sections.size() && next < work.size(); ++i) {
    if (m_Sections[i].m_Node != nullptr) continue;
    AssignSection(i, work[next++]);
    m_Sections[i].m_SelectedFrame = m_Selection.m_FrameStamp;
  }
  // Nodes that got no section are cut off, as PrepareFrame uses the section index of what is in
  // work without a test.
  work.resize(next);
}

// Also ranks the parent, which MergeSections compares. The root has none and gets FLT_MAX, the
// same value GetNodePriority gives a parent too large for one section; neither is merged into.
void CRenderablePatchGrid::UpdateSectionPriority(CPatchSectionRecord& section, const CCamera& camera,
                                                 bool useVisibility) {
  if (section.m_Node == nullptr) {
    section.m_Priority = -FLT_MAX;
    section.m_ParentPriority = FLT_MAX;
    return;
  }
  const CPolyhedron* view = useVisibility ? camera.GetFrustum() : nullptr;
  section.m_Priority = GetNodePriority(camera, view, section.m_Node);
  const CPatchChild* parent = section.m_Node->m_Parent;
  section.m_ParentPriority = parent != nullptr ? GetNodePriority(camera, view, parent) : FLT_MAX;
}

// Replaces the highest ranked section by its node's children. Returns false, with nothing changed,
// when that section holds a leaf or there are too few free sections for the children.
bool CRenderablePatchGrid::SplitBestSection(const CCamera& camera, bool useVisibility) {
  int32_t best = -1;
  uint32_t free[3];
  uint32_t freeCount = 0;
  for (uint32_t i = 0; i < m_Sections.size(); ++i) {
    const CPatchSectionRecord& section = m_Sections[i];
    if (section.m_Node == nullptr) {
      // Three free sections are enough to know of: a node has up to four children and the first
      // takes over its parent's section.
      if (freeCount < 3) free[freeCount++] = i;
      continue;
    }
    if (section.m_Priority > -FLT_MAX &&
        (best < 0 || section.m_Priority > m_Sections[size_t(best)].m_Priority))
      best = int32_t(i);
  }
  if (best < 0 || m_Sections[size_t(best)].m_Node->IsLeaf()) return false;
  auto* node = static_cast<CPatchNode*>(m_Sections[size_t(best)].m_Node);
  CPatchChild* children[4];
  uint32_t count = 0;
  for (CPatchChild* child : node->m_Children)
    if (child != nullptr) children[count++] = child;
  if (count == 0 || count > 1 + freeCount) return false;
  // The first pass empties the parent's own section by assigning over it, so the parent needs no
  // release of its own.
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t index = k == 0 ? uint32_t(best) : free[k - 1];
    AssignSection(index, children[k]);
    UpdateSectionPriority(m_Sections[index], camera, useVisibility);
    // A stamp other than this frame's marks the section as new; SelectSectionsIncremental collects
    // work by that.
    m_Sections[index].m_SelectedFrame = m_Selection.m_FrameStamp - 1;
  }
  return true;
}

// Takes back detail where it matters least: the children whose parent ranks lowest give way to
// that parent, provided it ranks below the highest ranked section. Four children merged free three
// sections, just what splitting a node with four children needs. One merge is made per call.
bool CRenderablePatchGrid::MergeSections(const CCamera& camera, bool useVisibility) {
  int32_t largest = -1, smallest = -1;
  for (uint32_t i = 0; i < m_Sections.size(); ++i) {
    const CPatchSectionRecord& section = m_Sections[i];
    if (section.m_Node == nullptr) continue;
    if (largest < 0 || section.m_Priority > m_Sections[size_t(largest)].m_Priority) largest = int32_t(i);
    // FLT_MAX stands for no parent or one too large for a section.
    if (!(section.m_ParentPriority < FLT_MAX) || section.m_Node->m_Parent == nullptr) continue;
    if (smallest >= 0 && !(section.m_ParentPriority < m_Sections[size_t(smallest)].m_ParentPriority))
      continue;
    // Only a parent whose every child is a section can take their place.
    bool whole = true;
    for (const CPatchChild* child : static_cast<const CPatchNode*>(section.m_Node->m_Parent)->m_Children)
      if (child != nullptr && child->m_SectionIndex >= m_Sections.size()) whole = false;
    if (whole) smallest = int32_t(i);
  }
  // If the two are the same section, the merge would take away the very detail that is wanted
  // most.
  if (largest < 0 || smallest < 0 || largest == smallest ||
      !(m_Sections[size_t(smallest)].m_ParentPriority < m_Sections[size_t(largest)].m_Priority))
    return false;
  auto* parent = static_cast<CPatchNode*>(m_Sections[size_t(smallest)].m_Node->m_Parent);
  uint32_t target = uint32_t(smallest);
  // The children are all released before the parent moves in, since target is one of their
  // sections. Their indexes are valid here because of the test for whole above.
  for (CPatchChild* child : parent->m_Children) {
    if (child == nullptr) continue;
    const uint32_t index = child->m_SectionIndex;
    AssignSection(index, nullptr);
    UpdateSectionPriority(m_Sections[index], camera, useVisibility);
    m_Sections[index].m_SelectedFrame = m_Selection.m_FrameStamp;
  }
  // The older stamp sends the parent's section to work, while the emptied ones carry this frame's
  // stamp and hold no node.
  AssignSection(target, parent);
  UpdateSectionPriority(m_Sections[target], camera, useVisibility);
  m_Sections[target].m_SelectedFrame = m_Selection.m_FrameStamp - 1;
  return true;
}

// Works on from last frame's sections instead of from the root. All are ranked and stamped first,
// so that those split or merged afterwards stand out by their older stamp.
void CRenderablePatchGrid::SelectSectionsIncremental(const CCamera& camera, CSpacialQuery* visibility,
                                                     std::vector<CPatchChild*>& work, bool allowMerge) {
  (void)visibility;  // priorities use the camera's own view volume here
  work.clear();
  for (CPatchSectionRecord& section : m_Sections) {
    UpdateSectionPriority(section, camera, true);
    section.m_SelectedFrame = m_Selection.m_FrameStamp;
  }
  // Splits go on until the free sections run short or the highest ranked section is a leaf.
  while (SplitBestSection(camera, true)) {
  }
  // The sections a merge frees are offered at once to the highest ranked one.
  if (allowMerge && MergeSections(camera, true)) SplitBestSection(camera, true);
  for (const CPatchSectionRecord& section : m_Sections)
    if (section.m_Node != nullptr &&
        (section.m_SelectedFrame != m_Selection.m_FrameStamp || section.m_TextureDirty != 0))
      work.push_back(section.m_Node);
}

// Picks the finest level at which the node's patches fit the section's slice, up to the cap, and
// hands it to them as both U and V count. GetEdgeTessellation reads those counts from neighbours,
// so they must be set before a section next to this one is tessellated.
void CRenderablePatchGrid::ChooseTessellationLevel(CPatchChild* node) {
  if (node == nullptr || node->m_SectionIndex >= m_Sections.size()) return;
  CPatchSectionRecord& section = m_Sections[node->m_SectionIndex];
  uint32_t level =
      std::min(node->GetMaxTessellationLevel(m_FacesPerSection, m_VertsPerSection), kMaxSectionLevel);
  const SectionPatches patches = PatchesOf(node);
  // Not even the coarsest level fits. The level is stored as 0, and TessellateSection then leaves
  // the section without faces.
  if (level == 0) {
    DebugPrintf("Not Enough Buffer Space to Tesselate All Patches!\n");
    DebugPrintf("NumPatches: %d, SharedEdges: %d, SharedCorners: %d, MinVerts: %d, MinFaces: %d!\n",
                patches.count, int(node->m_InnerEdges), int(node->m_InnerCorners),
                int(node->GetCornerVertexCount()), int(node->GetCornerTriangleCount()));
  }
  section.m_Level = level;
  // A patch at level n has a lattice of n + 1 by n + 1 points: 169 at level 12.
  section.m_VerticesPerPatch = (level + 1) * (level + 1);
  for (int32_t i = 0; i < patches.count; ++i) {
    CRenderablePatchSquare* patch = patches[i];
    patch->m_TessellationU = patch->m_TessellationV = int32_t(level);
  }
}

// Builds the faces and vertices of a section, patch by patch, with vertices on common borders
// shared. Returns the number of patches, or 0 with the section left empty if it does not fit.
// Sections next to it whose edges no longer match are added to neighbourSections, unless that is
// null.
uint32_t CRenderablePatchGrid::TessellateSection(CPatchChild* node,
                                                 std::vector<uint16_t>* neighbourSections) {
  if (node == nullptr || node->m_SectionIndex >= m_Sections.size()) return 0;
  const uint16_t sectionIndex = node->m_SectionIndex;
  CPatchSectionRecord& section = m_Sections[sectionIndex];
  const SectionPatches patches = PatchesOf(node);
  const uint32_t perPatch = section.m_VerticesPerPatch;
  // One run of perPatch entries for each patch, telling where its lattice points went among the
  // section's vertices; 0xFFFF means not placed yet.
  section.m_VertexSlots.assign(size_t(perPatch) * size_t(patches.count), 0xFFFF);
  // Patches with the current stamp are those of this section, which saves a search for each
  // neighbour. On wrapping round, the counter passes over 0.
  if (++m_PassStamp == 0) ++m_PassStamp;
  for (int32_t i = 0; i < patches.count; ++i) {
    patches[i]->m_PassStamp = m_PassStamp;
    patches[i]->m_IndexInSection = uint16_t(i);
  }
  section.m_FacesUsed = section.m_VerticesUsed = 0;
  if (section.m_Level == 0) return 0;
  auto fail = [&section]() {
    section.m_FacesUsed = section.m_VerticesUsed = 0;
    return 0u;
  };
  for (int32_t i = 0; i < patches.count; ++i) {
    CRenderablePatchSquare* patch = patches[i];
    CPatchLodState& state = patch->m_EdgeState;
    patch->GetEdgeTessellation(state);
    // A run without buffers, made for the triangle count, so that a patch too many is refused
    // before a face is written beyond the slice.
    PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, true, nullptr);
    if (section.m_FacesUsed + state.triangleCount > m_FacesPerSection) return fail();
    PatchNeighbourhood nb;
    nb.runningCount = section.m_VerticesUsed;
    nb.vertexLimit = m_VertsPerSection;
    nb.slots = section.m_VertexSlots.data();
    nb.slotOffset = int32_t(uint32_t(i) * perPatch);
    // Offers a neighbour's vertices for sharing only if it lies in this section; other sections
    // have vertices and slots of their own.
    auto take = [&](int slot, const CPatchSquare* other) {
      const auto* n = static_cast<const CRenderablePatchSquare*>(other);
      if (n == nullptr || n->m_PassStamp != m_PassStamp) return false;
      nb.neighbours[slot] = &n->m_EdgeState;
      nb.neighbourSlots[slot] = int32_t(uint32_t(n->m_IndexInSection) * perPatch);
      return true;
    };
    // Slots 0 to 3 are the patches across the sides, 4 to 7 those across the corners. The latter
    // are reached through a side neighbour, from either side of the corner: slot 4 comes by way of
    // side 0 or side 3, so one of the two being in the section is enough.
    for (int k = 0; k < 4; ++k) {
      const CPatchSquare* n = patch->m_Neighbours[k];
      if (!take(k, n)) continue;
      take(4 + k, n->m_Neighbours[(k + 3) % 4]);
      take(4 + (k + 1) % 4, n->m_Neighbours[(k + 1) % 4]);
    }
    const uint32_t before = nb.runningCount;
    uint16_t* faces = section.m_Faces[section.m_FacesUsed].m_Vertices;
    PatchBuildLodIndices(state, faces, sizeof(PatchSectionFace), &section.m_Vertices[0].m_U,
                         sizeof(PatchSectionVertex), true, &nb);
    // The routine stops before its last vertex when the section's vertices
    // run out; then no slot of the patch's last vertex was filled.
    if (state.vertexCount == 0 ||
        section.m_VertexSlots[size_t(nb.slotOffset) + state.vertexCount - 1] == 0xFFFF ||
        nb.runningCount > m_VertsPerSection)
      return fail();
    // Only the vertices this patch added get its number. A shared one keeps the patch that placed
    // it, whose u and v it holds.
    for (uint32_t v = before; v < nb.runningCount; ++v) section.m_Vertices[v].m_Patch = uint32_t(i);
    section.m_VerticesUsed = nb.runningCount;
    section.m_FacesUsed += state.triangleCount;
    if (neighbourSections == nullptr) continue;
    // Looks for sections that stay as they are but were built with another count along this side,
    // say 8 where it is now 5. They need a new mesh to close the seam.
    for (int k = 0; k < 4; ++k) {
      const auto* n = static_cast<const CRenderablePatchSquare*>(patch->m_Neighbours[k]);
      if (n == nullptr) continue;
      const uint16_t other = n->GetSectionIndex();
      if (other >= m_Sections.size() || other == sectionIndex ||
          m_Sections[other].m_SelectedFrame != m_Selection.m_FrameStamp)
        continue;
      int back = -1;
      for (int j = 0; j < 4; ++j)
        if (n->m_Neighbours[j] == patch) back = j;
      if (back < 0 || n->m_EdgeState.edges[back] == state.edges[k]) continue;
      if (std::find(neighbourSections->begin(), neighbourSections->end(), other) == neighbourSections->end())
        neighbourSections->push_back(other);
    }
  }
  return uint32_t(patches.count);
}

// Tests the box of each section that has faces; without a query they all count as visible. Needs
// m_FacesUsed, so it follows the tessellation.
void CRenderablePatchGrid::UpdateSectionVisibility(CSpacialQuery* visibility) {
  CBoundedBase tested;
  CBoundedBase* const previousBounds = g_QueryBounds;
  const bool previousStore = g_QueryStoreResults, previousUse = g_QueryUseStored;
  // One bounds object serves all sections in turn, so stored results are switched off lest one
  // section's answer be used for another. The globals are put back at the end, as g_QueryBounds
  // points at a local.
  g_QueryStoreResults = g_QueryUseStored = false;
  for (CPatchSectionRecord& section : m_Sections) {
    bool visible = section.m_Node != nullptr && section.m_FacesUsed > 0;
    if (visible && visibility != nullptr) {
      tested.m_Bounds = section.m_Node->m_Box;
      g_QueryBounds = &tested;
      visible = visibility->Evaluate();
    }
    section.m_Visible = visible ? 1 : 0;
    if (visible) section.m_LastVisibleFrame = m_Selection.m_FrameStamp;
  }
  g_QueryBounds = previousBounds;
  g_QueryStoreResults = previousStore;
  g_QueryUseStored = previousUse;
}

// Runs the frame's steps in a fixed order: textures, choice of sections, levels, meshes,
// visibility, pending paints, buffer updates and draw order. Without a context the textures and
// buffers are skipped, and the sections are still chosen and tessellated.
void CRenderablePatchGrid::PrepareFrame(CRenderContext* context, const CCamera& camera,
                                        CSpacialQuery* visibility, float time) {
  ++m_Selection.m_FrameStamp;
  PollFootprintOverlayKeys();
  const float dt = std::clamp(time - m_Selection.m_LastPrepareTime, 0.0f, 0.5f);
  m_Selection.m_LastPrepareTime = time;
  CRasterizerInterface* renderer = context != nullptr ? context->GetRasterizer() : nullptr;
  if (renderer != nullptr) {
    // Making a render-target texture may drop what the device holds of the
    // others, so every section has its texture before any is painted, and a
    // painted section whose device copy was made again since is painted
    // again.
    for (uint32_t i = 0; i < m_Sections.size(); ++i) SectionTexture(i, renderer);
    if (m_SectionPaintsPerFrame != 0) MakeCoarseTexture(renderer);
    for (CPatchSectionRecord& section : m_Sections)
      if (section.m_Node != nullptr && section.m_Texture != nullptr && section.m_ShowsCoarse == 0 &&
          renderer->GetTextureState(section.m_Texture->GetBitmap()) == kTextureStateNotProduced)
        section.m_TextureDirty = 1;
  }
  // The shadow imposters' quads and silhouettes are current before any
  // section composites them.
  for (const std::unique_ptr<CShadowImposter>& imposter : m_ShadowImposters) imposter->Update(context);
  // Sections made this frame draw with the coarse picture until their own
  // texture is painted (below); without one they are painted at once.
  const bool coarse = renderer != nullptr && m_SectionPaintsPerFrame != 0 && PrepareCoarsePicture(context);
  // The incremental choice may merge on one frame in eight (stamps 7, 15, 23), which keeps
  // sections from being swapped back and forth every frame.
  if (m_Selection.m_Incremental)
    SelectSectionsIncremental(camera, visibility, m_Selection.m_Work, (m_Selection.m_FrameStamp & 7u) == 7u);
  else
    SelectSections(camera, visibility, m_Selection.m_Work, dt);
  for (CPatchChild* node : m_Selection.m_Work) {
    CPatchSectionRecord& section = m_Sections[node->m_SectionIndex];
    section.m_RebuildTime = time;
    FitSectionFrame(section);
    // The mark can go before the painting is done: with the coarse picture in use, m_ShowsCoarse
    // records that the section still waits for its own.
    section.m_TextureDirty = 0;
    section.m_ShowsCoarse = coarse ? 1 : 0;
    if (coarse) {
      MapPatchesToFrame(node, m_CoarseFrame);
    } else {
      ComputeSectionUVs(section);
      if (context != nullptr) RenderSectionTexture(context, node->m_SectionIndex);
    }
    ChooseTessellationLevel(node);
  }
  m_Selection.m_Neighbours.clear();
  // A loop of its own, since edges depend on the neighbours' levels and all the new levels must be
  // known first.
  for (CPatchChild* node : m_Selection.m_Work) TessellateSection(node, &m_Selection.m_Neighbours);
  const size_t made = m_Selection.m_Work.size();
  // Sections remade above already used the new levels and are passed over. For the others only the
  // edges change, not the level, so nothing spreads further and no list is passed on. They join
  // work for the buffer update.
  for (uint16_t index : m_Selection.m_Neighbours) {
    CPatchChild* node = m_Sections[index].m_Node;
    if (node == nullptr || std::find(m_Selection.m_Work.begin(), m_Selection.m_Work.begin() + long(made),
                                     node) != m_Selection.m_Work.begin() + long(made))
      continue;
    TessellateSection(node, nullptr);
    m_Selection.m_Work.push_back(node);
  }
  UpdateSectionVisibility(visibility);
  // Comes after the visibility, which decides what is painted, and before the buffer updates,
  // since it adds sections to work.
  if (coarse) PaintPendingSections(context);
  if (renderer != nullptr)
    for (CPatchChild* node : m_Selection.m_Work)
      renderer->UpdateSourceBuffer(this, node->m_SectionIndex, node->m_SectionIndex);
  m_Selection.m_LastCamera = camera.m_Orientation;
  OrderSections(camera);
}

// Sorts the sections front to back by the depth of their box centres along the view direction.
// Hidden and empty ones go to the end, and equal depths are settled by index, so the order is the
// same from frame to frame.
void CRenderablePatchGrid::OrderSections(const CCamera& camera) {
  const size_t count = m_Sections.size();
  m_DrawOrder.resize(count);
  m_DrawDepth.resize(count);
  const C3DVector& eye = camera.m_Orientation.position;
  const C3DVector& ahead = camera.m_Orientation.rows[0];
  for (size_t i = 0; i < count; ++i) {
    m_DrawOrder[i] = uint32_t(i);
    const CPatchChild* node = m_Sections[i].m_Node;
    m_DrawDepth[i] = node != nullptr && m_Sections[i].m_Visible != 0
                         ? ((node->GetBox().min + node->GetBox().max) * 0.5f - eye).Dot(ahead)
                         : FLT_MAX;
  }
  std::sort(m_DrawOrder.begin(), m_DrawOrder.end(), [this](uint32_t a, uint32_t b) {
    return m_DrawDepth[a] != m_DrawDepth[b] ? m_DrawDepth[a] < m_DrawDepth[b] : a < b;
  });
}

// Gives sections that still show the coarse picture their own texture, up to
// m_SectionPaintsPerFrame of them, which spreads the cost of painting over frames. Hidden ones
// wait until they are seen.
void CRenderablePatchGrid::PaintPendingSections(CRenderContext* context) {
  uint32_t painted = 0;
  auto paint = [&](uint32_t index) {
    CPatchSectionRecord& section = m_Sections[index];
    if (section.m_Node == nullptr || section.m_ShowsCoarse == 0 || section.m_Visible == 0) return;
    ComputeSectionUVs(section);
    RenderSectionTexture(context, index);
    section.m_ShowsCoarse = 0;
    // The section's vertices now map into its own texture.
    if (std::find(m_Selection.m_Work.begin(), m_Selection.m_Work.end(), section.m_Node) ==
        m_Selection.m_Work.end())
      m_Selection.m_Work.push_back(section.m_Node);
    ++painted;
  };
  // The highest ranked first: the per-frame ranking's order, or the
  // incremental choice's priorities.
  if (!m_Selection.m_Incremental) {
    for (size_t n = 0; n < m_Selection.m_Ranked.size() && painted < m_SectionPaintsPerFrame; ++n) {
      const uint16_t index = m_Selection.m_Ranked[n]->m_SectionIndex;
      if (index < m_Sections.size() && m_Sections[index].m_Node == m_Selection.m_Ranked[n]) paint(index);
    }
    return;
  }
  // Ends by itself when nothing is pending, because paint clears the flag this search goes by. The
  // size of the priority is compared, as leaves have negative ones.
  while (painted < m_SectionPaintsPerFrame) {
    int32_t best = -1;
    for (uint32_t i = 0; i < m_Sections.size(); ++i) {
      const CPatchSectionRecord& section = m_Sections[i];
      if (section.m_Node == nullptr || section.m_ShowsCoarse == 0 || section.m_Visible == 0) continue;
      if (best < 0 || std::fabs(section.m_Priority) > std::fabs(m_Sections[size_t(best)].m_Priority))
        best = int32_t(i);
    }
    if (best < 0) return;
    paint(uint32_t(best));
  }
}

// Uses the same conditions as PaintPendingSections, so hidden sections still on the coarse picture
// are not counted.
uint32_t CRenderablePatchGrid::CountPendingSections() const {
  uint32_t count = 0;
  for (const CPatchSectionRecord& section : m_Sections)
    if (section.m_Node != nullptr && section.m_ShowsCoarse != 0 && section.m_Visible != 0) ++count;
  return count;
}

// Draws the decorations of the patches in visible sections; the dirty marks play no part in it.
void CRenderablePatchGrid::UpdateDirtySections(CRenderContext* context) {
  if (context == nullptr) return;
  for (const CPatchSectionRecord& section : m_Sections) {
    if (section.m_Visible == 0) continue;
    const SectionPatches patches = PatchesOf(section.m_Node);
    for (int32_t i = 0; i < patches.count; ++i) patches[i]->DrawDecorations(context);
  }
}

uint32_t CRenderablePatchGrid::GetSectionFaceCount(uint32_t s) const {
  return s < m_Sections.size() ? m_Sections[s].m_FacesUsed : 0;
}

uint32_t CRenderablePatchGrid::GetSectionVertexCount(uint32_t s) const {
  return s < m_Sections.size() ? m_Sections[s].m_VerticesUsed : 0;
}

// Faces hold indexes counted from the section's own first vertex, so the start of its slice is
// added: vertex 5 of section 2 at 1000 a section becomes 2005. The result has 16 bits, so all
// sections together must stay within 65536 vertices. An unused face comes back as three zeros,
// which draws nothing.
void CRenderablePatchGrid::GetSectionTriangle(uint32_t s, uint32_t i, uint16_t* out3) const {
  if (s >= m_Sections.size() || i >= m_Sections[s].m_FacesUsed) {
    out3[0] = out3[1] = out3[2] = 0;
    return;
  }
  const uint32_t first = s * m_VertsPerSection;
  for (int k = 0; k < 3; ++k) out3[k] = uint16_t(m_Sections[s].m_Faces[i].m_Vertices[k] + first);
}

// Checks everything the vertex reads below rely on: section, vertex and patch number. When it
// returns a section, the vertex's patch can be looked up without a further test.
const CPatchSectionRecord* CRenderablePatchGrid::SectionOfVertex(uint32_t s, uint32_t i,
                                                                 const PatchSectionVertex** vertex) const {
  if (s >= m_Sections.size() || i >= m_Sections[s].m_VerticesUsed) return nullptr;
  const CPatchSectionRecord& section = m_Sections[s];
  *vertex = &section.m_Vertices[i];
  const SectionPatches patches = PatchesOf(section.m_Node);
  return (*vertex)->m_Patch < uint32_t(patches.count) ? &section : nullptr;
}

// Positions are not stored; they are worked out from the patch's surface at the vertex's u and v
// when the buffer is filled. Unused vertices get the default vector.
void CRenderablePatchGrid::GetVertexPosition(uint32_t s, uint32_t i, C3DVector* out) const {
  const PatchSectionVertex* vertex = nullptr;
  const CPatchSectionRecord* section = SectionOfVertex(s, i, &vertex);
  if (section == nullptr) {
    *out = C3DVector();
    return;
  }
  PatchesOf(section->m_Node)[int32_t(vertex->m_Patch)]->GetPositionAt(*out, vertex->m_U, vertex->m_V);
}

void CRenderablePatchGrid::GetVertexNormal(uint32_t s, uint32_t i, C3DVector* out) const {
  const PatchSectionVertex* vertex = nullptr;
  const CPatchSectionRecord* section = SectionOfVertex(s, i, &vertex);
  if (section == nullptr) {
    out->Set(0.0f, 0.0f, 1.0f);
    return;
  }
  PatchesOf(section->m_Node)[int32_t(vertex->m_Patch)]->GetNormalAt(*out, vertex->m_U, vertex->m_V);
}

// Supplies the first texture coordinates, two floats, and refuses other channels. A patch has two
// linear maps of six floats, one for each half of its square: an origin, then the steps along a
// and b.
bool CRenderablePatchGrid::GetVertexChannel(uint32_t s, uint32_t i, uint32_t channel, void* out) const {
  if (channel != kChannelTexture0) return false;
  const PatchSectionVertex* vertex = nullptr;
  const CPatchSectionRecord* section = SectionOfVertex(s, i, &vertex);
  if (section == nullptr) return false;
  const float* m = PatchesOf(section->m_Node)[int32_t(vertex->m_Patch)]->m_TextureMapping;
  float a = vertex->m_U, b = vertex->m_V;
  // The far half is measured back from the opposite corner: u 0.75 and v 0.5 add up to 1.25, so
  // the second map is used with a 0.25 and b 0.5. Points on the diagonal belong to this half.
  if (a + b >= 1.0f) {
    m += 6;
    a = 1.0f - a;
    b = 1.0f - b;
  }
  auto* uv = static_cast<float*>(out);
  uv[0] = m[0] + a * m[2] + b * m[4];
  uv[1] = m[1] + a * m[3] + b * m[5];
  return true;
}

// Must agree with the mapping the vertices were given: the coarse picture while m_ShowsCoarse is
// set, the section's own texture after that.
CTexture* CRenderablePatchGrid::GetTexture(uint32_t s) const {
  if (s >= m_Sections.size()) return nullptr;
  const CPatchSectionRecord& section = m_Sections[s];
  return section.m_ShowsCoarse != 0 && m_CoarsePainted ? m_CoarseTexture.get() : section.m_Texture;
}
