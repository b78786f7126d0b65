/*
 * Plans routes over a graph whose nodes stand for regions, structures and fire lines, and refines
 * them region by region as they are followed. FindPath locates the nodes of both ends, searches,
 * and lends out a PathResult; GetNextWaypoint pops a region, picks the cell to leave it by and
 * lets the region's owner plan the waypoints there. Edge costs and node filters read the one
 * shared CurrentRequest, so it has to be set before a search. Removed nodes and edges keep their
 * slots for reuse, because results hold node indexes and notice a rebuilt region by its removed
 * node, which sends them through Regenerate.
 */
#include "units/RootPath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "units/BasePath.h"
#include "units/Connectable3DPath.h"
#include "units/PathGrid.h"
#include "units/PseudoPath.h"
#include "units/StructurePath.h"

namespace {
// The tree cost of trunks whose squared radii add to 12.8 in one square: (12.8 / 256) squared.
constexpr float kTreeDense = 0.0025f;
// Waypoints a new route has room for before its storage grows.
constexpr size_t kWaypointReserve = 64;
// Regions a new route has room for at least.
constexpr size_t kRegionReserve = 64;
// The cells along one side of a square of the path grid: a link between two
// regions faces across at most that many.
constexpr size_t kPortalReserve = 16;
// Graphs of structures and fire lines near a point a route starts or ends at
// that the search has room for before its list grows.
constexpr size_t kGraphsNearReserve = 64;
}  // namespace

PathRequest& CRootPath::CurrentRequest() {
  static PathRequest request;
  return request;
}

CRootPath::CRootPath() {
  // The root graph is found by its grid, not in the spatial hierarchy.
  m_Flags &= ~kQueryMask;
  // A point's own square and the eight around it.
  m_SquareScratch.reserve(9);
  m_ObjectScratch.reserve(kGraphsNearReserve);
}

// PathResult pointers handed out by FindPath end here, whether released or not.
CRootPath::~CRootPath() {
  ClearWorkingPathCache();
  m_Results.clear();
  m_FreeResults.clear();
}

void CRootPath::SetGrid(CPathGrid* grid) {
  m_Grid = grid;
  m_OwnsContents = true;
}

std::unique_ptr<PathEdge> CRootPath::AllocEdge() {
  auto edge = std::make_unique<RootEdge>();
  edge->portalCells.reserve(kPortalReserve);
  return edge;
}

std::unique_ptr<CPathNode> CRootPath::AllocNode() {
  return std::make_unique<CSuperPathNode>();
}

// MinClearance is compared with the z of the ground normal, 1 on flat ground and less on a slope:
// with a unit normal, 0.7 refuses ground steeper than about 46 degrees.
bool CRootPath::NodePasses(const CSuperPathNode* node, const PathRequest& request) const {
  if ((request.Flags & PathRequest::kFlagTrees) == 0 && node->m_TreeCost > kTreeDense) return false;
  if ((request.Flags & PathRequest::kFlagWater) == 0 && node->m_InWater) return false;
  return node->m_GroundNormal.z >= request.MinClearance;
}

// The request is applied to the node stepped into, so the start is not tested here; FindPath tests
// both ends beforehand, Regenerate does not.
void CRootPath::GetNeighbours(CPathNode* node, std::vector<PathStep>& out) {
  const PathRequest& request = CurrentRequest();
  WalkRing(node, [&](int32_t, PathEdge* edge) {
    if (edge->stamp == m_SearchStamp) return true;
    auto* next = static_cast<CSuperPathNode*>(GetNodeByIndex(edge->to));
    if (next != nullptr && NodePasses(next, request)) out.emplace_back(next, edge);
    return true;
  });
}

