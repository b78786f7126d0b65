// The per-frame query of the visibility network: the walk through the
// regions and portals that the camera sees, and the expression it answers.

#include <algorithm>
#include <cmath>

#include "core/math/Camera.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

// Portal boxes are tested one percent larger, so a box 2 units wide counts as 2.02. The larger box
// is harder for a hiding volume to contain, which keeps a portal that lies flush with its surface.
constexpr float kPortalScale = 1.01f;

C3DVector Absolute(const C3DVector& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// The size measure of a vector: largest + 0.25 * the other two absolute
// components.
float Measure(const C3DVector& v) {
  // Passing the vector through a box gives distances the same measure as box sizes, so the two can
  // be subtracted and divided in the occluder priority.
  CBox box;
  box.max = Absolute(v);
  return CPolyhedron::SizeMeasure(box);
}

}  // namespace

// Nodes come from a pool that only grows, and a reused entry is reset because it still holds an
// earlier query's operands. Callers get an index, since growth may move the entries.
uint32_t CVisibilityNetwork::NewQueryNode() {
  if (m_PendingCount == m_Pending.size()) m_Pending.emplace_back();
  m_Pending[m_PendingCount] = PendingNode();
  return m_PendingCount++;
}

uint32_t CVisibilityNetwork::NewViewVolume() {
  if (m_ViewVolumeCount == m_ViewVolumes.size()) m_ViewVolumes.emplace_back();
  ViewVolume& v = m_ViewVolumes[m_ViewVolumeCount];
  v.frustum.Clear();
  v.clipped.Clear();
  v.entry = nullptr;
  v.parent = kNone;
  return m_ViewVolumeCount++;
}

uint32_t CVisibilityNetwork::Leaf(uint32_t type, uint32_t viewVolume, CPolyhedron* volume, int32_t slot) {
  const uint32_t n = NewQueryNode();
  PendingNode& node = m_Pending[n];
  node.type = type;
  node.viewVolume = viewVolume;
  node.volume = volume;
  // A slot outside 0-7 has no face-cache byte and is stored as 8.
  node.slot = slot >= 0 && slot < 8 ? uint32_t(slot) : 8;
  return n;
}

uint32_t CVisibilityNetwork::Combine(uint32_t type, uint32_t a, uint32_t b) {
  const uint32_t n = NewQueryNode();
  m_Pending[n].type = type;
  m_Pending[n].a = a;
  m_Pending[n].b = b;
  return n;
}

// Follows the parent links back to the first volume, whose entry is null, so the cost grows with
// the number of portals passed.
bool CVisibilityNetwork::OnPath(uint32_t volume, const CPortal* portal) const {
  for (uint32_t v = volume; v != kNone; v = m_ViewVolumes[v].parent)
    if (m_ViewVolumes[v].entry == portal) return true;
  return false;
}

// The hiders are tested one at a time: a box covered only by two of them together still counts as
// visible. The object is not const because its face cache is handed to the tests.
bool CVisibilityNetwork::IsVisible(COcclusionPolyhedron& object, uint32_t volume,
                                   COcclusionPolyhedron* const* a, size_t countA,
                                   COcclusionPolyhedron* const* b, size_t countB, const C3DVector& scale) {
  CBox box = object.m_Bounds;
  box.ScaleAboutCenter(scale);
  if (m_ViewVolumes[volume].clipped.ContainsBox(box, false, nullptr) == -1) return false;
  for (int list = 0; list < 2; ++list) {
    COcclusionPolyhedron* const* items = list == 0 ? a : b;
    const size_t count = list == 0 ? countA : countB;
    for (size_t i = 0; i < count; ++i) {
      COcclusionPolyhedron* hider = items[i];
      uint8_t* cache =
          hider->m_Slot >= 0 && hider->m_Slot < 8 ? &object.m_PlaneCache[hider->m_Slot] : nullptr;
      if (hider->m_Volume.ContainsBox(box, true, cache) == 1) return false;
    }
  }
  return true;
}

