#pragma once
// The first screen. Until the player interface exists it shows nothing and
// stays until the program is closed (window closed, or SIGTERM/SIGINT).

#include "framework/world/UIActionLayer.h"

class CQuorlSplashScreenLogic : public CUIActionLayer {
 public:
  CQuorlSplashScreenLogic() = default;
  const char* GetName() override { return "SplashScreen"; }
  void Tick(float seconds) override;

  uint32_t m_TickCount = 0;
};
