#pragma once
// What units, structures and the game rules ask of the level's heads-up
// display: banner messages, the map markers with the objects' marker flags,
// the game speed, a restart, the purchase buttons' refresh after a scooper
// strike or a crew drop, and the panels to lay out again. The player
// interface implements it as a layer of the world's stack; the game-rules
// layer makes it when it is added (through the factory the program
// installs, UnitsHost) and the level answers it through CUnitLevel::GetHUD.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "framework/world/UIActionLayer.h"
#include "units/UnitsHost.h"

class CUnitLevel;

class CHUDInterface : public CUIActionLayer {
 public:
  CHUDInterface() = default;
  // Tells the level it served that it is gone.
  ~CHUDInterface() override;
  CHUDInterface(const CHUDInterface&) = delete;
  CHUDInterface& operator=(const CHUDInterface&) = delete;

  // Appends a text to the banner queue; each is shown in turn.
  virtual void AddMessage(const char* text) = 0;
  // The text goes to the line beside the mouse pointer on the next tick.
  virtual void SetPendingCursorMessage(const char* text) = 0;
  // A map marker of the object (kind 1 to 6) at the point's x and y; the
  // object's marker flag is set.
  virtual void AddAlert(uint32_t id, int32_t kind, const C3DVector& position) = 0;
  // The object's first marker goes and its flag is cleared.
  virtual void RemoveAlert(uint32_t id) = 0;
  // A restarted challenge: normal speed, panels refreshed, nothing paused.
  virtual void Reset() = 0;
  // 0 normal, 1 double, 2 triple: the speed buttons and the world's time.
  virtual void SetGameSpeed(int32_t speed) = 0;
  // The scooper strike was carried out (false) or cancelled (true).
  virtual void RefreshUnitButton(bool cancelled) = 0;
  // The crew drop was carried out (true) or abandoned (false).
  virtual void EndHotshotPlacement(bool placed) = 0;
  // The selection changed: the panel is laid out again on the next tick.
  virtual void OnSelectionChanged() { m_UnitPanelRefresh = 1; }

  // Set by units and structures when what the selection panel shows of them
  // changed; the panel is laid out on the next tick.
  uint8_t m_UnitPanelRefresh = 0;
  // Set when a structure changed: vehicle parking is checked again.
  uint8_t m_VehicleButtonsDirty = 0;
  // Set when the purchase pools' counts may have changed.
  uint8_t m_CountsDirty = 0;

  // The level this display serves; null once either has gone.
  CUnitLevel* GetOwnerLevel() const { return m_OwnerLevel; }

 private:
  friend class CUnitLevel;
  CUnitLevel* m_OwnerLevel = nullptr;
};

// How the game-rules layer makes the level's display: the units' host's
// (the player interface's). Null without one, and a level then has no
// display.
HUDFactory GetHUDFactory();
