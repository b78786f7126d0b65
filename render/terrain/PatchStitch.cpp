// Linking and turning the patches of a tree, the cell grid of the linked
// patches, the balanced rebuild over it, and the edge smoothing.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/diag/DebugLog.h"
#include "render/terrain/PatchCellGrid.h"
#include "render/terrain/PatchCellSums.h"
#include "render/terrain/PatchNode.h"

namespace {

// The corners of a leaf in the order P0, P3, P12, P15.
constexpr int kCornerPoints[4] = {0, 3, 12, 15};

// The stitching's view of the leaves: for each leaf (by its rank, the order
// in which the tree's walk meets it) its corners as it is turned so far, its
// links and its quarter turns, and a grid of the corners that answers which
// leaves lie near a point as the tree's corner-point query does (the same
// leaves in the same order). The stitching works on these compact arrays
// and writes the turns and links to the leaves at the end in one pass: on a
// large terrain the leaves spread over megabytes, and visiting them in the
// order the stitching spreads made it grow faster than the terrain.
//
// A leaf qualifies for a point when one of its corners lies within the
// radius and every node between the root and the leaf overlaps the query's
// box (the walk's pruning); answers come in the walk's order (child slot 3
// first). Turning a leaf moves its corners between the four slots but not in
// space, so the grid holds while the stitching turns leaves. The grid's cells
// live in flat arrays found through an open-addressed table.
class CornerIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Links at and above this name a leaf outside the table and the tree, as
  // a leaf had it before the stitching (ranks stay far below: a tree has at
  // most 65534 leaves).
  static constexpr uint32_t kForeign = 0x80000000u;

  // made: leaves whose corners are taken from the list instead of from the
  // leaves (see CPatchNode::LinkAndBalance), or null.
  void Build(const CPatchNode& root, const std::vector<CPatchSquare*>& table,
             const std::vector<CPatchNode::MadeLeaf>* made) {
    m_Root = &root;
    m_Nested = true;
    m_Order.clear();
    m_ParentOf.clear();
    m_NodeBoxes.assign(1, kEverywhere);
    m_NodeOf.assign(1, &root);
    m_Stamp = 0;
    // Each member with the place in m_NodeBoxes of the node that holds it.
    std::vector<std::pair<const CPatchChild*, uint32_t>>& stack = m_Walk;
    stack.assign(1, {&root, 0});
    while (!stack.empty()) {
      const auto [child, holder] = stack.back();
      stack.pop_back();
      if (!child->IsLeaf() && child != &root && child->m_Parent != nullptr && child->m_Parent != &root &&
          !Inside(child->GetBox(), child->m_Parent->GetBox()))
        m_Nested = false;
      if (child->IsLeaf()) {
        m_Order.push_back(const_cast<CPatchSquare*>(static_cast<const CPatchSquare*>(child)));
        // The box the walk's pruning tests for the leaf (a tree whose boxes
        // nest), found here once instead of at every question.
        const CPatchChild* parent = child->m_Parent;
        if (parent == nullptr || parent == &root) {
          m_ParentOf.push_back(0);
        } else if (m_NodeOf[holder] == parent) {
          m_ParentOf.push_back(holder);
        } else {
          m_ParentOf.push_back(uint32_t(m_NodeBoxes.size()));
          m_NodeBoxes.push_back(parent->GetBox());
          m_NodeOf.push_back(parent);
        }
        continue;
      }
      const auto* node = static_cast<const CPatchNode*>(child);
      uint32_t place = 0;
      if (node != &root) {
        place = uint32_t(m_NodeBoxes.size());
        m_NodeBoxes.push_back(node->GetBox());
        m_NodeOf.push_back(node);
      }
      for (int slot = 0; slot < 4; ++slot)
        if (CPatchChild* c = node->GetChild(slot)) stack.push_back({c, place});
    }
    m_TreeLeaves = m_Order.size();
    size_t slots = 16;
    while (slots < (m_Order.size() + table.size()) * 2) slots *= 2;
    m_RankSlots.assign(slots, kNone);
    m_RankMask = slots - 1;
    for (size_t rank = 0; rank < m_Order.size(); ++rank) AddRank(uint32_t(rank));
    // Leaves of the table outside the tree: stitched from their own corners,
    // never found near a point (the walk would not find them either).
    for (CPatchSquare* leaf : table)
      if (RankOf(leaf) == kNone) {
        m_Order.push_back(leaf);
        m_ParentOf.push_back(0);
        AddRank(uint32_t(m_Order.size() - 1));
      }
    m_Near.resize(m_Order.size());
    for (size_t rank = 0; rank < m_Order.size(); ++rank) m_Near[rank].parent = m_ParentOf[rank];
    m_Links.resize(m_Order.size() * 4);
    m_Foreign.clear();
    m_Turns.assign(m_Order.size(), 0);
    m_Noted.assign(m_Order.size(), 0);
    if (made != nullptr)
      for (const CPatchNode::MadeLeaf& m : *made) {
        const uint32_t rank = RankOf(m.leaf);
        if (rank == kNone || m_Noted[rank] != 0) continue;
        m_Noted[rank] = 1;
        for (int k = 0; k < 4; ++k) {
          m_Near[rank].corners[k] = m.corners[k];
          m_Links[size_t(rank) * 4 + size_t(k)] = kNone;
        }
      }
    for (size_t rank = 0; rank < m_Order.size(); ++rank) {
      if (m_Noted[rank] != 0) continue;
      const CPatchSquare* leaf = m_Order[rank];
      for (int k = 0; k < 4; ++k) {
        m_Near[rank].corners[k] = leaf->m_ControlPoints[kCornerPoints[k]].Position();
        m_Links[rank * 4 + size_t(k)] = LinkTo(leaf->m_Neighbours[k]);
      }
    }
    m_Usable = BuildCells();
  }

