/*
 * Drops a unit from a start point: state 0 lets it fall, 1 waits for the landing sequence, 2 lets
 * its navigation settle at the landing spot, and 3 reports the end one update later.
 */
#include "units/CargoDropAction.h"

#include <cmath>

#include "platform/rand/Rand.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {
constexpr float kGravity = 9.8f;
}  // namespace

// The limit is kept negative because falling lowers z; 12 and -12 both give -12.
CCargoDropAction::CCargoDropAction(const C3DVector& startPoint, float fallSpeed)
    : m_Velocity(0.0f, 0.0f, 0.0f), m_TerminalSpeed(-std::fabs(fallSpeed)), m_Position(startPoint) {}

// Falls back on the last known height where the level has no ground to report.
float CCargoDropAction::GroundUnderUnit() const {
  CUnitLevel* level = GetUnitLevel();
  const C3DVector position = m_Unit->GetPosition();
  C3DVector ground, normal;
  if (level != nullptr && level->GetGround(position.x, position.y, ground, normal)) return ground.z;
  return m_GroundHeight;
}

void CCargoDropAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr) return;
  // A random heading over the full circle; the two rows stay perpendicular, so the unit turns
  // about the vertical axis only.
  const float angle = float(plat::rand::Rand()) / float(plat::rand::RandMax) * 2.0f * float(M_PI);
  COrientation transform;
  transform.SetIdentity();
  transform.rows[0].Set(std::cos(angle), std::sin(angle), 0.0f);
  transform.rows[1].Set(-std::sin(angle), std::cos(angle), 0.0f);
  transform.position = m_Position;
  m_Unit->SetTransform(transform);
  Play("parachute");
  m_GroundHeight = GroundUnderUnit();
  m_State = 0;
}

bool CCargoDropAction::Update(float seconds) {
  if (m_Unit == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case 0: {
      // With a limit of -12 and updates of 0.1 s, each adds -0.98 and the thirteenth reaches the
      // limit.
      m_Velocity.z -= kGravity * seconds;
      if (m_Velocity.z < m_TerminalSpeed) m_Velocity.z = m_TerminalSpeed;
      C3DVector next = m_Unit->GetPosition() + m_Velocity * seconds;
      m_GroundHeight = GroundUnderUnit();
      if (m_GroundHeight > next.z) {
        next.z = m_GroundHeight;
        if (Play("land")) {
          m_State = 1;
        } else {
          // Uses next rather than the unit's position, which is still the one above the ground
          // until the transform is set below.
          if (nav != nullptr) nav->MoveTo(next, 1.0f, 0.0f, 0);
          Play("move");
          m_State = 2;
        }
      }
      COrientation transform = m_Unit->GetTransform();
      transform.position = next;
      m_Unit->SetTransform(transform);
      break;
    }
    case 1:
      if (AnimationFinished()) {
        C3DVector here = m_Unit->GetPosition();
        if (nav != nullptr) nav->MoveTo(here, 1.0f, 0.0f, 0);
        Play("move");
        m_State = 2;
      }
      break;
    case 2:
      // A unit without navigation has nothing to wait for and goes straight to idle.
      if (nav == nullptr || nav->Update(seconds)) {
        Play("idle");
        m_State = 3;
      }
      break;
    case 3:
      return true;
    default:
      return false;
  }
  return false;
}