// Picks the start region, lets its walk build the expression by index, adds the occluders at the
// root and then converts indices to pointers. The result also points into the view volumes and
// occluder volumes, so it shares their lifetime.
CSpacialQuery* CVisibilityNetwork::Query(const CCamera& camera) {
  m_Result = nullptr;
  if (m_Hierarchy == nullptr || m_Regions.empty()) return nullptr;
  const C3DVector eye = camera.m_Orientation.position;

  // The deepest region that holds the camera strictly inside; a region whose
  // nesting failed (depth -1) ranks below every other.
  CVisRegion* start = nullptr;
  float startDistance = 0.0f;
  m_Found.clear();
  CBox point;
  point.min = point.max = eye;
  m_Hierarchy->QueryBox(point, &m_Found, kBoundedVisRegion, 0);
  for (CBoundedObject* object : m_Found) {
    auto* region = dynamic_cast<CVisRegion*>(object);
    if (region == nullptr) continue;
    const float distance = region->m_Shape.MaxPlaneDistance(eye);
    // Written as a negation so that a NaN distance is rejected too. Between regions of equal depth
    // the most negative distance wins: -3 beats -0.5.
    if (!(distance < 0.0f)) continue;
    if (start == nullptr || region->m_Depth > start->m_Depth ||
        (region->m_Depth == start->m_Depth && distance < startDistance)) {
      start = region;
      startDistance = distance;
    }
  }
  // A camera outside every region starts in the first one.
  if (start == nullptr) start = m_Regions[0].get();

  // Taken before any walk takes its own stamp, so the marks of this query's walks compare as not
  // older than it.
  m_Stamp = TakeStamp();
  m_PendingCount = 0;
  m_ActiveOccluders.clear();
  m_ViewVolumeCount = 0;
  m_NestedStack.clear();
  m_PortalStack.clear();

  const uint32_t first = NewViewVolume();
  // This reference must not be used after the walk below, which can grow the list and move its
  // volumes.
  ViewVolume& v0 = m_ViewVolumes[first];
  v0.frustum.FromCamera(camera, camera.m_Orthographic != 0);
  if (!v0.clipped.SetIntersection(start->m_Shape, v0.frustum)) return nullptr;

  uint32_t root = start->Walk(first, *this, camera);
  // Occluders apply to the whole result, whichever region supplied them, so each is joined to the
  // root with an And. An empty volume hides nothing and gets no leaf.
  for (COcclusionPolyhedron* occluder : m_ActiveOccluders) {
    if (occluder->m_Volume.IsEmpty()) continue;
    root = Combine(CSpacialQuery::kAnd, root,
                   Leaf(CSpacialQuery::kNotInside, kNone, &occluder->m_Volume, occluder->m_Slot));
  }

  // Indices become pointers now that the lists have stopped growing.
  if (m_QueryNodes.size() < m_PendingCount) m_QueryNodes.resize(m_PendingCount);
  for (uint32_t i = 0; i < m_PendingCount; ++i) {
    const PendingNode& p = m_Pending[i];
    CPolyhedron* volume = p.viewVolume != kNone ? &m_ViewVolumes[p.viewVolume].clipped : p.volume;
    m_QueryNodes[i].Set(p.type, p.a != kNone ? &m_QueryNodes[p.a] : nullptr,
                        p.b != kNone ? &m_QueryNodes[p.b] : nullptr, volume, p.slot);
  }
  m_Result = &m_QueryNodes[root];
  return m_Result;
}

