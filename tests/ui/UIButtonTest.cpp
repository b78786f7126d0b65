// Push buttons, button groups and the widget manager: the pointer state
// machine, hot keys, frames, the rotating clicked-id search, the ring of
// next elements and the hover tooltip.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIManager.h"

using namespace vntest;

namespace {

// Drives push buttons, a button group and a widget manager with hand-made input events and checks
// what each event leaves behind. The tests build buttons on sprites from the fixture's art set,
// feed events or set m_State directly, then read the state, the sprite frame, the selected id or
// the tooltip text. An event is passed by pointer and can be marked as handled, which is how one
// button keeps a press from the next. The tooltip text lives outside the widgets, so its test
// clears it around the ticks.
class UIButtonTest : public ::testing::Test {
 protected:
  // A 20 x 10 button at (10, 10): inside is x 10..29, y 10..19.
  std::unique_ptr<CUIButton> MakeButton(int32_t id = 1, const char* sprite = "Button", int hotKey = -1) {
    return std::make_unique<CUIButton>(id, m_Art.Sprite(sprite), 10, 10, hotKey);
  }
  // As a fixture member it outlives the buttons local to a test body, so the art is still loaded
  // when they are destroyed.
  WidgetArt m_Art;
};

struct Step {
  UIInputEvent event;
  // A raw number, so the table also ties each value to its frame: state 4 draws frame 5, while 5
  // and 6 draw frames 3 and 4.
  int32_t state;
  int frame;  // -1: not checked
};

// A release inside turns 3 into 5 and 4 into 1, which is the toggle; dragging out first falls back
// to the state before the press, 1 or 5. The hit area includes its right edge: x 29 is over the
// button, x 30 is not.
TEST_F(UIButtonTest, PointerStatesFollowTheTable) {
  struct Case {
    const char* name;
    int32_t start;
    std::vector<Step> steps;
  } cases[] = {
      {"press in, drag out, release out: never clicked",
       1,
       {{Move(15, 15), 2, 1}, {Press(15, 15), 3, 2}, {Drag(50, 50), 1, 0}, {Release(50, 50), 1, 0}}},
      {"click, hover, press again, release in: toggled off",
       1,
       {{Press(15, 15), 3, 2},
        {Release(15, 15), 5, 3},
        {Move(16, 15), 6, 4},
        {Press(16, 15), 4, 5},
        {Release(16, 15), 1, 0}}},
      {"pressed again while clicked, released outside: stays clicked",
       5,
       {{Move(15, 15), 6, 4}, {Press(15, 15), 4, 5}, {Drag(50, 50), 5, 3}, {Release(50, 50), 5, 3}}},
      {"over, then away", 1, {{Move(29, 19), 2, 1}, {Move(30, 19), 1, 0}}},
      {"disabled ignores the pointer events", 7, {{Move(15, 15), 7, 3}, {Press(15, 15), 7, 3}}},
  };
  for (const Case& c : cases) {
    auto button = MakeButton();
    button->m_State = c.start;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // HandleInput needs a pointer it can write through, and the table is const, so each step
      // works on a copy.
      UIInputEvent event = c.steps[i].event;
      button->HandleInput(&event);
      button->Draw(nullptr, 0, 0);  // selects the frame
      EXPECT_EQ(button->m_State, c.steps[i].state) << c.name << ", step " << i;
      if (c.steps[i].frame >= 0) {
        EXPECT_EQ(button->m_Sprite->GetFrame(), c.steps[i].frame) << c.name << ", step " << i;
      }
    }
  }
}

TEST_F(UIButtonTest, DirectPointerReachesDisabledButtons) {
  auto button = MakeButton();
  button->m_State = kUIDisabled;
  // HandleMouse takes the position and whether the button is held. Unlike HandleInput, which
  // leaves state 7 alone in the table above, it moves a disabled button between its plain and its
  // over state.
  button->HandleMouse(15, 15, false);
  EXPECT_EQ(button->m_State, kUIDisabledOver);
  button->HandleMouse(50, 15, true);
  EXPECT_EQ(button->m_State, kUIDisabled);
  button->m_State = kUINormal;
  button->HandleMouse(15, 15, true);
  EXPECT_EQ(button->m_State, kUIDown);
}

