/*
 * Builds a graph of convex regions joined by portals, with occluders attached, from specially
 * marked mesh joints. Build makes the regions, nests them, then adds occluders, portals and links
 * between touching regions, and last gives regions and occluders a cache slot.
 * FindIntersectingRegions serves the occluder, portal and touching steps, which also rely on the
 * enclosing lists, orders and depths that ComputeNesting leaves behind. The network owns regions,
 * links and occluders through unique pointers, and the raw pointers between them stay valid while
 * those lists live.
 */
#include "render/scene/VisibilityNetwork.h"

#include <algorithm>
#include <deque>

#include "core/diag/DebugSwitches.h"
#include "core/spatial/OctreeNode.h"
#include "core/spatial/PriorityQueue.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "platform/debug/Debug.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Containment always keeps a margin: identical shapes do not contain each
// other.
constexpr float kContainEpsilon = -0.08f;

bool Contains(const CPolyhedron& outer, const CPolyhedron& inner) {
  return outer.ContainsVertices(inner, kContainEpsilon);
}

// The word anywhere in the text, in any letter case.
bool HasWordFolded(const char* text, const char* word) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Setting bit 0x20 folds the case of ASCII letters. The word may stand inside a longer one, so
    // "MyRegion_2" matches "region".
    if ((*p | 0x20) != (word[0] | 0x20)) continue;
    size_t k = 1;
    while (word[k] != '\0' && p[k] != '\0' && (p[k] | 0x20) == (word[k] | 0x20)) ++k;
    if (word[k] == '\0') return true;
  }
  return false;
}