// The terms apply in order, so later factors also scale earlier ones. Length 10, steepness 0.5 and
// EdgeWeightFactor 2 give 10 * (2 * 0.5 + 1) = 20; a rise of 2 with UphillFactor 3 adds 6, and
// RoughnessFactor 2 on a link all in trees doubles the 26 to 52 before the target's tree cost is
// added.
float CRootPath::EdgeCost(CPathNode* fromNode, CPathNode* toNode, PathEdge* edge) {
  const PathRequest& request = CurrentRequest();
  auto* rootEdge = static_cast<RootEdge*>(edge);
  float cost = edge->length;
  if (edge->to == -1) return cost;
  auto* to = static_cast<CSuperPathNode*>(GetNodeByIndex(edge->to));
  if (to == nullptr) return 999999.0f;
  (void)toNode;
  // The coverage layer is not part of the level yet: nothing to weigh.
  if (request.EdgeWeightFactor != 0.0f) cost *= request.EdgeWeightFactor * rootEdge->steepness + 1.0f;
  if (request.UphillFactor != 0.0f || request.DownhillFactor != 0.0f) {
    const float dz = to->position.z - fromNode->position.z;
    cost += (dz > 0.0f ? request.UphillFactor : request.DownhillFactor) * dz;
  }
  if (request.RoughnessFactor != 1.0f) {
    if (rootEdge->allInTrees) cost *= request.RoughnessFactor;
    cost += to->m_TreeCost * request.RoughnessFactor;
  }
  if (to->m_Owner != nullptr) {
    if (request.EdgeKindFactor[2] != 1.0f && to->m_Owner->m_CostClass == kCostClassStructure)
      cost *= request.EdgeKindFactor[2];
    if (request.EdgeKindFactor[6] != 1.0f && to->m_Owner->m_CostClass == kCostClassFireLine)
      cost *= request.EdgeKindFactor[6];
    if (request.FireFactor != 0.0f && m_Grid != nullptr)
      cost += request.FireFactor * m_Grid->GetExtraCost(to->m_Owner->m_Bounds);
  }
  return cost;
}

// A live result finds its regions by index, so reusing an index it holds would lead its route into
// an unrelated region instead of showing a removed node. Released results do not count, since
// FillResult overwrites their indexes.
bool CRootPath::NamedByAResult(int32_t index) const {
  for (const auto& result : m_Results) {
    if (result->m_StartNode == index || result->m_GoalNode == index) return true;
    const std::vector<int32_t>& stack = result->m_NodeStack;
    if (std::find(stack.begin(), stack.end(), index) != stack.end()) return true;
  }
  return false;
}

int32_t CRootPath::TakeRecycledNode() {
  // Newest first, passing over indexes that live results hold; those stay listed for a later call.
  for (size_t i = m_RecycledNodes.size(); i-- > 0;) {
    const int32_t index = m_RecycledNodes[i];
    if (NamedByAResult(index)) continue;
    m_RecycledNodes.erase(m_RecycledNodes.begin() + std::ptrdiff_t(i));
    return index;
  }
  return -1;
}

// AddSuperNode reuses nodes from m_RecycledNodes alone, so a removed node's index stays out of use
// until this call.
void CRootPath::RecycleRemovedNodes() {
  m_RecycledNodes.insert(m_RecycledNodes.end(), m_RemovedNodes.begin(), m_RemovedNodes.end());
  m_RemovedNodes.clear();
}

void CRootPath::ReserveForRebuilds(size_t nodes, size_t edges) {
  m_Nodes.reserve(m_Nodes.size() + nodes);
  for (size_t i = 0; i < nodes; ++i) {
    // As a region's node is once its square dropped it: removed, no edges,
    // no owner; recycled at once.
    std::unique_ptr<CPathNode> node = AllocNode();
    static_cast<CSuperPathNode&>(*node).m_Removed = true;
    m_RecycledNodes.push_back(GetNumNodes());
    m_Nodes.push_back(std::move(node));
  }
  m_Edges.reserve(m_Edges.size() + edges);
  for (size_t i = 0; i < edges; ++i) {
    m_DeadEdges.push_back(GetNumEdges());
    m_Edges.push_back(AllocEdge());
  }
  m_RemovedNodes.reserve(m_Nodes.size());
  m_RecycledNodes.reserve(m_Nodes.size());
  m_DeadEdges.reserve(m_Edges.size());
}

