#pragma once
// The game's level. Its scenario loading and set-up come with the game-rules
// issues; so far it is the framework's level.

#include "framework/level/GameLevel.h"

class CVarnholtLevel : public CGameLevel {
 public:
  CVarnholtLevel() = default;
  const char* GetName() override { return "<Varnholt Level>"; }
  // Reads the scenario file named by the first argument as the level text.
  bool Load(const char* scenario, const char* argument, bool showLoadScreen) override;
};
