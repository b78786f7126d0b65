/*
 * Sets up the play mode menu and acts on its clicks. OnAddToWorld loads the layout and registers
 * the sounds before the buttons that use them are added. Tick then runs the base layer, takes the
 * clicked id and switches to a newly made screen for it.
 */
#include "screens/PlaySelectScreen.h"

#include <memory>

#include "core/diag/DebugLog.h"
#include "screens/ChallengeScreen.h"
#include "screens/InstantActionScreen.h"
#include "screens/SelectProfileScreen.h"

void CPlaySelectScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/playselect/playselect.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  m_ClearFirst = 1;
  AddBackground("Background");
  // The button ids are what Tick switches on, so they must stay distinct; the order of these calls
  // need not follow the enum's values.
  AddButton(kChallenge, "Challenge", true, 'c', click, rollover);
  AddButton(kBack, "Back", true, kHotKeyEscape, back, rollover);
  AddButton(kInstantAction, "InstantAction", true, 'i', click, rollover);
}

void CPlaySelectScreen::Tick(float seconds) {
  // Only the switches are logged: a line every tick would bury the log.
  CUIActionLayer::Tick(seconds);
  // A layer that died during the base tick must not start a switch, so its click is not taken.
  if (IsDead()) return;
  switch (TakeClickedId()) {
    case kInstantAction:
      DebugPrintf("CPlaySelectScreen::Tick 3.\n");
      SwitchTo(std::make_unique<CInstantActionScreen>());
      break;
    case kChallenge:
      DebugPrintf("CPlaySelectScreen::Tick 4.\n");
      SwitchTo(std::make_unique<CChallengeScreen>());
      break;
    case kBack:
      DebugPrintf("CPlaySelectScreen::Tick 5.\n");
      SwitchTo(std::make_unique<CSelectProfileScreen>());
      break;
    default:
      break;
  }
}
