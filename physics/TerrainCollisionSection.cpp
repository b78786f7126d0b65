/*
 * Searches a run of one mesh node's faces for ray, box and expression queries. The constructor
 * reads the faces once for their joined flags and box, then lets the slot go; later operations
 * start with Acquire, which refills a cache slot if the section holds none, and walk the slot's
 * box tree. Node i has the children 2i and 2i + 1 one level down, and the leaves are face numbers
 * within the section. Polygons put in a result list live in the slot, so they stand for these
 * faces only while the section keeps it.
 */
#include "physics/TerrainCollisionSection.h"

#include <algorithm>
#include <cfloat>

#include "core/math/Intersection.h"
#include "core/spatial/SpacialQuery.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/SectionCacheSlot.h"
#include "platform/time/Time.h"

namespace {

// A tree position: level in the low half, index in the high half.
uint32_t Pack(uint32_t level, uint32_t index) {
  return level | (index << 16);
}
uint32_t LevelOf(uint32_t position) {
  return position & 0xFFFFu;
}
uint32_t IndexOf(uint32_t position) {
  return position >> 16;
}

// A segment that starts inside a box enters it at once (the box test then
// reports where it leaves, with a normal that runs against the segment).
float EntryT(const GenericIntersection& q) {
  return q.hit.normal.Dot(q.GetDirection()) < 0.0f ? 0.0f : q.hit.t;
}

// Boxes that only touch count as overlapping: 0..1 meets 1..2, while 0..1 and 1.5..2 are apart,
// and one such axis is enough to reject.
bool Overlaps(const CBox& a, const CBox& b) {
  for (int i = 0; i < 3; ++i)
    if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
  return true;
}

// The search's open tree nodes, nearest entry first; a tree of 128 leaves
// never holds more than its 255 nodes.
class OpenNodes {
 public:
  bool Empty() const { return m_Count == 0; }
  float NearestT() const { return m_Entries[0].t; }
  void Push(uint32_t position, float t) {
    m_Entries[m_Count++] = {t, position};
    std::push_heap(m_Entries, m_Entries + m_Count, Later);
  }
  uint32_t Pop() {
    std::pop_heap(m_Entries, m_Entries + m_Count, Later);
    return m_Entries[--m_Count].position;
  }

 private:
  struct Entry {
    float t;
    uint32_t position;
  };
  // The standard heap keeps its greatest element in front; ordering by later entry turns that into
  // the smallest t.
  static bool Later(const Entry& a, const Entry& b) { return a.t > b.t; }
  Entry m_Entries[2 * kSectionFaces];
  uint32_t m_Count = 0;
};

}  // namespace

CTerrainCollisionSection::CTerrainCollisionSection(CXFormNode* node, uint32_t section, CBoundedObject* owner)
    : m_pNode(node), m_FirstFace(section * kSectionFaces), m_pOwner(owner) {
  EnterSectionCache();
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  const uint32_t faces = hooks.faceCount != nullptr ? hooks.faceCount(node) : 0;
  // The comparison guards the unsigned subtraction. A node of 300 faces gives section 2 the 44
  // faces from 256 on, and section 3, which would start at 384, none.
  m_FaceCount = faces > m_FirstFace ? std::min(kSectionFaces, faces - m_FirstFace) : 0;

  SectionCacheSlot& slot = Acquire();
  uint32_t flags = 0;
  // The union lets a flag test on the whole section pass when one of its faces could pass. Two
  // required bits may come from different faces, so the queries still check each polygon.
  for (uint32_t i = 0; i < m_FaceCount; ++i) flags |= slot.m_Polygons[i].GetFlags();
  NotifyHierarchy(slot.NodeBox(0, 0).m_Bounds);
  m_Flags = (m_Flags & kBoundedRegistered) | flags | kBoundedContainer;
  Release();
}

CTerrainCollisionSection::~CTerrainCollisionSection() {
  // The slot goes back before the section leaves the cache, which may end with its last section.
  Release();
  LeaveSectionCache();
}

