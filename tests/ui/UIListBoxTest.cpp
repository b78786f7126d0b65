// List boxes, scroll list boxes and vertical scroll bars: items and their
// texts, selection by click, the rows drawn, the bar's steps and drags, and
// the top item the bar chooses.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FixedFont.h"
#include "WidgetFixture.h"
#include "ui/UIListBox.h"
#include "ui/UIScrollListBox.h"

using namespace vntest;

namespace {

std::vector<std::string> Items(const CUIListBox& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.GetNumItems(); ++i) items.push_back(list.GetItem(i));
  return items;
}

class UIListBoxTest : public ::testing::Test {
 protected:
  // Rows of 12 + 12 = 24 pixels; a box 100 high is trimmed to four rows.
  std::unique_ptr<CUIListBox> MakeList() {
    return std::make_unique<CUIListBox>(4, &m_Font, m_Art.Sprite("Highlight"), 10, 0, 109, 99, 12, 4, 0);
  }
  // The track (100 high) at (200, 0) and a 10-high knob: 90 pixels of travel.
  std::unique_ptr<CUIScrollListBox> MakeScrollList() {
    return std::make_unique<CUIScrollListBox>(5, &m_Font, m_Art.Sprite("Highlight"), 10, 0, 109, 99, 12, 200,
                                              0, m_Art.Sprite("Arrow"), m_Art.Sprite("Arrow"),
                                              m_Art.Sprite("Track"), m_Art.Sprite("Knob"), 4, 0, 0, 0);
  }
  WidgetArt m_Art;
  FixedFont m_Font;
};

TEST_F(UIListBoxTest, ItemsFromNumbersAndTexts) {
  struct Case {
    const char* name;
    bool wrap;
    void (*fill)(CUIListBox&);
    std::vector<std::string> items;
  } cases[] = {
      {"money", true, [](CUIListBox& l) { l.AddNumber(1234, true); }, {"$1234\n"}},
      {"zero", true, [](CUIListBox& l) { l.AddNumber(0, false); }, {"0\n"}},
      {"negative", true, [](CUIListBox& l) { l.AddNumber(-7, false); }, {"NEG\n"}},
      {"negative money", true, [](CUIListBox& l) { l.AddNumber(-7, true); }, {"$NEG\n"}},
      {"wrapped to the box (100 wide)",
       true,
       [](CUIListBox& l) { l.AddText("abcdefgh ijklmnop"); },
       {"abcdefgh ", "ijklmnop"}},
      {"split at line feeds without wrap",
       false,
       [](CUIListBox& l) { l.AddText("abcdefgh ijklmnop\nx\ny"); },
       {"abcdefgh ijklmnop\n", "x\n", "y"}},
      {"text continues the last item",
       true,
       [](CUIListBox& l) {
         l.AddText("ab");
         l.AddText("cd\n");
       },
       {"abcd\n", ""}},
  };
  for (const Case& c : cases) {
    auto list = MakeList();
    list->m_Wrap = c.wrap;
    c.fill(*list);
    EXPECT_EQ(Items(*list), c.items) << c.name;
  }
}

TEST_F(UIListBoxTest, TrimsTheBoxToWholeRows) {
  auto list = MakeList();
  int32_t rect[4];
  list->GetRect(rect);
  EXPECT_EQ(rect[3], 95);  // 96 pixels: four rows of 24
  EXPECT_EQ(list->m_State, kUIClicked);
}

TEST_F(UIListBoxTest, SelectionFollowsClicksAndRemovals) {
  auto list = MakeList();
  for (const char* text : {"a", "b", "c"}) list->AddItem(text);
  list->m_State = kUINormal;
  Feed(*list, Press(20, 30));  // row 1
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(std::string(list->GetSelectedText()), "b\n");
  EXPECT_EQ(list->m_State, kUIDown);
  Feed(*list, Release(20, 30));
  EXPECT_EQ(list->m_State, kUIClicked);
  Feed(*list, Press(20, 80));  // row 3: past the last item
  EXPECT_EQ(list->GetSelection(), 1);
  // A later top item selects top item + row, clamped to the last item.
  list->m_TopItem = 1;
  Feed(*list, Press(20, 60));  // row 2
  EXPECT_EQ(list->GetSelection(), 2);
  list->m_TopItem = 0;

  list->RemoveItem(2);  // the selection moves to the new last item
  EXPECT_EQ(list->GetSelection(), 1);
  list->RemoveItem(9);  // none: nothing
  list->RemoveItem(0);
  list->RemoveItem(0);
  EXPECT_EQ(list->GetSelection(), -2);
  EXPECT_FALSE(list->m_HighlightShown);
  EXPECT_EQ(list->GetSelectedText(), nullptr);
  // The edges at right and bottom are outside.
  list->AddItem("z");
  list->m_State = kUINormal;
  Feed(*list, Press(109, 5));
  EXPECT_EQ(list->m_State, kUINormal);
}

