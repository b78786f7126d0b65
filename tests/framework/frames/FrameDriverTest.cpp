// The frame driver on the running shell, with the millisecond clock and the
// high-resolution counter both in the test's hands: how real time becomes
// renders and ticks, the tick budget, focus, the window title, screen capture
// and the profiling keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../ShellFixture.h"
#include "TestSupport.h"
#include "core/diag/Profiler.h"
#include "framework/application/AppShell.h"
#include "framework/application/FrameDriver.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/image/ImageFiles.h"
#include "platform/gfx/null/NullDevice.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/ScreenshotFile.h"
#include "render/scene/RenderContext.h"

using namespace plat::window;

namespace {

constexpr uint64_t kCounterFrequency = 1000000;  // counts per second

// A layer whose every tick costs a set stretch of counter time.
class CostlyLayer : public CGameActionLayer {
 public:
  explicit CostlyLayer(uint64_t* counter) : m_Counter(counter) {}
  void Tick(float) override {
    *m_Counter += m_CostMs * kCounterFrequency / 1000;
    ++m_Ticks;
  }
  // Paints the frame one colour when asked to.
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override {
    CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
    if (m_Paint == 0 || renderer == nullptr) return;
    if (*lockWord != nullptr) {
      renderer->UnlockBackBuffer();
      *lockWord = nullptr;
    }
    renderer->Clear(false, true, m_Paint);
  }
  const char* GetName() override { return "Costly"; }
  uint64_t m_CostMs = 0;
  uint32_t m_Paint = 0;
  int m_Ticks = 0;

 private:
  uint64_t* m_Counter;
};

class FrameDriverTest : public vntest::ShellFixture {
 protected:
  void SetUp() override {
    plat::input::ResetKeyboard();
    plat::time::SetCounterSource([this] { return m_Counter; }, kCounterFrequency);
    ShellFixture::SetUp();
    m_World = GetAppWorld();
    ASSERT_NE(m_World, nullptr);
    m_Renderer = m_World->GetRenderContext()->GetDeviceRasterizer();
    ASSERT_NE(m_Renderer, nullptr);
    m_Layer = new CostlyLayer(&m_Counter);
    m_World->AddLayer(m_Layer);
  }

  void TearDown() override {
    DebugSwitches::EngineDiagnostics = false;
    DebugSwitches::ScreenCaptureEnabled = false;
    if (GetProfiler().IsRunning()) GetProfiler().Stop(false);
    ShellFixture::TearDown();
    plat::time::SetCounterSource({}, 0);
    plat::input::ResetKeyboard();
  }

  // Real time passes, then one frame.
  int Frame(uint32_t milliseconds) {
    m_Now += milliseconds;
    return AppTick();
  }
  int32_t ClockBehindNow() const { return static_cast<int32_t>(m_Now - GetFrameClock()); }
  static void Tap(uint8_t vk) {
    plat::input::KeyEvent(vk, true, false);
    plat::input::KeyEvent(vk, false, false);
  }

  // Frames the renderer's (null) device has shown.
  uint32_t Presents() const { return plat::gfx::null::AsNullDevice(m_Renderer->GetDevice())->PresentCount(); }

