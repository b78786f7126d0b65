/*
 * Keeps one run of route points in step with the ground and turns it into something vehicles can
 * use. In a ground draw pass UpdateBounds puts the route graph and the points back on the terrain,
 * while Draw leaves the strips to the owning manager. Finalize reads m_RoutePoints, m_Directions,
 * m_HalfWidth and m_LineId, so these must be filled in before it runs.
 */
#include "units/SplineSection.h"

#include <cmath>

#include "core/math/Orientation.h"
#include "render/effects/Trail.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/Connectable3DPath.h"
#include "units/PathGrid.h"
#include "units/SplineManager.h"

namespace {

// The forward and side axes of a frame looking along the direction.
void FrameAxes(const C3DVector& direction, C3DVector& forward, C3DVector& side) {
  forward = direction;
  // A zero direction cannot be normalised and falls back to the x axis; a vertical one has no side
  // in the plane, which then becomes the y axis.
  if (!forward.Normalize()) forward.Set(1.0f, 0.0f, 0.0f);
  side.Set(-forward.y, forward.x, 0.0f);
  if (!side.Normalize()) side.Set(0.0f, 1.0f, 0.0f);
}

int32_t TruncCell(float v) {
  // NaN and values at or beyond these limits give cell 0, as converting an out-of-range float is
  // undefined. The cast truncates toward zero, so -0.7 gives 0 too.
  if (!(v == v) || v >= 2147483520.0f || v <= -2147483648.0f) return 0;
  return int32_t(v);
}

}  // namespace

CSplineSection::CSplineSection(CPathGrid* grid) : m_Trail(std::make_unique<CTrail>()), m_Grid(grid) {
  m_Draws = 1;
}

CSplineSection::~CSplineSection() {
  m_Trail.reset();
  // The terrain must drop its pointer to this section before the section is gone.
  if (m_Owner != nullptr && m_Owner->GetTerrain() != nullptr)
    m_Owner->GetTerrain()->RemoveGroundDrawInterface(this);
  if (m_Path.GetGraph() != nullptr) m_Path.SetGraph(nullptr, -1, 2);
}

bool CSplineSection::UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) {
  (void)box, (void)flag;
  // The stamp makes the work below run once per pass, however often the pass calls in.
  if (m_PassStamp == GetGroundDrawPass()) return false;
  m_PassStamp = GetGroundDrawPass();
  if (CConnectable3DPath* graph = m_Path.GetGraph()) {
    graph->DropToGround();
    CBox bounds;
    graph->GetBounds(bounds);
    graph->NotifyHierarchy(bounds);
    m_Path.Register(m_Grid, 1.0f);
  }
  if (terrain != nullptr) {
    for (C3DVector& point : m_RoutePoints) {
      C3DVector ground, normal;
      if (terrain->GetGroundPointAndNormal(point.x, point.y, ground, normal, -1)) point = ground;
    }
  }
  return false;
}

void CSplineSection::Draw(CRenderContext* context) {
  // The trail's ribbon lies in layers on the meshes it crosses, drawn with
  // them, and on the projection plane: those strips go into the ground.
  if (context == nullptr || m_Owner == nullptr) return;
  m_Owner->DrawGroundStrips(*this, context);
  if (!m_Owner->IsDebugDrawing()) return;
  for (size_t i = 0; i < m_RoutePoints.size(); ++i) {
    COrientation frame;
    frame.SetIdentity();
    frame.position = m_RoutePoints[i];
    DrawWireSphere(*context, frame, 0.25f, 0xFF00FF00u);
    if (i + 1 < m_RoutePoints.size())
      context->DrawLine3D(m_RoutePoints[i], m_RoutePoints[i + 1], 0xFFFF8000u);
  }
}

void CSplineSection::Finalize(CPathGrid* grid, const C3DVector* nextPoint, const C3DVector* nextDirection) {
  m_Grid = grid;
  struct End {
    C3DVector point, direction;
  };
  std::vector<std::pair<End, End>> segments;
  // Needs one direction per route point. Testing i + 1 keeps the unsigned size of an empty list
  // from wrapping.
  for (size_t i = 0; i + 1 < m_RoutePoints.size(); ++i)
    segments.push_back({{m_RoutePoints[i], m_Directions[i]}, {m_RoutePoints[i + 1], m_Directions[i + 1]}});
  if (nextPoint != nullptr && !m_RoutePoints.empty()) {
    const C3DVector far = nextDirection != nullptr ? *nextDirection : m_Directions.back();
    segments.push_back({{m_RoutePoints.back(), m_Directions.back()}, {*nextPoint, far}});
  }
  const float w = m_HalfWidth;
  const C3DVector shift(1.0f, 1.0f, 0.5f);
  for (const auto& [a, b] : segments) {
    C3DVector f1, s1, f2, s2;
    FrameAxes(a.direction, f1, s1);
    FrameAxes(b.direction, f2, s2);
    // The band reaches w beyond both ends on the centre line and not at all
    // at its edges, so that neighbouring segments overlap at their joints.
    for (float o = -w; o < w; o += 0.2f) {
      // With a half width of 1, the strip at o = -0.6 reaches 0.4 past each end.
      const float reach = w - std::fabs(o);
      const C3DVector from = a.point + s1 * o - f1 * reach - shift;
      const C3DVector to = b.point + s2 * o + f2 * reach - shift;
      StepLineCells(TruncCell(from.x), TruncCell(from.y), TruncCell(to.x), TruncCell(to.y),
                    [this](int32_t x, int32_t y) { m_Path.m_FootPrint.AddCell(x, y, 2, true); });
    }
  }
  m_Path.m_FootPrint.Update();

  std::vector<C3DVector> polyline = m_RoutePoints;
  if (nextPoint != nullptr) polyline.push_back(*nextPoint);
  auto graph = std::make_unique<CConnectable3DPath>();
  graph->BuildFromPolyline(polyline, 2, false, 2.0f);
  // The graph is moved into m_Path here, so the lines below must fetch it again through GetGraph.
  m_Path.SetGraph(std::move(graph), m_LineId, kCostClassFireLine);
  m_Path.Register(grid, 1.0f);
  CConnectable3DPath* built = m_Path.GetGraph();
  CBox bounds;
  built->GetBounds(bounds);
  built->NotifyHierarchy(bounds);
}