int32_t CRootPath::AddSuperNode(const C3DVector& position, const C3DVector& normal, CBasePath* owner,
                                float treeCost, bool inWater) {
  int32_t index = TakeRecycledNode();
  if (index == -1) {
    index = FindOrAddNode(position, -1.0f);
  } else {
    // As a new node would be: at the position, without edges, its bounds
    // published.
    CBox box = m_Bounds;
    box.ExtendToPoint(position);
    PublishBounds(box);
    CSuperPathNode* reused = GetSuperNode(index);
    *static_cast<CGraphNode*>(reused) = CGraphNode();
    reused->m_FirstEdge = -1;
    reused->position = position;
  }
  CSuperPathNode* node = GetSuperNode(index);
  node->m_Owner = owner;
  node->m_GroundNormal = normal;
  node->normal = normal;
  node->m_TreeCost = treeCost;
  node->m_InWater = inWater;
  node->m_Removed = false;
  if (owner != nullptr) owner->m_NodeIndex = index;
  return index;
}

// The slot stays in m_Nodes with m_Removed set, which is what GetNextWaypoint checks. The flag
// also keeps a second removal from listing the index twice, which would give it to two regions.
void CRootPath::RemovePathNode(int32_t index) {
  CSuperPathNode* node = GetSuperNode(index);
  if (index == -1 || node == nullptr) return;
  DeleteNode(index);
  if (!node->m_Removed) m_RemovedNodes.push_back(index);
  node->m_Removed = true;
  if (node->m_Owner != nullptr) node->m_Owner->m_NodeIndex = -1;
  node->m_Owner = nullptr;
}

void CRootPath::RemoveEdge(int32_t k) {
  PathEdge* edge = GetEdgeByIndex(k);
  // Checked before the base class removes the edge. A slot listed twice would be handed to two
  // links.
  const bool live = edge != nullptr && edge->from != -1;
  C3DPath::RemoveEdge(k);
  if (live) m_DeadEdges.push_back(k);
}

// The lists hold indexes into the arrays about to be compacted, so they are emptied first.
void CRootPath::Compact() {
  m_RemovedNodes.clear();
  m_RecycledNodes.clear();
  m_DeadEdges.clear();
  C3DPath::Compact();
}

RootEdge& CRootPath::NewEdgeSlot(int32_t& index) {
  if (m_DeadEdges.empty()) {
    index = GetNumEdges();
    m_Edges.push_back(AllocEdge());
  } else {
    index = m_DeadEdges.back();
    m_DeadEdges.pop_back();
  }
  auto& edge = static_cast<RootEdge&>(*m_Edges[size_t(index)]);
  edge.stamp = 0;
  edge.twin = -1;
  edge.label = -1;
  edge.length = 0.0f;
  edge.portalCells.clear();
  edge.steepness = 0.0f;
  edge.allInTrees = false;
  return edge;
}

