#pragma once
// "Quit this scenario?": Yes tears the scenario down and opens the main menu
// (with a promotion the profile earned), No resumes play.

#include "framework/world/UIDragableElement.h"

class CAreYouSure : public CUIDragableElement {
 public:
  enum ButtonId { kYes = 0, kNo = 1 };

  const char* GetName() override { return "AreYouSure"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

 private:
  void QuitToMenu();
};
