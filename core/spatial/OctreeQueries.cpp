// The four queries of the octree and the node walks behind them.

#include <algorithm>

#include "core/diag/DebugSwitches.h"
#include "core/spatial/Octree.h"
#include "core/spatial/SpacialQuery.h"
#include "platform/input/Keyboard.h"

// A caller's list is appended to, not cleared. Without one the shared m_Results is emptied and
// used, even when the tree has no root, and its contents last only until the next query that
// passes no list.
BoundedObjectList* COctree::SelectResults(BoundedObjectList* out) {
  if (out) return out;
  m_Results.clear();
  return &m_Results;
}

void COctree::CollectAll(BoundedObjectList* out, uint32_t required, bool noExpand) {
  BoundedObjectList* list = SelectResults(out);
  if (!m_Root) return;
  // A new stamp makes every cell and object unvisited at once, without a pass to reset them.
  ++m_Stamp;
  m_Root->CollectAll(*list, m_Stamp, required, true, noExpand);
}

void COctree::QueryBox(const CBox& box, BoundedObjectList* out, uint32_t required, uint32_t excluded) {
  BoundedObjectList* list = SelectResults(out);
  if (!m_Root) return;
  ++m_Stamp;
  m_Root->QueryBox(*list, box, m_Stamp, required, excluded);
}

void COctree::QueryExpression(CSpacialQuery& query, BoundedObjectList* out, uint32_t required) {
  BoundedObjectList* list = SelectResults(out);
  if (!m_Root) return;
  ++m_Stamp;
  m_Root->QueryExpression(*list, query, m_Stamp, required);
  // Nodes may go before the next evaluation; leave no pointer to one.
  g_QueryBounds = nullptr;
  g_QueryStoreResults = false;
  g_QueryUseStored = false;
}

// The running pick lives in the tree's own fields, so a second pick on the same tree must not
// start before this one ends. On a miss out receives null and query.hit the reset hit; without a
// root neither is written.
bool COctree::RayPick(GenericIntersection& query, CBoundedObject** out, uint32_t required, bool firstHit,
                      uint32_t excluded) {
  if (!m_Root) return false;
  m_PickBest.Reset();
  m_PickRequired = required;
  m_PickExcluded = excluded;
  m_PickFirstHit = firstHit;
  ++m_Stamp;
  m_PickBestObject = nullptr;
  m_PickQuery = &query;
  m_Capturing = m_CaptureRequested;
  if (m_Capturing) {
    // The request is used up here, so one call of RequestPickCapture records one pick.
    m_CaptureRequested = false;
    m_Capture = PickCapture();
  }

  m_Root->RayWalk(*this);

  if (out) *out = m_PickBestObject;
  query.hit = m_PickBest;
  m_PickQuery = nullptr;
  if (m_Capturing) {
    m_Capturing = false;
    m_Capture.valid = true;
    m_Capture.hit = m_PickBest;
    m_Capture.hasHitObject = m_PickBestObject != nullptr;
    if (m_PickBestObject) m_Capture.hitBox = m_PickBestObject->m_Bounds;
  }
  return m_PickBestObject != nullptr;
}

void COctreeNode::CollectAll(BoundedObjectList& out, uint32_t stamp, uint32_t required, bool recursive,
                             bool noExpand) {
  if (SkipForRenderables(required) || m_Stamp == stamp) return;
  m_Stamp = stamp;
  const OctreeEntryList& list = (required & kBoundedRenderable) ? m_Renderables : m_Objects;
  for (CBoundedObject* object : list) {
    if (object->m_QueryStamp == stamp) continue;
    // Stamped before the filter: an object listed in several cells is judged once, and the answer
    // would be the same in each.
    object->m_QueryStamp = stamp;
    if (!object->Qualifies(required, 0)) continue;
    if ((object->m_Flags & kBoundedContainer) && !noExpand)
      object->ContainerCollect(out, required);
    else
      out.push_back(object);
  }
  if (!recursive || IsLeaf()) return;
  for (COctreeNode* child : m_Children)
    if (child) child->CollectAll(out, stamp, required, true, noExpand);
}

