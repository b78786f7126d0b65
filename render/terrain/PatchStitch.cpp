// Linking and turning the patches of a tree, the cell grid of the linked
// patches, the balanced rebuild over it, and the edge smoothing.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/diag/DebugLog.h"
#include "render/terrain/PatchCellGrid.h"
#include "render/terrain/PatchCellSums.h"
#include "render/terrain/PatchNode.h"

namespace {

bool HasAnyLink(const CPatchSquare* leaf) {
  for (const CPatchSquare* n : leaf->m_Neighbours)
    if (n != nullptr) return true;
  return false;
}

// The two corners of a side: 0: P0-P3, 1: P3-P15, 2: P12-P15, 3: P0-P12.
void SideCorners(const CPatchSquare* leaf, int side, C3DVector& a, C3DVector& b) {
  static const int kCorners[4][2] = {{0, 3}, {3, 15}, {12, 15}, {0, 12}};
  a = leaf->m_ControlPoints[kCorners[side][0]].Position();
  b = leaf->m_ControlPoints[kCorners[side][1]].Position();
}

// Turns x so that the side touching p's side s faces p.
void TurnToFit(CPatchSquare* x, const CPatchSquare* p, int s, float r2) {
  const int target = (s + 2) % 4;
  C3DVector pa, pb;
  SideCorners(p, s, pa, pb);
  auto near = [r2](const C3DVector& u, const C3DVector& v) { return (u - v).LengthSquared() <= r2; };
  int k = -1;
  for (int side = 0; side < 4 && k < 0; ++side) {
    C3DVector xa, xb;
    SideCorners(x, side, xa, xb);
    if ((near(xa, pa) && near(xb, pb)) || (near(xa, pb) && near(xb, pa))) k = side;
  }
  x->Turn(((target - k) % 4 + 4) % 4);
}

bool Contains(const std::vector<CPatchSquare*>& list, const CPatchSquare* leaf) {
  return std::find(list.begin(), list.end(), leaf) != list.end();
}

constexpr int kCornerPoints[4] = {0, 3, 12, 15};

// The leaves near a point, as the tree's corner-point query finds them (the
// same leaves in the same order), from a grid of the leaves' corners instead
// of a walk down the tree: the stitching asks four times per leaf, and a walk
// per question made it grow faster than the terrain. A leaf qualifies when one
// of its corners lies within the radius of the point and every node between
// the root and the leaf overlaps the query's box (the walk's pruning); the
// answer is in the walk's order (child slot 3 first). Turning a leaf moves
// its corners between the four slots but not in space, so the grid (which
// keeps its own copy of the corners) holds while the stitching turns leaves.
// The grid's cells live in flat arrays found through an open-addressed table,
// so a question touches a few cache lines instead of a hash node and a list
// per cell and the leaves themselves.
class CornerIndex {
 public:
  // False when the grid cannot stand in for the walk (corners that are not
  // finite, or too far out for the grid's cells).
  bool Build(const CPatchNode& root) {
    m_Root = &root;
    m_Nested = true;
    m_Order.clear();
    m_ParentBox.clear();
    m_Stamp = 0;
    std::vector<const CPatchChild*> stack{&root};
    while (!stack.empty()) {
      const CPatchChild* child = stack.back();
      stack.pop_back();
      if (!child->IsLeaf() && child != &root && child->m_Parent != nullptr && child->m_Parent != &root &&
          !Inside(child->GetBox(), child->m_Parent->GetBox()))
        m_Nested = false;
      if (child->IsLeaf()) {
        m_Order.push_back(const_cast<CPatchSquare*>(static_cast<const CPatchSquare*>(child)));
        // The box the walk's pruning tests for the leaf (a tree whose boxes
        // nest), read here once instead of at every question.
        const CPatchChild* parent = child->m_Parent;
        m_ParentBox.push_back(parent == nullptr || parent == &root ? kEverywhere : parent->GetBox());
        continue;
      }
      const auto* node = static_cast<const CPatchNode*>(child);
      for (int slot = 0; slot < 4; ++slot)
        if (CPatchChild* c = node->GetChild(slot)) stack.push_back(c);
    }
    // The largest radius a question can have: a hundredth of the longest
    // side of any leaf's corner square.
    float longest = 0.0f;
    m_Corners.resize(m_Order.size() * 4);
    for (size_t rank = 0; rank < m_Order.size(); ++rank) {
      const CPatchSquare* leaf = m_Order[rank];
      for (int k = 0; k < 4; ++k) {
        const C3DVector a = leaf->m_ControlPoints[kCornerPoints[k]].Position();
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return false;
        m_Corners[rank * 4 + size_t(k)] = a;
        for (int m = k + 1; m < 4; ++m)
          longest = std::max(longest, (a - leaf->m_ControlPoints[kCornerPoints[m]].Position()).Length());
      }
    }
    if (!std::isfinite(longest)) return false;
    m_Cell = std::max(0.02f * longest, 1e-3f) * 2.0f;
    m_Seen.assign(m_Order.size(), 0);
    // Cells by counting: a cell number per corner, the corners per cell, then
    // each cell's leaves in one run of m_Items (in rank order, as listed).
    size_t slots = 16;
    while (slots < m_Corners.size() * 2) slots *= 2;
    m_Slots.assign(slots, kEmpty);
    m_Mask = slots - 1;
    m_Keys.clear();
    m_Keys.reserve(m_Corners.size());
    std::vector<uint32_t>& cellOf = m_CellOf;
    cellOf.resize(m_Corners.size());
    for (size_t j = 0; j < m_Corners.size(); ++j) {
      const C3DVector& p = m_Corners[j];
      if (!Placeable(p)) return false;
      const uint64_t key = Key(CellOf(p.x), CellOf(p.y));
      size_t at = Hash(key);
      while (m_Slots[at] != kEmpty && m_Keys[m_Slots[at]] != key) at = (at + 1) & m_Mask;
      if (m_Slots[at] == kEmpty) {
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
    m_Items.resize(m_Corners.size());
    for (size_t j = 0; j < m_Corners.size(); ++j) m_Items[fill[cellOf[j]]++] = uint32_t(j / 4);
    return true;
  }

  void Near(const C3DVector& point, float radius, const CPatchSquare* excluded,
            std::vector<CPatchSquare*>& out) {
    out.clear();
    m_Ranks.clear();
    // The question's radius is below the cell's half, unless the grid was
    // made before a leaf grew: then the walk answers.
    if (!(radius * 2.0f <= m_Cell) || !Placeable(point)) {
      const_cast<CPatchNode*>(m_Root)->GetPatchesNearPoint(point, radius, out, excluded);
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
        if (cell == kEmpty) continue;
        for (uint32_t i = m_Start[cell]; i < m_Start[cell + 1]; ++i) {
          const uint32_t rank = m_Items[i];
          if (m_Seen[rank] == m_Stamp) continue;
          m_Seen[rank] = m_Stamp;
          if (m_Order[rank] == excluded) continue;
          bool close = false;
          for (size_t k = 0; k < 4; ++k) close = close || (m_Corners[rank * 4 + k] - point).LengthSquared() <= r2;
          if (close && WalkReaches(rank, query)) m_Ranks.push_back(rank);
        }
      }
    std::sort(m_Ranks.begin(), m_Ranks.end());
    for (uint32_t rank : m_Ranks) out.push_back(m_Order[rank]);
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  // Overlaps every query (whose point is finite).
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  inline static const CBox kEverywhere{C3DVector(-kInf, -kInf, -kInf), C3DVector(kInf, kInf, kInf)};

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
    if (m_Nested) return Overlap(m_ParentBox[rank], query);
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
  size_t Hash(uint64_t key) const {
    return size_t(((key >> 32) * 0x9E3779B97F4A7C15ull >> 29) + (key & 0xFFFFFFFFu)) & m_Mask;
  }
  uint32_t Find(uint64_t key) const {
    for (size_t at = Hash(key);; at = (at + 1) & m_Mask) {
      const uint32_t cell = m_Slots[at];
      if (cell == kEmpty || m_Keys[cell] == key) return cell;
    }
  }

  const CPatchNode* m_Root = nullptr;
  bool m_Nested = true;
  float m_Cell = 1.0f;
  std::vector<CPatchSquare*> m_Order;
  // Per rank: the box of the leaf's parent, everywhere under the root.
  std::vector<CBox> m_ParentBox;
  // Four corners per leaf, in rank order.
  std::vector<C3DVector> m_Corners;
  // Open-addressed: a cell number per slot (kEmpty for none), at least half
  // the slots empty; a cell's key, and its leaves in m_Items from m_Start.
  std::vector<uint32_t> m_Slots;
  size_t m_Mask = 0;
  std::vector<uint64_t> m_Keys;
  std::vector<uint32_t> m_Start;
  std::vector<uint32_t> m_Items;
  std::vector<uint32_t> m_Seen;
  std::vector<uint32_t> m_Ranks;
  // Scratch of the build: a cell number per corner, each cell's next place.
  std::vector<uint32_t> m_CellOf, m_Fill;
  uint32_t m_Stamp = 0;
};

}  // namespace

void CPatchNode::FixLeafConnectivity() {
  std::vector<CPatchSquare*> stack;
  std::vector<CPatchSquare*> nearP12, nearP15, nearP3, nearP0;
  // One index per thread, kept between builds with its room: a terrain's
  // build would otherwise map and fault in fresh pages for it every time.
  static thread_local CornerIndex corners;
  const bool indexed = corners.Build(*this);
  auto near = [&](const C3DVector& point, float radius, std::vector<CPatchSquare*>& out,
                  const CPatchSquare* p) {
    if (indexed)
      corners.Near(point, radius, p, out);
    else
      GetPatchesNearPoint(point, radius, out, p);
  };
  for (CPatchSquare* seed : m_Table) {
    if (HasAnyLink(seed)) continue;
    seed->Turn(3);
    stack.push_back(seed);
    while (!stack.empty()) {
      CPatchSquare* p = stack.back();
      stack.pop_back();
      const float r = 0.01f * (p->m_ControlPoints[0].Position() - p->m_ControlPoints[12].Position()).Length();
      near(p->m_ControlPoints[12].Position(), r, nearP12, p);
      near(p->m_ControlPoints[15].Position(), r, nearP15, p);
      near(p->m_ControlPoints[3].Position(), r, nearP3, p);
      near(p->m_ControlPoints[0].Position(), r, nearP0, p);
      const std::vector<CPatchSquare*>* lists[4][2] = {
          {&nearP0, &nearP3}, {&nearP3, &nearP15}, {&nearP15, &nearP12}, {&nearP0, &nearP12}};
      for (int s = 0; s < 4; ++s) {
        if (p->m_Neighbours[s] != nullptr) continue;
        for (CPatchSquare* x : *lists[s][0]) {
          if (!Contains(*lists[s][1], x)) continue;
          p->m_Neighbours[s] = x;
          if (!HasAnyLink(x)) {
            TurnToFit(x, p, s, r * r);
            stack.push_back(x);
          }
          x->m_Neighbours[(s + 2) % 4] = p;
        }
      }
    }
  }
}

void CPatchNode::BuildCellGrid(CPatchCellGrid& grid) {
  grid.Clear();
  if (m_Table.empty()) {
    DebugPrintf("Grid Width %d, Grid Height %d\n", grid.GetWidth(), grid.GetHeight());
    return;
  }
  // The start leaf: the walk moves to a neighbour that does not link back,
  // so a start at the end of a one-way chain is found.
  ++g_PatchVisitStamp;
  CPatchSquare* start = m_Table[0];
  start->m_VisitStamp = g_PatchVisitStamp;
  std::vector<CPatchSquare*> stack{start};
  while (!stack.empty()) {
    CPatchSquare* popped = stack.back();
    stack.pop_back();
    for (CPatchSquare* n : popped->m_Neighbours) {
      if (n == nullptr || n->m_VisitStamp == g_PatchVisitStamp) continue;
      n->m_VisitStamp = g_PatchVisitStamp;
      bool linksBack = false;
      for (CPatchSquare* back : n->m_Neighbours) linksBack = linksBack || back == popped;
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
  ++g_PatchVisitStamp;
  struct Cell {
    int32_t x, y;
    CPatchSquare* leaf;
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
      CPatchSquare* n = cell.leaf->m_Neighbours[d];
      if (n == nullptr || n->m_VisitStamp == g_PatchVisitStamp) continue;
      n->m_VisitStamp = g_PatchVisitStamp;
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
  for (const Cell& cell : placed) grid.At(cell.x, cell.y) = cell.leaf;
  DebugPrintf("Grid Width %d, Grid Height %d\n", grid.GetWidth(), grid.GetHeight());
}

void CPatchNode::BuildBalanced(int32_t x0, int32_t y0, int32_t w, int32_t h, CPatchCellGrid& grid,
                               const CPatchCellSums& sums, CPatchSquare** slice, int32_t count) {
  m_Leaves = slice;
  m_NumLeafs = count;
  int32_t position = 0;
  if (w <= 2 && h <= 2) {
    CPatchSquare* cells[4] = {grid.Get(x0, y0), w == 2 ? grid.Get(x0 + 1, y0) : nullptr,
                              h == 2 ? grid.Get(x0, y0 + 1) : nullptr,
                              w == 2 && h == 2 ? grid.Get(x0 + 1, y0 + 1) : nullptr};
    for (int slot = 0; slot < 4; ++slot) {
      if (cells[slot] == nullptr) continue;
      SetChildLeaf(slot, cells[slot]);
      if (position < count) slice[position++] = cells[slot];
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
      SetChildLeaf(slot, only);
      slice[position] = only;
    } else {
      CreateChildNode(slot)->BuildBalanced(r.x, r.y, r.w, r.h, grid, sums, slice + position, n);
    }
    position += n;
  }
  // Patch edges and corners shared inside the rectangle (16 bits, as
  // stored).
  m_InnerEdges = uint16_t(sums.InnerEdges(x0, y0, w, h));
  m_InnerCorners = uint16_t(sums.InnerCorners(x0, y0, w, h));
}

void CPatchNode::RebuildBalanced() {
  DropInnerNodes();
  // Kept per thread with their room: a build would otherwise fault in
  // fresh pages for them every time.
  static thread_local CPatchCellGrid grid;
  static thread_local CPatchCellSums sums;
  BuildCellGrid(grid);
  // Every leaf must have a cell of its own; a leaf replaced in its cell or
  // outside the start leaf's linked group would drop out of the balanced
  // tree, so such a terrain keeps the spatial build instead.
  ++g_PatchVisitStamp;
  int32_t occupied = 0, distinct = 0;
  const int32_t x0 = grid.GetMinX(), y0 = grid.GetMinY(), w = grid.GetWidth(), h = grid.GetHeight();
  for (int32_t x = x0; x < x0 + w; ++x)
    for (int32_t y = y0; y < y0 + h; ++y)
      if (CPatchSquare* leaf = grid.Get(x, y)) {
        ++occupied;
        if (leaf->m_VisitStamp != g_PatchVisitStamp) ++distinct;
        leaf->m_VisitStamp = g_PatchVisitStamp;
      }
  if (occupied != m_NumLeafs || distinct != m_NumLeafs) {
    DebugPrintf(
        "CPatchNode::RebuildBalanced: %d of %d patches lie on the cell grid; keeping the spatial build\n",
        distinct, m_NumLeafs);
    UpdateBounds(true, false);
    BuildFromLeaves(nullptr, m_NumLeafs);
    UpdateBounds(true, false);
    return;
  }
  sums.Build(grid, x0, y0, w, h);
  BuildBalanced(x0, y0, w, h, grid, sums, m_Table.data(), m_NumLeafs);
  UpdateBounds(true, false);
}

void CPatchNode::SmoothPatchEdges() {
  for (CPatchSquare* leaf : m_Table) {
    auto at = [](const CPatchSquare* s, int i, int j) { return s->Point(i, j).Position(); };
    for (int i : {0, 3}) {
      const C3DVector first = at(leaf, i, 0), last = at(leaf, i, 3);
      const C3DVector prev = leaf->m_Neighbours[0] != nullptr ? at(leaf->m_Neighbours[0], i, 0) : first;
      const C3DVector next = leaf->m_Neighbours[2] != nullptr ? at(leaf->m_Neighbours[2], i, 3) : last;
      leaf->Point(i, 1).SetPosition(first + (last - prev) * (1.0f / 6.0f));
      leaf->Point(i, 2).SetPosition(last - (next - first) * (1.0f / 6.0f));
    }
    for (int j : {0, 3}) {
      const C3DVector first = at(leaf, 0, j), last = at(leaf, 3, j);
      const C3DVector prev = leaf->m_Neighbours[3] != nullptr ? at(leaf->m_Neighbours[3], 0, j) : first;
      const C3DVector next = leaf->m_Neighbours[1] != nullptr ? at(leaf->m_Neighbours[1], 3, j) : last;
      leaf->Point(1, j).SetPosition(first + (last - prev) * (1.0f / 6.0f));
      leaf->Point(2, j).SetPosition(last - (next - first) * (1.0f / 6.0f));
    }
    leaf->FinishInnerPoints();
    // Smoothing moves no corner, and a leaf reads only its neighbours'
    // corners: its box is final now, while its points are at hand.
    leaf->RecomputeBounds();
  }
  UpdateBounds(true, false);
}
