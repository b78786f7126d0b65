#include "units/DangerAction.h"

#include "units/VNUnit.h"

CDangerAction::CDangerAction(std::unique_ptr<CUnitAction> interrupted, const C3DVector& from) : m_From(from) {
  if (interrupted == nullptr) return;
  interrupted->Stop();
  SetSerial(interrupted->GetSerial());
  if (interrupted->GetStopCount() > interrupted->GetStopLimit()) return;
  m_Kept = std::move(interrupted);
}

CDangerAction::~CDangerAction() = default;

bool CDangerAction::Update(float seconds) {
  (void)seconds;
  if (m_Unit == nullptr || m_Kept == nullptr) return true;
  // Handing the kept action back replaces this one; the interface keeps it
  // alive until this Update has returned.
  m_Unit->SetActionScript(std::move(m_Kept), true);
  return false;
}
