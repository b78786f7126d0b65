// The on-screen message window: its three default fields, how messages reach
// them, and how the fields show, scroll and clear their texts as it ticks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "ui/2DTextureFont.h"
#include "framework/session/SessionManager.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSet.h"
#include "ui/2DTextureFont.h"
#include "ui/Font.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

// A widget that records whether the window drew it.
class DrawRecorder : public CUIElement {
 public:
  explicit DrawRecorder(int* draws) : m_Draws(draws) {}
  void Draw(CSurfaceLock*, int, int) override { ++*m_Draws; }

 private:
  int* m_Draws;
};

class MessageManagerTest : public ::testing::Test {
 protected:
  MessageManagerTest() { SetScreen(800, 600); }

  void SetScreen(int width, int height) {
    CRenderContext* context = m_World->GetRenderContext();
    if (context->GetRasterizer() == nullptr) context->Init(m_World->EnsureDeviceRasterizer(), nullptr);
    CSettingsData mode;
    mode.m_Width = static_cast<uint32_t>(width);
    mode.m_Height = static_cast<uint32_t>(height);
    mode.m_BitsPerPixel = 16;
    context->GetDeviceRasterizer()->Init(nullptr, mode, false);
  }
  CMessageManager* Messages() { return m_World->GetSessionManager()->GetMessageManager(); }
  // The layer lets its first two ticks pass before its widgets tick.
  void WarmUp() {
    Messages()->Tick(0.033f);
    Messages()->Tick(0.033f);
  }
  std::string Text(int field) {
    const char* text = Messages()->GetLine(field);
    return text != nullptr ? text : "<none>";
  }

  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);
};

TEST_F(MessageManagerTest, FirstMessageLaysOutTheThreeDefaultFields) {
  struct Case {
    int width, height;
    int32_t rects[3][4];
  } cases[] = {
      // The bottoms of the first and third fields (-1) follow the font's
      // line height: four lines, and three lines below 10.
      {800, 600, {{10, 430, 720, -1}, {180, 170, 620, 360}, {10, 10, 790, -1}}},
      // Odd sizes: the halves are cut toward zero.
      {1023, 767, {{10, 597, 943, -1}, {291, 253, 731, 443}, {10, 10, 1013, -1}}},
  };
  for (Case c : cases) {
    SetScreen(c.width, c.height);
    CMessageManager* messages = Messages();
    ASSERT_NE(messages->GetFont(), nullptr);
    const int line = messages->GetFont()->GetLineHeight();
    ASSERT_GT(line, 0);
    c.rects[0][3] = c.rects[0][1] + 4 * line;
    c.rects[2][3] = 3 * line + 10;
    messages->Clear();
    ASSERT_EQ(messages->GetFieldCount(), 0);
    messages->AddMessage("hello", 0);
    ASSERT_EQ(messages->GetFieldCount(), 3);
    const uint32_t lines[3] = {4, 100, 8};
    const float rates[3] = {0.0f, -1.0f, 16.0f};
    const float speeds[3] = {0.0f, 16.0f, 0.0f};
    const int32_t alignments[3] = {0, 1, 0};
    const bool smooth[3] = {false, true, false};
    const float delays[3] = {2.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
      CUITextField* field = messages->GetTextField(i);
      ASSERT_NE(field, nullptr);
      int32_t rect[4];
      field->GetRect(rect);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rect[k], c.rects[i][k]) << c.width << " field " << i << " edge " << k;
      EXPECT_EQ(field->GetId(), 666);
      ASSERT_NE(field->GetFont(), nullptr);
      EXPECT_EQ(field->GetFont()->GetFace(), "arial");
      EXPECT_EQ(field->GetFont()->GetHeight(), 12);
      EXPECT_EQ(field->GetNumLines(), lines[i]);
      EXPECT_EQ(field->GetTypeRate(), rates[i]);
      EXPECT_EQ(field->GetScrollSpeed(), speeds[i]);
      EXPECT_EQ(field->m_Alignment, alignments[i]);
      EXPECT_EQ(field->m_SmoothScroll, smooth[i]);
      EXPECT_EQ(field->m_NewlineInterval, delays[i]);
    }
    EXPECT_EQ(Text(0), "hello");
  }
}

