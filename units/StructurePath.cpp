/*
 * Gives a structure its place in route finding: it owns a small connectable graph, presents it as
 * one node of the root path and answers local queries from it. SetGraph comes before Register,
 * because without a graph no node or link is made. Register drops the old node, lets
 * AddPathToWorld add a new one and pair its connectors with neighbouring graphs, then rebuilds the
 * grid squares under the footprint. The cells in the queries are node indices of the graph.
 */
#include "units/StructurePath.h"

#include <cfloat>

#include "core/diag/Profiler.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "units/Connectable3DPath.h"
#include "units/PathGrid.h"
#include "units/RootPath.h"

namespace {

// One timed step of the registration.
class ProfileStep {
 public:
  explicit ProfileStep(const char* name) : m_Name(name) { GetProfiler().BeginSection(name, kCategory); }
  ~ProfileStep() { GetProfiler().EndSection(m_Name, kCategory); }

 private:
  static constexpr uint32_t kCategory = 1;
  // Kept as a bare pointer for EndSection, so the text must outlive the step; string literals do.
  const char* m_Name;
};

}  // namespace

CStructurePath::CStructurePath() {
  m_Kind = 2;
  m_CostClass = kCostClassStructure;
}

CStructurePath::~CStructurePath() {
  // Takes the graph out of the spatial hierarchy before the member's own destruction deletes it.
  SetGraph(nullptr, -1, kCostClassStructure);
}

void CStructurePath::SetGraph(std::unique_ptr<CConnectable3DPath> graph, int32_t tag, uint32_t costClass) {
  // Must come before the assignment below, which deletes the old graph and would leave the
  // hierarchy with a dangling pointer.
  if (m_Graph != nullptr && (m_Graph->GetFlags() & kBoundedRegistered) != 0 && g_SpacialHeirarchy != nullptr)
    g_SpacialHeirarchy->Remove(m_Graph.get());
  m_Graph = std::move(graph);
  if (m_Graph != nullptr) {
    m_Graph->m_Owner = this;
    CBox box;
    m_Graph->GetBounds(box);
    m_Graph->m_Bounds = box;
    if (g_SpacialHeirarchy != nullptr) g_SpacialHeirarchy->Add(m_Graph.get(), true);
  }
  // PlanLocalPath stamps the tag and cost class on each point it puts out.
  m_Tag = tag;
  m_CostClass = costClass;
  m_Kind = 2;
}

bool CStructurePath::PlanLocalPath(uint32_t fromCell, uint32_t toCell, std::vector<NavPoint>& out) {
  if (m_Graph == nullptr) return false;
  // Shared by all instances and cleared on each call, so its storage is reused.
  static std::vector<PathStep> route;
  route.clear();
  if (!m_Graph->Search(m_Graph->GetNodeByIndex(int32_t(fromCell)), m_Graph->GetNodeByIndex(int32_t(toCell)),
                       &route, FLT_MAX, 0x7FFFFFFF, false))
    return false;
  // Leaves out the last step: a route of 4 steps appends 3 points, and a route of one appends none
  // yet still succeeds. Writing i + 1 on the left keeps an empty route from wrapping the unsigned
  // size.
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const CPathNode* node = route[i].first;
    out.push_back(NavPoint{node->position, node->normal, m_CostClass, m_Tag});
  }
  return true;
}

bool CStructurePath::FindNearestCell(const C3DVector& point, float& best, uint32_t& cell) {
  if (m_Graph == nullptr) return false;
  const int32_t index = m_Graph->FindNearestNode(point, nullptr);
  const CPathNode* node = m_Graph->GetNodeByIndex(index);
  if (node == nullptr) return false;
  const float d2 = (node->position - point).LengthSquared();
  // best is a squared distance carried in and out, so a caller can try several paths in turn. A
  // tie keeps the earlier find, and on false both best and cell stay as they were.
  if (d2 >= best) return false;
  best = d2;
  cell = uint32_t(index);
  return true;
}

void CStructurePath::CellToPoint(C3DVector& out, uint32_t cell) {
  const CPathNode* node = m_Graph != nullptr ? m_Graph->GetNodeByIndex(int32_t(cell)) : nullptr;
  out = node != nullptr ? node->position : C3DVector(0.0f, 0.0f, 0.0f);
}