template <typename T>
void RemoveValue(std::vector<T*>& list, const T* value) {
  // Takes out every occurrence of the pointer; the object it points to is not deleted.
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// One cache slot in the slot assignment's queue: the least used first, ties
// to the lowest slot.
class CQI : public CQueueableObject {
 public:
  // The cast holds because AssignCacheSlots puts nothing but CQI items into its queue.
  bool Compare(const CQueueableObject& other) const override {
    const auto& o = static_cast<const CQI&>(other);
    return m_Uses != o.m_Uses ? m_Uses < o.m_Uses : m_Slot < o.m_Slot;
  }
  uint32_t m_Uses = 0;
  int32_t m_Slot = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Objects

void COcclusionPolyhedron::DebugDraw(CRenderContext* context) const {
  if (context == nullptr || !DebugSwitches::EngineDiagnostics) return;
  m_Volume.DebugDraw(
      [context](const C3DVector& a, const C3DVector& b) { context->DrawLine3D(a, b, 0xFFFFFFFFu); });
}

void COcclusionPolyhedron::TakeShape(const CPolyhedron& shape, bool grow) {
  m_Shape = shape;
  CBox box = shape.GetBounds();
  if (grow) {
    // The margin widens the box that the hierarchy sees; m_Shape keeps its exact size, so the
    // containment tests are not affected. Portals pass grow as false and keep the tight box.
    const float margin = 0.001f * CPolyhedron::SizeMeasure(box);
    box.Grow(C3DVector(margin, margin, margin));
  }
  NotifyHierarchy(box);
}

void COccluder::SetShape(const CPolyhedron& shape) {
  TakeShape(shape, true);
  // Occluders carry the same kBoundedVisRegion bit as regions, so the bit alone does not tell the
  // two apart; code that queries for it casts to CVisRegion and skips what fails.
  m_Flags |= kBoundedVisRegion | kBoundedRenderable;
}

void CVisRegion::SetShape(const CPolyhedron& shape) {
  TakeShape(shape, true);
  m_Flags |= kBoundedVisRegion | kBoundedOwnedElsewhere;
  // All bits set means not numbered yet. ComputeNesting uses it to tell which regions it has
  // already taken.
  m_Order = 0xFFFFFFFF;
}

CPortal::CPortal(CPortalLink* link, const CPolyhedron& shape) : m_Link(link) {
  TakeShape(shape, false);
}

CPortal* CPortalLink::AddPortal(const CPolyhedron& shape) {
  m_Portals.push_back(std::make_unique<CPortal>(this, shape));
  return m_Portals.back().get();
}

// Each insert goes in at the front, so the result reads same-level links, then down links, then up
// links. AssignCacheSlots visits neighbours in this order, so changing it can change the slots.
void CVisRegion::CollectLinks(std::vector<CPortalLink*>& out) const {
  out.insert(out.begin(), m_UpLinks.begin(), m_UpLinks.end());
  out.insert(out.begin(), m_DownLinks.begin(), m_DownLinks.end());
  out.insert(out.begin(), m_SameLevelLinks.begin(), m_SameLevelLinks.end());
}

// ---------------------------------------------------------------------------
// Build

CVisibilityNetwork::~CVisibilityNetwork() {
  // Regions leave the hierarchy as they go (their base unregisters them);
  // links own their portals.
  m_Occluders.clear();
  m_Links.clear();
  m_Regions.clear();
}

// The shape is set before the region joins the hierarchy, so that it goes in with its bounds
// known. m_Regions owns the region, and the returned pointer survives growth of that list because
// the list holds pointers, not regions.
CVisRegion* CVisibilityNetwork::AddRegion(const CPolyhedron& shape) {
  auto region = std::make_unique<CVisRegion>();
  region->SetShape(shape);
  CVisRegion* raw = region.get();
  m_Regions.push_back(std::move(region));
  m_Hierarchy->Add(raw, false);
  return raw;
}

// Finds the mesh-shape joints whose text holds the word and builds each hull with the joint's
// transform from its instance, so two instances of one mesh give separate shapes. Appends to out,
// which is why Build clears the list between words.
void CVisibilityNetwork::ReadJoints(const std::vector<CMeshInstance*>& instances, const char* word,
                                    std::vector<CPolyhedron>& out) {
  std::vector<int32_t> joints;
  for (CMeshInstance* instance : instances) {
    CShadedMesh* mesh = instance != nullptr ? instance->m_pSourceMesh : nullptr;
    if (mesh == nullptr) continue;
    mesh->GetJointsOfType(kJointMeshShape, joints);
    for (int32_t j : joints) {
      if (j < 0 || size_t(j) >= mesh->m_Joints.size()) continue;
      const char* text = mesh->GetJointData(uint32_t(j));
      if (text == nullptr || !HasWordFolded(text, word)) continue;
      const CXFormBlob& joint = mesh->m_Joints[size_t(j)];
      COrientation transform;
      instance->GetJointTransform(j, transform);
      CPolyhedron shape;
      // A joint whose hull cannot be built is skipped without a word.
      if (shape.BuildFromJoint(joint.GetPayload(), joint.GetPayloadSize(), transform)) out.push_back(shape);
    }
  }
}

// The order of the steps matters. Nesting must come before occluders and portals, which read
// enclosing lists and depths; portals must come before the touching step, which leaves pairs that
// are already linked alone; slots come last because they follow the links and the occluder lists.
void CVisibilityNetwork::Build(CSpacialHeirarchy* hierarchy, const std::vector<CMeshInstance*>& instances) {
  m_Hierarchy = hierarchy;
  if (m_Hierarchy == nullptr || m_Hierarchy->GetRoot() == nullptr) return;

  const CBox world = m_Hierarchy->GetRoot()->GetBox();
  C3DVector corners[8];
  for (unsigned mask = 0; mask < 8; ++mask) corners[mask] = world.GetCornerByMask(mask);
  CPolyhedron worldShape;
  if (!worldShape.BuildConvexHull(corners, 8)) return;
  // The world's box must be the first region added: ComputeNesting takes m_Regions[0] as the root
  // of the tree.
  AddRegion(worldShape);

  std::vector<CPolyhedron> shapes;
  ReadJoints(instances, "region", shapes);
  for (const CPolyhedron& shape : shapes) AddRegion(shape);
  ComputeNesting();

  shapes.clear();
  ReadJoints(instances, "occluder", shapes);
  for (const CPolyhedron& shape : shapes) {
    auto occluder = std::make_unique<COccluder>();
    occluder->SetShape(shape);
    m_Occluders.push_back(std::move(occluder));
  }
  for (auto& occluder : m_Occluders) AssignOccluder(occluder.get());

  shapes.clear();
  ReadJoints(instances, "portal", shapes);
  for (const CPolyhedron& shape : shapes) AddPortal(shape);

  for (size_t i = 0; i < m_Regions.size(); ++i) ConnectTouchingRegions(m_Regions[i].get());
  AssignCacheSlots();
}

// Collects the regions that hold the shape or overlap it. A holding region goes in before the
// first entry of lower m_Order, and one that is merely cut goes to the end. As a nested region is
// numbered after those around it, holders numbered 0, 2 and 5 come out as 5, 2, 0, the innermost
// first.
void CVisibilityNetwork::FindIntersectingRegions(const CPolyhedron& shape, std::vector<CVisRegion*>& out,
                                                 std::vector<CPolyhedron>* shapes) {
  out.clear();
  if (shapes != nullptr) shapes->clear();
  if (m_Hierarchy == nullptr || m_Hierarchy->GetRoot() == nullptr) return;
  BoundedObjectList found;
  m_Hierarchy->QueryBox(shape.GetBounds(), &found, kBoundedVisRegion, 0);
  CPolyhedron overlap;
  for (CBoundedObject* object : found) {
    auto* region = dynamic_cast<CVisRegion*>(object);
    if (region == nullptr) continue;
    if (Contains(region->m_Shape, shape)) {
      size_t at = 0;
      while (at < out.size() && out[at]->m_Order >= region->m_Order) ++at;
      out.insert(out.begin() + std::ptrdiff_t(at), region);
      // The two lists stay in step by index: a holding region gives its own whole shape here, a
      // cut one the overlap.
      if (shapes != nullptr) shapes->insert(shapes->begin() + std::ptrdiff_t(at), region->m_Shape);
    } else if (overlap.SetIntersection(region->m_Shape, shape)) {
      out.push_back(region);
      if (shapes != nullptr) shapes->push_back(overlap);
    }
  }
}

void CVisibilityNetwork::ComputeNesting() {
  BoundedObjectList found;
  for (auto& owned : m_Regions) {
    CVisRegion* r = owned.get();
    // Without the bit the region is hidden from its own query. It is put back after the loop so
    // that the queries of the other regions still find this one.
    r->m_Flags &= ~kBoundedVisRegion;
    found.clear();
    m_Hierarchy->QueryBox(r->m_Bounds, &found, kBoundedVisRegion, 0);
    for (CBoundedObject* object : found) {
      auto* q = dynamic_cast<CVisRegion*>(object);
      if (q == nullptr || !Contains(r->m_Shape, q->m_Shape)) continue;
      // At this point the lists hold nested regions at any depth, not just direct children; the
      // walk below thins them out.
      r->m_Nested.push_back(q);
      q->m_Enclosing.push_back(r);
    }
    r->m_Flags |= kBoundedVisRegion;
  }

  // Breadth first from the outermost regions; each keeps only its direct
  // children.
  std::deque<CVisRegion*> queue;
  for (auto& owned : m_Regions)
    if (owned->m_Enclosing.empty()) queue.push_back(owned.get());
  uint32_t order = 0;
  while (!queue.empty()) {
    CVisRegion* x = queue.front();
    queue.pop_front();
    if (x->m_Order != 0xFFFFFFFF) continue;
    x->m_Order = order++;
    std::vector<CVisRegion*>& nested = x->m_Nested;
    // Compares pairs in list order: a later entry that an earlier one already nests is dropped,
    // and x leaves that entry's enclosing list. For a world with the list house, room, where the
    // room is in the house, the house remains. The inner list is still complete here, because a
    // region is thinned only after those around it.
    for (size_t i = 0; i < nested.size(); ++i) {
      for (size_t j = i + 1; j < nested.size();) {
        CVisRegion* later = nested[j];
        const auto& inner = nested[i]->m_Nested;
        if (std::find(inner.begin(), inner.end(), later) != inner.end()) {
          nested.erase(nested.begin() + std::ptrdiff_t(j));
          RemoveValue(later->m_Enclosing, x);
          j = i + 1;
        } else {
          ++j;
        }
      }
    }
    for (CVisRegion* child : nested) {
      bool ready = child->m_Order == 0xFFFFFFFF;
      // A child waits until all the regions still around it are numbered, so its number is higher
      // than each of theirs. The last of them to be taken is the one that queues it.
      for (CVisRegion* e : child->m_Enclosing) ready = ready && e->m_Order != 0xFFFFFFFF;
      if (ready) queue.push_back(child);
    }
  }

  const CVisRegion* world = m_Regions.empty() ? nullptr : m_Regions[0].get();
  for (auto& owned : m_Regions) {
    CVisRegion* r = owned.get();
    int32_t depth = 0;
    for (const CVisRegion* at = r; at != world; ++depth) {
      // The depth is the number of steps up to the world: 0 for the world, 1 for a house in it, 2
      // for a room in the house. A region with two direct enclosers, or with none and not the
      // world, has no single path up and gets -1. The limit on depth ends a walk that would go
      // round in a circle.
      if (at->m_Enclosing.size() != 1 || depth > int32_t(m_Regions.size())) {
        plat::debug::OutputDebugString("CVisibilityNetwork: Warning! Nested Regions Do Not Form a Tree!\n");
        depth = -1;
        break;
      }
      at = at->m_Enclosing[0];
    }
    r->m_Depth = depth;
  }
}

// Ties two regions together through the shape. After sorting, the deepest region comes first and
// is one end of the link; the other end is a region of the same depth or one that holds the whole
// portal. A portal that fits neither case is reported and left out, and false is returned.
bool CVisibilityNetwork::AddPortal(const CPolyhedron& shape) {
  std::vector<CVisRegion*> regions;
  FindIntersectingRegions(shape, regions, nullptr);
  if (regions.size() < 2) {
    plat::debug::OutputDebugString("CVisibilityNetwork: Portal Must Intersect 2 Regions!\n");
    return false;
  }
  std::stable_sort(regions.begin(), regions.end(),
                   [](const CVisRegion* a, const CVisRegion* b) { return a->m_Depth > b->m_Depth; });
  CVisRegion* a = regions[0];
  CVisRegion* b = regions[1];
  const bool sameLevel = a->m_Depth == b->m_Depth;
  if (sameLevel) {
    // With three regions at the same depth there is no telling which two the portal should join.
    if (regions.size() > 2 && regions[2]->m_Depth == a->m_Depth) {
      plat::debug::OutputDebugString("CVisibilityNetwork: Portal Intersects Too Many Regions!\n");
      return false;
    }
  } else {
    // The deepest region that holds the portal is the one directly around
    // the inner region; a search from the third region on would pass over
    // the second and tie a room's door to the world around its house.
    CVisRegion* outer = nullptr;
    for (size_t i = 1; i < regions.size() && outer == nullptr; ++i)
      if (Contains(regions[i]->m_Shape, shape)) outer = regions[i];
    // No region after the first holds the portal, so this choice fails the next test as well and
    // leads to the warning.
    if (outer == nullptr) outer = b;
    if (!Contains(outer->m_Shape, shape)) {
      plat::debug::OutputDebugString("CVisibilityNetwork: Portal Improperly Connects Nest Levels!\n");
      return false;
    }
    b = outer;
  }

  // A pair of regions shares one link however many portals join them: two doors between the same
  // rooms give one link with two portals. Between levels, the link stands among the up links of
  // the inner region and the down links of the outer one.
  std::vector<CPortalLink*>& mine = sameLevel ? a->m_SameLevelLinks : a->m_UpLinks;
  CPortalLink* link = nullptr;
  for (CPortalLink* l : mine)
    if (l->m_A == b || l->m_B == b) link = l;
  if (link == nullptr) {
    auto owned = std::make_unique<CPortalLink>();
    link = owned.get();
    link->m_A = a;
    link->m_B = b;
    m_Links.push_back(std::move(owned));
    mine.push_back(link);
    (sameLevel ? b->m_SameLevelLinks : b->m_DownLinks).push_back(link);
  }
  link->AddPortal(shape);
  return true;
}

// Links regions of equal depth that overlap but have no portal between them, with the overlap
// itself as the portal. The link is entered on both sides, so the later call for the other region
// finds it and does not add a second one.
void CVisibilityNetwork::ConnectTouchingRegions(CVisRegion* region) {
  std::vector<CVisRegion*> regions;
  std::vector<CPolyhedron> overlaps;
  FindIntersectingRegions(region->m_Shape, regions, &overlaps);
  for (size_t i = 0; i < regions.size(); ++i) {
    CVisRegion* q = regions[i];
    // The query also reports the region itself, since its shape overlaps itself.
    if (q == region || q->m_Depth != region->m_Depth) continue;
    bool linked = false;
    for (const CPortalLink* l : region->m_SameLevelLinks) linked = linked || l->m_A == q || l->m_B == q;
    if (linked) continue;
    auto owned = std::make_unique<CPortalLink>();
    owned->m_A = region;
    owned->m_B = q;
    owned->AddPortal(overlaps[i]);
    region->m_SameLevelLinks.push_back(owned.get());
    q->m_SameLevelLinks.push_back(owned.get());
    m_Links.push_back(std::move(owned));
  }
}

void CVisibilityNetwork::AssignOccluder(COccluder* occluder) {
  std::vector<CVisRegion*> regions;
  FindIntersectingRegions(occluder->m_Shape, regions, nullptr);
  // An occluder belongs to the innermost regions that hold or touch it,
  // never to their enclosing regions as well.
  std::vector<CVisRegion*> up;
  for (size_t i = 0; i < regions.size(); ++i) {
    up.assign(1, regions[i]);
    // The list grows while it is walked, so it ends up with the region and all those around it, at
    // any height. The search before each push keeps a region from entering twice.
    for (size_t k = 0; k < up.size() && k <= m_Regions.size(); ++k)
      for (CVisRegion* e : up[k]->m_Enclosing)
        if (std::find(up.begin(), up.end(), e) == up.end()) up.push_back(e);
    // Only entries after the current one are dropped, which keeps index i valid. An occluder held
    // by room, house and world, listed in that order, stays with the room alone.
    regions.erase(
        std::remove_if(regions.begin() + std::ptrdiff_t(i) + 1, regions.end(),
                       [&up](CVisRegion* r) { return std::find(up.begin(), up.end(), r) != up.end(); }),
        regions.end());
  }
  for (CVisRegion* r : regions) r->m_Occluders.push_back(occluder);
}

// Spreads eight slots so that linked regions and their occluders share one as seldom as possible.
// The regions are walked breadth first along the links, and each takes the slot least used among
// its neighbours that already have one. If neighbours hold slots 0 and 1, the region gets 2 and
// two occluders without a slot get 3 and 4. With more than eight to place, slots are reused,
// starting with the least used.
void CVisibilityNetwork::AssignCacheSlots() {
  CQI items[8];
  CPriorityQueue queue;
  for (int32_t s = 0; s < 8; ++s) {
    items[s].m_Slot = s;
    queue.Push(&items[s]);
  }
  auto bump = [&](int32_t slot) {
    // Passes over -1, the mark of an object without a slot.
    if (slot < 0 || slot >= 8) return;
    ++items[slot].m_Uses;
    // A changed count must be followed by Reposition at once, or Top would answer from the old
    // order.
    queue.Reposition(&items[slot]);
  };
  auto resetCounts = [&] {
    for (CQI& item : items) {
      item.m_Uses = 0;
      queue.Reposition(&item);
    }
  };
  std::deque<CVisRegion*> fifo;
  std::vector<CPortalLink*> links;
  for (auto& owned : m_Regions) {
    // A region still without a slot was not reached along links from an earlier one, so a new walk
    // starts from it.
    if (owned->m_Slot != -1) continue;
    resetCounts();
    const uint32_t stamp = TakeStamp();
    owned->m_QueryStamp = stamp;
    fifo.push_back(owned.get());
    while (!fifo.empty()) {
      CVisRegion* x = fifo.front();
      fifo.pop_front();
      // The counts describe one region's surroundings, so they start again from zero for each
      // region taken.
      resetCounts();
      links.clear();
      x->CollectLinks(links);
      for (CPortalLink* link : links) {
        CVisRegion* n = link->Other(x);
        if (n->m_Slot != -1) bump(n->m_Slot);
        // The stamp is set when a region is queued, not when it is taken, so two neighbours cannot
        // queue it twice.
        if (n->m_QueryStamp != stamp) {
          n->m_QueryStamp = stamp;
          fifo.push_back(n);
        }
      }
      x->m_Slot = static_cast<const CQI*>(queue.Top())->m_Slot;
      bump(x->m_Slot);
      for (COccluder* occluder : x->m_Occluders) {
        // An occluder shared with a region taken earlier keeps its slot, and the use still counts
        // so that the occluders after it avoid that slot.
        if (occluder->m_Slot == -1) occluder->m_Slot = static_cast<const CQI*>(queue.Top())->m_Slot;
        bump(occluder->m_Slot);
      }
    }
  }
}

// With a hierarchy, the number comes from the hierarchy's counter and moves it on, so the next
// call gets a different one; a network without a hierarchy counts for itself.
uint32_t CVisibilityNetwork::TakeStamp() {
  if (m_Hierarchy == nullptr) return ++m_Stamp;
  m_Hierarchy->m_Stamp += 2;
  return m_Hierarchy->m_Stamp;
}

// Draws the volumes at the leaves of a query tree, one colour for the inside tests and another for
// the outside tests. At a combining node it calls itself for the first branch and loops on into
// the second, so a long chain of second branches does not deepen the stack.
void CVisibilityNetwork::DebugDraw(CRenderContext* context, const CSpacialQuery* root) const {
  if (context == nullptr) return;
  for (const CSpacialQuery* node = root; node != nullptr;) {
    uint32_t colour = 0;
    switch (node->m_Type) {
      case CSpacialQuery::kInside:
      case CSpacialQuery::kNotOutside:
        colour = 0xFF0000FFu;
        break;
      case CSpacialQuery::kOutside:
      case CSpacialQuery::kNotInside:
        colour = 0xFFFF0000u;
        break;
      case CSpacialQuery::kAnd:
      case CSpacialQuery::kOr:
      case CSpacialQuery::kXor:
      case CSpacialQuery::kEqual:
        DebugDraw(context, node->m_A);
        node = node->m_B;
        continue;
      default:
        return;
    }
    if (node->m_Volume != nullptr)
      node->m_Volume->DebugDraw(
          [context, colour](const C3DVector& a, const C3DVector& b) { context->DrawLine3D(a, b, colour); });
    return;
  }
}
