#include "render/terrain/PatchNode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"
#include "render/terrain/PatchQuery.h"

namespace {

// Nesting no built tree comes near; deeper node records are damage.
constexpr int kMaxReadDepth = 128;

// A root's inner nodes: all of one size, so a freed one goes on a list and
// the next is taken from it in one step. Chunks come from the process-wide
// pool and go back when the root goes.
class CNodePool : public std::pmr::memory_resource {
 public:
  CNodePool(size_t size, size_t align, std::pmr::memory_resource* upstream)
      : m_Size(std::max(size, sizeof(FreeNode))), m_Align(std::max(align, alignof(FreeNode))),
        m_Upstream(upstream) {
    m_Size = (m_Size + m_Align - 1) / m_Align * m_Align;
  }
  ~CNodePool() override {
    for (void* chunk : m_Chunks) m_Upstream->deallocate(chunk, kChunkBytes, m_Align);
  }
  CNodePool(const CNodePool&) = delete;
  CNodePool& operator=(const CNodePool&) = delete;

  // With no node left, the next nodes are laid out from the first chunk on
  // again, one after another in the order they are made (as the tree's
  // walks visit them), instead of wherever the free list has them.
  void Rewind() {
    if (m_Live != 0) return;
    m_Free = nullptr;
    m_Used = 0;
    m_Next = m_End = nullptr;
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  // Within the size the process-wide pool keeps.
  static constexpr size_t kChunkBytes = 48 * 1024;

  void* do_allocate(size_t bytes, size_t align) override {
    if (bytes > m_Size || align > m_Align) return m_Upstream->allocate(bytes, align);
    ++m_Live;
    if (m_Free != nullptr) {
      FreeNode* node = m_Free;
      m_Free = node->next;
      return node;
    }
    if (m_Next == m_End) {
      if (m_Used == m_Chunks.size())
        m_Chunks.push_back(static_cast<std::byte*>(m_Upstream->allocate(kChunkBytes, m_Align)));
      std::byte* chunk = m_Chunks[m_Used++];
      m_Next = chunk;
      m_End = chunk + kChunkBytes / m_Size * m_Size;
    }
    void* at = m_Next;
    m_Next += m_Size;
    return at;
  }
  void do_deallocate(void* p, size_t bytes, size_t align) override {
    if (bytes > m_Size || align > m_Align) {
      m_Upstream->deallocate(p, bytes, align);
      return;
    }
    --m_Live;
    m_Free = std::construct_at(static_cast<FreeNode*>(p), FreeNode{m_Free});
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  size_t m_Size;
  size_t m_Align;
  std::pmr::memory_resource* m_Upstream;
  std::vector<std::byte*> m_Chunks;
  // Chunks [0, m_Used) are handed out; nodes made and not yet freed.
  size_t m_Used = 0;
  size_t m_Live = 0;
  FreeNode* m_Free = nullptr;
  std::byte* m_Next = nullptr;
  std::byte* m_End = nullptr;
};

}  // namespace

std::pmr::memory_resource* GetPatchLeafBlockPool() {
  // Never destroyed: stores that outlive static destruction still give
  // their blocks back to it.
  static std::pmr::memory_resource* const pool =
      std::make_unique<std::pmr::synchronized_pool_resource>(std::pmr::pool_options{0, 64 * 1024}).release();
  return pool;
}

CPatchNode::CPatchNode() : CPatchChild(0) {
  m_Root = this;
}

CPatchNode::~CPatchNode() {
  DeleteChildren();
}

CPatchLeafStore* CPatchNode::EnsureLeafStore() {
  CPatchNode* root = GetRootNode();
  if (root->m_Store == nullptr) {
    root->m_OwnedStore = std::make_unique<TPatchLeafBlocks<CPatchSquare>>();
    root->m_Store = root->m_OwnedStore.get();
  }
  return root->m_Store;
}

CPatchSquare* CPatchNode::CreateLeaf() {
  CPatchSquare* leaf = EnsureLeafStore()->Make();
  if (leaf != nullptr) leaf->SetParent(this);
  return leaf;
}

void CPatchNode::NodeDeleter::operator()(CPatchNode* node) const {
  std::pmr::memory_resource* home = node->m_Home;
  std::destroy_at(node);
  home->deallocate(node, sizeof(CPatchNode), alignof(CPatchNode));
}

CPatchNode* CPatchNode::CreateChildNode(int slot) {
  CPatchNode* root = GetRootNode();
  if (!root->m_NodePool)
    root->m_NodePool = std::make_unique<CNodePool>(sizeof(CPatchNode), alignof(CPatchNode), GetPatchLeafBlockPool());
  std::pmr::memory_resource* pool = root->m_NodePool.get();
  std::unique_ptr<CPatchNode, NodeDeleter> node(
      std::construct_at(static_cast<CPatchNode*>(pool->allocate(sizeof(CPatchNode), alignof(CPatchNode)))));
  node->m_Home = pool;
  node->SetParent(this);
  m_Children[slot] = node.get();
  m_ChildNodes[slot] = std::move(node);
  return m_ChildNodes[slot].get();
}

void CPatchNode::SetChildLeaf(int slot, CPatchSquare* leaf) {
  m_ChildNodes[slot].reset();
  m_Children[slot] = leaf;
  if (leaf != nullptr) leaf->SetParent(this);
}

void CPatchNode::DeleteChildren() {
  for (int slot = 0; slot < 4; ++slot) {
    m_Children[slot] = nullptr;
    m_ChildNodes[slot].reset();
  }
  if (m_Root == this) {
    m_Table.clear();
    if (m_Store != nullptr) m_Store->Clear();
  }
  m_Leaves = nullptr;
  m_NumLeafs = -1;
}

void CPatchNode::RetireTree() {
  if (m_Root == this && m_Store != nullptr) {
    m_Store->Retire();
    m_Store = nullptr;
  }
  DeleteChildren();
}

void CPatchNode::DropInnerNodes() {
  for (int slot = 0; slot < 4; ++slot) {
    m_Children[slot] = nullptr;
    m_ChildNodes[slot].reset();
  }
  // The next tree's nodes then lie in the order its build makes them.
  if (m_Root == this && m_NodePool) static_cast<CNodePool*>(m_NodePool.get())->Rewind();
}

void CPatchNode::PostLoad() {
  for (CPatchChild* child : m_Children)
    if (child != nullptr) child->PostLoad();
}

void CPatchNode::UpdateBounds(bool recurseNodes, bool refreshLeaves) {
  const CBox* boxes[4] = {nullptr, nullptr, nullptr, nullptr};
  float radii[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int slot = 0; slot < 4; ++slot) {
    CPatchChild* child = m_Children[slot];
    if (child == nullptr) continue;
    if (child->IsLeaf()) {
      if (refreshLeaves) child->RecomputeBounds();
    } else if (recurseNodes) {
      static_cast<CPatchNode*>(child)->UpdateBounds(recurseNodes, refreshLeaves);
    }
    boxes[slot] = &child->m_Box;
    radii[slot] = child->m_Radius;
  }
  SetBoundsFromChildren(boxes, radii);
}

void CPatchNode::UpdateBoundsFrom(const std::vector<LeafBounds>& bounds) {
  if (bounds.size() != m_Table.size()) {
    UpdateBounds(true, false);
    return;
  }
  UpdateBoundsFrom(bounds.data(), m_Table.data(), int32_t(m_Table.size()));
}

void CPatchNode::UpdateBoundsFrom(const LeafBounds* bounds, CPatchSquare* const* table, int32_t size) {
  const CBox* boxes[4] = {nullptr, nullptr, nullptr, nullptr};
  float radii[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The balanced build gives a node's children consecutive runs of its
  // slice in slot order, so the leaf child of a slot is found at the next
  // place of the table without reading the leaf; a leaf elsewhere is read.
  ptrdiff_t next = m_Leaves != nullptr ? m_Leaves - table : -1;
  for (int slot = 0; slot < 4; ++slot) {
    CPatchChild* child = m_Children[slot];
    if (child == nullptr) continue;
    if (next >= 0 && next < ptrdiff_t(size) && table[next] == child) {
      boxes[slot] = &bounds[next].box;
      radii[slot] = bounds[next].radius;
      ++next;
      continue;
    }
    if (!child->IsLeaf()) {
      auto* node = static_cast<CPatchNode*>(child);
      node->UpdateBoundsFrom(bounds, table, size);
      next = node->m_Leaves != nullptr ? node->m_Leaves - table + node->m_NumLeafs : -1;
    }
    boxes[slot] = &child->m_Box;
    radii[slot] = child->m_Radius;
  }
  SetBoundsFromChildren(boxes, radii);
}

void CPatchNode::SetBoundsFromChildren(const CBox* const boxes[4], const float radii[4]) {
  bool any = false;
  for (int slot = 0; slot < 4; ++slot) {
    if (boxes[slot] == nullptr) continue;
    if (!any)
      m_Box = *boxes[slot];
    else
      m_Box.Union(*boxes[slot]);
    any = true;
  }
  if (!any) m_Box = CBox();
  const C3DVector centre = (m_Box.min + m_Box.max) * 0.5f;
  m_Radius = 0.5f * (m_Box.max - m_Box.min).Length();
  for (int slot = 0; slot < 4; ++slot) {
    if (boxes[slot] == nullptr) continue;
    const C3DVector c = (boxes[slot]->min + boxes[slot]->max) * 0.5f;
    m_Radius = std::max(m_Radius, (c - centre).Length() + radii[slot]);
  }
}

void CPatchNode::RecomputeBounds() {
  UpdateBounds(true, true);
}

void CPatchNode::BoundsChanged() {
  UpdateBounds(false, false);
  if (m_Parent != nullptr) m_Parent->BoundsChanged();
}

void CPatchNode::CreateLeaves(int32_t count, const std::function<void(int32_t, CPatchSquare*)>& fill) {
  DeleteChildren();
  const int32_t total = std::max(count, 0);
  m_Table.reserve(size_t(total));
  for (int32_t k = 0; k < total; ++k) {
    CPatchSquare* leaf = CreateLeaf();
    if (fill) fill(k, leaf);
    m_Table.push_back(leaf);
  }
  if (m_Store != nullptr) m_Store->EndRetired();
  m_Leaves = m_Table.data();
  m_NumLeafs = total;
}

void CPatchNode::BuildGrid(int32_t columns, int32_t rows, CPatchSquare** leaves, int32_t count) {
  if (columns < 0) columns = 0;
  if (rows < 0) rows = 0;
  if (m_Root == this) {
    CreateLeaves(columns * rows);
  } else {
    DeleteChildren();
    m_Leaves = leaves;
    m_NumLeafs = count;
  }
  if (columns <= 2 && rows <= 2) {
    for (int32_t c = 0; c < columns; ++c)
      for (int32_t r = 0; r < rows; ++r) SetChildLeaf(c + 2 * r, m_Leaves[c * rows + r]);
    return;
  }
  if (columns == 0 || rows == 0) return;
  int32_t c1 = columns / 2, c2 = columns - c1, r1 = rows / 2, r2 = rows - r1;
  if (columns < 3) c1 = columns, c2 = 0;
  if (rows < 3) r1 = rows, r2 = 0;
  struct Part {
    int slot;
    int32_t w, h;
  };
  const Part parts[4] = {{0, c1, r1}, {2, c1, r2}, {1, c2, r1}, {3, c2, r2}};
  int32_t offset = 0;
  for (const Part& p : parts) {
    if (p.w == 0 || p.h == 0) continue;
    CreateChildNode(p.slot)->BuildGrid(p.w, p.h, m_Leaves + offset, p.w * p.h);
    offset += p.w * p.h;
  }
}

void CPatchNode::BuildByIndex(CPatchSquare** slice, int32_t count) {
  m_Leaves = slice;
  m_NumLeafs = count;
  if (count <= 4) {
    for (int32_t k = 0; k < count; ++k) SetChildLeaf(int(k), slice[k]);
    return;
  }
  const int32_t part = (count + 3) / 4;
  int32_t offset = 0;
  for (int slot = 0; slot < 4 && offset < count; ++slot) {
    const int32_t n = std::min(part, count - offset);
    if (n == 1) {
      SetChildLeaf(slot, slice[offset]);
    } else {
      CPatchNode* child = CreateChildNode(slot);
      child->m_Box = m_Box;
      child->BuildByIndex(slice + offset, n);
    }
    offset += n;
  }
}

// Per axis (x, y): the middle of the leaf's box and an eighth of its width.
struct CPatchNode::SplitKey {
  float mid[2];
  float eighth[2];
};

void CPatchNode::BuildFromLeaves(CPatchSquare** leaves, int32_t count) {
  if (leaves != nullptr) {
    m_Leaves = leaves;
    m_NumLeafs = count;
  }
  if (m_NumLeafs < 1 || m_Leaves == nullptr) return;
  // Each level of the split walks every leaf of its slices: it reads them
  // from one compact array instead of from the leaves themselves, which a
  // large terrain spreads over megabytes. Kept per thread with its room.
  static thread_local std::vector<SplitKey> keys;
  keys.resize(size_t(m_NumLeafs));
  for (int32_t k = 0; k < m_NumLeafs; ++k) {
    const CBox& box = m_Leaves[k]->m_Box;
    keys[size_t(k)] = {{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f},
                       {(box.max.x - box.min.x) / 8.0f, (box.max.y - box.min.y) / 8.0f}};
  }
  SplitSpatially(m_Leaves, keys.data(), m_NumLeafs);
}

void CPatchNode::SplitSpatially(CPatchSquare** slice, SplitKey* keys, int32_t count) {
  m_Leaves = slice;
  m_NumLeafs = count;
  const C3DVector centre = (m_Box.min + m_Box.max) * 0.5f;

  // Splits a run along an axis, below first; answers the size of the part
  // below.
  auto split = [](CPatchSquare** run, SplitKey* key, int32_t n, int axis, float c) -> int32_t {
    float up = 0.0f, down = 0.0f;
    auto offset = [&](int32_t k) { return key[k].mid[axis] - c; };
    auto straddles = [&](int32_t k) { return std::fabs(offset(k)) < key[k].eighth[axis]; };
    for (int32_t k = 0; k < n; ++k) {
      if (!straddles(k)) continue;
      const float d = offset(k);
      if (d >= 0.0f)
        up += d;
      else
        down -= d;
    }
    auto above = [&](int32_t k) {
      const bool s = straddles(k);
      if (!s || n <= 2) return offset(k) >= 0.0f;
      return up >= down;
    };
    int32_t f = 0, b = n - 1;
    while (f <= b) {
      if (!above(f)) {
        ++f;
      } else if (above(b)) {
        --b;
      } else {
        std::swap(run[f], run[b]);
        std::swap(key[f], key[b]);
        ++f;
        --b;
      }
    }
    return f;
  };
  const int32_t n = m_NumLeafs;
  const int32_t xBelow = split(m_Leaves, keys, n, 0, centre.x);
  const int32_t yBelowLow = split(m_Leaves, keys, xBelow, 1, centre.y);
  const int32_t yBelowHigh = split(m_Leaves + xBelow, keys + xBelow, n - xBelow, 1, centre.y);
  const int32_t sizes[4] = {yBelowLow, xBelow - yBelowLow, yBelowHigh, n - xBelow - yBelowHigh};
  if (sizes[0] > 0 && sizes[0] >= n)
    plat::debug::OutputDebugString("CPatchNode::BuildFromLeaves: check n < m_NumLeafs failed\n");
  // A split that leaves every leaf in one group separates nothing (leaves on
  // one spot): further splits would recurse without end, so the group is
  // held by index, four per node.
  for (int32_t s : sizes)
    if (s == n && n > 1) {
      BuildByIndex(m_Leaves, n);
      return;
    }
  const int slots[4] = {0, 2, 1, 3};
  int32_t offset = 0;
  for (int g = 0; g < 4; ++g) {
    const int slot = slots[g];
    const int32_t size = sizes[g];
    if (size == 1) {
      SetChildLeaf(slot, m_Leaves[offset]);
    } else if (size > 1) {
      CPatchNode* child = CreateChildNode(slot);
      child->m_Box = m_Box;
      if (slot & 1)
        child->m_Box.min.x = centre.x;
      else
        child->m_Box.max.x = centre.x;
      if (slot & 2)
        child->m_Box.min.y = centre.y;
      else
        child->m_Box.max.y = centre.y;
      child->SplitSpatially(m_Leaves + offset, keys + offset, size);
    }
    offset += size;
  }
}

void CPatchNode::GetPatchesNearPoint(const C3DVector& point, float radius, std::vector<CPatchSquare*>& out,
                                     const CPatchSquare* excluded) {
  CPatchConerPointQuery query(point, radius, excluded);
  WalkQuery(&query, out);
}

bool CPatchNode::WriteNode(CPatchStream& stream) {
  uint8_t version = 0;
  if (!PatchFileMove(stream, &version, 1, true) || !CPatchChild::Serialize(stream, true)) return false;
  uint32_t count = uint32_t(m_NumLeafs < 0 ? 0 : m_NumLeafs);
  if (!PatchFileMove(stream, &count, 4, true)) return false;
  if (m_Root == this) {
    std::string open = "[LEAFS]", close = "{LEAFS}";
    if (!SerializeString(open, stream, true)) return false;
    for (int32_t k = 0; k < m_NumLeafs; ++k)
      if (!m_Table[size_t(k)]->Serialize(stream, true)) return false;
    if (!SerializeString(close, stream, true)) return false;
  }
  for (CPatchChild* child : m_Children) {
    uint16_t code = 65535;
    if (child != nullptr) code = child->IsLeaf() ? static_cast<CPatchSquare*>(child)->m_LeafIndex : 65534;
    if (!PatchFileMove(stream, &code, 2, true)) return false;
    if (code == 65534 && !static_cast<CPatchNode*>(child)->WriteNode(stream)) return false;
  }
  return true;
}

bool CPatchNode::ReadNode(CPatchStream& stream, int32_t start, int32_t limit, int depth,
                          std::vector<LeafBounds>& bounds) {
  uint8_t version = 0;
  if (!PatchFileMove(stream, &version, 1, false) || version != 0 || !CPatchChild::Serialize(stream, false))
    return false;
  uint32_t count = 0;
  if (!PatchFileMove(stream, &count, 4, false)) return false;
  CPatchNode* root = GetRootNode();
  if (root == this) {
    // Every leaf needs its record: a count the rest of the file cannot hold
    // is refused before anything is made.
    if (count > uint32_t(kMaxLeaves) ||
        uint64_t(count) * CPatchSquare::kMinimumRecordBytes > uint64_t(stream.Left()))
      return false;
    std::string open = "[LEAFS]", close = "{LEAFS}";
    if (!SerializeString(open, stream, false)) return false;
    m_NumLeafs = int32_t(count);
    // Each leaf is made, read and given its box in one go, while its
    // memory and its record are at hand.
    const bool read = EnsureLeafStore()->ReadLeaves(this, stream, count, m_Table, bounds);
    m_Leaves = m_Table.data();
    if (!read || !SerializeString(close, stream, false)) return false;
    start = 0;
  } else {
    if (int64_t(count) > int64_t(limit)) return false;
    m_Leaves = root->m_Table.data() + start;
    m_NumLeafs = int32_t(count);
  }
  // Each child code names the next leaf of this node's slice or a node that
  // takes the next run of it; the slice must come out exactly covered.
  // A leaf child's box is taken from what the read noted, not from the leaf
  // (by now the leaves of a large tree are far out of the cache).
  const CBox* boxes[4] = {nullptr, nullptr, nullptr, nullptr};
  float radii[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t offset = 0;
  for (int slot = 0; slot < 4; ++slot) {
    uint16_t code = 0;
    if (!PatchFileMove(stream, &code, 2, false)) return false;
    if (code == 65535) continue;
    if (code == 65534) {
      if (depth >= kMaxReadDepth) return false;
      CPatchNode* child = CreateChildNode(slot);
      if (!child->ReadNode(stream, start + offset, m_NumLeafs - offset, depth + 1, bounds)) return false;
      offset += child->m_NumLeafs;
      boxes[slot] = &child->m_Box;
      radii[slot] = child->m_Radius;
      continue;
    }
    if (offset >= m_NumLeafs || int32_t(code) != start + offset) return false;
    SetChildLeaf(slot, root->m_Table[size_t(code)]);
    boxes[slot] = &bounds[size_t(code)].box;
    radii[slot] = bounds[size_t(code)].radius;
    ++offset;
  }
  if (offset != m_NumLeafs) return false;
  SetBoundsFromChildren(boxes, radii);
  return true;
}

bool CPatchNode::Serialize(CPatchStream& stream, bool writing) {
  if (writing) {
    if (m_Root == this) {
      // Numbers past the limit would be read back as node marks.
      if (m_Table.size() > size_t(kMaxLeaves)) {
        DebugPrintf("CPatchNode: a tree of %zu patches cannot be written (at most %d).\n", m_Table.size(),
                    kMaxLeaves);
        return false;
      }
      for (size_t k = 0; k < m_Table.size(); ++k) m_Table[k]->m_LeafIndex = uint16_t(k);
    }
    return WriteNode(stream);
  }
  // A root that holds no tree (as a new one after the last tree was
  // retired into the store) has nothing to drop: clearing the store here
  // would end the retired leaves in a walk of their own, where the read
  // ends each as a new leaf takes its place.
  if (m_Root == this &&
      !(m_Table.empty() && m_Children[0] == nullptr && m_Children[1] == nullptr && m_Children[2] == nullptr &&
        m_Children[3] == nullptr))
    DeleteChildren();
  // The leaves' boxes as the read notes them; kept per thread with its room.
  static thread_local std::vector<LeafBounds> bounds;
  if (ReadNode(stream, 0, 0, 0, bounds)) return true;
  // A damaged tree is never kept half made.
  if (m_Root == this) DeleteChildren();
  return false;
}
