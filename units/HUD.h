#pragma once
// The in-game display as units and rules use it before the player interface
// stands: the player's message list, the alerts with the objects' alert
// flags, the chosen speed button and the refresh requests of its panels.
// Everything is recorded; nothing is drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/3DVector.h"

class CHUD {
 public:
  struct Alert {
    uint32_t id;
    int32_t kind;
    C3DVector position;
  };

  void Reset();
  void AddMessage(const char* text) { m_Messages.emplace_back(text != nullptr ? text : ""); }
  const std::vector<std::string>& GetMessages() const { return m_Messages; }
  // Appends the alert and sets the object's alert flag.
  void AddAlert(uint32_t id, int32_t kind, const C3DVector& position);
  void RemoveAlert(uint32_t id);
  const Alert* FindAlert(uint32_t id) const;
  const std::vector<Alert>& GetAlerts() const { return m_Alerts; }
  void RefreshUnitButton(int32_t index) { (void)index, ++m_UnitButtonRefreshes; }
  // A crew drop was carried out (placed) or abandoned; the purchase counts
  // are refreshed either way.
  void EndHotshotPlacement(bool placed) {
    ++m_HotshotPlacementsEnded;
    m_LastHotshotPlaced = placed;
  }
  // Marks the speed button; the game rules set the speed themselves.
  void SetGameSpeed(int32_t speed) { m_GameSpeed = speed; }
  int32_t GetGameSpeed() const { return m_GameSpeed; }
  // The command layer's selection changed; the display lays out its panels
  // again (counted here).
  void OnSelectionChanged() { ++m_SelectionChanges; }

  // Set by every action's Start and by water changes; the display refreshes
  // its unit panel when it finds it set (and counts it here).
  uint8_t m_UnitPanelRefresh = 0;
  uint32_t m_UnitButtonRefreshes = 0;
  uint32_t m_PanelRefreshes = 0;
  uint32_t m_SelectionChanges = 0;
  uint32_t m_HotshotPlacementsEnded = 0;
  bool m_LastHotshotPlaced = false;

 private:
  std::vector<std::string> m_Messages;
  std::vector<Alert> m_Alerts;
  int32_t m_GameSpeed = 0;
};