SectionCacheSlot& CTerrainCollisionSection::Acquire() {
  SectionCache& cache = *GetSectionCache();
  if (m_Slot < 0) {
    // The oldest slot is taken without asking whether it is in use. Free ones come first only
    // because Release retires them to that end of the list.
    const int32_t slot = cache.oldest;
    cache.Touch(slot);
    cache.slots[slot].Assign(this);
    m_Slot = slot;
  } else {
    cache.Touch(m_Slot);
  }
  SectionCacheSlot& slot = cache.slots[m_Slot];
  slot.m_LastUse = plat::time::GetTimeMs();
  return slot;
}

void CTerrainCollisionSection::Release() {
  const int32_t slot = m_Slot;
  if (slot < 0) return;
  m_Slot = -1;
  if (SectionCache* cache = GetSectionCache()) {
    cache->slots[slot].Assign(nullptr);
    // A free slot is the first to be taken again.
    cache->Retire(slot);
  }
}

bool CTerrainCollisionSection::Exists(const SectionCacheSlot& slot, uint32_t level, uint32_t index) const {
  // The shift finds the node's first leaf: at depth 7, level 3, index 5 starts at 5 << 4 = 80, so
  // the node needs at least 81 faces. Leaves fill from the left, so a left child exists whenever
  // its parent does.
  return (index << (uint32_t(slot.m_Depth) - level)) < m_FaceCount;
}

void CTerrainCollisionSection::ContainerCollect(BoundedObjectList& out, uint32_t mask) {
  SectionCacheSlot& slot = Acquire();
  for (uint32_t i = 0; i < m_FaceCount; ++i)
    if (slot.m_Polygons[i].Qualifies(mask, 0)) out.push_back(&slot.m_Polygons[i]);
}

void CTerrainCollisionSection::ContainerQueryBox(const CBox& box, BoundedObjectList& out, uint32_t required,
                                                 uint32_t excluded) {
  SectionCacheSlot& slot = Acquire();
  // The root is pushed without asking Exists, so an empty section must leave here.
  if (m_FaceCount == 0) return;
  const uint32_t depth = uint32_t(slot.m_Depth);
  // Depth-first: every pop pushes at most two, so the stack stays within
  // the tree's depth plus one.
  uint32_t stack[16];
  uint32_t size = 0;
  stack[size++] = Pack(0, 0);
  while (size > 0) {
    const uint32_t position = stack[--size];
    const uint32_t level = LevelOf(position), index = IndexOf(position);
    if (level == depth) {
      CTerrainPolygon& polygon = slot.m_Polygons[index];
      if (polygon.Qualifies(required, excluded) && Overlaps(polygon.m_Bounds, box)) out.push_back(&polygon);
      continue;
    }
    if (!Overlaps(slot.NodeBox(level, index).m_Bounds, box)) continue;
    // The right child goes in first, so the left one is popped first and the polygons come out in
    // face order.
    if (Exists(slot, level + 1, 2 * index + 1)) stack[size++] = Pack(level + 1, 2 * index + 1);
    if (Exists(slot, level + 1, 2 * index)) stack[size++] = Pack(level + 1, 2 * index);
  }
}

void CTerrainCollisionSection::CollectAllBelow(const SectionCacheSlot& slot, uint32_t level, uint32_t index,
                                               BoundedObjectList& out, uint32_t mask) const {
  const uint32_t span = 1u << (uint32_t(slot.m_Depth) - level);
  const uint32_t first = index * span;
  const uint32_t end = std::min(first + span, m_FaceCount);
  for (uint32_t i = first; i < end; ++i)
    if (slot.m_Polygons[i].Qualifies(mask, 0)) out.push_back(&slot.m_Polygons[i]);
}

void CTerrainCollisionSection::CollectByQuery(const SectionCacheSlot& slot, uint32_t level, uint32_t index,
                                              CSpacialQuery& query, BoundedObjectList& out,
                                              uint32_t mask) const {
  const uint32_t depth = uint32_t(slot.m_Depth);
  if (level == depth) {
    CTerrainPolygon& polygon = slot.m_Polygons[index];
    if (!polygon.Qualifies(mask, 0)) return;
    g_QueryBounds = &polygon;
    g_QueryStoreResults = false;
    g_QueryUseStored = false;
    if (query.Evaluate()) out.push_back(&polygon);
    return;
  }
  // Results stored at this box serve the nodes below it; the count taken here lets the end of the
  // call drop them before a sibling is tested.
  const size_t stored = CSpacialQuery::GetStoredCount();
  g_QueryBounds = const_cast<CBoundedBase*>(&slot.NodeBox(level, index));
  g_QueryStoreResults = true;
  g_QueryUseStored = true;
  const bool value = query.Evaluate();
  if (query.m_Stored != 0) {
    // The box decides for everything below it.
    if (value) CollectAllBelow(slot, level, index, out, mask);
  } else {
    // Undecided: an "entirely inside" test fails for a box the volume only
    // crosses, yet faces below it may lie inside; they answer for themselves.
    for (uint32_t child = 2 * index; child <= 2 * index + 1; ++child)
      if (Exists(slot, level + 1, child)) CollectByQuery(slot, level + 1, child, query, out, mask);
  }
  CSpacialQuery::ResetStored(stored);
}

