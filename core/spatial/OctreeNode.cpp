/*
 * Keeps the cells of the octree and the object entries listed in them. Insertion walks down from a
 * cell, making children where the placement rule asks for them, and ends in AddHere, which writes
 * the list entries and, for a moving object, the link by which they are later dropped. Prune and
 * Optimize take away cells left empty. Dropped entries and pruned cells wait in per-thread spare
 * lists for reuse. The renderables mark says that a cell or one below it lists a renderable, so
 * filling or emptying m_Renderables has to be passed upwards.
 */
#include "core/spatial/OctreeNode.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "core/diag/DebugLog.h"

namespace {

RenderInstanceNamer s_RenderInstanceNamer = nullptr;

OctreeEntryList& SpareEntries() {
  thread_local OctreeEntryList spare;
  return spare;
}

// Cells waiting to be used again, chained through their first child slot.
struct SpareNodeList {
  COctreeNode* head = nullptr;
  size_t count = 0;

  SpareNodeList() = default;
  SpareNodeList(const SpareNodeList&) = delete;
  SpareNodeList& operator=(const SpareNodeList&) = delete;
  ~SpareNodeList() { Release(); }

  void Release() {
    while (head != nullptr) {
      COctreeNode* node = head;
      head = node->m_Children[0];
      // The chain is cut before the delete: the destructor deletes whatever hangs in the child
      // slots and would free the next spare cell, which head already points to.
      node->m_Children[0] = nullptr;
      delete node;
    }
    count = 0;
  }
};

SpareNodeList& SpareNodes() {
  thread_local SpareNodeList spare;
  return spare;
}

}  // namespace

void COctreeNode::ReserveEntries(size_t count) {
  OctreeEntryList fresh(count, nullptr);
  SpareEntries().splice(SpareEntries().begin(), fresh);
}

void COctreeNode::ReleaseEntries(size_t count) {
  OctreeEntryList& spare = SpareEntries();
  auto last = spare.begin();
  // Stops at the end of the list, so asking for more entries than are spare frees those there are.
  for (size_t i = 0; i < count && last != spare.end(); ++i) ++last;
  spare.erase(spare.begin(), last);
}

size_t COctreeNode::GetSpareEntryCount() {
  return SpareEntries().size();
}

COctreeNode* COctreeNode::MakeNode(const CBox& box, COctreeNode* parent) {
  SpareNodeList& spare = SpareNodes();
  if (spare.head == nullptr) return new COctreeNode(box, parent);
  COctreeNode* node = spare.head;
  spare.head = node->m_Children[0];
  // Slot 0 held the chain. RecycleNode left the other slots and both lists empty, and Reset relies
  // on that, as it touches neither.
  node->m_Children[0] = nullptr;
  --spare.count;
  node->Reset(box, parent);
  return node;
}

void COctreeNode::RecycleNode(COctreeNode* node) {
  if (node == nullptr) return;
  // Its lists' entries (none in a pruned cell) wait with the others; its
  // children, when it has any, are not kept.
  OctreeEntryList& entries = SpareEntries();
  entries.splice(entries.begin(), node->m_Objects);
  entries.splice(entries.begin(), node->m_Renderables);
  // Clear also empties the parent's slot and deletes the children, so slot 0 is free for the chain
  // only afterwards.
  node->Clear();
  SpareNodeList& spare = SpareNodes();
  node->m_Children[0] = spare.head;
  spare.head = node;
  ++spare.count;
}

void COctreeNode::ReleaseSpareNodes() {
  SpareNodes().Release();
}

size_t COctreeNode::GetSpareNodeCount() {
  return SpareNodes().count;
}

// Both branches put the entry at the front; AddHere counts on this when it stores begin() as the
// link.
void COctreeNode::PushEntry(OctreeEntryList& list, CBoundedObject* object) {
  OctreeEntryList& spare = SpareEntries();
  if (spare.empty()) {
    list.push_front(object);
    return;
  }
  list.splice(list.begin(), spare, spare.begin());
  list.front() = object;
}

