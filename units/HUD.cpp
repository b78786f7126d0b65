/*
 * Keeps the player's messages and alerts in lists and mirrors an alert in the m_AlertFlag of its
 * object when that object can be found.
 */
#include "units/HUD.h"

#include <algorithm>

#include "units/UnitLevel.h"
#include "units/VNBaseObject.h"

void CHUD::Reset() {
  m_Messages.clear();
  m_Alerts.clear();
  m_UnitPanelRefresh = 0;
}

void CHUD::AddAlert(uint32_t id, int32_t kind, const C3DVector& position) {
  m_Alerts.push_back({id, kind, position});
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 1;
}

void CHUD::RemoveAlert(uint32_t id) {
  // AddAlert does not look for duplicates, so every alert of the id has to go before the flag is
  // cleared.
  m_Alerts.erase(
      std::remove_if(m_Alerts.begin(), m_Alerts.end(), [id](const Alert& a) { return a.id == id; }),
      m_Alerts.end());
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 0;
}

const CHUD::Alert* CHUD::FindAlert(uint32_t id) const {
  for (const Alert& a : m_Alerts) {
    // The oldest alert of the id wins; the pointer holds only until the list changes.
    if (a.id == id) return &a;
  }
  return nullptr;
}
