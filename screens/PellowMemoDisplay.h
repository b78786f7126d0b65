#pragma once
// The memo's pages, turned with Prev and Next; Back returns to the memos
// menu.

#include "screens/PellowScreen.h"

class CPellowMemoDisplay : public CPellowScreen {
 public:
  enum ButtonId { kPrev = 0, kNext = 1, kBack = 2 };

  const char* GetName() override { return "PellowMemoDisplay"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  CSprite* GetPage() const override { return m_Page; }

 private:
  CSprite* m_Page = nullptr;
};