void CTerrainCollisionSection::ContainerQueryExpression(CSpacialQuery& query, BoundedObjectList& out,
                                                        uint32_t mask) {
  SectionCacheSlot& slot = Acquire();
  if (m_FaceCount == 0) return;
  // The recursion overwrites these globals, so an evaluation already under way outside needs its
  // own values put back.
  CBoundedBase* const outer = g_QueryBounds;
  const bool store = g_QueryStoreResults, useStored = g_QueryUseStored;
  CollectByQuery(slot, 0, 0, query, out, mask);
  g_QueryBounds = outer;
  g_QueryStoreResults = store;
  g_QueryUseStored = useStored;
}

bool CTerrainCollisionSection::ContainerRayPick(GenericIntersection& query, CBoundedObject** hitObject,
                                                uint32_t required, bool firstHit, uint32_t excluded) {
  CTerrainPolygon* polygon = nullptr;
  // The object is written whatever the result, so callers must go by the return value: a face met
  // beyond t = 1 is passed out while the answer is false.
  const bool hit = TestQuery(query, &polygon, required, !firstHit, excluded);
  if (hitObject != nullptr) *hitObject = polygon;
  return hit;
}

bool CTerrainCollisionSection::TestQuery(GenericIntersection& query, CTerrainPolygon** hit, uint32_t required,
                                         bool nearest, uint32_t excluded) {
  SectionCacheSlot& slot = Acquire();
  CTerrainPolygon* found = nullptr;
  CIntersectionHit best;
  best.Reset();
  best.t = query.hit.t;
  if (m_FaceCount > 0) {
    const uint32_t depth = uint32_t(slot.m_Depth);
    OpenNodes open;
    open.Push(Pack(0, 0), 0.0f);
    // No face can be met before the ray enters its box, so once the nearest open box starts at or
    // beyond the best hit, the rest cannot improve it: a hit at 0.4 ends the search when 0.5 is
    // next.
    while (!open.Empty() && open.NearestT() < best.t) {
      const uint32_t position = open.Pop();
      const uint32_t level = LevelOf(position), index = IndexOf(position);
      // The tests write into query.hit, so the best hit is kept apart and the old distance is
      // cleared before the next node.
      query.hit.t = FLT_MAX;
      if (level == depth) {
        CTerrainPolygon& polygon = slot.m_Polygons[index];
        if (!polygon.Qualifies(required, excluded)) continue;
        if (polygon.Intersect(query) && query.hit.t < best.t) {
          best = query.hit;
          found = &polygon;
          if (!nearest) break;
        }
        continue;
      }
      for (uint32_t child = 2 * index; child <= 2 * index + 1; ++child) {
        if (!Exists(slot, level + 1, child)) continue;
        if (!query.TestBox(slot.NodeBox(level + 1, child).m_Bounds)) continue;
        const float t = EntryT(query);
        if (t < best.t) open.Push(Pack(level + 1, child), t);
      }
    }
  }
  // After a miss this hands back the incoming distance with the rest of the record reset.
  query.hit = best;
  if (hit != nullptr) *hit = found;
  // Only a face of this section counts: the distance alone may be the
  // earlier hit the caller handed in.
  return found != nullptr && best.t <= 1.0f;
}

void CTerrainCollisionSection::DrawDebugBounds(CRenderContext* context) {
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  if (hooks.drawBox == nullptr) return;
  hooks.drawBox(context, m_Bounds, m_Slot >= 0 ? 0xFF800000u : 0xFFFF0000u);
}
