// Draggable dialogs: dragging by the title area, focus on a click, events
// over the dialog kept from the layers below and handed to its widgets in its
// own coordinates, and the title label's place.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "framework/world/UIDragableElement.h"
#include "ui/Font.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

using namespace vntest;

namespace {

UIInputEvent Mouse(int32_t code, float x, float y) {
  UIInputEvent event;
  event.control = code;
  event.x = x;
  event.y = y;
  return event;
}

// Records the points its manager hands it.
class PointRecorder : public CUIElement {
 public:
  // The pointer of a mouse event, the key code and character of a key.
  void HandleInput(UIInputEvent* event) override {
    if (event->control == 0) {
      m_Points.push_back({event->keyCode, event->character});
    } else {
      m_Points.push_back({int(event->x), int(event->y)});
    }
  }
  std::vector<std::pair<int, int>> m_Points;
};

// Every character 8 pixels wide, lines 14 high.
class EightFont : public CFont {
 public:
  void DrawTextInRect(UISurface*, const char*, UIRect, int) override {}
  void DrawText(UISurface*, int, int, const char*, UIRect, int) override {}
  int GetLineHeight() override { return 14; }
  int GetTextHeight(const char*) override { return 14; }
  int FindLineBreak(const char*, int) override { return -1; }
  int GetTextWidth(const char* text, int count, bool) override {
    return 8 * (count >= 0 ? count : int(std::string(text).size()));
  }
};

// A dialog at (50, 50) with the area (0, 0)-(200, 100) and the title bar
// (0, 0)-(200, 20).
std::unique_ptr<CUIDragableElement> MakeDialog() {
  auto dialog = std::make_unique<CUIDragableElement>();
  dialog->SetRect({0, 0, 200, 100});
  dialog->SetPosition(50, 50);
  dialog->SetDragRect({0, 0, 200, 20});
  return dialog;
}

void Feed(CUIDragableElement& dialog, UIInputEvent event) {
  dialog.HandleInput(event);
}

TEST(UIDragableElementTest, DragsByTheTitleArea) {
  struct Case {
    const char* name;
    std::vector<UIInputEvent> events;
    int x, y;
    bool dragging;
  } cases[] = {
      {"held drag, then release there",
       {Mouse(kRawMouseLeftDown, 100, 60), Mouse(kRawMouseDrag, 120, 55), Mouse(kRawMouseDrag, 130, 50),
        Mouse(kRawMouseLeftUp, 130, 50)},
       80,
       40,
       false},
      {"a plain move ends the drag without moving",
       {Mouse(kRawMouseLeftDown, 100, 60), Mouse(kRawMouseMove, 130, 50), Mouse(kRawMouseDrag, 160, 50)},
       50,
       50,
       false},
      {"a press below the title area does not drag",
       {Mouse(kRawMouseLeftDown, 100, 90), Mouse(kRawMouseDrag, 130, 80)},
       50,
       50,
       false},
      {"held", {Mouse(kRawMouseLeftDown, 100, 60), Mouse(kRawMouseDrag, 101, 61)}, 51, 51, true},
  };
  for (const Case& c : cases) {
    auto dialog = MakeDialog();
    for (const UIInputEvent& event : c.events) Feed(*dialog, event);
    int x = 0, y = 0;
    dialog->GetPosition(x, y);
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
    EXPECT_EQ(dialog->IsDragging(), c.dragging) << c.name;
  }
}

TEST(UIDragableElementTest, MarksEventsOverItAndHandsThemOnLocally) {
  auto dialog = MakeDialog();
  auto* widget = dialog->GetUIManager()->AddElement(std::make_unique<PointRecorder>());
  UIInputEvent over = Mouse(kRawMouseMove, 60, 70);
  dialog->HandleInput(over);
  EXPECT_NE(over.flags & kInputHandled, 0);
  EXPECT_EQ(over.x, 60.0f);                              // restored
  UIInputEvent outside = Mouse(kRawMouseMove, 250, 70);  // the right edge is outside
  dialog->HandleInput(outside);
  EXPECT_EQ(outside.flags & kInputHandled, 0);
  ASSERT_EQ(widget->m_Points.size(), 2u);
  EXPECT_EQ(widget->m_Points[0], std::make_pair(10, 20));
  EXPECT_EQ(widget->m_Points[1], std::make_pair(200, 20));
  // A key is not the dialog's to mark; its widgets get it as it came (hot
  // keys).
  UIInputEvent key;
  key.keyCode = 65;
  key.character = 97;
  dialog->HandleInput(key);
  EXPECT_EQ(key.flags & kInputHandled, 0);
  ASSERT_EQ(widget->m_Points.size(), 3u);
  EXPECT_EQ(widget->m_Points[2], std::make_pair(65, 97));
  // Suspended, it neither hits nor passes anything on.
  dialog->Suspend();
  UIInputEvent suspended = Mouse(kRawMouseMove, 60, 70);
  dialog->HandleInput(suspended);
  EXPECT_EQ(suspended.flags & kInputHandled, 0);
  EXPECT_EQ(widget->m_Points.size(), 3u);
}

TEST(UIDragableElementTest, AClickBringsItToTheTopAtItsNextTick) {
  ScopedTempDir dir;
  TestWorld world(nullptr);
  CUIDragableElement* lower = MakeDialog().release();
  CUIDragableElement* upper = MakeDialog().release();
  upper->SetPosition(400, 400);
  world.AddLayer(lower);
  world.AddLayer(upper);
  UIInputEvent press = Mouse(kRawMouseLeftDown, 100, 90);  // inside, below the title area
  lower->HandleInput(press);
  EXPECT_TRUE(lower->IsFocusRequested());
  EXPECT_FALSE(lower->IsDragging());
  world.Tick(0.05f);
  ASSERT_EQ(world.GetLayers().size(), 2u);
  EXPECT_EQ(world.GetLayers().back(), lower);
  EXPECT_FALSE(lower->IsFocusRequested());
}

TEST(UIDragableElementTest, TheTitleIsCentredInTheTitleArea) {
  EightFont font;
  auto dialog = MakeDialog();
  dialog->SetTitle("Objective", &font);  // 72 wide
  auto* title = dynamic_cast<CUILabel*>(dialog->GetFrameManager()->FindElement(3));
  ASSERT_NE(title, nullptr);
  // (20 + 1) / 2 + 0 - 7 + 2 = 5; (200 + 1) / 2 - 36 = 64; bottom 5 + 14 = 19,
  // not below 20 - 1, so 19.
  EXPECT_EQ(title->m_Rect[0], 64);
  EXPECT_EQ(title->m_Rect[1], 5);
  EXPECT_EQ(title->m_Rect[2], 199);
  EXPECT_EQ(title->m_Rect[3], 19);
  // An empty title removes it.
  dialog->SetTitle("", &font);
  EXPECT_EQ(dialog->GetFrameManager()->FindElement(3), nullptr);
  dialog->SetTitle("x", nullptr);
  EXPECT_EQ(dialog->GetFrameManager()->GetNumElements(), 0);
}

TEST(UIDragableElementTest, ALabelKeepsItsExtentInsideItsBox) {
  EightFont font;
  CUILabel label(1, &font, "A long caption", 0, 0, 40, 10);
  EXPECT_EQ(label.m_TextHeight, 10);
  EXPECT_EQ(label.m_TextWidth, 40);
  label.SetText("ab");
  EXPECT_EQ(label.m_TextWidth, 16);
  label.SetText(nullptr);
  EXPECT_EQ(label.GetText(), nullptr);
}

}  // namespace
