/*
 * Builds a menu of five topics and, in each tick, looks up the polled button in a table to open
 * the general display on its topic. Back is handled apart, as it leads to a different class.
 */
#include "screens/PellowLearnScreen.h"

#include <memory>

#include "screens/PellowGeneralDisplay.h"
#include "screens/PellowMainScreen.h"

void CPellowLearnScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  BuildPage("Data/UI/Shell/PellowLearn/PellowLearn.bin", "Background",
            {{kCould, "Could"},
             {kGood, "Good"},
             {kScience, "Science"},
             {kWho, "Who"},
             {kTool, "Tool"},
             {kBack, "Back"}},
            kBack);
}

void CPellowLearnScreen::Tick(float seconds) {
  const int32_t clicked = PollButtons(seconds);
  // Button ids and topic numbers are separate sets, so a new topic button needs a row here as well
  // as in BuildPage.
  const struct {
    int32_t button;
    MascotTopic topic;
  } topics[] = {{kCould, kTopicCould},
                {kGood, kTopicGood},
                {kScience, kTopicScience},
                {kWho, kTopicWho},
                {kTool, kTopicTool}};
  for (const auto& t : topics) {
    if (t.button == clicked) SwitchTo(std::make_unique<CPellowGeneralDisplay>(t.topic));
  }
  if (clicked == kBack) SwitchTo(std::make_unique<CPellowMainScreen>());
}