  uint64_t m_Counter = 5000000;
  CGameWorld* m_World = nullptr;
  CD3DRasterizer* m_Renderer = nullptr;
  CostlyLayer* m_Layer = nullptr;
};

TEST_F(FrameDriverTest, RealTimeBecomesOneRenderAndTicksOfTheOwedTime) {
  struct Case {
    const char* what;
    float scale;
    uint32_t advance;
    uint32_t renders;
    int ticks;
    uint32_t tickMs;  // length of the last tick
    int32_t behind;   // how far the frame clock stays behind now
  };
  const Case cases[] = {
      {"under 33 ms nothing runs and the time builds up", 1.0f, 20, 0, 0, 0, 20},
      {"the owed 50 ms run as one tick", 1.0f, 30, 1, 1, 50, 0},
      {"a stall is capped at 100 ms and the surplus dropped", 1.0f, 250, 1, 1, 100, 33},
      {"the 33 ms a stall leaves behind run next", 1.0f, 0, 1, 1, 33, 0},
      {"at 2.5 times speed 40 ms are one 100 ms tick", 2.5f, 40, 1, 1, 100, 0},
      // 800 game ms: six ticks of 133 (798); 99 real ms are taken, 1 stays owed.
      {"at 8 times speed ticks are at most 133 ms", 8.0f, 100, 1, 6, 133, 1},
      {"a speed of 0 makes no game time", 0.0f, 49, 0, 0, 0, 50},
      {"nor does a negative one", -1.0f, 30, 0, 0, 0, 80},
      {"back at speed 1 the built-up time runs", 1.0f, 0, 1, 1, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_World->SetTimeScale(c.scale);
    uint32_t presents = Presents();
    int ticks = m_Layer->m_Ticks;
    EXPECT_EQ(Frame(c.advance), 1);
    EXPECT_EQ(Presents() - presents, c.renders);
    EXPECT_EQ(m_Layer->m_Ticks - ticks, c.ticks);
    if (c.ticks > 0) {
      EXPECT_FLOAT_EQ(m_World->GetTickLength(), static_cast<float>(c.tickMs) * 0.001f);
    }
    EXPECT_EQ(ClockBehindNow(), c.behind);
  }
}

// The ticks of one frame may cost 100 ms; the game time they leave is owed,
// and the window title reports the frame.
TEST_F(FrameDriverTest, TickCostEndsTheFrameAndTheTitleReportsIt) {
  m_World->SetTimeScale(8.0f);
  m_Layer->m_CostMs = 40;
  EXPECT_EQ(Frame(100), 1);
  // 40, 80, then 120 ms of ticks: the third reaches the budget. 399 of 800
  // game ms are used, standing for 49 real ms; 51 stay owed.
  EXPECT_EQ(m_Layer->m_Ticks, 3);
  EXPECT_EQ(ClockBehindNow(), 51);
  EXPECT_STREQ(GetWindowText(GetMainWindow()),
               "Time To Render=0.00ms, Frame Rate = 0.00, Time Per Tick = 40.00, NumTicksPerRender = 3");

  // The owed time runs in the next frame. Between the two renders the
  // counter moved by the three ticks' 120 ms: 8.33 frames a second.
  EXPECT_EQ(Frame(0), 1);
  EXPECT_EQ(m_Layer->m_Ticks, 6);
  EXPECT_STREQ(GetWindowText(GetMainWindow()),
               "Time To Render=0.00ms, Frame Rate = 8.33, Time Per Tick = 40.00, NumTicksPerRender = 3");
  EXPECT_NEAR(m_World->GetFrameRate(), 1.0f / 0.12f, 1e-3f);
}

TEST_F(FrameDriverTest, TimeWithoutTheFocusIsDroppedNotOwed) {
  HWND window = GetMainWindow();
  MSG msg;
  ShowWindow(window, SW_HIDE);
  while (PeekMessage(&msg, nullptr, true)) DispatchMessage(&msg);
  ASSERT_EQ(GetFocus(), nullptr);
  uint32_t presents = Presents();
  EXPECT_EQ(Frame(60), 1);
  EXPECT_EQ(Frame(500), 1);
  EXPECT_EQ(Presents(), presents);
  EXPECT_EQ(m_Layer->m_Ticks, 0);
  EXPECT_EQ(ClockBehindNow(), 0);

  ShowWindow(window, SW_SHOWNORMAL);
  while (PeekMessage(&msg, nullptr, true)) DispatchMessage(&msg);
  // Only what passes from now on counts.
  EXPECT_EQ(Frame(20), 1);
  EXPECT_EQ(m_Layer->m_Ticks, 0);
  EXPECT_EQ(Frame(13), 1);
  EXPECT_EQ(m_Layer->m_Ticks, 1);
  EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.033f);
}

TEST_F(FrameDriverTest, PrintScreenTogglesCaptureWhileItIsEnabled) {
  struct Step {
    const char* what;
    bool enabled;
    bool ctrl;
    bool press;
    CaptureMode mode;
  };
  const Step steps[] = {
      {"a press while capture is off limits is used up", false, false, true, CaptureMode::Off},
      {"enabled, without a press nothing starts", true, false, false, CaptureMode::Off},
      {"a press starts bitmap capture", true, false, true, CaptureMode::Bitmap},
      {"capture goes on without a press", true, false, false, CaptureMode::Bitmap},
      {"a press stops it, Ctrl or not", true, true, true, CaptureMode::Off},
      {"a press with Ctrl held starts DDS capture", true, true, true, CaptureMode::Dds},
      {"a press stops it again", true, false, true, CaptureMode::Off},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    DebugSwitches::ScreenCaptureEnabled = s.enabled;
    if (s.ctrl) plat::input::KeyEvent(plat::input::VK_CONTROL, true, false);
    if (s.press) Tap(plat::input::VK_SNAPSHOT);
    uint32_t shots = GetScreenshotCount();
    int ticks = m_Layer->m_Ticks;
    EXPECT_EQ(Frame(70), 1);
    if (s.ctrl) plat::input::KeyEvent(plat::input::VK_CONTROL, false, false);

    EXPECT_EQ(GetCaptureMode(), s.mode);
    EXPECT_EQ(m_Layer->m_Ticks - ticks, 1);
    if (s.mode == CaptureMode::Off) {
      EXPECT_EQ(GetScreenshotCount(), shots);
      EXPECT_EQ(std::string(GetWindowText(GetMainWindow())).rfind("Time To Render=", 0), 0u);
      continue;
    }
    // A captured frame is a fixed 66 ms of game time at full detail, and
    // its picture goes to the next numbered file in the install folder.
    EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.066f);
    EXPECT_FLOAT_EQ(m_World->GetRenderContext()->m_DetailLodScale, 1000.0f);
    EXPECT_STREQ(GetWindowText(GetMainWindow()), "Capturing");
    ASSERT_EQ(GetScreenshotCount(), shots + 1);
    char file[32];
    std::snprintf(file, sizeof(file), s.mode == CaptureMode::Bitmap ? "Scr%05u.bmp" : "Scr%05u.dds",
                  shots + 1);
    EXPECT_EQ(GetLastScreenshotRequest(), file);
  }
}

