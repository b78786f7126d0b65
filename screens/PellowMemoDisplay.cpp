/*
 * Shows the memo as one sprite whose frames are its pages: OnAddToWorld stores the sprite in
 * m_Page, and the Prev and Next clicks polled in Tick step its frame.
 */
#include "screens/PellowMemoDisplay.h"

#include <memory>

#include "screens/PellowMemoScreen.h"
#include "ui/UISprite.h"

void CPellowMemoDisplay::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  BuildPage("Data/UI/Shell/PellowMemoDisplay/PellowMemoDisplay.bin", "Background",
            {{kPrev, "Prev"}, {kNext, "Next"}, {kBack, "Back"}}, kBack);
  // Drawn after the buttons: the layout keeps the page clear of them.
  if (CUISprite* picture = AddPicture("Memo", 0, 0)) m_Page = picture->m_Sprite;
  // When no picture was made, m_Page stays null; HoldStill and TurnPage both return on null, so
  // Prev and Next then do nothing.
  HoldStill(m_Page);
}

void CPellowMemoDisplay::Tick(float seconds) {
  switch (PollButtons(seconds)) {
    case kPrev:
      TurnPage(m_Page, -1);
      break;
    case kNext:
      TurnPage(m_Page, +1);
      break;
    case kBack:
      SwitchTo(std::make_unique<CPellowMemoScreen>());
      break;
    default:
      break;
  }
}