void CStructurePath::RenderDebug(CRenderContext* context) {
  if (m_Graph != nullptr) m_Graph->Render(context);
}

bool LinkStructureToConnectable(const CConnectable3DPath& own, const CConnectable3DPath& other,
                                std::vector<uint32_t>& ownConnectors,
                                std::vector<uint32_t>& otherConnectors) {
  bool found = false;
  for (int32_t a : own.m_Connectors) {
    const CPathNode* na = own.GetNodeByIndex(a);
    if (na == nullptr) continue;
    for (int32_t b : other.m_Connectors) {
      const CPathNode* nb = other.GetNodeByIndex(b);
      // The limit is on the squared distance, about 0.707 in length: an offset of (0.6, 0.3, 0)
      // gives 0.45 and links, (0.5, 0.5, 0) gives 0.5 and does not.
      if (nb == nullptr || (na->position - nb->position).LengthSquared() >= 0.5f) continue;
      // The two lists run in parallel, entry i of one pairing with entry i of the other; a
      // connector with several partners is listed once for each.
      ownConnectors.push_back(uint32_t(a));
      otherConnectors.push_back(uint32_t(b));
      found = true;
    }
  }
  return found;
}

void CStructurePath::AddPathToWorld(CPathGrid* grid, float costScalar) {
  if (m_Graph == nullptr || grid == nullptr) return;
  CRootPath* root = grid->GetRootPath();
  CBox box;
  m_Graph->GetBounds(box);
  // Widens the search so that graphs standing close by, not just overlapping ones, become
  // candidates; the connector distances then decide.
  box.Grow(C3DVector(2.0f, 2.0f, 10.0f));
  const C3DVector centre = (box.min + box.max) * 0.5f;
  // Comes before the linking, which needs this path's m_NodeIndex in the root path.
  root->AddSuperNode(centre, C3DVector(0.0f, 0.0f, 1.0f), this, 0.0f, false);
  if (g_SpacialHeirarchy == nullptr) return;
  BoundedObjectList found;
  g_SpacialHeirarchy->QueryBox(box, &found, C3DPath::kQueryMask, 0);
  std::vector<uint32_t> own, other;
  for (CBoundedObject* object : found) {
    auto* graph = dynamic_cast<CConnectable3DPath*>(object);
    // Skips this graph itself and graphs whose owner has no root-path node yet. Such a neighbour
    // can still be linked when it registers later and finds this one.
    if (graph == nullptr || graph == m_Graph.get() || graph->m_Owner == nullptr ||
        graph->m_Owner->m_NodeIndex == -1)
      continue;
    own.clear();
    other.clear();
    if (LinkStructureToConnectable(*m_Graph, *graph, own, other))
      root->ConnectSuperNodes(m_NodeIndex, graph->m_Owner->m_NodeIndex, own, other, true, costScalar);
  }
}

void CStructurePath::Register(CPathGrid* grid, float costScalar) {
  if (grid == nullptr) return;
  m_Grid = grid;
  {
    ProfileStep step("RemovePathNode");
    // A path registered before gives up its old node first, so that registering again does not
    // leave two.
    if (m_NodeIndex != -1) grid->GetRootPath()->RemovePathNode(m_NodeIndex);
  }
  {
    ProfileStep step("AddPathToWorld(pGrid,CostScalar);");
    AddPathToWorld(grid, costScalar);
  }
  std::vector<CPathGridSquare*> squares;
  {
    ProfileStep step("pGrid->GetOverlappingGridSquares(&m_FootPrint,Grids)");
    grid->GetOverlappingGridSquares(&m_FootPrint, squares);
  }
  std::vector<CFootprint*> objects;
  for (CPathGridSquare* square : squares) {
    ProfileStep step(
        "Grids[i]->RegeneratePathData(FootPrints,pGrid->GetRootPath(),pGrid,pGrid->GetMetersPerGrid());");
    objects.clear();
    grid->GetSquareObjects(square, objects);
    // Runs after the node has been added, so the squares are rebuilt against the updated root
    // path. This happens even when there is no graph.
    square->RegeneratePathData(objects, grid->GetRootPath(), grid, grid->GetMetersPerGrid());
  }
}
