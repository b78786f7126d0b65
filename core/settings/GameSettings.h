#pragma once
// The game's settings: the engine's settings with the game's own table of
// default key bindings and file version.

#include <cstdint>

#include "core/settings/Settings.h"

constexpr uint32_t kGameSettingsVersion = 42;
constexpr uint32_t kGameActionCount = 71;

class CGameSettings : public CSettings {
 public:
  void SetDefaultBindings() override;
  uint32_t GetVersion() const override;
};