  uint32_t RankOf(const CPatchSquare* leaf) const {
    for (size_t at = Hash(leaf);; at = (at + 1) & m_RankMask) {
      const uint32_t rank = m_RankSlots[at];
      if (rank == kNone || m_Order[rank] == leaf) return rank;
    }
  }

  // Corner k (0: P0, 1: P3, 2: P12, 3: P15) of a leaf as it is turned now.
  const C3DVector& Corner(uint32_t rank, int k) const { return m_Near[rank].corners[k]; }
  // The link of a side: a rank, kNone, or kForeign and above.
  uint32_t Link(uint32_t rank, int side) const { return m_Links[size_t(rank) * 4 + size_t(side)]; }
  void SetLink(uint32_t rank, int side, uint32_t to) { m_Links[size_t(rank) * 4 + size_t(side)] = to; }
  bool HasAnyLink(uint32_t rank) const {
    for (int side = 0; side < 4; ++side)
      if (Link(rank, side) != kNone) return true;
    return false;
  }
  // Whether some leaf links out of the table and the tree.
  bool HasForeignLinks() const { return !m_Foreign.empty(); }
  CPatchSquare* Leaf(uint32_t rank) const { return m_Order[rank]; }
  size_t Size() const { return m_Order.size(); }

  // m quarter turns, as CPatchSquare::Turn makes them.
  void Turn(uint32_t rank, int m) {
    m = ((m % 4) + 4) % 4;
    m_Turns[rank] = uint8_t((m_Turns[rank] + m) % 4);
    C3DVector* c = m_Near[rank].corners;
    for (int turn = 0; turn < m; ++turn) {
      // A quarter turn takes P0 from P12, P3 from P0, P12 from P15 and P15
      // from P3.
      const C3DVector p0 = c[0], p3 = c[1], p12 = c[2], p15 = c[3];
      c[0] = p12;
      c[1] = p0;
      c[2] = p15;
      c[3] = p3;
    }
  }

  // The turns and links made, to the leaves.
  void Apply() {
    for (size_t rank = 0; rank < m_Order.size(); ++rank) ApplyTo(uint32_t(rank));
  }
  void ApplyTo(uint32_t rank) {
    CPatchSquare* leaf = m_Order[rank];
    if (m_Turns[rank] != 0) leaf->Turn(m_Turns[rank]);
    ApplyLinksTo(rank);
  }
  // For a leaf whose points other than the corners are made anew next: the
  // turn's corners, as the index holds them, and the links; the leaf's old
  // points are never read.
  void ApplyCornersTo(uint32_t rank) {
    CPatchSquare* leaf = m_Order[rank];
    for (int k = 0; k < 4; ++k) leaf->m_ControlPoints[kCornerPoints[k]].SetPosition(Corner(rank, k));
    ApplyLinksTo(rank);
  }
  void ApplyLinksTo(uint32_t rank) {
    CPatchSquare* leaf = m_Order[rank];
    for (int side = 0; side < 4; ++side) {
      const uint32_t link = Link(rank, side);
      leaf->m_Neighbours[side] =
          link == kNone ? nullptr : link >= kForeign ? m_Foreign[link - kForeign] : m_Order[link];
    }
  }

  // The cell grid's walks over the links by rank (see LayOutLinked).
  using Id = uint32_t;
  static constexpr Id kNoId = kNone;
  Id Neighbour(Id rank, int side) const { return Link(rank, side); }
  void NewPass() {
    if (m_Visits.size() != m_Order.size() || m_Visit == 0xFFFFFFFFu) {
      m_Visits.assign(m_Order.size(), 0);
      m_Visit = 0;
    }
    ++m_Visit;
  }
  bool Seen(Id rank) const { return m_Visits[rank] == m_Visit; }
  void Mark(Id rank) { m_Visits[rank] = m_Visit; }

