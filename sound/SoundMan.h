#pragma once
// The sound manager. Until sound is built it plays nothing; it counts its
// ticks so the world's post-tick can be seen working.

#include <cstdint>

#include "platform/window/Window.h"

class CResourceTable;
class CGameSettings;
class CCamera;

class CSoundMan {
 public:
  CSoundMan() = default;
  ~CSoundMan() = default;
  bool Init(CResourceTable* resources, plat::window::HWND window, CGameSettings* settings);
  void Tick(float seconds, CCamera* listener, double totalGameTime);
  void StopAllSounds(bool keepPersistent);
  void RefreshAllSounds() {}

  uint32_t m_TickCount = 0;
  uint32_t m_StopCount = 0;
};
