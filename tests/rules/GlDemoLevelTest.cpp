// The demo level as the build installs it, loaded through the game's world
// and drawn through the world's own frame onto the OpenGL device (SDL's
// off-screen driver), from the level's default observer camera. The picture
// is read back from the back buffer, saved in the build folder and checked:
// sky and fog on top, the ground's colours below, trees darker than the
// ground around them.
//
// The same frame is drawn once more in a real window on a virtual X display
// when the machine has xvfb-run: the test starts this program again under
// it, that run draws into its window and saves its picture, and the two
// pictures must show the same view.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DemoPicture.h"
#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "platform/window/Window.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"

extern char** environ;

namespace {

constexpr int kWidth = 320, kHeight = 240;
const char* const kDemoLevel = "data/levels/demo/demo.ini";
// Set, to the picture's file name, in the run under xvfb-run: that run draws
// in a real window on the virtual display.
const char* const kWindowRun = "VN_DEMO_PICTURE_WINDOW";
const char* const kOffscreenPicture = "demo-level-offscreen.tga";
const char* const kWindowPicture = "demo-level-xvfb.tga";
// The rows of the sky (the camera looks level, the valley's far end lies at
// the middle of the picture) and of the near ground.
constexpr int kSkyRows = 40, kGroundFrom = 170;

using vntest::BuildPath;
using vntest::Rgb;
using Picture = vntest::DemoPicture;

plat::window::LRESULT PictureWindowProc(plat::window::HWND, uint32_t, plat::window::WPARAM,
                                        plat::window::LPARAM) {
  return 0;
}

// Loads the demo level into a world whose renderer draws on the OpenGL
// device, looks through the observer camera and runs a few of the world's
// frames; the last frame's back buffer comes back.
void DrawDemoLevel(plat::window::HWND window, Picture& picture) {
  vntest::ScopedTempDir dir;
  std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
  vntest::ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(window, nullptr, nullptr);
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CSettingsData mode;
  mode.m_Width = kWidth;
  mode.m_Height = kHeight;
  mode.m_BitsPerPixel = 32;
  ASSERT_TRUE(renderer->Init(window, mode, false));
  ASSERT_EQ(renderer->GetSurfaceLock()->m_BytesPerTexel, 4u);
  world->GetRenderContext()->Init(renderer, nullptr);

  world->LoadLevel(kDemoLevel, nullptr);
  auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(level, nullptr);
  // The scenario's default observer camera: the middle of the world's box,
  // looking along +x down the valley.
  level->SetCameraIndex(0);
  vntest::StandInTheMiddle(*level);
  // The first frame starts the game logic (its tick); the second is the
  // first the level draws, and it must already show all of it; the next
  // few paint the ground of the sections in view.
  auto frame = [&] { world->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget); };
  for (int i = 0; i < 2; ++i) frame();
  vntest::RunUntilGroundPainted(*world, frame);

  ASSERT_TRUE(vntest::ReadBackBuffer(*renderer, kWidth, kHeight, picture));
  world->CloseLevel(true);
}

void SavePicture(const Picture& picture, const std::string& name) {
  EXPECT_TRUE(vntest::SaveDemoPicture(picture, name)) << BuildPath(name);
}