  // The ranks of the leaves near the point, in the walk's order.
  void Near(const C3DVector& point, float radius, uint32_t excluded, std::vector<uint32_t>& out) {
    out.clear();
    // The question's radius is below the cell's half, unless the grid was
    // made before a leaf grew: then the walk answers.
    if (!m_Usable || !(radius * 2.0f <= m_Cell) || !Placeable(point)) {
      const_cast<CPatchNode*>(m_Root)->GetPatchesNearPoint(point, radius, m_Walked, m_Order[excluded]);
      for (const CPatchSquare* leaf : m_Walked) out.push_back(RankOf(leaf));
      return;
    }
    const float r2 = radius * radius;
    const float h = radius * 0.5f;
    const CBox query(point - C3DVector(h, h, h), point + C3DVector(h, h, h));
    ++m_Stamp;
    // The cells the radius reaches (a little more, against rounding): one or
    // two along each axis, since a cell is at least twice the radius.
    const double reach = double(radius) * 1.01 + 1e-6;
    const int64_t x0 = CellOf(double(point.x) - reach), x1 = CellOf(double(point.x) + reach);
    const int64_t y0 = CellOf(double(point.y) - reach), y1 = CellOf(double(point.y) + reach);
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) {
        const uint32_t cell = Find(Key(x, y));
        if (cell == kNone) continue;
        for (uint32_t i = m_Start[cell]; i < m_Start[cell + 1]; ++i) {
          const uint32_t rank = m_Items[i];
          NearLeaf& leaf = m_Near[rank];
          if (leaf.seen == m_Stamp) continue;
          leaf.seen = m_Stamp;
          if (rank == excluded) continue;
          bool close = false;
          for (size_t k = 0; k < 4; ++k) close = close || (leaf.corners[k] - point).LengthSquared() <= r2;
          if (close && WalkReaches(rank, query)) out.push_back(rank);
        }
      }
    std::sort(out.begin(), out.end());
  }

 private:
  // Overlaps every query (whose point is finite).
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  inline static const CBox kEverywhere{C3DVector(-kInf, -kInf, -kInf), C3DVector(kInf, kInf, kInf)};

  uint32_t LinkTo(CPatchSquare* leaf) {
    if (leaf == nullptr) return kNone;
    const uint32_t rank = RankOf(leaf);
    if (rank != kNone) return rank;
    m_Foreign.push_back(leaf);
    return kForeign + uint32_t(m_Foreign.size() - 1);
  }

  void AddRank(uint32_t rank) {
    size_t at = Hash(m_Order[rank]);
    while (m_RankSlots[at] != kNone) at = (at + 1) & m_RankMask;
    m_RankSlots[at] = rank;
  }
  // Leaves made one after another lie one after another in memory, and the
  // passes ask for them in that order or in the tree's (near in memory):
  // the address itself, in steps below a leaf's size, keeps their slots
  // near each other too.
  size_t Hash(const CPatchSquare* leaf) const {
    return size_t(uint64_t(reinterpret_cast<uintptr_t>(leaf)) >> 7) & m_RankMask;
  }

  // The corner grid over the tree's leaves; false when it cannot stand in
  // for the walk (corners that are not finite, or too far out for the
  // grid's cells).
  bool BuildCells() {
    // The largest radius a question can have: a hundredth of the longest
    // side of any leaf's corner square.
    const size_t corners = m_TreeLeaves * 4;
    float longest = 0.0f;
    for (size_t j = 0; j < corners; ++j) {
      const C3DVector& a = m_Near[j / 4].corners[j % 4];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return false;
      for (size_t m = j % 4 + 1; m < 4; ++m) longest = std::max(longest, (a - m_Near[j / 4].corners[m]).Length());
    }
    if (!std::isfinite(longest)) return false;
    m_Cell = std::max(0.02f * longest, 1e-3f) * 2.0f;
    for (NearLeaf& leaf : m_Near) leaf.seen = 0;
    // Cells by counting: a cell number per corner, the corners per cell, then
    // each cell's leaves in one run of m_Items (in rank order, as listed).
    // Sized for the corners of a grid, four to a cell, and doubled while
    // filled beyond half: a table for every corner would outgrow the fast
    // caches on a large terrain.
    size_t slots = 16;
    while (slots < corners / 2) slots *= 2;
    m_Slots.assign(slots, kNone);
    m_Mask = slots - 1;
    m_Keys.clear();
    m_Keys.reserve(corners);
    std::vector<uint32_t>& cellOf = m_CellOf;
    cellOf.resize(corners);
    for (size_t j = 0; j < corners; ++j) {
      const C3DVector& p = m_Near[j / 4].corners[j % 4];
      if (!Placeable(p)) return false;
      const uint64_t key = Key(CellOf(p.x), CellOf(p.y));
      if ((m_Keys.size() + 1) * 2 > m_Slots.size()) GrowSlots();
      size_t at = CellHash(key);
      while (m_Slots[at] != kNone && m_Keys[m_Slots[at]] != key) at = (at + 1) & m_Mask;
      if (m_Slots[at] == kNone) {
        m_Slots[at] = uint32_t(m_Keys.size());
        m_Keys.push_back(key);
      }
      cellOf[j] = m_Slots[at];
    }
    m_Start.assign(m_Keys.size() + 1, 0);
    for (uint32_t cell : cellOf) ++m_Start[cell + 1];
    for (size_t c = 0; c < m_Keys.size(); ++c) m_Start[c + 1] += m_Start[c];
    std::vector<uint32_t>& fill = m_Fill;
    fill.assign(m_Start.begin(), m_Start.end() - 1);
    m_Items.resize(corners);
    for (size_t j = 0; j < corners; ++j) m_Items[fill[cellOf[j]]++] = uint32_t(j / 4);
    return true;
  }

  static bool Overlap(const CBox& a, const CBox& b) {
    for (int i = 0; i < 3; ++i)
      if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
    return true;
  }
  static bool Inside(const CBox& inner, const CBox& outer) {
    for (int i = 0; i < 3; ++i)
      if (!(inner.min[i] >= outer.min[i] && inner.max[i] <= outer.max[i])) return false;
    return true;
  }
  bool WalkReaches(uint32_t rank, const CBox& query) const {
    // With every box inside its parent's, a leaf's parent that overlaps the
    // query has ancestors that all do.
    if (m_Nested) return Overlap(m_NodeBoxes[m_Near[rank].parent], query);
    for (const CPatchChild* node = m_Order[rank]->m_Parent; node != nullptr && node != m_Root;
         node = node->m_Parent)
      if (!Overlap(node->GetBox(), query)) return false;
    return true;
  }
  bool Placeable(const C3DVector& p) const {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(double(p.x) / m_Cell) < 1e9 &&
           std::fabs(double(p.y) / m_Cell) < 1e9;
  }
  int64_t CellOf(double v) const { return int64_t(std::floor(v / double(m_Cell))); }
  static uint64_t Key(int64_t x, int64_t y) { return uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFFu); }
  // Cells next to each other along y land in nearby slots: the stitching
  // asks about neighbouring leaves one after another.
  size_t CellHash(uint64_t key) const {
    return size_t(((key >> 32) * 0x9E3779B97F4A7C15ull >> 29) + (key & 0xFFFFFFFFu)) & m_Mask;
  }
  void GrowSlots() {
    m_Slots.assign(m_Slots.size() * 2, kNone);
    m_Mask = m_Slots.size() - 1;
    for (size_t cell = 0; cell < m_Keys.size(); ++cell) {
      size_t at = CellHash(m_Keys[cell]);
      while (m_Slots[at] != kNone) at = (at + 1) & m_Mask;
      m_Slots[at] = uint32_t(cell);
    }
  }
  uint32_t Find(uint64_t key) const {
    for (size_t at = CellHash(key);; at = (at + 1) & m_Mask) {
      const uint32_t cell = m_Slots[at];
      if (cell == kNone || m_Keys[cell] == key) return cell;
    }
  }

  const CPatchNode* m_Root = nullptr;
  bool m_Nested = true;
  bool m_Usable = false;
  float m_Cell = 1.0f;
  // The leaves by rank: the tree's first (m_TreeLeaves), then the table's
  // others; found from a leaf through an open-addressed table.
  std::vector<CPatchSquare*> m_Order;
  size_t m_TreeLeaves = 0;
  std::vector<uint32_t> m_RankSlots;
  size_t m_RankMask = 0;
  // What a question reads of a leaf, in one cache line: its corners as
  // turned so far, the question that last met it and where its parent's
  // box is in m_NodeBoxes (the first, everywhere, under the root).
  struct alignas(64) NearLeaf {
    C3DVector corners[4];
    uint32_t seen = 0;
    uint32_t parent = 0;
  };
  // Per rank: the question's view, four links and the quarter turns made.
  std::vector<NearLeaf> m_Near;
  std::vector<uint32_t> m_ParentOf;
  // The boxes of the tree's nodes, with the node of each (the root for
  // the first).
  std::vector<CBox> m_NodeBoxes;
  std::vector<const CPatchChild*> m_NodeOf;
  std::vector<uint32_t> m_Links;
  std::vector<uint8_t> m_Turns;
  // Per rank: whether the corners came from the made leaves' list.
  std::vector<uint8_t> m_Noted;
  // The leaves outside the table and the tree that links name.
  std::vector<CPatchSquare*> m_Foreign;
  // The cell grid walks' visit marks by rank.
  std::vector<uint32_t> m_Visits;
  uint32_t m_Visit = 0;
  // Open-addressed: a cell number per slot (kNone for none), at least half
  // the slots empty; a cell's key, and its leaves in m_Items from m_Start.
  std::vector<uint32_t> m_Slots;
  size_t m_Mask = 0;
  std::vector<uint64_t> m_Keys;
  std::vector<uint32_t> m_Start;
  std::vector<uint32_t> m_Items;
  // Scratch: a cell number per corner, each cell's next place, the tree
  // walk's stack and the walk's answer.
  std::vector<uint32_t> m_CellOf, m_Fill;
  std::vector<std::pair<const CPatchChild*, uint32_t>> m_Walk;
  std::vector<CPatchSquare*> m_Walked;
  uint32_t m_Stamp = 0;
};

