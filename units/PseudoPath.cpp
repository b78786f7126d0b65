/*
 * Plans routes between the cells of one 16 x 16 square and finds the cell of a region nearest to a
 * point. PlanLocalPath borrows a working graph from the shared cache, has ApplyMasks weight its
 * links from the region's two masks unless the slot still holds them, searches it, and pushes
 * ground points that the caller takes from the back. FindPortal pairs the border cells through
 * which two regions meet. The cost of trees comes from CRootPath::CurrentRequest, so what is set
 * there counts whenever a graph is weighted or a cell is looked for.
 */
#include "units/PseudoPath.h"

#include <cfloat>
#include <cmath>

#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/PathGrid.h"
#include "units/RootPath.h"

namespace {

constexpr uint32_t kCacheSlots = 100;

struct CacheSlot {
  std::unique_ptr<CBitMaskedWorkingPath> graph;
  uint32_t generation = 0;
};

struct WorkingPathCache {
  CacheSlot slots[kCacheSlots];
  WorkingPathCacheStats stats;
};

WorkingPathCache& Cache() {
  static WorkingPathCache cache;
  return cache;
}

}  // namespace

const WorkingPathCacheStats& GetWorkingPathCacheStats() {
  return Cache().stats;
}

// Fills are numbered from 1 and the counter in stats runs on, so a region that remembers a slot
// cleared to 0 finds no match and fills a slot again instead of reaching a deleted graph.
void ClearWorkingPathCache() {
  for (CacheSlot& slot : Cache().slots) {
    slot.graph.reset();
    slot.generation = 0;
  }
}

CPseudoPath::CPseudoPath() {
  m_CostClass = kCostClassGrid;
  // Kind 1 makes PathResult::GetNextWaypoint repeat the current waypoint when a region is entered
  // and left by the same cell; other kinds give the cell's point.
  m_Kind = 1;
  m_RegionMask.Fill(false);
  m_TreeMask.Fill(false);
}

float CPseudoPath::ComputeTreeMask(CPathGrid* grid) {
  m_TreeMask.Fill(false);
  if (grid == nullptr || grid->m_Terrain == nullptr) return 0.0f;
  std::vector<CTerrainDecoration*>& items = grid->m_DecorationScratch;
  items.clear();
  grid->m_Terrain->GetPatchSectionsInBox(m_Bounds, items, true, true);
  float sum = 0.0f;
  for (CTerrainDecoration* item : items) {
    if (item->GetTrunkRadius() <= 0.0f) continue;
    const float r = item->GetScale() * item->GetTrunkRadius();
    sum += r * r;
    if (item->m_Instance == nullptr) continue;
    const C3DVector centre = item->m_Instance->GetWorldTransform().position - m_Corner;
    // Samples the trunk's bounding square one cell apart; the 0.01 keeps rounding from dropping
    // the last sample. A trunk of radius 0.5 at 3.2 is sampled at 2.7 and 3.7 and marks cells 2
    // and 3.
    for (float y = centre.y - r; y <= centre.y + r + 0.01f; y += 1.0f) {
      for (float x = centre.x - r; x <= centre.x + r + 0.01f; x += 1.0f) {
        // Tested before the cast, which turns -0.5 into 0 and would mark a cell of this square for
        // a point outside it.
        if (x >= 0.0f && y >= 0.0f && x < 16.0f && y < 16.0f) m_TreeMask.Set(int32_t(x), int32_t(y), true);
      }
    }
  }
  // The factor is 1 / 256, one over the number of cells. Two trunks of radius 4 add to 32, a
  // density of 0.125 and a cost of 0.015625.
  const float density = sum * 0.00390625f;
  return density * density;
}

