#pragma once
// The choice of play mode: the challenge list ('c'), instant action ('i'),
// or back to the profiles (Escape).

#include "screens/ShellScreen.h"

class CPlaySelectScreen : public CShellScreen {
 public:
  enum ButtonId { kBack = 0, kChallenge = 1, kInstantAction = 2 };

  const char* GetName() override { return "PlaySelectScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
};
