#include "core/spatial/Octree.h"

#include <cmath>

#include "core/diag/DebugLog.h"

COctree* g_Octree = nullptr;

namespace {
// Deeper cells than this would have boxes too small to hold a float apart.
constexpr uint32_t kMaxPlacementDepth = 32;
}  // namespace

COctree::COctree() {
  m_PickBest.Reset();
  g_Octree = this;
}

COctree::~COctree() {
  ClearAll();
  if (g_Octree == this) g_Octree = nullptr;
}

void COctree::Init(const CBox& box) {
  if (m_Root) ClearAll();
  m_Root = new COctreeNode(box, nullptr);
  m_MaxDepth = 5;
  m_Stamp = 0;
}

void COctree::ClearAll() {
  BoundedObjectList all;
  CollectAll(&all, 0, true);
  for (CBoundedObject* object : all) {
    if (object->m_Links) {
      // A moving object's entries go back to the spare list, where the
      // object's next placement finds them.
      for (const CHierarchyLink& link : *object->m_Links) {
        COctreeNode::DropEntry(link.node->m_Objects, link.entry);
        COctreeNode::DropEntries(link.node->m_Renderables, object);
      }
      object->m_Links->clear();
    }
    object->m_Flags &= ~uint32_t(kBoundedRegistered);
  }
  if (m_Root) {
    delete m_Root;
    m_Root = nullptr;
  }
  COctreeNode::ReleaseSpareNodes();
}

void COctree::DeleteSkeleton(const CBox& box) {
  CollectAll(nullptr, 0, false);
  const BoundedObjectList objects = m_Results;
  ClearAll();
  Init(box);
  for (CBoundedObject* object : objects) PlaceDynamic(object);
}

void COctree::FixLinks(CBoundedObject* object) {
  object->m_Flags |= kBoundedRegistered;
  // An object may carry the stamp of a query of an earlier tree; it must not
  // match one of ours, or the next queries would skip it.
  object->m_QueryStamp = m_Stamp;
  if (object->m_Flags & kBoundedStatic) {
    if (object->m_Links) COctreeNode::ReleaseEntries(kDynamicEntriesReserved);
    object->m_Links.reset();
  } else if (!object->m_Links) {
    object->m_Links = std::make_unique<std::vector<CHierarchyLink>>();
    // A moving object is relisted every frame; with room for the cells it
    // can span, crossing into more of them does not grow the list.
    object->m_Links->reserve(kDynamicLinksReserved);
    COctreeNode::ReserveEntries(kDynamicEntriesReserved);
  }
}

int COctree::ComputePlacementLevels(const CBox& box, int limit) const {
  const C3DVector s = box.max - box.min;
  const CBox& rb = m_Root->GetBox();
  C3DVector cell = (rb.max - rb.min) * 0.5f;
  int levels = 0;
  while (levels < limit) {
    float n = 1.0f;
    for (int a = 0; a < 3; ++a) {
      // A flat root axis: a flat object spans one cell on it, anything else
      // every cell there is.
      float ratio = cell[a] > 0.0f ? s[a] / cell[a] : (s[a] > 0.0f ? INFINITY : 0.0f);
      n *= std::ceil(ratio + 0.001f) + 1.0f;
    }
    if (n > 15.0f) break;
    ++levels;
    cell *= 0.5f;
  }
  return levels;
}

namespace {
size_t CountEntries(const std::vector<COctreeNode*>& nodes, const CBoundedObject* object) {
  size_t n = 0;
  for (const COctreeNode* node : nodes)
    for (const CBoundedObject* o : node->m_Objects) n += (o == object);
  return n;
}

bool Contains(const CBox& outer, const CBox& inner) {
  for (int a = 0; a < 3; ++a)
    if (!(outer.min[a] <= inner.min[a] && inner.max[a] <= outer.max[a])) return false;
  return true;
}
}  // namespace

void COctree::PlaceDynamic(CBoundedObject* object) {
  if (!m_Root) return;
  FixLinks(object);
  const int levels = ComputePlacementLevels(object->m_Bounds, int(m_MaxDepth));
  if (Contains(m_Root->GetBox(), object->m_Bounds))
    m_Root->InsertToDepth(object, uint32_t(levels + 1), 4);
  else
    m_Root->AddHere(object);
}

void COctree::PlaceStatic(CBoundedObject* object) {
  if (!m_Root) return;
  FixLinks(object);
  const int levels = ComputePlacementLevels(object->m_Bounds, 7);
  if (Contains(m_Root->GetBox(), object->m_Bounds))
    m_Root->Insert(object, levels);
  else
    m_Root->AddHere(object);
}

void COctree::PlaceAtDepth(CBoundedObject* object, uint32_t depth, bool staticRule) {
  if (!m_Root) {
    DebugPrintf("COctree: object placed before the tree has a root, ignored\n");
    return;
  }
  if (depth > kMaxPlacementDepth) {
    DebugPrintf("COctree: placement depth %u cut to %u\n", depth, kMaxPlacementDepth);
    depth = kMaxPlacementDepth;
  }
  FixLinks(object);
  if (staticRule)
    m_Root->Insert(object, int(depth));
  else
    m_Root->InsertToDepth(object, depth, depth);
}

void COctree::Add(CBoundedObject* object, bool dynamic) {
  if (!object) return;
  if (!m_Root) {
    DebugPrintf("COctree: object added before the tree has a root, ignored\n");
    return;
  }
  object->SetDynamic(dynamic);
  if (dynamic)
    PlaceDynamic(object);
  else
    PlaceStatic(object);
}

void COctree::Update(CBoundedObject* object, const CBox& box) {
  if (!object) return;
  Remove(object);
  object->m_Bounds = box;
  Add(object, !(object->m_Flags & kBoundedStatic));
}

void COctree::Optimize() {
  if (m_Root) m_Root->Optimize(15);
}

void COctree::Remove(CBoundedObject* object) {
  if (!object) return;
  object->m_Flags &= ~uint32_t(kBoundedRegistered);
  if (object->m_Links) {
    // Pruning never deletes a node that a later link names: that node still
    // lists the object, so it and its ancestors stay.
    for (const CHierarchyLink& link : *object->m_Links) {
      COctreeNode* node = link.node;
      COctreeNode::DropEntry(node->m_Objects, link.entry);
      const bool emptied = COctreeNode::DropEntries(node->m_Renderables, object) && node->m_Renderables.empty();
      if (emptied) node->ClearRenderablesUp();
      node->Prune(nullptr);
    }
    object->m_Links->clear();
    return;
  }
  if (!m_Root) return;
  CBox box = object->m_Bounds;
  box.Grow(0.1f);
  std::vector<COctreeNode*> nodes;
  m_Root->CollectNodesInBox(nodes, box);
  if (nodes.empty()) nodes.push_back(m_Root);
  const size_t listed = CountEntries(nodes, object);
  if (listed == 0) {
    // Its box was changed behind our back: look everywhere rather than keep
    // entries that would name the object after it is gone.
    nodes.clear();
    m_Root->CollectSubtree(nodes);
  }
  for (COctreeNode* node : nodes) {
    node->EraseObject(object);
    if ((object->m_Flags & kBoundedRenderable) && node->m_Renderables.empty()) node->ClearRenderablesUp();
  }
}