bool Contains(const std::vector<uint32_t>& list, uint32_t rank) {
  return std::find(list.begin(), list.end(), rank) != list.end();
}

// The two corners (0: P0, 1: P3, 2: P12, 3: P15) of a side: 0: P0-P3,
// 1: P3-P15, 2: P12-P15, 3: P0-P12.
constexpr int kSideCorners[4][2] = {{0, 1}, {1, 3}, {2, 3}, {0, 2}};

// Turns x so that the side touching p's side s faces p.
void TurnToFit(CornerIndex& index, uint32_t x, uint32_t p, int s, float r2) {
  const int target = (s + 2) % 4;
  const C3DVector& pa = index.Corner(p, kSideCorners[s][0]);
  const C3DVector& pb = index.Corner(p, kSideCorners[s][1]);
  auto near = [r2](const C3DVector& u, const C3DVector& v) { return (u - v).LengthSquared() <= r2; };
  int k = -1;
  for (int side = 0; side < 4 && k < 0; ++side) {
    const C3DVector& xa = index.Corner(x, kSideCorners[side][0]);
    const C3DVector& xb = index.Corner(x, kSideCorners[side][1]);
    if ((near(xa, pa) && near(xb, pb)) || (near(xa, pb) && near(xb, pa))) k = side;
  }
  index.Turn(x, ((target - k) % 4 + 4) % 4);
}