// best is the squared distance in cells to beat and carries over from region to region: true means
// this region did better and has written best and cell, false leaves both untouched.
bool CPseudoPath::FindNearestCell(const C3DVector& point, float& best, uint32_t& cell) {
  const float roughness = CRootPath::CurrentRequest().RoughnessFactor;
  const int32_t x = int32_t(point.x - m_Corner.x);
  const int32_t y = int32_t(point.y - m_Corner.y);
  bool found = false;
  const bool inside = point.x - m_Corner.x >= 0.0f && point.y - m_Corner.y >= 0.0f && x < 16 && y < 16;
  if (inside && InRegion(x, y)) {
    if (!InTrees(x, y)) {
      best = 0.0f;
      cell = PackCell(x, y);
      return true;
    }
    // Standing among trees counts as a distance of roughness, not 0. With roughness 4, best
    // becomes 4 and a free cell one ring out, at 1, still replaces it.
    if (roughness < best) {
      best = roughness;
      cell = PackCell(x, y);
      found = true;
    }
  }
  // Walks square rings outwards from the point's cell, which may lie outside the square. Ring r
  // starts at distance r * r, so the loop ends once that is no longer below best, and the first
  // ring with a better cell settles the search.
  for (int32_t r = 1; r <= 31 && float(r * r) < best; ++r) {
    float ringBest = best;
    uint32_t ringCell = 0;
    bool ringFound = false;
    auto consider = [&](int32_t cx, int32_t cy) {
      if (cx < 0 || cy < 0 || cx > 15 || cy > 15 || !InRegion(cx, cy)) return;
      float d2 = float((cx - x) * (cx - x) + (cy - y) * (cy - y));
      if (roughness != 1.0f && InTrees(cx, cy)) d2 *= roughness;
      if (d2 < ringBest) {
        ringBest = d2;
        ringCell = PackCell(cx, cy);
        ringFound = true;
      }
    };
    for (int32_t cx = x - r; cx <= x + r; ++cx) consider(cx, y - r);
    for (int32_t cx = x - r; cx <= x + r; ++cx) consider(cx, y + r);
    for (int32_t cy = y - r + 1; cy <= y + r - 1; ++cy) consider(x - r, cy);
    for (int32_t cy = y - r + 1; cy <= y + r - 1; ++cy) consider(x + r, cy);
    if (ringFound) {
      best = ringBest;
      cell = ringCell;
      return true;
    }
    // This ring has reached or passed the square's four sides, so larger ones hold none of its
    // cells.
    if (y + r >= 16 && y - r <= 0 && x + r >= 16 && x - r <= 0) break;
  }
  return found;
}

void CPseudoPath::CellToPoint(C3DVector& out, uint32_t cell) {
  out.Set(m_Corner.x + float(CellColumn(cell)) + 0.5f, m_Corner.y + float(CellRow(cell)) + 0.5f, m_Corner.z);
}

bool CPseudoPath::PlanLocalPath(uint32_t fromCell, uint32_t toCell, std::vector<NavPoint>& out) {
  WorkingPathCache& cache = Cache();
  // The range test comes first because a region that has not planned yet holds slot 0xFFFFFFFF.
  if (m_CacheSlot >= kCacheSlots || cache.slots[m_CacheSlot].generation != m_CacheGeneration) {
    // The first plan makes every slot's graph: the cache has its full size
    // from then on, and plans through new regions in later ticks allocate
    // nothing.
    if (cache.slots[cache.stats.nextSlot].graph == nullptr) {
      for (CacheSlot& empty : cache.slots) {
        if (empty.graph != nullptr) continue;
        empty.graph = std::make_unique<CBitMaskedWorkingPath>();
        empty.graph->Build();
      }
    }
    // Takes the slots in turn, so the 101st fill lands in the first slot again. The region that
    // had it still holds the slot number but an older generation, and misses on its next plan.
    CacheSlot& slot = cache.slots[cache.stats.nextSlot];
    m_CacheSlot = cache.stats.nextSlot;
    m_CacheGeneration = slot.generation = cache.stats.generation;
    slot.graph->ApplyMasks(m_RegionMask, m_TreeMask, CRootPath::CurrentRequest().RoughnessFactor);
    cache.stats.nextSlot = (cache.stats.nextSlot + 1) % kCacheSlots;
    ++cache.stats.generation;
    ++cache.stats.misses;
  } else {
    ++cache.stats.hits;
  }
  CBitMaskedWorkingPath* graph = cache.slots[m_CacheSlot].graph.get();
  const int32_t fx = CellColumn(fromCell), fy = CellRow(fromCell);
  const int32_t tx = CellColumn(toCell), ty = CellRow(toCell);
  if (fx > 15 || fy > 15 || tx > 15 || ty > 15) return false;
  static std::vector<PathStep> route;
  route.clear();
  if (!graph->Search(graph->CellNode(fx, fy), graph->CellNode(tx, ty), &route, FLT_MAX, 0x7FFFFFFF, false))
    return false;
  // The route runs goal first; the start is not a waypoint. Waypoints are
  // pushed goal first so that the one nearest the start is handed out next.
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const CPathNode* node = route[i].first;
    C3DVector normal(0.0f, 0.0f, 1.0f);
    C3DVector at = m_Corner + C3DVector(node->position.x, node->position.y, 0.0f);
    if (m_Grid != nullptr) at = m_Grid->GroundPoint(at.x, at.y, &normal);
    out.push_back(NavPoint{at, normal, m_CostClass, m_Tag});
  }
  return true;
}

