// The window message queue without a display: the order and filtering the
// shell's loop relies on, quit delivery, and window destruction.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "platform/window/Window.h"

using namespace plat::window;

namespace {

std::vector<std::pair<HWND, uint32_t>> g_Seen;

LRESULT Recorder(HWND window, uint32_t message, WPARAM, LPARAM) {
  g_Seen.emplace_back(window, message);
  return message == WM_PAINT ? 1 : 0;
}

class WindowQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsHeadless());
    g_Seen.clear();
    ASSERT_TRUE(RegisterClass("QueueTest", Recorder));
  }
  void TearDown() override { Shutdown(); }
};

TEST_F(WindowQueueTest, ClassesAndWindows) {
  EXPECT_FALSE(RegisterClass("", Recorder));
  EXPECT_FALSE(RegisterClass("X", nullptr));
  EXPECT_EQ(CreateWindow("Unknown", "t", Style::Overlapped, 0, 0, 10, 10, true), nullptr);
  EXPECT_EQ(CreateWindow("QueueTest", "t", Style::Overlapped, 0, 0, 0, 10, true), nullptr);

  HWND window = CreateWindow("QueueTest", "Title", Style::Overlapped, 0, 0, 800, 600, false);
  ASSERT_NE(window, nullptr);
  // WM_CREATE reaches the procedure before CreateWindow returns.
  ASSERT_FALSE(g_Seen.empty());
  EXPECT_EQ(g_Seen[0].second, WM_CREATE);
  EXPECT_EQ(FindWindow("QueueTest"), window);
  EXPECT_EQ(GetFocus(), nullptr);  // not shown yet
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_EQ(GetFocus(), window);
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_STREQ(GetWindowText(window), "Title");
  EXPECT_TRUE(SetWindowText(window, "Other"));
  EXPECT_STREQ(GetWindowText(window), "Other");
}

TEST_F(WindowQueueTest, PeekGetDispatchAndQuit) {
  HWND a = CreateWindow("QueueTest", "a", Style::Overlapped, 0, 0, 10, 10, false);
  HWND b = CreateWindow("QueueTest", "b", Style::Overlapped, 0, 0, 10, 10, false);
  g_Seen.clear();
  PostMessage(a, WM_MOVE, 0, MakeLParam(-5, 7));
  PostMessage(b, WM_SIZE, 0, 0);
  PostQuitMessage(3);
  PostMessage(a, WM_PAINT, 0, 0);

  MSG msg;
  // Peeking without removal leaves the message; a window filter skips others.
  ASSERT_TRUE(PeekMessage(&msg, b, false));
  EXPECT_EQ(msg.message, WM_SIZE);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, false));
  EXPECT_EQ(msg.message, WM_MOVE);
  EXPECT_EQ(GetXParam(msg.lParam), -5);
  EXPECT_EQ(GetYParam(msg.lParam), 7);

  // Everything posted comes first, in order; the quit comes last.
  std::vector<uint32_t> taken;
  int code = -1;
  while (PeekMessage(&msg, nullptr, false)) {
    if (GetMessage(&msg, nullptr) == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    taken.push_back(msg.message);
    EXPECT_EQ(DispatchMessage(&msg), msg.message == WM_PAINT ? 1 : 0);
  }
  EXPECT_EQ(taken, (std::vector<uint32_t>{WM_MOVE, WM_SIZE, WM_PAINT}));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(g_Seen.size(), 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, false));
}

TEST_F(WindowQueueTest, DestroyingAWindowSendsDestroyAndDropsItsMessages) {
  HWND window = CreateWindow("QueueTest", "w", Style::Overlapped, 0, 0, 10, 10, true);
  MSG msg;
  while (PeekMessage(&msg, nullptr, true)) {
  }
  PostMessage(window, WM_PAINT, 0, 0);
  g_Seen.clear();
  // The default handling of WM_CLOSE destroys the window.
  DefWindowProc(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(g_Seen.size(), 1u);
  EXPECT_EQ(g_Seen[0].second, WM_DESTROY);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, false));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_PAINT, 0, 0));
}

TEST_F(WindowQueueTest, SystemCursorKeepsAShowCount) {
  EXPECT_TRUE(IsSystemCursorVisible());
  SetCursor(false);
  EXPECT_FALSE(IsSystemCursorVisible());
  // The count does not bring back a cursor without a shape.
  EXPECT_EQ(ShowCursor(true), 1);
  EXPECT_FALSE(IsSystemCursorVisible());
  SetCursor(true);
  EXPECT_TRUE(IsSystemCursorVisible());
  EXPECT_EQ(ShowCursor(false), 0);
  EXPECT_TRUE(IsSystemCursorVisible());
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(IsSystemCursorVisible());
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(IsSystemCursorVisible());
}

// Whether the windows are headless is read once while they live and again
// after the window system is shut down: a start-up after a headless one in
// the same process may open a display.
TEST_F(WindowQueueTest, ShutdownReadsWhetherToRunHeadlessAgain) {
  {
    vntest::ScopedEnvironment environment{"VN_HEADLESS"};
    setenv("VN_HEADLESS", "0", 1);
    EXPECT_TRUE(IsHeadless());
    Shutdown();
    EXPECT_FALSE(IsHeadless());
  }
  Shutdown();
  EXPECT_TRUE(IsHeadless());
}

}  // namespace
