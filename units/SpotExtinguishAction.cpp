/*
 * Runs a unit's fire fighting as a state machine that Update advances by one step per call. State
 * 0 has FindTarget choose m_AimPoint and m_StandPoint, 1 walks, 3 turns the body or the cannon,
 * and 2 sprays until Spray sends it back to 0 for the next node. When no target is found, 4 sets
 * up either a patrol walk (5) or a wait (6), both of which search again on a timer. State 7 is the
 * end, and Update then returns true.
 */
#include "units/SpotExtinguishAction.h"

#include <strings.h>

#include <cfloat>
#include <numbers>
#include <vector>

#include "core/math/Geometry.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "units/ActionServices.h"
#include "units/NavInterface.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

namespace {

float PlaneDistanceSquared(const C3DVector& a, const C3DVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The name is compared without regard to case; a missing node, mesh or joint gives -1, which Start
// takes as having no cannon.
int32_t FindNamedJoint(const CMeshInstance* node, const char* name) {
  if (node == nullptr || node->m_pSourceMesh == nullptr) return -1;
  const std::vector<MeshJointRecord>& joints = node->m_pSourceMesh->m_JointRecords;
  for (size_t i = 0; i < joints.size(); ++i)
    if (strcasecmp(joints[i].m_Name.c_str(), name) == 0) return int32_t(i);
  return -1;
}

}  // namespace

CSpotExtinguishAction::CSpotExtinguishAction(const C3DVector& first, const C3DVector& second,
                                             float areaRadius)
    : m_First(first), m_Second(second), m_AreaRadius(areaRadius) {}

CSpotExtinguishAction::~CSpotExtinguishAction() {
  // Only a unit with a cannon and a scene node is put back to idle here, so m_Unit must still be
  // valid when the action is destroyed.
  if (m_Unit != nullptr && m_Unit->GetSceneNode() != nullptr && m_Cannon != nullptr) {
    m_Cannon.reset();
    PlayNow("idle");
  }
}

bool CSpotExtinguishAction::PlayNow(const char* animation) {
  return m_Unit != nullptr && m_Unit->PlayAnimation(animation, true, 0.0f, 1.0f, 0, 0.05f);
}

void CSpotExtinguishAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr) {
    m_State = 7;
    return;
  }
  const UnitConstants& type = m_Unit->Type();
  m_Canopy = type.SpotCanopy != 0;
  // Both points begin at the unit, so the first search measures its distance cost from where the
  // unit stands.
  m_StandPoint = m_AimPoint = m_Unit->GetPosition();
  // A type with no spraying rate can do nothing here, so the first Update already reports the end.
  m_State = type.SpotDegreesPerSecond == 0.0f ? 7 : 0;
  // A foot unit patrols when the ends are more than 8 apart: ends 10 apart give a patrol, ends 6
  // apart a wait.
  m_Patrol = !m_Unit->IsVehicle() && (m_Second - m_First).Length() > 8.0f;
  const int32_t joint = FindNamedJoint(m_Unit->GetSceneNode(), "cannon");
  if (joint >= 0 && m_Cannon == nullptr) {
    m_Cannon = std::make_unique<CannonAim>();
    m_Cannon->joint = joint;
    m_Cannon->worldRotation.SetIdentity();
  }
}

void CSpotExtinguishAction::Stop() {
  CUnitAction::Stop();
  m_State = 0;
}