void CPseudoPath::RenderDebug(CRenderContext* context) {
  if (context == nullptr) return;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      if (!InRegion(x, y)) continue;
      const uint32_t colour = InTrees(x, y) ? 0xFF008000u : 0xFF80FF80u;
      const C3DVector a = m_Corner + C3DVector(float(x), float(y), 0.0f);
      context->DrawLine3D(a, a + C3DVector(1.0f, 1.0f, 0.0f), colour);
      context->DrawLine3D(a + C3DVector(1.0f, 0.0f, 0.0f), a + C3DVector(0.0f, 1.0f, 0.0f), colour);
    }
  }
}

bool FindPortal(const CPseudoPath& self, const CPseudoPath& other, std::vector<uint32_t>& selfCells,
                std::vector<uint32_t>& otherCells) {
  int32_t dx = int32_t(other.m_Corner.x + 0.5f) - int32_t(self.m_Corner.x + 0.5f);
  int32_t dy = int32_t(other.m_Corner.y + 0.5f) - int32_t(self.m_Corner.y + 0.5f);
  // Shrinking the offset by one lays the facing borders over each other. For corners at x = 0 and
  // 16, dx goes from 16 to 15, so column 15 here meets column 0 there; a diagonal neighbour shares
  // one corner cell.
  dx += dx > 0 ? -1 : (dx < 0 ? 1 : 0);
  dy += dy > 0 ? -1 : (dy < 0 ? 1 : 0);
  bool found = false;
  for (int32_t x = 0; x < 16; ++x) {
    for (int32_t y = 0; y < 16; ++y) {
      const int32_t ox = x - dx, oy = y - dy;
      if (ox < 0 || oy < 0 || ox > 15 || oy > 15) continue;
      if (!self.InRegion(x, y) || !other.InRegion(ox, oy)) continue;
      selfCells.push_back(PackCell(x, y));
      otherCells.push_back(PackCell(ox, oy));
      found = true;
    }
  }
  return found;
}

void CBitMaskedWorkingPath::AddEdge(int32_t from, int32_t to, float length, int32_t twin) {
  WorkingEdge& edge = m_Edges[size_t(m_NumEdges)];
  edge = WorkingEdge();
  edge.from = from;
  edge.to = to;
  edge.twin = twin;
  edge.length = edge.baseLength = length;
  m_Out[size_t(from)][m_OutCount[size_t(from)]++] = int16_t(m_NumEdges);
  ++m_NumEdges;
}

void CBitMaskedWorkingPath::Link(int32_t a, int32_t b, float length) {
  const int32_t forward = m_NumEdges;
  AddEdge(a, b, length, forward + 1);
  AddEdge(b, a, length, forward);
}

template <typename Visit>
void CBitMaskedWorkingPath::ForEachOut(int32_t cell, Visit&& visit) {
  // The order of a ring into which each edge is inserted after the first:
  // the first edge, then the others newest first. Searches visit neighbours
  // in this order, which decides between routes of equal cost.
  const auto& out = m_Out[size_t(cell)];
  const int32_t count = m_OutCount[size_t(cell)];
  if (count == 0) return;
  visit(m_Edges[size_t(out[0])]);
  for (int32_t i = count - 1; i >= 1; --i) visit(m_Edges[size_t(out[size_t(i)])]);
}

