/*
 * Builds a menu of two topics and passes the button polled in each tick on to a page switch.
 * Either topic opens the same display class, told apart only by the topic number, and Back leads
 * to CPellowMainScreen.
 */
#include "screens/PellowHistoryScreen.h"

#include <memory>

#include "screens/PellowGeneralDisplay.h"
#include "screens/PellowMainScreen.h"

void CPellowHistoryScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  BuildPage("Data/UI/Shell/PellowHistory/PellowHistory.bin", "Background",
            {{kHistory, "History"}, {kStory, "Story"}, {kBack, "Back"}}, kBack);
}

void CPellowHistoryScreen::Tick(float seconds) {
  switch (PollButtons(seconds)) {
    case kHistory:
      SwitchTo(std::make_unique<CPellowGeneralDisplay>(kTopicHistory));
      break;
    case kStory:
      SwitchTo(std::make_unique<CPellowGeneralDisplay>(kTopicStory));
      break;
    case kBack:
      SwitchTo(std::make_unique<CPellowMainScreen>());
      break;
    default:
      break;
  }
}