// Works in two passes where the lowest score wins: first the node to spray, then a node to stand
// on within SpotRange of it. The second pass is centred on m_AimPoint, so that is written in
// between; a false result from the second pass leaves the new aim with the old stand point.
bool CSpotExtinguishAction::FindTarget() {
  CActionServices* services = GetActionServices();
  const UnitConstants& type = m_Unit->Type();
  const float ambient = services->GetAmbientTemperature();
  const bool water = m_Unit->UsesWater();

  CBox area(m_First, m_First);
  area.Union(CBox(m_Second, m_Second));
  const C3DVector grow(m_AreaRadius, m_AreaRadius, m_AreaRadius);
  area = CBox(area.min - grow, area.max + grow);
  // The nodes are scored as the fire hands them over; the first of the best
  // score wins.
  const float reach = services->GetNodeResolution() * 0.707f + m_AreaRadius;
  bool found = false;
  C3DVector best;
  float bestScore = FLT_MAX;
  services->ForEachNodeInBox(area, m_Canopy, true, [&](const FireNodeInfo& node) {
    const C3DVector nearest = ClosestPointOnSegment2D(m_First, m_Second, node.position);
    // The box also holds corners outside the strip, which this cuts off. The reach includes about
    // half a cell's diagonal: a resolution of 2 and a radius of 5 give 6.414.
    if (PlaneDistanceSquared(nearest, node.position) > reach * reach) return;
    if (!(node.fuel > 0.0f)) return;
    // A cold node that does not burn is passed over once its retardant fraction is 0.25 or more;
    // below that it is still worth wetting.
    if (!node.burning && node.heat == 0.0f && !(node.retardantFraction < 0.25f)) return;
    const float t = ambient + node.heat;
    float score;
    if (!water) {
      score = std::fabs(t - 0.75f * node.ignitionHeat);
      // Without water the best node is nearest to 75% of its ignition heat, and what exceeds
      // HeatEnergyArmor counts four times. With an ignition heat of 400, a temperature of 350 and
      // an armor of 30, the score is 50 + 3 * 20 = 110.
      if (score > type.HeatEnergyArmor) score += 3.0f * (score - type.HeatEnergyArmor);
    } else {
      // With water the hottest node scores lowest and so comes first.
      score = services->GetMaxHeat() - t;
    }
    // m_AimPoint is still the previous aim inside this loop, so each unit of distance from it
    // costs 20 and the spray tends to move on to close nodes.
    score += 20.0f * std::sqrt(PlaneDistanceSquared(node.position, m_AimPoint));
    if (!found || score < bestScore) {
      found = true;
      best = node.position;
      bestScore = score;
    }
  });
  if (!found) return false;
  m_AimPoint = best;

  const float range = type.SpotRange;
  const C3DVector half(range, range, range);
  const bool pumpTruck = type.Name != nullptr && strcasecmp(type.Name, "pumptruck") == 0;
  const C3DVector position = m_Unit->GetPosition();
  bool placed = false;
  C3DVector place;
  float placeScore = FLT_MAX;
  services->ForEachNodeInBox(
      CBox(m_AimPoint - half, m_AimPoint + half), false, true, [&](const FireNodeInfo& node) {
        const float d2 = PlaneDistanceSquared(node.position, m_AimPoint);
        if (d2 > range * range) return;
        if (pumpTruck && !m_Unit->GetNavInterface()->HasRoute(node.position)) return;
        // Cool, retarded ground, a short way to go and a long distance from the fire are
        // preferred. For a range of 10, a node 8 from the aim adds 100 - 64 = 36, one only 2 away
        // adds 96.
        const float score = (ambient + node.heat - node.retardant) * 6.0f + (range * range - d2) +
                            10.0f * (node.position - position).Length();
        if (!placed || score < placeScore) {
          placed = true;
          place = node.position;
          placeScore = score;
        }
      });
  if (!placed) return false;
  m_StandPoint = place;
  return true;
}

void CSpotExtinguishAction::Spray(float seconds) {
  CActionServices* services = GetActionServices();
  const UnitConstants& type = m_Unit->Type();
  m_Unit->ApplyFlightDrain(seconds);
  const float amount = m_Unit->GetWorkEfficiency() * type.SpotDegreesPerSecond * seconds;
  services->ApplyWaterRadius(m_AimPoint, type.SpotRadius, amount, m_Canopy, true);
  const float wet = services->GetRetardantFractionInRadius(m_AimPoint, 0.0f, m_Canopy);
  const float temperature = services->GetTemperatureAt(m_AimPoint, m_Canopy, true);
  if (m_Unit->UsesWater()) {
    const float left = m_Unit->GetWaterSeconds() - seconds;
    // Water is counted in seconds of spraying. With 0.05 left and a step of 0.1 the full step has
    // already been sprayed; the tank is then set to 0, and returning here keeps the check below
    // from replacing state 7.
    if (left <= 0.0f) {
      m_Unit->SetWater(0.0f);
      m_State = 7;
      return;
    }
    m_Unit->SetWater(left);
  }
  // Both conditions must hold, so a node that is wet but still hot goes on being sprayed.
  if (wet > 0.95f && temperature <= services->GetAmbientTemperature() + 1.0f) m_State = 0;
}

