/*
 * Takes a builder through walking (0, 1), turning (2), digging (3) and finishing (4). The
 * remaining build time lives in the structure, so builders share progress only through it, and
 * each looks the structure up by id again because it can disappear in between.
 */
#include "units/BuildAction.h"

#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

CBuildAction::CBuildAction(const C3DVector& buildPoint, uint32_t structureId)
    : m_BuildPoint(buildPoint), m_Structure(structureId) {
  m_StopLimit = 0;
}

CBuildAction::~CBuildAction() {
  if (m_Unit != nullptr) m_Unit->ReleaseSpot();
  CVNStructure* structure = CUnitLevel::GetStructure(m_Structure);
  if (structure == nullptr) return;
  // Forgotten first, so that this action no longer counts as a builder.
  m_Structure = kNoObjectId;
  structure->RemoveIfAbandoned();
}

// A structure that no longer exists does not count as finished; the unit then goes on until the
// digging state finds it gone.
bool CBuildAction::FinishedByOthers() const {
  CVNStructure* structure = CUnitLevel::GetStructure(m_Structure);
  return structure != nullptr && structure->GetRemainingBuildTime() <= 0.0f;
}

bool CBuildAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case 0: {
      C3DVector target = m_BuildPoint;
      nav->MoveTo(target, 1.0f, 0.0f, 0);
      Play("move");
      m_State = 1;
      break;
    }
    case 1:
      if (nav->Update(seconds)) {
        m_State = 2;
        nav->FaceDirection(m_BuildPoint - m_Unit->GetPosition());
      } else if (FinishedByOthers()) {
        m_State = 4;
      }
      break;
    case 2:
      if (nav->Update(seconds)) {
        m_State = 3;
        Play("dig");
      } else if (FinishedByOthers()) {
        m_State = 4;
      }
      break;
    case 3: {
      CVNStructure* structure = CUnitLevel::GetStructure(m_Structure);
      if (structure == nullptr) {
        m_State = 4;
        break;
      }
      // With 10 s remaining, efficiency 1 and a build rate of 2, an update of 0.5 s leaves 9. A
      // second such builder starts from that 9 and leaves 8.
      float remaining = structure->GetRemainingBuildTime() -
                        m_Unit->GetWorkEfficiency() * m_Unit->Type().BuildRate * seconds;
      m_Unit->ApplyFlightDrain(seconds);
      if (remaining <= 0.0f) {
        // Clamped so that the stored time does not go below zero when the last update overshoots.
        remaining = 0.0f;
        structure->SetTint(1.0f);
        m_State = 4;
      }
      structure->SetRemainingBuildTime(remaining);
      break;
    }
    case 4: {
      Play("idle");
      m_Unit->ReleaseSpot();
      // State 4 is also reached when the structure has vanished, so the lookup may give null here.
      if (CVNStructure* structure = CUnitLevel::GetStructure(m_Structure)) structure->RemoveIfAbandoned();
      return true;
    }
    default:
      break;
  }
  return false;
}