// Links and turns the leaves of the root's tree and table in the index; the
// leaves themselves are left as they were.
CornerIndex& Stitch(const CPatchNode& root, const std::vector<CPatchNode::MadeLeaf>* made) {
  // One index per thread, kept between builds with its room: a terrain's
  // build would otherwise map and fault in fresh pages for it every time.
  static thread_local CornerIndex index;
  static thread_local std::vector<uint32_t> stack, nearP12, nearP15, nearP3, nearP0;
  index.Build(root, root.GetLeafTable(), made);
  stack.clear();
  for (CPatchSquare* leaf : root.GetLeafTable()) {
    const uint32_t seed = index.RankOf(leaf);
    if (index.HasAnyLink(seed)) continue;
    index.Turn(seed, 3);
    stack.push_back(seed);
    while (!stack.empty()) {
      const uint32_t p = stack.back();
      stack.pop_back();
      const float r = 0.01f * (index.Corner(p, 0) - index.Corner(p, 2)).Length();
      index.Near(index.Corner(p, 2), r, p, nearP12);
      index.Near(index.Corner(p, 3), r, p, nearP15);
      index.Near(index.Corner(p, 1), r, p, nearP3);
      index.Near(index.Corner(p, 0), r, p, nearP0);
      const std::vector<uint32_t>* lists[4][2] = {
          {&nearP0, &nearP3}, {&nearP3, &nearP15}, {&nearP15, &nearP12}, {&nearP0, &nearP12}};
      for (int s = 0; s < 4; ++s) {
        if (index.Link(p, s) != CornerIndex::kNone) continue;
        for (uint32_t x : *lists[s][0]) {
          if (!Contains(*lists[s][1], x)) continue;
          index.SetLink(p, s, x);
          if (!index.HasAnyLink(x)) {
            TurnToFit(index, x, p, s, r * r);
            stack.push_back(x);
          }
          index.SetLink(x, (s + 2) % 4, p);
        }
      }
    }
  }
  return index;
}

// The cell grid's walks over the leaves' own links and visit stamps.
struct LeafLinks {
  using Id = CPatchSquare*;
  static constexpr Id kNoId = nullptr;
  Id Neighbour(Id leaf, int side) const { return leaf->m_Neighbours[side]; }
  void NewPass() { ++g_PatchVisitStamp; }
  bool Seen(Id leaf) const { return leaf->m_VisitStamp == g_PatchVisitStamp; }
  void Mark(Id leaf) { leaf->m_VisitStamp = g_PatchVisitStamp; }
  CPatchSquare* Leaf(Id leaf) const { return leaf; }
};

struct CellLayout {
  int32_t occupied = 0;
  int32_t distinct = 0;
};

