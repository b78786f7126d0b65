// Linking and turning the patches of a tree, the cell grid of the linked
// patches, the balanced rebuild over it, and the edge smoothing.

#include <algorithm>
#include <cmath>
#include <unordered_map>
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
// its corners between the four slots but not in space, so the grid holds
// while the stitching turns leaves.
class CornerIndex {
 public:
  // False when the grid cannot stand in for the walk (corners that are not
  // finite, or too far out for the grid's cells).
  bool Build(const CPatchNode& root) {
    m_Root = &root;
    std::vector<const CPatchChild*> stack{&root};
    while (!stack.empty()) {
      const CPatchChild* child = stack.back();
      stack.pop_back();
      if (child->IsLeaf()) {
        m_Order.push_back(const_cast<CPatchSquare*>(static_cast<const CPatchSquare*>(child)));
        continue;
      }
      const auto* node = static_cast<const CPatchNode*>(child);
      for (int slot = 0; slot < 4; ++slot)
        if (CPatchChild* c = node->GetChild(slot)) stack.push_back(c);
    }
    // The largest radius a question can have: a hundredth of the longest
    // side of any leaf's corner square.
    float longest = 0.0f;
    for (const CPatchSquare* leaf : m_Order) {
      for (int k = 0; k < 4; ++k) {
        const C3DVector a = leaf->m_ControlPoints[kCornerPoints[k]].Position();
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return false;
        for (int m = k + 1; m < 4; ++m)
          longest = std::max(longest, (a - leaf->m_ControlPoints[kCornerPoints[m]].Position()).Length());
      }
    }
    if (!std::isfinite(longest)) return false;
    m_Cell = std::max(0.02f * longest, 1e-3f) * 2.0f;
    m_Seen.assign(m_Order.size(), 0);
    for (uint32_t rank = 0; rank < m_Order.size(); ++rank)
      for (int k : kCornerPoints) {
        const C3DVector p = m_Order[rank]->m_ControlPoints[k].Position();
        if (!Placeable(p)) return false;
        m_Cells[Key(CellOf(p.x), CellOf(p.y))].push_back(rank);
      }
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
    const int64_t cx = CellOf(point.x), cy = CellOf(point.y);
    for (int64_t x = cx - 1; x <= cx + 1; ++x)
      for (int64_t y = cy - 1; y <= cy + 1; ++y) {
        const auto cell = m_Cells.find(Key(x, y));
        if (cell == m_Cells.end()) continue;
        for (uint32_t rank : cell->second) {
          if (m_Seen[rank] == m_Stamp) continue;
          m_Seen[rank] = m_Stamp;
          const CPatchSquare* leaf = m_Order[rank];
          if (leaf == excluded) continue;
          bool close = false;
          for (int k : kCornerPoints)
            close = close || (leaf->m_ControlPoints[k].Position() - point).LengthSquared() <= r2;
          if (close && WalkReaches(leaf, query)) m_Ranks.push_back(rank);
        }
      }
    std::sort(m_Ranks.begin(), m_Ranks.end());
    for (uint32_t rank : m_Ranks) out.push_back(m_Order[rank]);
  }

 private:
  static bool Overlap(const CBox& a, const CBox& b) {
    for (int i = 0; i < 3; ++i)
      if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
    return true;
  }
  bool WalkReaches(const CPatchSquare* leaf, const CBox& query) const {
    for (const CPatchChild* node = leaf->m_Parent; node != nullptr && node != m_Root; node = node->m_Parent)
      if (!Overlap(node->GetBox(), query)) return false;
    return true;
  }
  bool Placeable(const C3DVector& p) const {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(double(p.x) / m_Cell) < 1e9 &&
           std::fabs(double(p.y) / m_Cell) < 1e9;
  }
  int64_t CellOf(float v) const { return int64_t(std::floor(double(v) / double(m_Cell))); }
  static uint64_t Key(int64_t x, int64_t y) { return uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFFu); }

  const CPatchNode* m_Root = nullptr;
  float m_Cell = 1.0f;
  std::vector<CPatchSquare*> m_Order;
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_Cells;
  std::vector<uint32_t> m_Seen;
  std::vector<uint32_t> m_Ranks;
  uint32_t m_Stamp = 0;
};

}  // namespace

void CPatchNode::FixLeafConnectivity() {
  std::vector<CPatchSquare*> stack;
  std::vector<CPatchSquare*> nearP12, nearP15, nearP3, nearP0;
  CornerIndex corners;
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
  std::vector<Cell> cells{{0, 0, start}};
  grid.At(0, 0) = start;
  static const int32_t kStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  while (!cells.empty()) {
    const Cell cell = cells.back();
    cells.pop_back();
    for (int d = 0; d < 4; ++d) {
      CPatchSquare* n = cell.leaf->m_Neighbours[d];
      if (n == nullptr || n->m_VisitStamp == g_PatchVisitStamp) continue;
      n->m_VisitStamp = g_PatchVisitStamp;
      const int32_t x = cell.x + kStep[d][0], y = cell.y + kStep[d][1];
      grid.At(x, y) = n;
      cells.push_back({x, y, n});
    }
  }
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
  CPatchCellGrid grid;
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
    RecomputeBounds();
    BuildFromLeaves(nullptr, m_NumLeafs);
    RecomputeBounds();
    return;
  }
  CPatchCellSums sums;
  sums.Build(grid, x0, y0, w, h);
  BuildBalanced(x0, y0, w, h, grid, sums, m_Table.data(), m_NumLeafs);
  RecomputeBounds();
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
  }
  RecomputeBounds();
}