// Makes an edge each way. Each carries the portal cells on its own starting side, which are the
// cells a route may leave that region by.
void CRootPath::ConnectSuperNodes(int32_t fromIndex, int32_t toIndex, const std::vector<uint32_t>& fromCells,
                                  const std::vector<uint32_t>& toCells, bool partlyFree, float weight) {
  CSuperPathNode* from = GetSuperNode(fromIndex);
  CSuperPathNode* to = GetSuperNode(toIndex);
  if (from == nullptr || to == nullptr) return;
  C3DVector flat = to->position - from->position;
  flat.z = 0.0f;
  const float horizontal = flat.Length();
  float steepness = 0.0f;
  if (horizontal != 0.0f) {
    const C3DVector u = flat * (1.0f / horizontal);
    const C3DVector p(-u.y, u.x, 0.0f);
    // c is the direction of travel laid onto the target's slope. Heading along x, flat ground
    // gives c = (1, 0, 0) and steepness 0; a normal of (-0.6, 0, 0.8) gives (0.8, 0, 0.6), so the
    // steepness is 0.2 times weight.
    C3DVector c = CrossProduct(p, to->m_GroundNormal);
    if (c.Length() < 0.000001f)
      c = C3DVector(1.0f, 0.0f, 0.0f);
    else
      c.Normalize();
    steepness = std::fabs(1.0f - u.Dot(c)) * weight;
  }
  // Both links take dead edges' slots when there are any; ring order and
  // pairing are those of appended edges.
  int32_t forwardIndex = -1, backwardIndex = -1;
  RootEdge& forward = NewEdgeSlot(forwardIndex);
  forward.length = horizontal * weight;
  forward.steepness = steepness;
  forward.allInTrees = !partlyFree;
  forward.portalCells.assign(fromCells.begin(), fromCells.end());
  LinkEdge(forwardIndex, fromIndex, toIndex);
  // The reference forward stays valid if m_Edges grows here, because the array holds pointers to
  // the edges.
  RootEdge& backward = NewEdgeSlot(backwardIndex);
  backward.length = forward.length;
  backward.steepness = steepness;
  backward.allInTrees = forward.allInTrees;
  backward.portalCells.assign(toCells.begin(), toCells.end());
  LinkEdge(backwardIndex, toIndex, fromIndex);
}

// best, the lowest squared distance so far, is passed through the regions asked, so the last one
// to answer true is the nearest and sets node and cell. Without a grid nothing is found.
bool CRootPath::LocateNode(const C3DVector& point, int32_t& nodeIndex, uint32_t& cell) {
  nodeIndex = -1;
  cell = 0xFFFFFFFFu;
  float best = FLT_MAX;
  if (m_Grid == nullptr) return false;
  auto ask = [&](CPathGridSquare* square) {
    for (auto& path : square->m_PseudoPaths) {
      if (path->FindNearestCell(point, best, cell)) nodeIndex = path->m_NodeIndex;
    }
  };
  CPathGridSquare* own = m_Grid->GetSquareAtPoint(point);
  if (own != nullptr) ask(own);
  // A cell at most one step away is near enough to leave the neighbouring squares unasked.
  if (best > 1.0f) {
    const float s = float(m_Grid->GetMetersPerGrid());
    CBox box(point, point);
    box.Grow(C3DVector(s, s, 10.0f));
    std::vector<CPathGridSquare*>& squares = m_SquareScratch;
    squares.clear();
    m_Grid->GetSquaresInBox(box, squares);
    for (CPathGridSquare* square : squares) {
      if (square != own) ask(square);
    }
  }
  if (best >= 0.5f) {
    // The nearer the best so far, the smaller the box: a best of 9 reaches 3 + 2 = 5 each way,
    // nothing found reaches 20.
    const float r = best == FLT_MAX ? 20.0f : std::sqrt(best) + 2.0f;
    CBox box(point, point);
    box.Grow(C3DVector(r, r, 200.0f));
    BoundedObjectList& objects = m_ObjectScratch;
    objects.clear();
    if (g_SpacialHeirarchy != nullptr) g_SpacialHeirarchy->QueryBox(box, &objects, kQueryMask, 0);
    for (CBoundedObject* object : objects) {
      auto* graph = dynamic_cast<CConnectable3DPath*>(object);
      if (graph == nullptr || graph->m_Owner == nullptr) continue;
      if (graph->m_Owner->FindNearestCell(point, best, cell)) nodeIndex = graph->m_Owner->m_NodeIndex;
    }
    return nodeIndex != -1;
  }
  return true;
}