void COctreeNode::QueryBox(BoundedObjectList& out, const CBox& box, uint32_t stamp, uint32_t required,
                           uint32_t excluded) {
  if (SkipForRenderables(required)) return;
  m_Stamp = stamp;
  for (CBoundedObject* object : m_Objects) {
    if (!object->Qualifies(required, excluded) || object->m_QueryStamp == stamp) continue;
    // The stamp comes before the overlap test, which uses the object's own box and so would fail
    // again in any other cell.
    object->m_QueryStamp = stamp;
    const CBox& ob = object->m_Bounds;
    bool overlap = true;
    for (int a = 0; a < 3 && overlap; ++a) overlap = box.min[a] <= ob.max[a] && box.max[a] >= ob.min[a];
    if (!overlap) continue;
    if (object->m_Flags & kBoundedContainer)
      object->ContainerQueryBox(box, out, required, excluded);
    else
      out.push_back(object);
  }
  // The mask only compares the box with the centre planes, so cells the box misses may be visited;
  // the test on each object's box decides what is reported.
  const uint32_t mask = GetChildMask(box);
  for (int i = 0; i < 8; ++i)
    if ((mask & (1u << i)) && m_Children[i]) m_Children[i]->QueryBox(out, box, stamp, required, excluded);
}

// Evaluates the expression on the cell's bounds first, to spare testing the objects one by one. A
// cell decided as false is left without stamping its objects, so one that is also listed in an
// undecided cell is still tested there.
void COctreeNode::QueryExpression(BoundedObjectList& out, CSpacialQuery& query, uint32_t stamp,
                                  uint32_t required) {
  if (SkipForRenderables(required)) return;
  // The count read here goes back to ResetStored at the end, after the children have run, so the
  // pair has to enclose the whole walk of this cell.
  const size_t stored = CSpacialQuery::GetStoredCount();
  g_QueryBounds = &m_Bounds;
  g_QueryStoreResults = true;
  g_QueryUseStored = true;
  const bool value = query.Evaluate();
  if (query.m_Stored != 0) {
    // The cell decides the expression for its whole subtree: take it untested
    // or leave it.
    if (value) CollectAll(out, stamp, required, true, false);
  } else {
    // Undecided either way (an "entirely inside" test answers false for a
    // cell the volume only crosses, yet objects in it may lie inside): the
    // objects answer for themselves.
    if (!IsLeaf())
      for (COctreeNode* child : m_Children)
        if (child) child->QueryExpression(out, query, stamp, required);
    CollectMatching(out, query, stamp, required);
  }
  CSpacialQuery::ResetStored(stored);
}

void COctreeNode::CollectMatching(BoundedObjectList& out, CSpacialQuery& query, uint32_t stamp,
                                  uint32_t required) {
  if (SkipForRenderables(required) || m_Stamp == stamp) return;
  m_Stamp = stamp;
  // A developer holding L sees what the cell results alone would select.
  const bool useStored =
      DebugSwitches::EngineDiagnostics && (plat::input::GetAsyncKeyState('L') & 0x8000) != 0;
  const OctreeEntryList& list = (required & kBoundedRenderable) ? m_Renderables : m_Objects;
  for (CBoundedObject* object : list) {
    if (object->m_QueryStamp == stamp) continue;
    object->m_QueryStamp = stamp;
    if (!object->Qualifies(required, 0)) continue;
    // Evaluate takes its subject from these globals, which still describe a cell or the previous
    // object, so they are set anew for each object.
    g_QueryBounds = object;
    g_QueryStoreResults = false;
    g_QueryUseStored = useStored;
    if (!query.Evaluate()) continue;
    if (object->m_Flags & kBoundedContainer)
      object->ContainerQueryExpression(query, out, required);
    else
      out.push_back(object);
  }
}

