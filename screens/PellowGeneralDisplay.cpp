/*
 * Shows one topic as a sprite whose frames are its pages. OnAddToWorld picks the sprite by topic
 * and keeps it in m_Page, and Tick moves that sprite one frame back or forward or leaves for a
 * menu.
 */
#include "screens/PellowGeneralDisplay.h"

#include <iterator>
#include <memory>

#include "screens/PellowHistoryScreen.h"
#include "screens/PellowLearnScreen.h"
#include "ui/UISprite.h"

const char* CPellowGeneralDisplay::TopicSprite(int32_t topic) {
  // The topic number is the index here, so the order must match the topic constants.
  static constexpr const char* kSprites[] = {"History", "Story", "Science", "Tool", "Good", "Could", "Who"};
  if (topic < 0 || topic >= int32_t(std::size(kSprites))) return kSprites[kTopicHistory];
  return kSprites[topic];
}

void CPellowGeneralDisplay::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  // The page itself is the backdrop, centred, under the buttons.
  CUISprite* picture =
      BuildPage("Data/UI/Shell/PellowGeneralDisplay/PellowGeneralDisplay.bin", TopicSprite(m_Topic),
                {{kPrev, "Prev"}, {kNext, "Next"}, {kBack, "Back"}}, kBack);
  m_Page = picture != nullptr ? picture->m_Sprite : nullptr;
  HoldStill(m_Page);
}

void CPellowGeneralDisplay::Tick(float seconds) {
  switch (PollButtons(seconds)) {
    case kPrev:
      TurnPage(m_Page, -1);
      break;
    case kNext:
      TurnPage(m_Page, +1);
      break;
    case kBack:
      // History and Story are opened from the history menu, the other topics from the learn menu.
      if (m_Topic == kTopicHistory || m_Topic == kTopicStory)
        SwitchTo(std::make_unique<CPellowHistoryScreen>());
      else
        SwitchTo(std::make_unique<CPellowLearnScreen>());
      break;
    default:
      break;
  }
}