TEST_F(UIButtonTest, AFewFramesSpriteWrapsTheDownFrame) {
  auto button = MakeButton(1, "Pair");
  // Indexed by state, so entry 0 is only a filler. With two frames, only state 2 reaches frame 1;
  // a state whose frame index does not exist draws frame 0.
  const int expected[9] = {0, 0, 1, 0, 0, 0, 0, 0, 0};  // indices 2, 3 and 4 wrap to 0
  for (int state = 1; state <= 8; ++state) {
    button->m_State = state;
    button->Draw(nullptr, 0, 0);
    EXPECT_EQ(button->m_Sprite->GetFrame(), expected[state]) << "state " << state;
  }
}

TEST_F(UIButtonTest, AHitPressIsHandledForTheButtonsAfter) {
  CUIManager manager;
  CUIButton* first = manager.AddElement(MakeButton(1));
  // Both buttons lie at the same place, so the press at (15, 15) would hit either one; the one
  // added first gets it.
  CUIButton* second = manager.AddElement(MakeButton(2));
  UIInputEvent press = Press(15, 15);
  manager.HandleInput(&press);
  EXPECT_NE(press.flags & kUIEventHandled, 0);
  EXPECT_EQ(first->m_State, kUIDown);
  EXPECT_EQ(second->m_State, kUINormal);
  // A move is not marked, so both see it.
  UIInputEvent move = Move(15, 15);
  manager.HandleInput(&move);
  EXPECT_EQ(move.flags & kUIEventHandled, 0);
  EXPECT_EQ(second->m_State, kUIOver);
}

TEST_F(UIButtonTest, HotKeysToggle) {
  struct Case {
    const char* name;
    int hotKey;
    bool throughInput;  // else HandleHotKey
    int character;
    // Also tells whether the key event must end up marked as handled: only a key that toggles the
    // button is consumed.
    int32_t after;
  } cases[] = {
      {"upper-case C on hot key c", 99, true, 'C', kUIClicked},
      {"lower-case c on hot key c", 99, true, 'c', kUIClicked},
      {"other letter", 99, true, 'x', kUINormal},
      {"Escape", 27, true, 27, kUIClicked},
      {"no hot key, character 0xFF", -1, true, 0xFF, kUINormal},
      {"space on hot key 32", 32, false, 32, kUIClicked},
      {"space on hot key 0", 0, false, 32, kUINormal},
      {"hot key call, C on c", 99, false, 'C', kUIClicked},
      {"hot key call, no hot key, 0xFF as -1", -1, false, -1, kUINormal},
  };
  for (const Case& c : cases) {
    auto button = MakeButton(1, "Button", c.hotKey);
    if (c.throughInput) {
      // The virtual-key code is 0 throughout, so a match can only come from the character.
      UIInputEvent key = Key(0, c.character);
      button->HandleInput(&key);
      EXPECT_EQ((key.flags & kUIEventHandled) != 0, c.after == kUIClicked) << c.name;
    } else {
      button->HandleHotKey(0, c.character);
    }
    EXPECT_EQ(button->m_State, c.after) << c.name;
  }
  // Typed again, the key un-clicks.
  auto button = MakeButton(1, "Button", 99);
  Feed(*button, Key(0, 'C'));
  Feed(*button, Key(0, 'C'));
  EXPECT_EQ(button->m_State, kUINormal);
}

// Each call resumes the search after the id it gave last, so two clicked buttons take turns and
// neither hides the other. The over variant of the clicked state counts as clicked too.
TEST_F(UIButtonTest, ClickedIdsAlternate) {
  CUIManager manager;
  for (int id = 1; id <= 3; ++id) manager.AddElement(MakeButton(id));
  manager.FindElement(1)->m_State = kUIClicked;
  manager.FindElement(3)->m_State = kUIClickedOver;
  std::vector<int32_t> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(manager.GetClickedId());
  EXPECT_EQ(answers, (std::vector<int32_t>{3, 1, 3, 1}));
  manager.ResetStates();
  // With no element clicked the answer is -1, so -1 cannot serve as a widget id here.
  EXPECT_EQ(manager.GetClickedId(), -1);
}

