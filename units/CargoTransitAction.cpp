/*
 * Hides a unit while it is carried and moves it along with its carrier. Update never reports an
 * end, so the order lasts until it is replaced or destroyed, and the destructor is what shows the
 * unit again.
 */
#include "units/CargoTransitAction.h"

#include "render/scene/MeshInstance.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

CCargoTransitAction::~CCargoTransitAction() {
  if (m_Unit != nullptr && m_Unit->GetSceneNode() != nullptr) m_Unit->GetSceneNode()->SetVisible(true, true);
}

void CCargoTransitAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit != nullptr && m_Unit->GetSceneNode() != nullptr) m_Unit->GetSceneNode()->SetVisible(false, true);
}

bool CCargoTransitAction::Update(float seconds) {
  (void)seconds;
  if (m_Unit == nullptr) return false;
  if (CVNUnit* carrier = CUnitLevel::GetUnit(m_Unit->GetContainerId())) {
    // Only the position is taken over; the unit keeps its own rotation.
    COrientation transform = m_Unit->GetTransform();
    transform.position = carrier->GetPosition();
    m_Unit->SetTransform(transform);
  }
  return false;
}