// LocateNode can answer true with node -1 when the region it found has no node, so the nodes are
// looked up as well.
bool CRootPath::LocateNodes(const C3DVector& start, const C3DVector& goal, int32_t& startNode,
                            uint32_t& startCell, int32_t& goalNode, uint32_t& goalCell) {
  return LocateNode(start, startNode, startCell) && LocateNode(goal, goalNode, goalCell) &&
         GetSuperNode(startNode) != nullptr && GetSuperNode(goalNode) != nullptr;
}

// Tests the two ends and runs no search, so FindPath can still return null after a true answer.
bool CRootPath::CanFindPath(const C3DVector& start, const C3DVector& goal, const PathRequest& request) {
  int32_t a = -1, b = -1;
  uint32_t ca = 0, cb = 0;
  if (!LocateNodes(start, goal, a, ca, b, cb)) return false;
  return NodePasses(GetSuperNode(a), request) && NodePasses(GetSuperNode(b), request);
}

// Reads the route the last Search left in m_Route, so no other search may come between.
void CRootPath::FillResult(PathResult& result, const C3DVector& start, int32_t startNode, uint32_t startCell,
                           int32_t goalNode, uint32_t goalCell) {
  result.m_Start = start;
  result.m_StartNode = startNode;
  result.m_GoalNode = goalNode;
  result.m_StartCell = startCell;
  result.m_GoalCell = goalCell;
  result.m_NodeStack.clear();
  result.m_WaypointStack.clear();
  // The route runs goal first: the start's region ends on top of the stack.
  for (const PathStep& step : m_Route) {
    auto* node = static_cast<CSuperPathNode*>(step.first);
    if (node->m_Owner != nullptr) result.m_NodeStack.push_back(node->m_Owner->m_NodeIndex);
  }
}

PathResult* CRootPath::FindPath(const C3DVector& start, const C3DVector& goal, const PathRequest& request) {
  int32_t startNode = -1, goalNode = -1;
  uint32_t startCell = 0, goalCell = 0;
  if (!LocateNodes(start, goal, startNode, startCell, goalNode, goalCell)) return nullptr;
  if (!NodePasses(GetSuperNode(startNode), request) || !NodePasses(GetSuperNode(goalNode), request))
    return nullptr;
  CurrentRequest() = request;
  m_Route.clear();
  if (!Search(GetSuperNode(startNode), GetSuperNode(goalNode), &m_Route, FLT_MAX, 0x7FFFFFFF, false))
    return nullptr;
  if (m_FreeResults.empty()) AddFreeResult();
  // Splicing moves the result without allocating. m_Results keeps ownership, and the caller gives
  // the pointer back through ReleasePath.
  m_Results.splice(m_Results.end(), m_FreeResults, m_FreeResults.begin());
  PathResult& result = *m_Results.back();
  result.m_RootPath = this;
  result.m_Request = request;
  result.m_Goal = goal;
  result.m_CurrentWaypoint = NavPoint{start, C3DVector(0.0f, 0.0f, 1.0f), 0, -1};
  result.m_Dirty = false;
  FillResult(result, start, startNode, startCell, goalNode, goalCell);
  return &result;
}

void CRootPath::AddFreeResult() {
  m_FreeResults.push_back(std::make_unique<PathResult>());
  // Room for the waypoints of a long route through one region, and for
  // the regions of a route across the whole grid and back along it, so
  // that a result used again takes any later route without growing.
  m_FreeResults.back()->m_WaypointStack.reserve(kWaypointReserve);
  // A grid of 50 by 50 squares gives room for 200 regions; one of 20 by 10 gives 60 and is raised
  // to 64.
  const size_t across = m_Grid != nullptr ? size_t(std::max(m_Grid->m_Columns + m_Grid->m_Rows, 0)) : 0;
  m_FreeResults.back()->m_NodeStack.reserve(std::max(kRegionReserve, 2 * across));
}

// One result more than there are users lets one of them ask for its next route while still holding
// the old one, without a new result being made.
void CRootPath::AddRouteUser() {
  ++m_RouteUsers;
  while (m_Results.size() + m_FreeResults.size() < m_RouteUsers + 1) AddFreeResult();
}

