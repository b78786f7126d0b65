#pragma once
// The mascot's history menu: two topics of picture pages.

#include "screens/PellowScreen.h"

class CPellowHistoryScreen : public CPellowScreen {
 public:
  enum ButtonId { kHistory = 0, kStory = 1, kBack = 2 };

  const char* GetName() override { return "PellowHistoryScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
};
