#pragma once
// The game's world: the framework's world with the game part (string table,
// constants, factories). So far it adds its string table and its level
// class; constants and scripts come with the game-rules issues.

#include "framework/world/GameWorld.h"

class CVarnholtWorld : public CGameWorld {
 public:
  CVarnholtWorld(HWND window, HINSTANCE instance, CGameSettings* settings);
  ~CVarnholtWorld() override;

  CGameObject* CreateObjectByType(uint32_t classId) override;
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override;
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override;
};