// The file a capture frame asks for is written when the next frame is shown,
// with that frame's picture.
TEST_F(FrameDriverTest, TheScreenshotKeyWritesTheNextFrameShownAsABitmap) {
  DebugSwitches::ScreenCaptureEnabled = true;
  m_Layer->m_Paint = 0xFF204060u;
  Tap(plat::input::VK_SNAPSHOT);
  ASSERT_EQ(Frame(70), 1);
  ASSERT_EQ(GetCaptureMode(), CaptureMode::Bitmap);
  char name[32];
  std::snprintf(name, sizeof(name), "Scr%05u.bmp", GetScreenshotCount());
  ASSERT_EQ(GetLastScreenshotRequest(), name);
  EXPECT_FALSE(std::ifstream(name).good()) << "written before a frame was shown";

  // The press stops capture: this frame writes the file and asks for no other.
  m_Layer->m_Paint = 0xFF6090C0u;
  Tap(plat::input::VK_SNAPSHOT);
  ASSERT_EQ(Frame(70), 1);
  ASSERT_EQ(GetCaptureMode(), CaptureMode::Off);
  std::ifstream in(name, std::ios::binary);
  ASSERT_TRUE(in.good()) << name;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  plat::gfx::image::Image image;
  ASSERT_TRUE(plat::gfx::image::ReadBmp(bytes.data(), bytes.size(), &image));
  const uint32_t imageBytes = plat::gfx::BytesPerPixel(image.format);

  CSurfaceLock* shown = m_Renderer->LockBackBuffer();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->m_Pixels, nullptr);
  ASSERT_EQ(shown->m_BytesPerTexel, 4u);
  ASSERT_EQ(image.width, static_cast<uint32_t>(shown->m_Width));
  ASSERT_EQ(image.height, static_cast<uint32_t>(shown->m_Height));
  ASSERT_GE(imageBytes, 3u);
  auto texel = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16); };
  uint32_t differing = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(shown->m_Pixels) + static_cast<size_t>(y) * shown->m_Pitch;
    for (uint32_t x = 0; x < image.width; ++x)
      differing += texel(image.Row(y) + x * imageBytes) != texel(row + x * 4) ? 1 : 0;
  }
  const uint32_t corner = texel(image.Row(image.height - 1) + (image.width - 1) * imageBytes);
  m_Renderer->UnlockBackBuffer();
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(corner, 0x6090C0u);
  EXPECT_EQ(GetLastScreenshotRequest(), name) << "no further request";
}

