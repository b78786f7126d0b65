// Mouse transitions from the desktop through the window procedure to the
// world's input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ShellFixture.h"
#include "framework/application/AppShell.h"
#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Mouse.h"
#include "platform/window/Window.h"

using namespace plat::window;

namespace {

using AppShellMouseTest = vntest::ShellFixture;

// Mouse transitions reach the window's queue, the procedure hands them to
// the mouse sampler, and the world's input sees the button held.
TEST_F(AppShellMouseTest, MouseMessagesReachTheInputManager) {
  CInputMan* input = GetAppWorld()->GetInputMan();
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->IsControlActive(1));
  plat::input::MouseMotionEvent(30, 40);
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, true, 30, 40);
  std::vector<uint32_t> seen;
  MSG msg;
  while (PeekMessage(&msg, nullptr, true)) {
    seen.push_back(msg.message);
    DispatchMessage(&msg);
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_SETCURSOR), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_MOUSEMOVE), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_LBUTTONDOWN), seen.end());
  EXPECT_TRUE(input->IsControlActive(1));
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, false, 30, 40);
  while (PeekMessage(&msg, nullptr, true)) DispatchMessage(&msg);
  EXPECT_FALSE(input->IsControlActive(1));
  plat::input::ResetMouse();
}

}  // namespace
