#pragma once
// The game's settings: the settings with the game's version and bindings.

#include "core/settings/Settings.h"

class CGameSettings : public CSettings {
 public:
  CGameSettings() = default;
  uint32_t GetVersion() const override { return 42; }
};