// Lays every leaf reachable from start through the links out on the grid
// (see CPatchNode::BuildCellGrid), through links, the leaves' own or the
// stitching's by rank; answers the cells occupied and the distinct leaves
// on them.
template <class Links>
CellLayout LayOutLinked(Links& links, typename Links::Id start, CPatchCellGrid& grid) {
  using Id = typename Links::Id;
  // The start leaf: the walk moves to a neighbour that does not link back,
  // so a start at the end of a one-way chain is found.
  links.NewPass();
  links.Mark(start);
  static thread_local std::vector<Id> stack;
  stack.assign(1, start);
  while (!stack.empty()) {
    const Id popped = stack.back();
    stack.pop_back();
    for (int side = 0; side < 4; ++side) {
      const Id n = links.Neighbour(popped, side);
      if (n == Links::kNoId || links.Seen(n)) continue;
      links.Mark(n);
      bool linksBack = false;
      for (int back = 0; back < 4; ++back) linksBack = linksBack || links.Neighbour(n, back) == popped;
      if (linksBack) {
        stack.push_back(n);
        continue;
      }
      stack.clear();
      start = n;
      stack.push_back(n);
      break;
    }
  }
  links.NewPass();
  struct Cell {
    int32_t x, y;
    Id id;
  };
  // Every placement in the walk's order (a later one in the same cell
  // replaces the earlier), then the grid sized once over them. Both lists
  // are kept per thread with their room.
  static thread_local std::vector<Cell> cells, placed;
  cells.assign(1, {0, 0, start});
  placed.assign(1, {0, 0, start});
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  static const int32_t kStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  while (!cells.empty()) {
    const Cell cell = cells.back();
    cells.pop_back();
    for (int d = 0; d < 4; ++d) {
      const Id n = links.Neighbour(cell.id, d);
      if (n == Links::kNoId || links.Seen(n)) continue;
      links.Mark(n);
      const int32_t x = cell.x + kStep[d][0], y = cell.y + kStep[d][1];
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
      placed.push_back({x, y, n});
      cells.push_back({x, y, n});
    }
  }
  grid.Reset(minX, minY, maxX - minX + 1, maxY - minY + 1);
  CellLayout layout;
  for (const Cell& cell : placed) {
    CPatchSquare*& at = grid.At(cell.x, cell.y);
    if (at == nullptr) ++layout.occupied;
    at = links.Leaf(cell.id);
  }
  // A leaf is marked before it is placed, so it is placed once; only the
  // start leaf, unmarked when the placing walk begins, may be placed a
  // second time (where a neighbour links back to it) and then lie in two
  // cells.
  layout.distinct = layout.occupied;
  CPatchSquare* const first = links.Leaf(start);
  for (size_t k = 1; k < placed.size(); ++k)
    if (placed[k].id == start) {
      if ((placed[k].x != 0 || placed[k].y != 0) && grid.Get(0, 0) == first &&
          grid.Get(placed[k].x, placed[k].y) == first)
        --layout.distinct;
      break;
    }
  DebugPrintf("Grid Width %d, Grid Height %d\n", grid.GetWidth(), grid.GetHeight());
  return layout;
}

// Kept per thread with their room: a build would otherwise fault in fresh
// pages for them every time.
CPatchCellGrid& BuildGridCells() {
  static thread_local CPatchCellGrid grid;
  return grid;
}

// Smooths a leaf's edges: each edge's two inner points follow the line
// through the corners beside them, the neighbours' far corners included;
// then finishes its inner points and its box.
// neighbourCorner(side, i, j, point) sets point to the neighbour's corner
// point (i, j) when the side has a neighbour.
template <class NeighbourCorner>
void SmoothLeaf(CPatchSquare* leaf, const NeighbourCorner& neighbourCorner) {
  auto at = [leaf](int i, int j) { return leaf->Point(i, j).Position(); };
  for (int i : {0, 3}) {
    const C3DVector first = at(i, 0), last = at(i, 3);
    C3DVector prev = first, next = last;
    neighbourCorner(0, i, 0, prev);
    neighbourCorner(2, i, 3, next);
    leaf->Point(i, 1).SetPosition(first + (last - prev) * (1.0f / 6.0f));
    leaf->Point(i, 2).SetPosition(last - (next - first) * (1.0f / 6.0f));
  }
  for (int j : {0, 3}) {
    const C3DVector first = at(0, j), last = at(3, j);
    C3DVector prev = first, next = last;
    neighbourCorner(3, 0, j, prev);
    neighbourCorner(1, 3, j, next);
    leaf->Point(1, j).SetPosition(first + (last - prev) * (1.0f / 6.0f));
    leaf->Point(2, j).SetPosition(last - (next - first) * (1.0f / 6.0f));
  }
  leaf->FinishInnerPoints();
  // Smoothing moves no corner, and a leaf reads only its neighbours'
  // corners: its box is final now, while its points are at hand.
  leaf->RecomputeBounds();
}

}  // namespace

void CPatchNode::FixLeafConnectivity() {
  Stitch(*this, nullptr).Apply();
}

void CPatchNode::BuildCellGrid(CPatchCellGrid& grid) {
  if (m_Table.empty()) {
    grid.Clear();
    DebugPrintf("Grid Width %d, Grid Height %d\n", grid.GetWidth(), grid.GetHeight());
    return;
  }
  LeafLinks links;
  LayOutLinked(links, m_Table[0], grid);
}

void CPatchNode::HoldLeaf(int slot, CPatchSquare* leaf, CPatchNode** parent) {
  if (parent == nullptr) {
    SetChildLeaf(slot, leaf);
    return;
  }
  m_ChildNodes[slot].reset();
  m_Children[slot] = leaf;
  *parent = this;
}