void COctreeNode::DropEntry(OctreeEntryList& list, OctreeEntryList::iterator entry) {
  OctreeEntryList& spare = SpareEntries();
  spare.splice(spare.begin(), list, entry);
}

bool COctreeNode::DropEntries(OctreeEntryList& list, const CBoundedObject* object) {
  bool dropped = false;
  for (auto it = list.begin(); it != list.end();) {
    // Taken before the drop, since the dropped entry then sits in the spare list and stepping from
    // it would leave this one.
    const auto next = std::next(it);
    if (*it == object) {
      DropEntry(list, it);
      dropped = true;
    }
    it = next;
  }
  return dropped;
}

void SetRenderInstanceNamer(RenderInstanceNamer namer) {
  s_RenderInstanceNamer = namer;
}

RenderInstanceNamer GetRenderInstanceNamer() {
  return s_RenderInstanceNamer;
}

COctreeNode::COctreeNode(const CBox& box, COctreeNode* parent) {
  Reset(box, parent);
}

void COctreeNode::Reset(const CBox& box, COctreeNode* parent) {
  m_Bounds = CBoundedBase();
  m_Bounds.m_Bounds = box;
  m_Centre = (box.min + box.max) * 0.5f;
  m_Parent = parent;
  // Queries raise the tree's stamp before they walk, so after Init the first one uses 1 and a cell
  // with 0 counts as unvisited.
  m_Stamp = 0;
  const uint32_t depth = parent ? parent->GetDepth() + 1 : 0;
  m_Flags = (depth & kOctreeDepthMask) | kOctreeLeaf;
}

COctreeNode::~COctreeNode() {
  Clear();
  m_Renderables.clear();
}

bool COctreeNode::HasChildren() const {
  for (COctreeNode* c : m_Children)
    if (c) return true;
  return false;
}

CBox COctreeNode::GetChildBox(int i) const {
  const CBox& b = GetBox();
  const C3DVector half = (b.max - b.min) * 0.5f;
  // For a box from 0 to 8 on each axis, child 5 (binary 101) gets x 4 to 8, y 0 to 4 and z 4 to 8.
  const float bit[3] = {float((i >> 2) & 1), float((i >> 1) & 1), float(i & 1)};
  CBox out;
  for (int a = 0; a < 3; ++a) {
    out.min[a] = b.min[a] + half[a] * bit[a];
    out.max[a] = out.min[a] + half[a];
  }
  return out;
}

COctreeNode* COctreeNode::CreateChild(int i) {
  COctreeNode* child = MakeNode(GetChildBox(i), this);
  m_Children[i] = child;
  m_Flags &= ~uint32_t(kOctreeLeaf);
  return child;
}

// Starts with all eight children and strikes out a half for each centre plane the box lies clear
// of. With the centre at 4 on each axis, a box of x 1 to 2, y 3 to 5, z 5 to 6 gives 0x0F & 0xAA =
// 0x0A, children 1 and 3. A box whose max equals the centre keeps both halves. Only the centre
// planes are tested, so a box outside the cell still gets a mask.
uint32_t COctreeNode::GetChildMask(const CBox& box) const {
  static const uint32_t kLower[3] = {0x0F, 0x33, 0x55};
  static const uint32_t kUpper[3] = {0xF0, 0xCC, 0xAA};
  uint32_t mask = 0xFF;
  for (int a = 0; a < 3; ++a) {
    if (box.max[a] < m_Centre[a])
      mask &= kLower[a];
    else if (box.min[a] >= m_Centre[a])
      mask &= kUpper[a];
  }
  return mask;
}

void COctreeNode::AddHere(CBoundedObject* object) {
  if (!m_Parent && (object->m_Flags & kBoundedRenderable)) {
    DebugPrintf("Renderable object added to root! ");
    const CMeshInstance* instance = object->m_RenderInstance;
    if (instance)
      DebugPrintf("Mesh = %s \n", s_RenderInstanceNamer != nullptr ? s_RenderInstanceNamer(instance) : "?");
    else
      DebugPrintf("No Mesh\n");
  }
  PushEntry(m_Objects, object);
  // Must follow the push directly, while begin() is still the new entry. Static objects have no
  // m_Links and are found by their box instead.
  if (object->m_Links) object->m_Links->push_back({this, m_Objects.begin()});
  if (object->m_Flags & kBoundedRenderable) {
    PushEntry(m_Renderables, object);
    MarkRenderablesUp();
  }
}