// The result goes to the front and is the next one FindPath lends. A pointer that is not in use,
// null included, changes nothing.
void CRootPath::ReleasePath(PathResult* result) {
  for (auto it = m_Results.begin(); it != m_Results.end(); ++it) {
    if (it->get() == result) {
      m_FreeResults.splice(m_FreeResults.begin(), m_Results, it);
      return;
    }
  }
}

// Plans again from the last waypoint handed out to the old goal. After a failure both stacks are
// empty and the dirty flag is off, so the next GetNextWaypoint returns false.
bool PathResult::Regenerate() {
  DebugPrintf("Regenerating dirty path.\n");
  m_NodeStack.clear();
  m_WaypointStack.clear();
  m_Dirty = false;
  CRootPath* root = m_RootPath;
  if (root == nullptr) return false;
  PathRequest& current = CRootPath::CurrentRequest();
  current = m_Request;
  int32_t startNode = -1, goalNode = -1;
  uint32_t startCell = 0, goalCell = 0;
  if (!root->LocateNodes(m_CurrentWaypoint.position, m_Goal, startNode, startCell, goalNode, goalCell))
    return false;
  root->m_Route.clear();
  bool found = root->Search(root->GetSuperNode(startNode), root->GetSuperNode(goalNode), &root->m_Route,
                            FLT_MAX, 0x7FFFFFFF, false);
  // A second search with the full set of flags lets in dense trees and water, while MinClearance
  // still holds. If it succeeds, the wider flags stay in m_Request for later replans.
  if (!found && current.Flags != 0xFFFFFFFFu) {
    current.Flags = 0xFFFFFFFFu;
    root->m_Route.clear();
    found = root->Search(root->GetSuperNode(startNode), root->GetSuperNode(goalNode), &root->m_Route, FLT_MAX,
                         0x7FFFFFFF, false);
  }
  if (!found) return false;
  m_Request = current;
  m_CurrentWaypoint.type = 0;
  m_CurrentWaypoint.id = -1;
  root->FillResult(*this, m_CurrentWaypoint.position, startNode, startCell, goalNode, goalCell);
  return true;
}

// Expects node to be off m_NodeStack already, so that the top is the next region. In the last
// region the goal goes on the waypoint stack first and is handed out last, after the local route
// pushed above it.
uint32_t PathResult::ChooseExitCell(CSuperPathNode* node, uint32_t ownerCell) {
  CBasePath* owner = node->m_Owner;
  if (m_NodeStack.empty()) {
    m_WaypointStack.push_back(
        NavPoint{m_Goal, C3DVector(0.0f, 0.0f, 1.0f), m_CurrentWaypoint.type, m_CurrentWaypoint.id});
    return m_GoalCell;
  }
  CRootPath* root = m_RootPath;
  CSuperPathNode* next = root->GetSuperNode(m_NodeStack.back());
  const int32_t edgeIndex = root->FindEdgeToNode(node, next);
  auto* edge = static_cast<RootEdge*>(root->GetEdgeByIndex(edgeIndex));
  if (edge == nullptr || edge->portalCells.empty()) return 0xFFFFFFFFu;
  C3DVector aim = m_Goal;
  // Aims at the region after next, or at the goal when the next region is the last, so that the
  // exit suits the way onward.
  if (m_NodeStack.size() >= 2) {
    CSuperPathNode* after = root->GetSuperNode(m_NodeStack[m_NodeStack.size() - 2]);
    if (after != nullptr) aim = after->position;
  }
  C3DVector entry;
  owner->CellToPoint(entry, ownerCell);
  const C3DVector line = aim - entry;
  const float len2 = line.LengthSquared();
  uint32_t bestCell = 0xFFFFFFFFu;
  float best = FLT_MAX;
  for (uint32_t cell : edge->portalCells) {
    C3DVector p;
    owner->CellToPoint(p, cell);
    // t drops the cell onto the line from entry to aim. With entry (0, 0), aim (10, 0) and cell
    // (4, 3) at one height, t is 0.4 and the squared distance 9, which the owner's cell weight
    // then scales.
    const float t = len2 > 0.0f ? (p - entry).Dot(line) / len2 : 0.0f;
    const float d2 = (entry + line * t - p).LengthSquared() * owner->GetCellWeight(cell);
    if (d2 < best) {
      best = d2;
      bestCell = cell;
    }
  }
  return bestCell;
}