void CPatchNode::BuildBalanced(int32_t x0, int32_t y0, int32_t w, int32_t h, CPatchCellGrid& grid,
                               const CPatchCellSums& sums, CPatchSquare** slice, int32_t count,
                               CPatchNode** parents) {
  m_Leaves = slice;
  m_NumLeafs = count;
  int32_t position = 0;
  if (w <= 2 && h <= 2) {
    CPatchSquare* cells[4] = {grid.Get(x0, y0), w == 2 ? grid.Get(x0 + 1, y0) : nullptr,
                              h == 2 ? grid.Get(x0, y0 + 1) : nullptr,
                              w == 2 && h == 2 ? grid.Get(x0 + 1, y0 + 1) : nullptr};
    for (int slot = 0; slot < 4; ++slot) {
      if (cells[slot] == nullptr) continue;
      if (position < count) {
        HoldLeaf(slot, cells[slot], parents != nullptr ? parents + position : nullptr);
        slice[position++] = cells[slot];
      } else {
        SetChildLeaf(slot, cells[slot]);
      }
    }
    return;
  }
  const int32_t longer = std::max(w, h), shorter = std::min(w, h), half = longer / 2;
  const bool inTwo = shorter - half <= shorter / 5;
  int32_t p = 0;
  while ((int64_t(1) << (p + 1)) <= half) ++p;
  p = std::max(p, 1);
  int32_t block = 1 << p;
  for (int32_t candidate : {1 << (p - 1), 1 << (p + 1)}) {
    const int32_t dc = std::abs(candidate - half), db = std::abs(block - half);
    if (dc < db || (dc == db && candidate > block)) block = candidate;
  }
  struct Rect {
    int32_t x, y, w, h;
  };
  Rect rects[4] = {};
  if (inTwo) {
    if (w >= h) {
      rects[0] = {x0, y0, std::min(block, w), h};
      rects[1] = {x0 + rects[0].w, y0, w - rects[0].w, h};
    } else {
      rects[0] = {x0, y0, w, std::min(block, h)};
      rects[1] = {x0, y0 + rects[0].h, w, h - rects[0].h};
    }
  } else {
    const int32_t bw = std::min(block, w), bh = std::min(block, h);
    rects[0] = {x0, y0, bw, bh};
    rects[1] = {x0 + bw, y0, w - bw, bh};
    rects[2] = {x0, y0 + bh, bw, h - bh};
    rects[3] = {x0 + bw, y0 + bh, w - bw, h - bh};
  }
  for (int slot = 0; slot < 4; ++slot) {
    const Rect& r = rects[slot];
    const int32_t n = int32_t(sums.Occupied(r.x, r.y, r.w, r.h));
    if (n == 0 || position + n > count) continue;
    if (n == 1) {
      CPatchSquare* only = nullptr;
      for (int32_t x = r.x; x < r.x + r.w && only == nullptr; ++x)
        for (int32_t y = r.y; y < r.y + r.h && only == nullptr; ++y) only = grid.Get(x, y);
      HoldLeaf(slot, only, parents != nullptr ? parents + position : nullptr);
      slice[position] = only;
    } else {
      CreateChildNode(slot)->BuildBalanced(r.x, r.y, r.w, r.h, grid, sums, slice + position, n,
                                           parents != nullptr ? parents + position : nullptr);
    }
    position += n;
  }
  // Patch edges and corners shared inside the rectangle (16 bits, as
  // stored).
  m_InnerEdges = uint16_t(sums.InnerEdges(x0, y0, w, h));
  m_InnerCorners = uint16_t(sums.InnerCorners(x0, y0, w, h));
}

bool CPatchNode::BalanceOverCells(CPatchCellGrid& grid, int32_t occupied, int32_t distinct,
                                  CPatchNode** parents) {
  // Every leaf must have a cell of its own; a leaf replaced in its cell or
  // outside the start leaf's linked group would drop out of the balanced
  // tree, so such a terrain keeps the spatial build instead.
  if (occupied != m_NumLeafs || distinct != m_NumLeafs) {
    DebugPrintf(
        "CPatchNode::RebuildBalanced: %d of %d patches lie on the cell grid; keeping the spatial build\n",
        distinct, m_NumLeafs);
    UpdateBounds(true, false);
    BuildFromLeaves(nullptr, m_NumLeafs);
    UpdateBounds(true, false);
    return false;
  }
  static thread_local CPatchCellSums sums;
  const int32_t x0 = grid.GetMinX(), y0 = grid.GetMinY(), w = grid.GetWidth(), h = grid.GetHeight();
  sums.Build(grid, x0, y0, w, h);
  BuildBalanced(x0, y0, w, h, grid, sums, m_Table.data(), m_NumLeafs, parents);
  return true;
}

void CPatchNode::RebuildBalanced() {
  DropInnerNodes();
  CPatchCellGrid& grid = BuildGridCells();
  CellLayout layout;
  if (m_Table.empty()) {
    BuildCellGrid(grid);
  } else {
    LeafLinks links;
    layout = LayOutLinked(links, m_Table[0], grid);
  }
  if (BalanceOverCells(grid, layout.occupied, layout.distinct, nullptr)) UpdateBounds(true, false);
}