// The result is (this region's view Or what the outward portals show) And (outside every nested
// volume Or what the portals into nested regions show). Without nested volumes only the first part
// remains. Walks recurse through portals and share the network's lists, so each one works above
// the sizes it found and restores the two stacks.
uint32_t CVisRegion::Walk(uint32_t volume, CVisibilityNetwork& network, const CCamera& camera) {
  using Net = CVisibilityNetwork;
  const uint32_t walkStamp = network.TakeStamp();
  m_QueryStamp = walkStamp;
  const C3DVector eye = camera.m_Orientation.position;
  const C3DVector one(1.0f, 1.0f, 1.0f);
  const C3DVector portalScale(kPortalScale, kPortalScale, kPortalScale);
  std::vector<COcclusionPolyhedron*>& active = network.m_ActiveOccluders;

  // Occluders of this region that the view reaches, largest on screen first;
  // those in the shadow of a bigger one drop out before building a volume.
  const size_t activeAtStart = active.size();
  for (COccluder* occluder : m_Occluders) {
    // An occluder that an earlier walk of this query accepted is skipped. One that failed the view
    // test stays unmarked and can still be accepted through another portal.
    if (occluder->m_QueryStamp >= network.m_Stamp) continue;
    // Only occluders from earlier walks are used as hiders here; those just added have no volume
    // for this camera yet.
    if (!network.IsVisible(*occluder, volume, active.data(), activeAtStart, nullptr, 0, one)) continue;
    occluder->m_QueryStamp = walkStamp;
    const CBox& b = occluder->m_Bounds;
    const float size = CPolyhedron::SizeMeasure(b);
    float d = 1.0f;
    if (camera.m_Orthographic == 0) {
      // Distance to the near side, not the centre, kept at 1 or more so that a close or
      // surrounding occluder cannot divide by zero or turn negative. Bounds of 4 x 2 x 2 centred
      // 10 units away along one axis measure 5, so d is 10 - 2.5 = 7.5 and the priority about
      // 0.67.
      d = Measure((b.min + b.max) * 0.5f - eye) - 0.5f * size;
      if (d < 1.0f) d = 1.0f;
    }
    occluder->m_Priority = size / d;
    active.push_back(occluder);
  }
  // Highest priority first, equal ones in the order found. An insertion sort:
  // a region holds few occluders, and std::stable_sort takes a buffer from
  // the heap on every query.
  auto priority = [](const COcclusionPolyhedron* o) { return static_cast<const COccluder*>(o)->m_Priority; };
  for (size_t i = activeAtStart + 1; i < active.size(); ++i) {
    COcclusionPolyhedron* moving = active[i];
    size_t j = i;
    // The strict comparison keeps equal priorities in order: 2, 5, 5 becomes 5, 5, 2 with the two
    // fives unswapped.
    for (; j > activeAtStart && priority(active[j - 1]) < priority(moving); --j) active[j] = active[j - 1];
    active[j] = moving;
  }
  for (size_t i = activeAtStart; i < active.size(); ++i) {
    COcclusionPolyhedron* occluder = active[i];
    occluder->BuildVolume(camera);
    occluder->m_VolumeStamp = network.m_Stamp;
    if (occluder->m_Volume.IsEmpty()) continue;
    // Only later, lower-priority entries are erased, so index i stays valid and the loop reads the
    // new size. Dropped occluders keep their mark and are not tried again in this query.
    active.erase(std::remove_if(active.begin() + std::ptrdiff_t(i) + 1, active.end(),
                                [occluder](COcclusionPolyhedron* later) {
                                  return occluder->m_Volume.ContainsBox(later->m_Bounds, true, nullptr) == 1;
                                }),
                 active.end());
  }

  // Nested regions in view; each hides what lies behind it.
  const CPortal* entry = network.m_ViewVolumes[volume].entry;
  const CVisRegion* cameFrom = entry != nullptr ? entry->m_Link->Other(this) : nullptr;
  std::vector<COcclusionPolyhedron*>& nestedStack = network.m_NestedStack;
  const size_t nestedBegin = nestedStack.size();
  for (CVisRegion* c : m_Nested) {
    // The view came out of this nested region, so it must not be treated as a blocker in front of
    // what is seen through its own portal.
    if (c == cameFrom) continue;
    if (!network.IsVisible(*c, volume, active.data(), active.size(), nullptr, 0, one)) continue;
    // The volume depends on the shape and camera but not on the path, so one build serves every
    // visit in the query.
    if (c->m_VolumeStamp != network.m_Stamp) {
      c->BuildVolume(camera);
      c->m_VolumeStamp = network.m_Stamp;
    }
    c->m_QueryStamp = walkStamp;
    nestedStack.push_back(c);
  }
  const size_t nestedEnd = nestedStack.size();
  // Valid only until a deeper walk pushes onto the stack. The portal tests below finish before
  // that; later loops use indices.
  COcclusionPolyhedron* const* visibleNested = nestedStack.data() + nestedBegin;
  const size_t nestedCount = nestedEnd - nestedBegin;

  // Portals into the visible nested regions, then out of this one. A walk
  // never passes a portal already on its own path: that beam narrows nothing
  // new, and two portals in line would otherwise send it back and forth.
  std::vector<CPortal*>& portalStack = network.m_PortalStack;
  const size_t downBegin = portalStack.size();
  for (CPortalLink* link : m_DownLinks) {
    CVisRegion* c = link->Other(this);
    // The walk stamp marks the nested regions accepted above, so links into unseen ones are passed
    // over.
    if (m_QueryStamp != walkStamp || c->m_QueryStamp != walkStamp) continue;
    for (auto& owned : link->m_Portals) {
      CPortal* p = owned.get();
      if (network.OnPath(volume, p)) continue;
      if (!network.IsVisible(*p, volume, active.data(), active.size(), visibleNested, nestedCount,
                             portalScale))
        continue;
      // A tighter test than the box one: a slanted door's bounds may stick out of the region's
      // volume while its corners all lie inside, as on the far side of a building.
      if (c->m_Volume.ContainsVertices(p->m_Shape, 0.0f)) continue;
      portalStack.push_back(p);
    }
  }
  const size_t outBegin = portalStack.size();
  for (const std::vector<CPortalLink*>* links : {&m_UpLinks, &m_SameLevelLinks}) {
    for (CPortalLink* link : *links) {
      for (auto& owned : link->m_Portals) {
        CPortal* p = owned.get();
        if (network.OnPath(volume, p)) continue;
        if (!network.IsVisible(*p, volume, active.data(), active.size(), visibleNested, nestedCount,
                               portalScale))
          continue;
        portalStack.push_back(p);
      }
    }
  }
  const size_t outEnd = portalStack.size();

  // Through a portal: narrow the view by its beam and walk the region
  // beyond.
  auto through = [&](CPortal* p, CVisRegion* next) -> uint32_t {
    if (p->m_VolumeStamp != network.m_Stamp) {
      p->m_QueryStamp = network.m_Stamp;
      p->m_VolumeStamp = network.m_Stamp;
      p->BuildVolume(camera);
    }
    const uint32_t w = network.NewViewVolume();
    // Both references are taken after the list has grown and are last used before the recursive
    // walk, which may grow it again.
    ViewVolume& narrowed = network.m_ViewVolumes[w];
    narrowed.entry = p;
    narrowed.parent = volume;
    const CPolyhedron& from = network.m_ViewVolumes[volume].frustum;
    // A portal without a volume leaves the view as it was instead of closing it.
    if (p->m_Volume.IsEmpty())
      narrowed.frustum = from;
    else
      narrowed.frustum.SetIntersection(from, p->m_Volume);
    if (narrowed.frustum.IsEmpty()) return Net::kNone;
    if (!narrowed.clipped.SetIntersection(narrowed.frustum, next->m_Shape)) return Net::kNone;
    return next->Walk(w, network, camera);
  };

  uint32_t acc = network.Leaf(CSpacialQuery::kNotOutside, volume, nullptr, m_Slot);
  for (size_t i = outBegin; i < outEnd; ++i) {
    CPortal* p = portalStack[i];
    const uint32_t child = through(p, p->m_Link->Other(this));
    if (child != Net::kNone) acc = network.Combine(CSpacialQuery::kOr, acc, child);
  }

  uint32_t hidden = Net::kNone;
  for (size_t i = nestedBegin; i < nestedEnd; ++i) {
    COcclusionPolyhedron* c = nestedStack[i];
    if (c->m_Volume.IsEmpty()) continue;
    const uint32_t leaf = network.Leaf(CSpacialQuery::kNotInside, Net::kNone, &c->m_Volume, c->m_Slot);
    hidden = hidden == Net::kNone ? leaf : network.Combine(CSpacialQuery::kAnd, hidden, leaf);
  }
  uint32_t inside = Net::kNone;
  // What is seen through a door must be Or-ed back, since the nested region's own volume excludes
  // its interior.
  for (size_t i = downBegin; i < outBegin; ++i) {
    CPortal* p = portalStack[i];
    const uint32_t child = through(p, p->m_Link->Other(this));
    if (child == Net::kNone) continue;
    inside = inside == Net::kNone ? child : network.Combine(CSpacialQuery::kOr, inside, child);
  }
  portalStack.resize(downBegin);
  nestedStack.resize(nestedBegin);

  uint32_t x = hidden;
  if (hidden != Net::kNone && inside != Net::kNone) x = network.Combine(CSpacialQuery::kOr, hidden, inside);
  return x != Net::kNone ? network.Combine(CSpacialQuery::kAnd, acc, x) : acc;
}
