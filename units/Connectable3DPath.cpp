/*
 * Builds a route graph from a polyline and fits it to the terrain. BuildFromPolyline turns points
 * into nodes, picks the connectors and joins the nodes with edges; DropToGround can then move the
 * nodes, while the edges keep the lengths measured when they were built.
 */
#include "units/Connectable3DPath.h"

#include <cmath>

#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/StructurePath.h"

void CConnectable3DPath::GetNeighbours(CPathNode* node, std::vector<PathStep>& out) {
  WalkRing(node, [&](int32_t, PathEdge* edge) {
    // Edges already carrying the stamp of the current search are left out.
    if (edge->stamp != m_SearchStamp && (m_LabelFilter == -1 || edge->label == m_LabelFilter))
      out.emplace_back(GetNodeByIndex(edge->to), edge);
    return true;
  });
}

void CConnectable3DPath::BuildFromPolyline(const std::vector<C3DVector>& points, uint32_t connectorInterval,
                                           bool oneWay, float spacing) {
  m_OwnsContents = true;
  std::vector<C3DVector> resampled;
  for (size_t i = 0; i < points.size(); ++i) {
    resampled.push_back(points[i]);
    if (i + 1 == points.size()) break;
    const C3DVector step = points[i + 1] - points[i];
    const float length = step.Length();
    // The segment is cut into k equal parts, rounded down so that no part is shorter than spacing:
    // length 10 with spacing 3 gives k = 3 and new points at 1/3 and 2/3. A spacing of 0 or below
    // adds no points and avoids the division.
    const int32_t k = spacing > 0.0f ? int32_t(length / spacing) : 0;
    for (int32_t j = 1; j < k; ++j) resampled.push_back(points[i] + step * (float(j) / float(k)));
  }
  std::vector<int32_t> sequence;
  int32_t highest = -1;
  uint32_t newCount = 0;
  for (const C3DVector& p : resampled) {
    const int32_t index = FindOrAddNode(p, 0.01f);
    CPathNode* node = GetNodeByIndex(index);
    CRenderablePatchGrid* terrain = nullptr;
    if (CGameWorld* world = GetGameWorld(); world != nullptr && world->GetLevel() != nullptr)
      terrain = world->GetLevel()->GetPatchGrid();
    if (terrain != nullptr) {
      C3DVector ground;
      terrain->GetGroundPointAndNormal(p.x, p.y, ground, node->normal, -1);
    }
    // Only a climbing index counts as a new node: indices 0, 1, 1, 2 give the sequence 0, 1, 2.
    // This also keeps an edge from joining a node to itself.
    if (index <= highest) continue;
    highest = index;
    sequence.push_back(index);
    // Kept nodes are counted, not points: with interval 3, eight nodes give connectors at 0, 3 and
    // 6, and the step below adds 7.
    if (connectorInterval != 0 && newCount % connectorInterval == 0) m_Connectors.push_back(index);
    ++newCount;
  }
  // With seven nodes the interval already lands on the last one, and this test keeps it from being
  // listed twice.
  if (connectorInterval != 0 && !sequence.empty() &&
      (m_Connectors.empty() || m_Connectors.back() != sequence.back()))
    m_Connectors.push_back(sequence.back());
  for (size_t i = 0; i + 1 < sequence.size(); ++i) {
    const float length =
        (GetNodeByIndex(sequence[i + 1])->position - GetNodeByIndex(sequence[i])->position).Length();
    // Each direction gets its own edge object. The length is set first because the edge is then
    // moved into the graph.
    auto forward = AllocEdge();
    forward->length = length;
    AddEdge(sequence[i], sequence[i + 1], std::move(forward), false);
    if (oneWay) continue;
    auto backward = AllocEdge();
    backward->length = length;
    AddEdge(sequence[i + 1], sequence[i], std::move(backward), false);
  }
}

void CConnectable3DPath::DropToGround() {
  CRenderablePatchGrid* terrain = nullptr;
  if (CGameWorld* world = GetGameWorld(); world != nullptr && world->GetLevel() != nullptr)
    terrain = world->GetLevel()->GetPatchGrid();
  if (terrain == nullptr) return;
  for (auto& node : m_Nodes) {
    C3DVector ground;
    terrain->GetGroundPointAndNormal(node->position.x, node->position.y, ground, node->normal, -1);
    node->position = ground;
  }
}

void CConnectable3DPath::GetBounds(CBox& out) const {
  out = CBox();
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    // The first node sets the box outright, so nothing a default box holds gets into the result.
    if (i == 0)
      out.SetFromPoints(m_Nodes[i]->position, m_Nodes[i]->position);
    else
      out.ExtendToPoint(m_Nodes[i]->position);
  }
  if (m_Owner != nullptr) {
    CFootprint& footprint = m_Owner->m_FootPrint;
    // Although this method is const, it updates the owner's footprint before reading its cells.
    footprint.Update();
    if (!footprint.GetCells().empty()) {
      if (m_Nodes.empty())
        out = footprint.GetBounds();
      else
        out.Union(footprint.GetBounds());
    }
  }
}

CFootprint* CConnectable3DPath::GetFootprint() const {
  return m_Owner != nullptr ? &m_Owner->m_FootPrint : nullptr;
}