TEST_F(FrameDriverTest, ScreenshotNamesLoseTheirDriveLetter) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"c:\\Scr00001.bmp", "Scr00001.bmp"},
      {"C:/Scr00042.dds", "Scr00042.dds"},
      {"Scr00007.bmp", "Scr00007.bmp"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ScreenshotPath(c.name), c.path);
  }
}

TEST_F(FrameDriverTest, CtrlShiftPWithADigitStartsAndStopsAProfilingRun) {
  struct Case {
    bool engineDiagnostics;
    uint8_t digit;
    const char* startLine;  // null when no run starts
    const char* reported;   // a section the report lists, or null
    const char* unreported;
  };
  const Case cases[] = {
      {true, '1', "Profiling Game Ticks!\n", "GameWorld:Tick", "GameWorld:Render"},
      {true, '2', "Profiling Game Render!\n", "GameWorld:Render", "GameWorld:Tick"},
      {true, '3', "Profiling Game Loading!\n", nullptr, "GameWorld:"},
      {false, '1', nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digit);
    DebugSwitches::EngineDiagnostics = c.engineDiagnostics;
    m_Log.Clear();
    plat::input::KeyEvent(plat::input::VK_CONTROL, true, false);
    plat::input::KeyEvent(plat::input::VK_SHIFT, true, false);
    plat::input::KeyEvent('P', true, false);
    Tap(c.digit);
    EXPECT_EQ(Frame(40), 1);
    EXPECT_EQ(GetProfiler().IsRunning(), c.startLine != nullptr);
    if (c.startLine == nullptr) {
      EXPECT_FALSE(m_Log.Contains("Profiling Game"));
    } else {
      EXPECT_TRUE(m_Log.Contains(c.startLine));
    }
    EXPECT_EQ(Frame(40), 1);  // a frame inside the run; the keys are still held
    EXPECT_EQ(GetProfiler().IsRunning(), c.startLine != nullptr);

    Tap(c.digit);
    EXPECT_EQ(Frame(40), 1);
    EXPECT_FALSE(GetProfiler().IsRunning());
    plat::input::KeyEvent('P', false, false);
    plat::input::KeyEvent(plat::input::VK_SHIFT, false, false);
    plat::input::KeyEvent(plat::input::VK_CONTROL, false, false);
    EXPECT_EQ(m_Log.Contains("Profile Results"), c.startLine != nullptr);
    if (c.reported != nullptr) {
      EXPECT_TRUE(m_Log.Contains(c.reported));
    }
    if (c.unreported != nullptr) {
      EXPECT_FALSE(m_Log.Contains(c.unreported));
    }
  }
}

}  // namespace
