#pragma once
// The mascot's menu: history, lessons, the memos, the web site, and back to the main menu.

#include "screens/PellowScreen.h"

class CPellowMainScreen : public CPellowScreen {
 public:
  enum ButtonId { kHistory = 0, kLearn = 1, kYear = 2, kVisit = 3, kBack = 4 };

  const char* GetName() override { return "PellowMainScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
};
