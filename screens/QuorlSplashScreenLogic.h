#pragma once
// The maker's splash: an animation centred on 800 x 600 with its jingle. When
// the last frame is reached or the player clicks, every sound stops and the
// main menu is put at the bottom of the stack.

#include <cstdint>

#include "screens/IntroMovie.h"

class CSprite;

class CQuorlSplashScreenLogic : public CIntroMovie {
 public:
  const char* GetName() override { return "SplashScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void HandleInput(UIInputEvent& event) override;
  void OnMovieFinished() override;

  bool WasSkipped() const { return m_Skipped != 0; }
  CSprite* GetMovie() const { return m_Movie; }

 private:
  CSprite* m_Movie = nullptr;
  uint8_t m_Skipped = 0;
  uint8_t m_Finished = 0;
  uint32_t m_TickCount = 0;
};