TEST_F(MessageManagerTest, MessagesReachOnlyExistingTextFields) {
  CMessageManager* messages = Messages();
  messages->AddMessage("", 0);  // empty: nothing shown, but the fields exist
  EXPECT_EQ(messages->GetFieldCount(), 3);
  EXPECT_EQ(Text(0), "");
  messages->AddMessage(nullptr, 0);
  messages->AddMessage("lost", 5);
  messages->AddMessage("lost", -1);
  EXPECT_EQ(messages->GetFieldCount(), 3);
  EXPECT_EQ(Text(0) + Text(1) + Text(2), "");
  EXPECT_EQ(Text(5), "<none>");

  // Texts add up on the field's last line; line feeds start new lines and
  // only the newest lines are kept.
  messages->AddMessage("one ", 0);
  messages->AddMessage("two", 0);
  EXPECT_EQ(Text(0), "one two");
  messages->AddMessage("\na\nb\nc\nd\n", 0);
  EXPECT_EQ(Text(0), "b\nc\nd\n");
  EXPECT_EQ(messages->GetTextField(0)->GetStoredLineCount(), 4u);

  messages->AddMessage("kept", 1);
  messages->ResetLine(0);
  EXPECT_EQ(Text(0), "");
  EXPECT_EQ(messages->GetTextField(0)->GetNumLines(), 4u);
  EXPECT_EQ(Text(1), "kept");
  messages->ResetAllLines();
  EXPECT_EQ(Text(1), "");

  // After Clear the next message lays the defaults out again.
  messages->Clear();
  EXPECT_EQ(messages->GetFieldCount(), 0);
  messages->AddMessage("again", 0);
  EXPECT_EQ(messages->GetFieldCount(), 3);
  EXPECT_EQ(Text(0), "again");
}

TEST_F(MessageManagerTest, ScreensAddTheirOwnFieldsAfterClear) {
  CMessageManager* messages = Messages();
  messages->AddMessage("x", 0);
  messages->Clear();
  const int32_t rect[4] = {5, 6, 300, 100};
  CFont* font = messages->GetFont();
  EXPECT_EQ(messages->AddTextField(rect, font, 2, 1.5f), 0);
  EXPECT_EQ(messages->GetArtSet()->m_UsesTextureFonts, 0);
  C2DTextureFont textureFont(nullptr, 1, "arial", 12, CColor(0xFFFFFF), false, false, false, 0, 0, CColor(0));
  EXPECT_EQ(messages->AddTextField(rect, &textureFont, 3, 0.0f), 1);
  EXPECT_EQ(messages->GetArtSet()->m_UsesTextureFonts, 1);
  EXPECT_EQ(messages->AddTextField(rect, font, 3, 0.0f), 2);
  EXPECT_EQ(messages->GetArtSet()->m_UsesTextureFonts, 0);
  CUITextField* field = messages->GetTextField(0);
  EXPECT_EQ(field->GetNumLines(), 2u);
  EXPECT_EQ(field->m_NewlineInterval, 1.5f);
  EXPECT_EQ(field->GetTypeRate(), 0.0f);
  // The window already has fields: a message does not add the defaults.
  messages->AddMessage("mine", 0);
  EXPECT_EQ(messages->GetFieldCount(), 3);
  EXPECT_EQ(Text(0), "mine");
  messages->Clear();
}

// Every two seconds after the last text a line break is appended, so a
// message climbs out of the four-line window one line at a time.
TEST_F(MessageManagerTest, TimedLineBreaksPushMessagesOut) {
  WarmUp();
  CMessageManager* messages = Messages();
  messages->AddMessage("Cheats enabled.", 0);
  for (int tick = 0; tick < 4; ++tick) {
    messages->Tick(0.5f);
    EXPECT_EQ(Text(0), "Cheats enabled.") << tick;
  }
  messages->Tick(0.5f);
  EXPECT_EQ(Text(0), "Cheats enabled.\n");

  // A new message starts the interval again.
  messages->Tick(0.5f);
  messages->Tick(0.5f);
  messages->AddMessage("B", 0);
  for (int tick = 0; tick < 4; ++tick) messages->Tick(0.5f);
  EXPECT_EQ(Text(0), "Cheats enabled.\nB");
  messages->Tick(0.5f);
  EXPECT_EQ(Text(0), "Cheats enabled.\nB\n");
  for (int tick = 0; tick < 3 * 5; ++tick) messages->Tick(0.5f);
  EXPECT_EQ(Text(0), "\n\n\n");
  EXPECT_FALSE(messages->GetTextField(0)->HasVisibleText());
}

