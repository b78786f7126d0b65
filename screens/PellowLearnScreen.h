#pragma once
// The lessons menu: five topics of picture pages.

#include "screens/PellowScreen.h"

class CPellowLearnScreen : public CPellowScreen {
 public:
  enum ButtonId { kCould = 0, kGood = 1, kScience = 2, kWho = 3, kTool = 4, kBack = 5 };

  const char* GetName() override { return "PellowLearnScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
};