void CBitMaskedWorkingPath::Build() {
  m_NumEdges = 0;
  m_OutCount.fill(0);
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t c = 0; c < 16; ++c) {
      CPathNode& node = m_Nodes[size_t(r * 16 + c)];
      node = CPathNode();
      node.position = C3DVector(float(c), float(r), 0.0f);
    }
  }
  m_NumNodes = kNodes;
  constexpr float kDiagonal = 1.4142135f;
  for (int32_t r = 0; r < 15; ++r) {
    for (int32_t c = 0; c < 15; ++c) {
      const int32_t at = r * 16 + c;
      // These four links join the corners of one unit square, both diagonals included. Their order
      // sets the order of neighbours in a search, so changing it can change which of two equal
      // routes wins.
      Link(at, at + 16, 1.0f);
      Link(at, at + 17, kDiagonal);
      Link(at, at + 1, 1.0f);
      Link(at + 1, at + 16, kDiagonal);
    }
  }
  for (int32_t r = 0; r < 15; ++r) Link(r * 16 + 15, (r + 1) * 16 + 15, 1.0f);
  for (int32_t c = 0; c < 15; ++c) Link(15 * 16 + c, 15 * 16 + c + 1, 1.0f);
  for (int32_t i = 0; i < kNodes; ++i) {
    if (m_OutCount[size_t(i)] != 0) m_Nodes[size_t(i)].m_FirstEdge = m_Out[size_t(i)][0];
  }
  // A cell has at most 8 neighbours: the search's list never grows after.
  m_Neighbours.reserve(8);
}

int32_t CBitMaskedWorkingPath::FindEdge(int32_t fromCell, int32_t toCell) const {
  if (fromCell < 0 || fromCell >= m_NumNodes) return -1;
  for (uint8_t i = 0; i < m_OutCount[size_t(fromCell)]; ++i) {
    const int32_t k = m_Out[size_t(fromCell)][i];
    if (m_Edges[size_t(k)].to == toCell) return k;
  }
  return -1;
}

// The index comes from the node's address, so the node must be one of m_Nodes. Edges bearing the
// current search's stamp are left out.
void CBitMaskedWorkingPath::GetNeighbours(CPathNode* node, std::vector<PathStep>& out) {
  const auto cell = int32_t(node - m_Nodes.data());
  if (cell < 0 || cell >= m_NumNodes) return;
  ForEachOut(cell, [&](WorkingEdge& edge) {
    if (edge.stamp != m_SearchStamp) out.emplace_back(&m_Nodes[size_t(edge.to)], &edge);
  });
}

float CBitMaskedWorkingPath::EdgeCost(CPathNode*, CPathNode*, PathEdge* edge) {
  return edge != nullptr ? edge->length : 0.0f;
}

float CBitMaskedWorkingPath::Heuristic(CPathNode* node, CPathNode* goal) {
  return (goal->position - node->position).Length();
}

void CBitMaskedWorkingPath::ScaleLinks(int32_t cell, float factor) {
  ForEachOut(cell, [&](WorkingEdge& edge) {
    // Scaled from the base length, so a link between two tree cells gets the factor once, not
    // squared.
    edge.length = factor * edge.baseLength;
    if (edge.twin < 0) return;
    WorkingEdge& twin = m_Edges[size_t(edge.twin)];
    // A link into a cell outside the region stays blocked whatever the cell
    // on its other side: otherwise a tree cell visited later would make a
    // step through a wall cheap.
    const bool blockedOther = twin.length >= 1000.0f * twin.baseLength && factor < 1000.0f;
    // Take a link of length 1 between a tree cell with roughness 4 and an outside cell. If the
    // outside cell was visited first, both edges hold 1000 and the 4 is put back to 1000; if it
    // comes later, it overwrites the 4.
    if (!blockedOther)
      twin.length = factor * twin.baseLength;
    else
      edge.length = twin.length;
  });
}

void CBitMaskedWorkingPath::ApplyMasks(const PathBlock& region, const PathBlock& trees, float roughness) {
  // The graph may still carry the weights of the region that used it before, so the lengths go
  // back to their base first.
  for (int32_t k = 0; k < m_NumEdges; ++k) m_Edges[size_t(k)].length = m_Edges[size_t(k)].baseLength;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const bool outside = region.Test(x, y);
      if (outside)
        ScaleLinks(y * 16 + x, 1000.0f);
      else if (trees.Test(x, y))
        ScaleLinks(y * 16 + x, roughness);
    }
  }
}