TEST_F(MessageManagerTest, ThirdFieldTypesSixteenCharactersASecond) {
  WarmUp();
  CMessageManager* messages = Messages();
  messages->AddMessage("abcdefghij", 2);
  CUITextField* field = messages->GetTextField(2);
  EXPECT_EQ(field->GetRevealCol(), 0);
  // 1.6 characters per 100 ms tick; the fraction carries over.
  const int expected[] = {1, 3, 4, 6, 8, 9};
  for (int reveal : expected) {
    messages->Tick(0.1f);
    EXPECT_EQ(field->GetRevealCol(), reveal);
  }
  messages->Tick(0.5f);
  EXPECT_EQ(field->GetRevealLine(), field->GetEnd());
  // The other fields show their texts at once.
  messages->AddMessage("at once", 0);
  EXPECT_EQ(messages->GetTextField(0)->GetRevealLine(), messages->GetTextField(0)->GetEnd());
}

TEST_F(MessageManagerTest, SecondFieldScrollsSixteenPixelsASecond) {
  WarmUp();
  CMessageManager* messages = Messages();
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + "\n";
  messages->AddMessage(text.c_str(), 1);
  CUITextField* field = messages->GetTextField(1);
  const int line = field->GetLineHeight();
  ASSERT_EQ(line, messages->GetFont()->GetLineHeight());
  ASSERT_GT(line, 8);
  EXPECT_EQ(field->GetTopRow(), 0);
  for (int tick = 1; tick <= 4; ++tick) {
    messages->Tick(0.5f);
    EXPECT_FLOAT_EQ(field->m_ScrollPos, 8.0f * float(tick));
    EXPECT_EQ(field->GetTopRow(), 8 * tick / line);
  }
  // It stops where the last line has left the top of the box.
  for (int i = 0; i < 80; ++i) messages->Tick(0.5f);
  EXPECT_FLOAT_EQ(field->m_ScrollPos, 21.0f * float(line));
  EXPECT_TRUE(field->IsScrollFinished());
}

TEST_F(MessageManagerTest, DrawsOnlyWhenSomethingIsShown) {
  CMessageManager* messages = Messages();
  int draws = 0;
  messages->AddMessage("   \n\t", 0);  // lays out the defaults, all blank
  messages->AddElement(std::make_unique<DrawRecorder>(&draws));
  std::vector<uint16_t> pixels(800 * 600);
  CSurfaceLock lock;
  lock.m_Pixels = pixels.data();
  lock.m_Width = 800;
  lock.m_Height = 600;
  lock.m_Pitch = 1600;
  lock.m_BitsPerPixel = 16;
  lock.m_GreenMask = 0x7E0;
  CSurfaceLock* lockWord = nullptr;
  messages->Render(m_World->GetRenderContext(), &lockWord);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(lockWord, nullptr);
  lockWord = &lock;
  messages->Render(m_World->GetRenderContext(), &lockWord);
  EXPECT_EQ(draws, 0);
  messages->AddMessage("x", 2);
  messages->Render(m_World->GetRenderContext(), &lockWord);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(lockWord, &lock);
}

TEST_F(MessageManagerTest, TheSessionTicksItsWindow) {
  CMessageManager* messages = Messages();
  messages->AddMessage("shown", 0);
  // Two ticks let pass, then a little over four line breaks of two seconds.
  for (int i = 0; i < 2 + 310; ++i) m_World->Tick(0.033f);
  EXPECT_FALSE(messages->GetTextField(0)->HasVisibleText());
}

TEST_F(MessageManagerTest, TheFirstWindowMadeIsTheProcessWideOne) {
  CMessageManager* first = CMessageManager::GetInstance();
  ASSERT_EQ(first, Messages());
  {
    CMessageManager second;
    EXPECT_EQ(CMessageManager::GetInstance(), first);
  }
  EXPECT_EQ(CMessageManager::GetInstance(), first);
  EXPECT_EQ(first->m_Flag, 1);
}

}  // namespace