bool PathResult::GetNextWaypoint(NavPoint& out) {
  CRootPath* root = m_RootPath;
  if (root == nullptr) return false;
  // If planning fails, the caller gets the last waypoint along with false; otherwise the loop
  // below goes on with the new route.
  if (m_Dirty) {
    out = m_CurrentWaypoint;
    if (!Regenerate()) return false;
  }
  while (!m_NodeStack.empty() && m_WaypointStack.empty()) {
    const int32_t index = m_NodeStack.back();
    m_NodeStack.pop_back();
    CSuperPathNode* node = root->GetSuperNode(index);
    if (node == nullptr) return false;
    // The region was rebuilt. The caller gets the last waypoint once more, and the following call
    // starts on the new route.
    if (node->m_Removed || node->m_Owner == nullptr) {
      out = m_CurrentWaypoint;
      return Regenerate();
    }
    CBasePath* owner = node->m_Owner;
    float best = FLT_MAX;
    uint32_t entryCell = 0xFFFFFFFFu;
    if (!owner->FindNearestCell(m_CurrentWaypoint.position, best, entryCell)) {
      DebugPrintf("A bad thing?\n");
      return false;
    }
    const uint32_t exitCell = ChooseExitCell(node, entryCell);
    if (exitCell == 0xFFFFFFFFu) {
      // The next region was rebuilt since the search (its node removed with
      // its links): plan again from here rather than end the route.
      const CSuperPathNode* next = m_NodeStack.empty() ? nullptr : root->GetSuperNode(m_NodeStack.back());
      if (next == nullptr || !(next->m_Removed || next->m_Owner == nullptr)) return false;
      out = m_CurrentWaypoint;
      return Regenerate();
    }
    if (exitCell == entryCell) {
      if (owner->m_Kind == 1) {
        m_WaypointStack.push_back(m_CurrentWaypoint);
      } else {
        C3DVector p;
        owner->CellToPoint(p, exitCell);
        m_WaypointStack.push_back(NavPoint{p, C3DVector(0.0f, 0.0f, 1.0f), owner->m_CostClass, owner->m_Tag});
      }
    } else {
      // Other routes may have searched since this one was planned and left their own request
      // behind.
      CRootPath::CurrentRequest() = m_Request;
      if (!owner->PlanLocalPath(entryCell, exitCell, m_WaypointStack)) {
        DebugPrintf("Island of nodes found with bad parent connections.\n");
        // Falls back to a straight line between the two cells; the exit is pushed first so that
        // the entry is handed out first.
        C3DVector exitPoint, entryPoint;
        owner->CellToPoint(exitPoint, exitCell);
        owner->CellToPoint(entryPoint, entryCell);
        m_WaypointStack.push_back(
            NavPoint{exitPoint, C3DVector(0.0f, 0.0f, 1.0f), owner->m_CostClass, owner->m_Tag});
        m_WaypointStack.push_back(
            NavPoint{entryPoint, C3DVector(0.0f, 0.0f, 1.0f), owner->m_CostClass, owner->m_Tag});
      }
    }
  }
  if (m_WaypointStack.empty()) return false;
  out = m_WaypointStack.back();
  // Remembered as the point from which the next region is entered and from which a replan starts.
  m_CurrentWaypoint = out;
  m_WaypointStack.pop_back();
  return true;
}