void COctreeNode::Insert(CBoundedObject* object, int budget) {
  const uint32_t depth = GetDepth();
  // The budget falls by one per level but cannot stop the walk above depth 5: from the root, a
  // budget of 3 reaches 0 at depth 3 and the object is still carried on to depth 5.
  if (budget <= 0 && depth > 4) {
    AddHere(object);
    return;
  }
  const uint32_t mask = GetChildMask(object->m_Bounds);
  // The mask has 1, 2, 4 or 8 bits, so more than 4 means the box straddles all three centre
  // planes.
  if (depth > 4 && std::popcount(mask) > 4) {
    AddHere(object);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1u << i))) continue;
    COctreeNode* child = m_Children[i] ? m_Children[i] : CreateChild(i);
    child->Insert(object, budget - 1);
  }
}

void COctreeNode::InsertToDepth(CBoundedObject* object, uint32_t target, uint32_t minDepth) {
  const uint32_t depth = GetDepth();
  // Tested before minDepth, so a smaller target wins: with target 2 and minDepth 4 the object is
  // listed at depth 2.
  if (depth >= target) {
    AddHere(object);
    return;
  }
  const uint32_t mask = GetChildMask(object->m_Bounds);
  if (depth >= minDepth && std::popcount(mask) > 4) {
    AddHere(object);
    return;
  }
  if (depth < minDepth) {
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      COctreeNode* child = m_Children[i] ? m_Children[i] : CreateChild(i);
      child->InsertToDepth(object, target, minDepth);
    }
    return;
  }
  // From minDepth on it is all or nothing. If one overlapped child is missing, the object is
  // listed here, since going down only into the others would leave part of its box without a cell.
  bool missing = IsLeaf();
  for (int i = 0; i < 8 && !missing; ++i)
    if ((mask & (1u << i)) && !m_Children[i]) missing = true;
  if (missing) {
    AddHere(object);
    return;
  }
  for (int i = 0; i < 8; ++i)
    if (mask & (1u << i)) m_Children[i]->InsertToDepth(object, target, minDepth);
}

// The climb ends at the first node that lists objects, has children left or is the root, so the
// root is never recycled. This node itself may be recycled on the way, so a caller must not use it
// afterwards.
void COctreeNode::Prune(COctreeNode* child) {
  COctreeNode* node = this;
  while (node) {
    if (child) {
      for (COctreeNode*& slot : node->m_Children) {
        if (slot == child) {
          RecycleNode(child);  // detaches itself from the slot
          slot = nullptr;
          break;
        }
      }
    }
    if (!node->m_Objects.empty() || !node->m_Parent || node->HasChildren()) return;
    child = node;
    node = node->m_Parent;
  }
}

bool COctreeNode::EraseObject(CBoundedObject* object) {
  DropEntries(m_Objects, object);
  const bool had = !m_Renderables.empty();
  DropEntries(m_Renderables, object);
  return had && m_Renderables.empty();
}

