#pragma once
// A display for the units', rules' and command layer's tests: it records the
// banner messages, the markers with the objects' marker flags, the speed and
// the refresh calls, so the tests see what units, rules and orders report.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/units/ScopedUnitsHost.h"
#include "units/HUDInterface.h"
#include "units/UnitLevel.h"
#include "units/VNBaseObject.h"

namespace vntest {

class FakeHUD : public CHUDInterface {
 public:
  struct Alert {
    uint32_t id;
    int32_t kind;
    C3DVector position;
  };

  void AddMessage(const char* text) override { m_Messages.emplace_back(text != nullptr ? text : ""); }
  void SetPendingCursorMessage(const char* text) override { m_CursorMessage = text != nullptr ? text : ""; }
  void AddAlert(uint32_t id, int32_t kind, const C3DVector& position) override {
    m_Alerts.push_back({id, kind, position});
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 1;
  }
  void RemoveAlert(uint32_t id) override {
    auto it = std::find_if(m_Alerts.begin(), m_Alerts.end(), [id](const Alert& a) { return a.id == id; });
    if (it == m_Alerts.end()) return;
    m_Alerts.erase(it);
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 0;
  }
  void Reset() override { ++m_Resets; }
  void SetGameSpeed(int32_t speed) override { m_GameSpeed = speed; }
  void RefreshUnitButton(bool cancelled) override { m_UnitButtonRefreshes.push_back(cancelled); }
  void EndHotshotPlacement(bool placed) override { m_HotshotPlacements.push_back(placed); }
  void OnSelectionChanged() override {
    CHUDInterface::OnSelectionChanged();
    ++m_SelectionChanges;
  }

  const Alert* FindAlert(uint32_t id) const {
    for (const Alert& a : m_Alerts) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }

  std::vector<std::string> m_Messages;
  std::string m_CursorMessage;
  std::vector<Alert> m_Alerts;
  int32_t m_GameSpeed = 0;
  int32_t m_Resets = 0;
  std::vector<bool> m_UnitButtonRefreshes;
  std::vector<bool> m_HotshotPlacements;
  uint32_t m_SelectionChanges = 0;
};

// The game rules of the levels made while it lives get a FakeHUD.
class ScopedFakeHUDFactory {
 private:
  ScopedUnitsHost<HUDFactory> m_Host{
      &UnitsHost::hud, []() -> std::unique_ptr<CHUDInterface> { return std::make_unique<FakeHUD>(); }};
};

// The level's display as the fake it is; null when it has another or none.
inline FakeHUD* FakeHUDOf(const CUnitLevel* level) {
  return level != nullptr ? dynamic_cast<FakeHUD*>(level->GetHUD()) : nullptr;
}

}  // namespace vntest