namespace {
// The box test of a segment that starts inside a box reports where it leaves
// (its face normal, pointing into the box, then runs against the segment);
// for ordering and pruning the segment enters such a box at once.
float EntryT(const GenericIntersection& q) {
  // A segment running along +x through the low x face meets the inward normal +x with a positive
  // dot and keeps its t; one leaving through that face along -x gives a negative dot and counts as
  // 0.
  return q.hit.normal.Dot(q.GetDirection()) < 0.0f ? 0.0f : q.hit.t;
}
}  // namespace

// Works on the pick fields that RayPick fills, and m_PickQuery is null outside a pick. The cell's
// own box is not tested here: the parent does that for its children, and the root is walked
// regardless, so objects listed there from outside its box are still reached.
void COctreeNode::RayWalk(COctree& octree) {
  GenericIntersection& q = *octree.m_PickQuery;
  CIntersectionHit& best = octree.m_PickBest;
  const uint32_t stamp = octree.m_Stamp;
  const bool firstHit = octree.m_PickFirstHit;
  if (octree.m_Capturing) octree.m_Capture.nodes.push_back(GetBox());

  for (CBoundedObject* object : m_Objects) {
    if (!object->Qualifies(octree.m_PickRequired, octree.m_PickExcluded) || object->m_QueryStamp == stamp)
      continue;
    object->m_QueryStamp = stamp;
    if (octree.m_IgnoredInstance && object->m_RenderInstance == octree.m_IgnoredInstance) continue;
    if (octree.m_IgnoredNode && object->GetCollisionNode() == octree.m_IgnoredNode) continue;
    if (!(object->m_Flags & kBoundedRayNoBoxTest)) {
      // A box entered no sooner than the best hit cannot hold a nearer one, so the exact test is
      // skipped.
      if (!q.TestBox(object->m_Bounds) || !(EntryT(q) < best.t)) continue;
    }
    if (octree.m_Capturing) octree.m_Capture.objects.push_back(object->m_Bounds);
    // The box test reports through the same q.hit, so the best t so far is put back before the
    // exact test.
    q.hit.t = best.t;
    CBoundedObject* hitObject = nullptr;
    bool hit;
    if (object->m_Flags & kBoundedContainer) {
      hit = object->ContainerRayPick(q, &hitObject, octree.m_PickRequired, firstHit, octree.m_PickExcluded);
    } else {
      // A plain object is its own hit; a container names the object through hitObject instead.
      hitObject = object;
      hit = object->Intersect(q);
    }
    if (!hit) continue;
    if (firstHit) {
      best = q.hit;
      octree.m_PickBestObject = hitObject;
      return;
    }
    if (q.hit.t < best.t) {
      best = q.hit;
      octree.m_PickBestObject = hitObject;
    }
  }
  if (!firstHit && octree.m_PickBestObject) return;

  // Children the ray enters before the best hit, nearest entry first.
  struct Entry {
    float t;
    COctreeNode* node;
  };
  Entry entries[8];
  int count = 0;
  for (COctreeNode* child : m_Children) {
    if (!child) continue;
    if (!q.TestBox(child->GetBox())) continue;
    const float t = EntryT(q);
    if (!(t < best.t)) continue;
    int at = count;
    // Insertion sort by entry. With t of 5, 2 and 5 in slot order, the 2 moves ahead of the first
    // 5 and the second 5 stays behind it, as equal values are not shifted.
    while (at > 0 && entries[at - 1].t > t) {
      entries[at] = entries[at - 1];
      --at;
    }
    entries[at] = {t, child};
    ++count;
  }
  for (int i = 0; i < count; ++i) {
    // best.t can have dropped since the entries were gathered. They are in ascending order, so
    // once one starts beyond the best hit, the rest do too.
    if (best.t < entries[i].t) break;
    entries[i].node->RayWalk(octree);
    if (!firstHit && octree.m_PickBestObject) return;
  }
}