TEST_F(UIListBoxTest, DrawsTheVisibleItemsInRows) {
  auto list = MakeList();
  // An empty item takes no row.
  list->m_Items = {"one\n", "", "two  \n", "three\n", "four\n", "five\n"};
  list->m_Alignment = 2;
  list->Draw(nullptr, 100, 50);
  ASSERT_EQ(m_Font.m_Drawn.size(), 3u);  // items 0 to 3 fit; item 1 is empty
  EXPECT_EQ(m_Font.m_Drawn[0].text.substr(0, size_t(m_Font.m_Drawn[0].count)), "one");
  EXPECT_EQ(m_Font.m_Drawn[1].text.substr(0, size_t(m_Font.m_Drawn[1].count)), "two");
  EXPECT_EQ(m_Font.m_Drawn[1].y, 24 + 50);
  // Right-aligned: ending the margin before the right edge.
  EXPECT_EQ(m_Font.m_Drawn[1].x, 10 + (99 - 4 - 30) + 100);
}

TEST_F(UIListBoxTest, TheBarChoosesTheTopItem) {
  auto list = MakeScrollList();
  for (int i = 0; i < 10; ++i) list->AddItem(std::to_string(i).c_str());
  EXPECT_EQ(list->m_HiddenRows, 6);
  EXPECT_DOUBLE_EQ(list->m_ScrollBar->GetStep(), 1.0 / 6.0);
  list->m_ScrollBar->SetPosition(0.5);
  Feed(*list, Move(0, 0));
  EXPECT_EQ(list->m_TopItem, 3);
  // A click on row 0 now selects item 3.
  Feed(*list, Press(20, 5));
  EXPECT_EQ(list->GetSelection(), 3);
}

TEST_F(UIListBoxTest, ArrowsStepAndTheTrackFollowsTheDrag) {
  auto list = MakeScrollList();
  for (int i = 0; i < 10; ++i) list->AddItem("x");
  CUIVertScrollBar& bar = *list->m_ScrollBar;
  EXPECT_EQ(bar.GetTravel(), 89);  // bounds 0..99 without + 1, less the knob
  // Both arrows lie over the track's top; the up arrow was made first.
  bar.m_DownButton->m_State = kUIClicked;
  bar.Tick(10.0f);
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 1.0 / 6.0);
  EXPECT_EQ(bar.m_DownButton->m_State, kUINormal);
  bar.m_UpButton->m_State = kUIClicked;
  bar.Tick(10.0f);
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 0.0);
  bar.m_UpButton->m_State = kUIClicked;
  bar.Tick(10.0f);
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 0.0);  // not below the top
  // A position off the grid snaps to it at the next tick.
  bar.SetPosition(0.30);
  bar.Tick(10.0f);
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 2.0 / 6.0);

  // Dragging on the track: the knob centred on the pointer.
  struct Case {
    int y;
    double position;
  } cases[] = {{3, 0.0}, {5, 0.0}, {50, 45.0 / 89.0}, {94, 89.0 / 89.0}, {200, 1.0}};
  for (const Case& c : cases) {
    bar.m_TrackButton->m_State = kUIDown;
    bar.SetPositionFromPoint(205, c.y);
    EXPECT_DOUBLE_EQ(bar.GetPosition(), c.position) << c.y;
  }
  // Pressed on the track, the bar and the top item follow.
  bar.m_TrackButton->m_State = kUINormal;
  Feed(*list, Press(205, 50));
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 45.0 / 89.0);
  EXPECT_EQ(list->m_TopItem, 3);
}

TEST_F(UIListBoxTest, AKnobWithoutTravelKeepsFiniteSteps) {
  // A knob as tall as its track leaves no travel.
  CUIVertScrollBar bar(0, 0, nullptr, nullptr, m_Art.Sprite("Knob"), m_Art.Sprite("Knob"), 0, 0, -1);
  EXPECT_LE(bar.GetTravel(), 1);
  bar.SetRange(0);
  EXPECT_DOUBLE_EQ(bar.GetStep(), 1.0);
  bar.SetPosition(0.4);
  bar.Tick(10.0f);
  EXPECT_DOUBLE_EQ(bar.GetPosition(), 0.0);
  bar.SetPositionFromPoint(0, 5);
  EXPECT_TRUE(bar.GetPosition() >= 0.0 && bar.GetPosition() <= 1.0);
}

}  // namespace
