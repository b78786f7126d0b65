/*
 * Works through the burn as a state machine: state 0 sends the unit to its standing point, 1 waits
 * for the walk, 2 for the turn, and 3 heats and then ignites the burn point. After each point it
 * goes back to 0, or to 4 when the last one is done. Start lays out the line, the number of points
 * and the standing base, and Update only moves along that layout through m_Progress.
 */
#include "units/BackburnAction.h"

#include <algorithm>
#include <cmath>

#include "core/math/Orientation.h"
#include "render/scene/DebugDraw.h"
#include "units/ActionServices.h"
#include "units/NavInterface.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

CBackburnAction::CBackburnAction(const C3DVector& from, const C3DVector& to) : m_Start(from), m_End(to) {
  m_StopLimit = 0;
}

void CBackburnAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr || m_Unit->Type().BurnDegreesPerSecond == 0.0f) {
    m_State = 4;
    return;
  }
  const UnitConstants& type = m_Unit->Type();
  const C3DVector position = m_Unit->GetPosition();
  // The burn begins at whichever end is nearer to the unit, so GetStart and GetEnd may return the
  // constructor's points swapped.
  if ((m_End - position).LengthSquared() < (m_Start - position).LengthSquared()) std::swap(m_Start, m_End);
  m_Line = m_End - m_Start;
  m_Progress = 0.0f;
  m_PointsDone = 0;
  m_BurnPoint = m_Start;
  m_Timer = 0.0f;
  m_State = 0;

  // One burn point for a short line, and for a burn radius of 0, whose
  // spacing would never reach the end.
  const float length = m_Line.Length();
  const float spacing = 2.0f * type.BurnRadius;
  m_Intervals = 1;
  m_Points = 1;
  m_Step = 1.0f;
  const bool several = spacing > 0.0f && length > spacing;
  if (several) {
    // Rounding up keeps neighbouring points at most one burn diameter apart. A line of 25 with
    // radius 5 has spacing 10, so ceil(2.5) gives 3 intervals and 4 points about 8.3 apart. The
    // cap keeps the conversion to an integer in range.
    const float n = std::ceil(length / spacing);
    m_Intervals = n < 1.0e6f ? uint32_t(n) : 1000000u;
    m_Step = 1.0f / float(m_Intervals);
    m_Points = m_Intervals + 1;
  }

  if (!several) {
    C3DVector d = m_Start - position;
    d.z = 0.0f;
    // A unit standing right at the start gives no direction to normalize, so the x axis stands in.
    if (d.Length() < 0.000001f)
      d.Set(1.0f, 0.0f, 0.0f);
    else
      d.Normalize();
    m_StandBase = m_Start - d * type.BurnRange;
  } else {
    C3DVector side(-m_Line.y, m_Line.x, 0.0f);
    side.Normalize();
    // Picks the side of the line the unit is already on. For a line along +x, side is +y; a unit
    // at y = -5 with the start at the origin gives a dot product of 5 times a positive one, so the
    // base goes to -y.
    if ((m_Start - position).Dot(side) >= 0.0f)
      m_StandBase = m_Start - side * type.BurnRange;
    else
      m_StandBase = m_Start + side * type.BurnRange;
  }
  if (CUnitLevel* level = GetUnitLevel(); level != nullptr && level->GetTerrain() != nullptr) {
    C3DVector ground, normal;
    if (level->GetGround(m_StandBase.x, m_StandBase.y, ground, normal)) m_StandBase = ground;
  }
  m_Canopy = type.BurnCanopy != 0;
}

// Tells whether a layer at the burn point still has fuel below its heat limit. Layer 1 counts only
// for canopy burners. A point without fuel needs no heat, so it is ignited on its first heating
// update.
bool CBackburnAction::NeedsHeat() {
  CActionServices* services = GetActionServices();
  FireNodeInfo node;
  if (services->GetNodeAt(m_BurnPoint, 0, node) && node.fuel != 0.0f && node.temperature < node.heatLimit)
    return true;
  return m_Canopy && services->GetNodeAt(m_BurnPoint, 1, node) && node.fuel != 0.0f &&
         node.temperature < node.heatLimit;
}

bool CBackburnAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) m_State = 4;
  CNavInterface* nav = m_State != 4 ? m_Unit->GetNavInterface() : nullptr;
  switch (m_State) {
    case 0:
      // The base is shifted by the same part of the line as the burn point, which keeps the unit
      // beside each point in turn.
      m_Walk.Start(m_Unit, m_StandBase + m_Line * m_Progress, 1.0f);
      nav->SetAltitude(m_Unit->Type().HoverElevation);
      Play("move");
      m_State = 1;
      break;
    case 1:
      if (m_Walk.Finished(m_Unit, seconds)) {
        m_State = 2;
        nav->FaceDirection(m_BurnPoint - m_Unit->GetPosition());
      }
      break;
    case 2:
      if (nav->Update(seconds)) {
        m_State = 3;
        Play("startfire");
        m_Timer = 0.0f;
      }
      break;
    case 3: {
      CActionServices* services = GetActionServices();
      const UnitConstants& type = m_Unit->Type();
      m_Timer += seconds;
      const float heat = m_Unit->GetWorkEfficiency() * type.BurnDegreesPerSecond * seconds;
      services->HeatRadius(m_BurnPoint, type.BurnRadius, heat, m_Canopy);
      m_Unit->ApplyFlightDrain(seconds);
      services->ApplyWaterRadius(m_Unit->GetPosition(), services->GetBackburnRadiusScalar() * type.BurnRadius,
                                 heat * services->GetBackburnRetardantFactor(), m_Canopy, false);
      if (!NeedsHeat() || m_Timer > 5.0f) {
        services->IgniteRadius(m_BurnPoint, type.BurnRadius, -1.0f, m_Canopy);
        ++m_PointsDone;
        // With 3 intervals and 4 points the progress runs 1/3, 2/3, 1; the fourth point would give
        // 4/3, which the cap holds at the end of the line.
        m_Progress = std::min(float(m_PointsDone) / float(m_Intervals), 1.0f);
        m_BurnPoint = m_Start + m_Line * m_Progress;
        m_State = m_PointsDone < m_Points ? 0 : 4;
      }
      break;
    }
    default:
      break;
  }
  return m_State == 4;
}

void CBackburnAction::Render(CRenderContext* context) {
  if (context == nullptr || m_Unit == nullptr) return;
  COrientation frame;
  frame.SetIdentity();
  for (const C3DVector* end : {&m_Start, &m_End}) {
    frame.position = *end;
    DrawWireSphere(*context, frame, m_Unit->Type().BurnRadius, 0xFF00FFFFu);
  }
}