bool CSpotExtinguishAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) m_State = 7;
  // In state 7 the unit may be null, so the interface is fetched only for the other states, which
  // the check above has made sure of.
  CNavInterface* nav = m_State != 7 ? m_Unit->GetNavInterface() : nullptr;
  const UnitConstants* type = m_Unit != nullptr ? &m_Unit->Type() : nullptr;
  bool spray = false;
  switch (m_State) {
    case 0: {
      if (m_Unit->UsesWater() && m_Unit->GetWaterSeconds() <= 0.0f) {
        m_State = 7;
        break;
      }
      const C3DVector oldAim = m_AimPoint, oldStand = m_StandPoint;
      if (!FindTarget()) {
        m_State = 4;
        break;
      }
      // When both points moved by less than 1, spraying goes on without a new walk, and an
      // animation already running is not started over.
      if ((m_AimPoint - oldAim).LengthSquared() < 1.0f && (m_StandPoint - oldStand).LengthSquared() < 1.0f) {
        m_State = 2;
        if (!SequenceBeginsWith(m_Unit, "putoutf")) PlayNow("putoutfire");
        spray = true;
        break;
      }
      if (!m_Walk.Start(m_Unit, m_StandPoint, 1.0f, 0.0f, 1)) {
        m_State = 7;
        break;
      }
      nav->SetAltitude(type->HoverElevation);
      PlayNow(type->HoverElevation > 0.0f ? "modeloaded" : "move");
      m_State = 1;
      break;
    }
    case 1:
      if (m_Walk.Finished(m_Unit, seconds)) {
        // State 3 lets the navigation carry out this turn over several updates, unless there is a
        // cannon to aim instead.
        nav->FaceDirection(m_AimPoint - m_Unit->GetPosition());
        PlayNow("putoutfire");
        m_State = 3;
      }
      break;
    case 3:
      if (m_Cannon != nullptr) {
        // The cannon turns at once; the body stays as it stands.
        C3DVector from;
        m_Unit->GetSceneNode()->GetJointPosition(from, m_Cannon->joint);
        C3DVector forward = m_AimPoint - from;
        if (!forward.Normalize()) forward.Set(1.0f, 0.0f, 0.0f);
        C3DVector side(-forward.y, forward.x, 0.0f);
        if (!side.Normalize()) side.Set(0.0f, 1.0f, 0.0f);
        COrientation& aim = m_Cannon->worldRotation;
        aim.rows[0] = forward;
        aim.rows[1] = side;
        aim.rows[2] = CrossProduct(forward, side);
        aim.position = from;
        // The rows form a frame looking at the aim point, which is then rolled a quarter turn
        // about its own forward axis.
        aim.RotateAxisAngle(forward, -std::numbers::pi_v<float> * 0.5f);
        m_State = 2;
        spray = true;
      } else if (nav->Update(seconds)) {
        m_State = 2;
        spray = true;
      }
      break;
    case 2:
      spray = true;
      break;
    case 4:
      m_Timer = 2.0f;
      if (m_Patrol) {
        const C3DVector position = m_Unit->GetPosition();
        // The farther end is chosen, so arriving at one end and coming back to state 4 sends the
        // unit to the other.
        const C3DVector& far =
            (m_First - position).LengthSquared() > (m_Second - position).LengthSquared() ? m_First : m_Second;
        m_Walk.Start(m_Unit, far, 1.0f);
        PlayNow("move");
        m_State = 5;
      } else {
        PlayNow(type->HoverElevation > 0.0f ? "modeloaded" : "idle");
        m_State = 6;
      }
      break;
    case 5:
    case 6:
      if (m_State == 5 && m_Walk.Finished(m_Unit, seconds)) {
        m_State = 4;
        break;
      }
      m_Timer -= seconds;
      if (m_Timer <= 0.0f) {
        m_Timer = 2.0f;
        if (FindTarget()) m_State = 0;
      }
      break;
    default:
      break;
  }
  if (spray && m_State == 2) Spray(seconds);
  return m_State == 7;
}

void CSpotExtinguishAction::Render(CRenderContext* context) {
  if (context == nullptr || m_Unit == nullptr) return;
  const UnitConstants& type = m_Unit->Type();
  const C3DVector up(0.0f, 0.0f, 1.0f);
  COrientation frame;
  frame.SetIdentity();
  if (m_Cannon != nullptr && m_Unit->GetSceneNode() != nullptr) {
    COrientation joint;
    m_Unit->GetSceneNode()->GetJointTransform(m_Cannon->joint, joint);
    DrawAxes(*context, joint, 1.0f);
    context->DrawLine3D(joint.position, m_AimPoint + up, 0xFFFFFFFFu);
  }
  for (const C3DVector* end : {&m_First, &m_Second}) {
    frame.position = *end;
    DrawWireSphere(*context, frame, m_AreaRadius, 0xFF0080FFu);
  }
  if (m_State == 2) {
    context->DrawLine3D(m_Unit->GetPosition() + up, m_AimPoint + up, 0xFF00FFFFu);
    frame.position = m_AimPoint;
    DrawWireSphere(*context, frame, type.SpotRadius, 0xFF00FFFFu);
  }
}
