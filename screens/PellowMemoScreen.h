#pragma once
// The memos menu: the memo pages, or back to the mascot's menu.

#include "screens/PellowScreen.h"

class CPellowMemoScreen : public CPellowScreen {
 public:
  enum ButtonId { kMemo = 0, kBack = 1 };

  const char* GetName() override { return "PellowMemoScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
};