CPatchNode::MadeLeaf CPatchNode::MadeLeaf::Of(CPatchSquare* leaf) {
  MadeLeaf made{leaf, {}};
  for (int k = 0; k < 4; ++k) made.corners[k] = leaf->m_ControlPoints[kCornerPoints[k]].Position();
  return made;
}

bool CPatchNode::LinkAndBalance(bool smoothEdges, const std::vector<MadeLeaf>* made,
                                const std::function<void()>& linked,
                                const std::function<void(int32_t, CPatchSquare*)>& finished) {
  CornerIndex& index = Stitch(*this, made);
  if (linked) linked();
  DropInnerNodes();
  if (m_Table.empty() || index.HasForeignLinks()) {
    // Leaves linked out of the table: the walks follow the leaves.
    index.Apply();
    RebuildBalanced();
    if (smoothEdges) SmoothPatchEdges();
    return false;
  }
  // The cell grid from the stitching's links, which are the leaves' once
  // applied.
  CPatchCellGrid& grid = BuildGridCells();
  const CellLayout layout = LayOutLinked(index, index.RankOf(m_Table[0]), grid);
  // The leaves' parents are set as each leaf is finished below. Kept per
  // thread with its room.
  static thread_local std::vector<CPatchNode*> parents;
  parents.assign(m_Table.size(), nullptr);
  if (!BalanceOverCells(grid, layout.occupied, layout.distinct, parents.data())) {
    // The spatial build reads the leaves' boxes, which turning keeps.
    index.Apply();
    if (smoothEdges) SmoothPatchEdges();
    return false;
  }
  // Each leaf of the table turned, linked, smoothed from its neighbours'
  // corners as the index holds them (turned, and never moved by smoothing)
  // and boxed; the nodes' boxes then from the compact boxes. Leaves of the
  // tree outside the table are only turned and linked. Kept per thread
  // with their room.
  static thread_local std::vector<LeafBounds> bounds;
  static thread_local std::vector<uint8_t> done, visited;
  static thread_local std::vector<uint32_t> placeOf;
  bounds.resize(m_Table.size());
  done.assign(index.Size(), 0);
  visited.assign(m_Table.size(), 0);
  const auto finish = [&](size_t k, uint32_t rank) {
    CPatchSquare* leaf = m_Table[k];
    visited[k] = 1;
    if (parents[k] != nullptr) leaf->SetParent(parents[k]);
    if (done[rank] == 0) {
      done[rank] = 1;
      if (smoothEdges) {
        // Smoothing and the inner points remake every point but the
        // corners (all of the texture words too): of the turn only the
        // corners are needed.
        index.ApplyCornersTo(rank);
        SmoothLeaf(leaf, [&index, rank](int side, int i, int j, C3DVector& point) {
          const uint32_t n = index.Link(rank, side);
          // Corner k is P0, P3, P12, P15: (i, j) = (3 * (k % 2), 3 * (k / 2)).
          if (n != CornerIndex::kNone) point = index.Corner(n, (i == 3 ? 1 : 0) + (j == 3 ? 2 : 0));
        });
      } else {
        index.ApplyTo(rank);
      }
    }
    bounds[k] = {leaf->m_Box, leaf->m_Radius};
    if (finished) finished(int32_t(k), leaf);
  };
  // The leaves as made first: they lie one after another in memory, where
  // the tree's order would jump between rows of a large terrain for every
  // leaf. What each visit does depends on the leaf alone, so the order
  // changes nothing.
  if (made != nullptr) {
    placeOf.assign(index.Size(), CornerIndex::kNone);
    // A leaf listed twice is finished at its first place here and at the
    // later ones below, as the table's order has it.
    for (size_t k = 0; k < m_Table.size(); ++k) {
      uint32_t& place = placeOf[index.RankOf(m_Table[k])];
      if (place == CornerIndex::kNone) place = uint32_t(k);
    }
    for (const MadeLeaf& m : *made) {
      const uint32_t rank = index.RankOf(m.leaf);
      if (rank == CornerIndex::kNone || placeOf[rank] == CornerIndex::kNone || visited[placeOf[rank]] != 0)
        continue;
      finish(placeOf[rank], rank);
    }
  }
  for (size_t k = 0; k < m_Table.size(); ++k)
    if (visited[k] == 0) finish(k, index.RankOf(m_Table[k]));
  for (size_t rank = 0; rank < index.Size(); ++rank)
    if (done[rank] == 0) index.ApplyTo(uint32_t(rank));
  UpdateBoundsFrom(bounds);
  return true;
}

void CPatchNode::SmoothPatchEdges() {
  for (CPatchSquare* leaf : m_Table)
    SmoothLeaf(leaf, [leaf](int side, int i, int j, C3DVector& point) {
      if (const CPatchSquare* n = leaf->m_Neighbours[side]) point = n->Point(i, j).Position();
    });
  UpdateBounds(true, false);
}