TEST_F(UIButtonTest, RemovingAnElementClosesTheRing) {
  CUIManager manager;
  for (int id = 1; id <= 3; ++id) manager.AddElement(std::make_unique<CUIElement>(id));
  manager.RemoveElement(2);
  manager.RemoveElement(7);  // nobody: nothing happens
  ASSERT_EQ(manager.GetNumElements(), 2);
  CUIElement* first = manager.FindElement(1);
  CUIElement* third = manager.FindElement(3);
  // With 2 gone, 1 must link to 3 and the last must link back to the first; a stale link would
  // lead to the removed element.
  EXPECT_EQ(first->m_Next, third);
  EXPECT_EQ(third->m_Next, first);
  first->m_State = kUIClicked;
  // The clicked state moves along m_Next, so this also proves the repaired ring is the one that is
  // walked.
  manager.PassSelection();
  EXPECT_EQ(first->m_State, kUINormal);
  EXPECT_EQ(third->m_State, kUIClicked);
}

TEST_F(UIButtonTest, TooltipShowsBetween200And10000Milliseconds) {
  CUIManager manager;
  CUIButton* button = manager.AddElement(MakeButton());
  button->m_TooltipText = "Pump truck";
  Feed(manager, Move(15, 15));
  ASSERT_EQ(button->m_State, kUIOver);
  struct Case {
    // Total hover time, not the time since the previous case: hovered carries over, so the cases
    // must stay in ascending order.
    float until;
    bool shown;
  } cases[] = {{150, false}, {250, true}, {9990, true}, {10000, false}};
  float hovered = 0.0f;
  for (const Case& c : cases) {
    // Steps of 10 ms give 15 ticks up to 150 and 10 more up to 250. The text was cleared just
    // before the last tick, so the check sees what that tick alone set.
    while (hovered < c.until) {
      ClearTooltipText();  // as the world does every tick
      manager.Tick(10.0f);
      hovered += 10.0f;
    }
    EXPECT_EQ(GetTooltipText() == "Pump truck", c.shown) << c.until << " ms";
  }
  Feed(manager, Move(50, 50));
  manager.Tick(10.0f);
  // Leaving the button restarts the count, so a later hover waits out the full delay again.
  EXPECT_EQ(button->m_HoverTime, 0);
  // The text is shared state; clearing it keeps this test from affecting later ones.
  ClearTooltipText();
}

TEST_F(UIButtonTest, ExclusiveKeepOneGroupSelectsOne) {
  CUIButtonGroup group;
  group.SetExclusiveKeepOne();
  CUIButton* a = group.AddElement(std::make_unique<CUIButton>(1, m_Art.Sprite("Button"), 0, 0));
  CUIButton* b = group.AddElement(std::make_unique<CUIButton>(2, m_Art.Sprite("Button"), 0, 20));
  // Button a covers y 0 to 9 and b covers y 20 to 29, so 5 and 25 pick one each. The group is
  // ticked after the release, before the selection is read.
  auto click = [&](float y) {
    Feed(group, Press(5, y));
    Feed(group, Release(5, y));
    group.Tick(10.0f);
  };
  click(5);
  EXPECT_EQ(group.GetSelectedId(), 1);
  click(25);
  EXPECT_EQ(group.GetSelectedId(), 2);
  EXPECT_EQ(a->m_State, kUINormal);
  // Without keep-one this second click would toggle b off, as it does for a lone button.
  click(25);  // again: keep-one holds it
  EXPECT_EQ(group.GetSelectedId(), 2);
  EXPECT_TRUE(b->IsClicked());
  EXPECT_EQ(group.m_LastSelectedId, 2);
}

}  // namespace
