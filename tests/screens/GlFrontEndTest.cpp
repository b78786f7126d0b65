// The splash and the main menu drawn through the world's own frames onto the
// OpenGL device (SDL's off-screen driver) at the menus' 800 x 600, read back
// from the back buffer and checked for their art: the maker's animation in
// the middle of a black screen, then the menu's backdrop with its buttons.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtWorld.h"
#include "screens/MainScreen.h"
#include "screens/QuorlSplashScreenLogic.h"
#include "ui/UIInputEvent.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

class FrontEndPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = m_World->EnsureDeviceRasterizer();
    ASSERT_NE(m_Renderer, nullptr);
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    m_World->GetRenderContext()->Init(m_Renderer, nullptr);
  }
  void TearDown() override {
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) m_World->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);
  }

  // The back buffer as 0x00RRGGBB, top row first.
  std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    m_Renderer->UnlockBackBuffer();
    return pixels;
  }

  static int Lit(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom) {
    int lit = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) lit += pixels[size_t(y) * kWidth + size_t(x)] != 0 ? 1 : 0;
    return lit;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
};

TEST_F(FrontEndPicture, TheSplashShowsItsAnimationThenTheMenuItsButtons) {
  auto splash = std::make_unique<CQuorlSplashScreenLogic>();
  CQuorlSplashScreenLogic* shown = splash.get();
  m_World->InsertLayerAtBottom(splash.release());
  Frames(8);
  std::vector<uint32_t> picture = Picture();
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight);
  // The animation is 640 x 480 in the middle; the corners stay black.
  EXPECT_GT(Lit(picture, 80, 60, 720, 540), 2000);
  EXPECT_EQ(Lit(picture, 0, 0, 60, 40), 0);

  UIInputEvent press;
  press.control = kRawMouseLeftDown;
  shown->HandleInput(press);
  Frames(6);
  ASSERT_NE(m_World->FindLayerByName("MainScreen"), nullptr);
  picture = Picture();
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight);
  // The backdrop covers the screen (its shading reaches black only at the
  // bottom); the Play button stands out of it in its own colour, in the
  // layout's place.
  EXPECT_EQ(Lit(picture, 0, 0, kWidth, kHeight / 2), kWidth * kHeight / 2);
  const uint32_t play = picture[size_t(192) * kWidth + 330];
  const uint32_t backdrop = picture[size_t(192) * kWidth + 100];
  EXPECT_NE(play, backdrop);
  EXPECT_GT(play >> 16 & 0xFF, play & 0xFF) << std::hex << play;  // the buttons' warm brown
}

}  // namespace