// A picture SavePicture wrote: an uncompressed 32-bit Targa, rows from the
// bottom unless its descriptor says otherwise.
bool LoadPicture(const std::string& name, Picture& picture) {
  std::ifstream in(BuildPath(name), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t pixels = size_t(kWidth) * kHeight;
  if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32) return false;
  const size_t start = 18u + bytes[0];
  if ((bytes[12] | bytes[13] << 8) != kWidth || (bytes[14] | bytes[15] << 8) != kHeight ||
      bytes.size() < start + pixels * 4)
    return false;
  const bool topFirst = (bytes[17] & 0x20) != 0;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.pixels.resize(pixels);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &bytes[start + (size_t(topFirst ? y : kHeight - 1 - y) * kWidth + size_t(x)) * 4];
      picture.pixels[size_t(y) * kWidth + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  return true;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t at = 0; at <= folders.size();) {
    const size_t end = std::min(folders.find(':', at), folders.size());
    if (::access((folders.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

class DemoLevelPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* window = std::getenv(kWindowRun);
    m_WindowPicture = window != nullptr ? window : "";
    if (m_WindowPicture.empty()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
  }
  void TearDown() override {
    if (m_Window != nullptr) plat::window::DestroyWindow(m_Window);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // The observer camera's picture, in a real window in the run under
  // xvfb-run, saved in the build folder.
  void Draw(Picture& picture) {
    if (!m_WindowPicture.empty()) {
      ASSERT_TRUE(plat::window::RegisterClass("DemoPicture", &PictureWindowProc));
      m_Window = plat::window::CreateWindow("DemoPicture", "Varnholt", plat::window::Style::Overlapped, 0, 0,
                                            kWidth, kHeight, true);
      ASSERT_NE(m_Window, nullptr) << plat::window::GetWindowError();
    }
    DrawDemoLevel(m_Window, picture);
    if (!picture.pixels.empty())
      SavePicture(picture, m_WindowPicture.empty() ? kOffscreenPicture : m_WindowPicture);
  }

  std::string m_WindowPicture;
  plat::window::HWND m_Window = nullptr;
};

TEST_F(DemoLevelPicture, TheObserverSeesSkyAndFogOverTheGround) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(picture));
  // The sky: the dome's blue-grey, never the frame's black clear colour,
  // lightening from its deep blue overhead towards the horizon's haze.
  int top = 0, low = 0;
  for (int y = 0; y < kSkyRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture.At(x, y);
      ASSERT_GT(c.Sum(), 200) << "(" << x << ", " << y << ")";
      ASSERT_GT(c.b, c.r) << "(" << x << ", " << y << ")";
      ASSERT_GE(c.b, c.g) << "(" << x << ", " << y << ")";
      (y < 10 ? top : low) += y < 10 || y >= kSkyRows - 10 ? c.Sum() : 0;
    }
  EXPECT_GT(low, top + 10 * 10 * kWidth) << "no lightening towards the horizon";
  // The near ground: every pixel drawn, the grass green, dry grass and dirt
  // warmer (the ground types of the ground map, not one type everywhere),
  // hardly anything blue but the buildings' roofs.
  int green = 0, warm = 0, blue = 0, all = 0;
  for (int y = kGroundFrom; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture.At(x, y);
      ASSERT_GT(c.Sum(), 20) << "(" << x << ", " << y << ")";
      ++all;
      green += c.g > c.r && c.g > c.b ? 1 : 0;
      warm += c.r >= c.g && c.r > c.b + 20 ? 1 : 0;
      blue += c.b > c.r && c.b > c.g ? 1 : 0;
    }
  EXPECT_GT(green * 10, all * 4) << green << " green of " << all;
  EXPECT_GT(warm * 10, all) << warm << " warm of " << all;
  EXPECT_LT(blue * 50, all) << blue << " blue of " << all;
}

// The forest the foliage map paints on the hills: its plants are drawn with
// the terrain's sections.
TEST_F(DemoLevelPicture, TreesShowDarkerThanTheGroundAroundThem) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(picture));
  // The hills on both sides carry forest: below the horizon, pixels much
  // darker than the ground's middle brightness (the lit ground has no such
  // dark patches of its own).
  std::vector<int> brightness;
  for (int y = kHeight / 2 + 10; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) brightness.push_back(picture.At(x, y).Sum());
  std::vector<int> sorted = brightness;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
  const int middle = sorted[sorted.size() / 2];
  const auto dark =
      std::count_if(brightness.begin(), brightness.end(), [&](int b) { return b * 10 < middle * 6; });
  EXPECT_GT(dark, 200) << "ground brightness " << middle;
  // The plants show their own colours: a plant drawn with its light alone
  // (no colour of its own reaching the screen) is pale grey, which neither
  // the ground nor the buildings show.
  int pale = 0;
  for (int y = kHeight / 2 + 10; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture.At(x, y);
      const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
      pale += c.Sum() > 450 && spread < 30 && c.b <= c.r + 10 ? 1 : 0;
    }
  EXPECT_LT(pale, 100);
}

// The terrain is drawn section by section, each with its own composited
// ground texture; where two sections meet the ground must run on as it does
// inside a section. Straight ahead the camera looks along a section border
// (the picture's middle column); the near ground's neighbouring columns
// there must differ no more than neighbouring columns elsewhere.
TEST_F(DemoLevelPicture, NoSeamBetweenSections) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(picture));
  constexpr int kFrom = 170, kTo = 200;
  std::vector<double> steps;
  for (int x = 0; x + 1 < kWidth; ++x) {
    int sum = 0;
    for (int y = kFrom; y <= kTo; ++y) {
      const Rgb a = picture.At(x, y), b = picture.At(x + 1, y);
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    steps.push_back(double(sum) / (kTo - kFrom + 1));
  }
  std::vector<double> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  // The border falls between columns 159 and 160; a pair to either side
  // allows for rounding. Roads and field edges elsewhere may step harder.
  for (int x = kWidth / 2 - 2; x <= kWidth / 2; ++x)
    EXPECT_LT(steps[size_t(x)], 4.0 * median)
        << "columns " << x << "/" << x + 1 << " against a median of " << median;
}

// Every pixel is drawn: the frame is cleared to black and no part of the
// ground, the plants or the sky is that black, so a pixel of the clear
// colour is a hole, such as the sky dome reaching past the far clip plane
// where it meets the ground.
TEST_F(DemoLevelPicture, NoPixelShowsTheClearColour) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(picture));
  int holes = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = picture.At(x, y);
      if (c.r != 0 || c.g != 0 || c.b != 0) continue;
      if (holes++ == 0) firstX = x, firstY = y;
    }
  }
  EXPECT_EQ(holes, 0) << "first at column " << firstX << ", row " << firstY;
}

// The run under xvfb-run draws the same frame in a window on the virtual
// display and saves it; it shows the view the off-screen frame shows.
TEST_F(DemoLevelPicture, InAWindowOnXvfbTheSameView) {
  if (!m_WindowPicture.empty()) GTEST_SKIP() << "the run under xvfb-run draws only the picture cases";
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";

  std::filesystem::remove(BuildPath(kWindowPicture));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {
      "xvfb-run", "-a",
      "-s",       "-screen 0 800x600x24",
      self,       "--gtest_filter=DemoLevelPicture.TheObserverSeesSkyAndFogOverTheGround"};
  std::vector<std::string> env = {std::string(kWindowRun) + "=" + kWindowPicture, "VN_HEADLESS=0"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VN_HEADLESS=", 0) != 0 && entry.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
        entry.rfind("DISPLAY=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in the window failed: " << status;

  Picture window, offscreen;
  ASSERT_TRUE(LoadPicture(kWindowPicture, window)) << "the window's picture was not saved";
  ASSERT_NO_FATAL_FAILURE(Draw(offscreen));
  // Both draw with the same software rasteriser: the same view, at most a
  // pixel's rounding apart here and there.
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb a = window.At(x, y), b = offscreen.At(x, y);
      differing += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24 ? 1 : 0;
    }
  EXPECT_LT(differing, kWidth * kHeight / 100) << "pixels differing";
}

}  // namespace