// Takes the object out of every cell below the parent and lists it once in the parent, however
// many siblings held it. Needs a parent, so it must not be called on the root.
void COctreeNode::MoveObjectUp(CBoundedObject* object) {
  COctreeNode* parent = m_Parent;
  const CBox& pb = parent->GetBox();
  bool listedInParent = false;
  if (object->m_Links) {
    std::vector<CHierarchyLink>& links = *object->m_Links;
    size_t keep = 0;
    for (size_t i = 0; i < links.size(); ++i) {
      COctreeNode* node = links[i].node;
      const C3DVector& c = node->m_Centre;
      // Deeper rather than smaller: in a flat tree every cell has volume 0.
      const bool below = c.x >= pb.min.x && c.x <= pb.max.x && c.y >= pb.min.y && c.y <= pb.max.y &&
                         c.z >= pb.min.z && c.z <= pb.max.z && node->GetDepth() > parent->GetDepth();
      if (below) {
        DropEntry(node->m_Objects, links[i].entry);
        const bool had = !node->m_Renderables.empty();
        DropEntries(node->m_Renderables, object);
        if (had && node->m_Renderables.empty()) node->ClearRenderablesUp();
        continue;
      }
      if (node == parent) listedInParent = true;
      // Kept links are packed to the front; the resize below must come before AddHere, which
      // appends the parent's link.
      links[keep++] = links[i];
    }
    links.resize(keep);
  } else {
    std::vector<COctreeNode*> nodes;
    for (COctreeNode* c : parent->m_Children)
      if (c) c->CollectSubtree(nodes);
    for (COctreeNode* node : nodes)
      if (node->EraseObject(object)) node->ClearRenderablesUp();
    listedInParent =
        std::find(parent->m_Objects.begin(), parent->m_Objects.end(), object) != parent->m_Objects.end();
  }
  if (!listedInParent) parent->AddHere(object);
}

// Children go first, so objects they pass up count towards this cell's size and may climb further
// in the same pass. With a threshold of 15, a cell at depth 5 or deeper hands up 14 objects but
// keeps 15.
void COctreeNode::Optimize(uint32_t threshold) {
  for (COctreeNode*& child : m_Children) {
    if (!child) continue;
    child->Optimize(threshold);
    if (child->m_Objects.empty() && child->IsLeaf()) {
      delete child;
      child = nullptr;
    }
  }
  if (!HasChildren()) m_Flags |= kOctreeLeaf;
  if (m_Objects.size() >= threshold || GetDepth() <= 4 || !m_Parent) return;
  // A copy, because MoveObjectUp drops entries from m_Objects during the loop.
  const std::vector<CBoundedObject*> copy(m_Objects.begin(), m_Objects.end());
  for (CBoundedObject* object : copy) MoveObjectUp(object);
}

// May stop at the first marked node, because the ancestors of a marked node are marked too.
void COctreeNode::MarkRenderablesUp() {
  for (COctreeNode* node = this; node && !(node->m_Flags & kOctreeHasRenderables); node = node->m_Parent)
    node->m_Flags |= kOctreeHasRenderables;
}

// The caller must have found this cell's own renderables empty, as only those of the ancestors are
// checked here. A marked child or a parent with renderables of its own ends the climb.
void COctreeNode::ClearRenderablesUp() {
  COctreeNode* node = this;
  while (node && (node->m_Flags & kOctreeHasRenderables)) {
    for (COctreeNode* c : node->m_Children)
      if (c && (c->m_Flags & kOctreeHasRenderables)) return;
    node->m_Flags &= ~uint32_t(kOctreeHasRenderables);
    COctreeNode* parent = node->m_Parent;
    if (!parent || !parent->m_Renderables.empty()) return;
    node = parent;
  }
}

// Touching boxes count as overlapping. Child boxes lie within this one, so a miss here rules out
// the whole subtree.
void COctreeNode::CollectNodesInBox(std::vector<COctreeNode*>& out, const CBox& box) {
  const CBox& b = GetBox();
  for (int a = 0; a < 3; ++a)
    if (!(box.min[a] <= b.max[a] && box.max[a] >= b.min[a])) return;
  out.push_back(this);
  for (COctreeNode* c : m_Children)
    if (c) c->CollectNodesInBox(out, box);
}

void COctreeNode::CollectSubtree(std::vector<COctreeNode*>& out) {
  out.push_back(this);
  for (COctreeNode* c : m_Children)
    if (c) c->CollectSubtree(out);
}

void COctreeNode::Clear() {
  m_Objects.clear();
  for (COctreeNode*& c : m_Children) {
    if (!c) continue;
    c->m_Parent = nullptr;  // it must not detach itself from us again
    delete c;
    c = nullptr;
  }
  // Empties the slot that points here, so deleting a cell directly leaves its parent no dangling
  // child.
  if (m_Parent) {
    for (COctreeNode*& slot : m_Parent->m_Children)
      if (slot == this) slot = nullptr;
    m_Parent = nullptr;
  }
}
