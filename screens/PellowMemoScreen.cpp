/*
 * Offers the memo pages or the way back, each click replacing this menu with a newly made screen.
 */
#include "screens/PellowMemoScreen.h"

#include <memory>

#include "screens/PellowMainScreen.h"
#include "screens/PellowMemoDisplay.h"

void CPellowMemoScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  // kBack is listed as a button and passed again as backId, which ties it to Escape.
  BuildPage("Data/UI/Shell/PellowMemo/PellowMemo.bin", "Background", {{kMemo, "Memo"}, {kBack, "Back"}},
            kBack);
}

void CPellowMemoScreen::Tick(float seconds) {
  switch (PollButtons(seconds)) {
    case kMemo:
      SwitchTo(std::make_unique<CPellowMemoDisplay>());
      break;
    case kBack:
      SwitchTo(std::make_unique<CPellowMainScreen>());
      break;
    default:
      break;
  }
}
