/*
 * Builds the mascot's menu from its layout, then on each tick turns the polled button id into a
 * move to a newly made screen; visiting the web site is the one choice that makes no new screen.
 */
#include "screens/PellowMainScreen.h"

#include <memory>

#include "core/diag/DebugLog.h"
#include "platform/process/Process.h"
#include "screens/MainScreen.h"
#include "screens/PellowHistoryScreen.h"
#include "screens/PellowLearnScreen.h"
#include "screens/PellowMemoScreen.h"

void CPellowMainScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  BuildPage("Data/UI/Shell/PellowMain/PellowMain.bin", "Background",
            {{kHistory, "History"}, {kLearn, "Learn"}, {kYear, "Year"}, {kVisit, "Visit"}, {kBack, "Back"}},
            kBack);
}

void CPellowMainScreen::Tick(float seconds) {
  switch (PollButtons(seconds)) {
    case kHistory:
      SwitchTo(std::make_unique<CPellowHistoryScreen>());
      break;
    case kLearn:
      SwitchTo(std::make_unique<CPellowLearnScreen>());
      break;
    case kYear:
      SwitchTo(std::make_unique<CPellowMemoScreen>());
      break;
    case kVisit: {
      // The browser opens beside the game; the menu stays.
      const std::string site = GetMascotSite();
      // GetMascotSite also answers with an empty string when the game's key cannot be opened, so
      // that case ends here and OpenUrl is never handed an empty address.
      if (site.empty())
        DebugPrintf("CPellowMainScreen - no MascotSite address is set\n");
      else if (!plat::process::OpenUrl(site))
        DebugPrintf("CPellowMainScreen - cannot open '%s'\n", site.c_str());
      break;
    }
    case kBack:
      SwitchTo(std::make_unique<CMainScreen>());
      break;
    // PollButtons gives -1 when nothing was clicked, which matches no button and lands here.
    default:
      break;
  }
}
