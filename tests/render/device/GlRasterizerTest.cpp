// The renderer on the OpenGL device, with SDL's off-screen video driver (no
// display needed): Init leaves a black frame, and a clear reads back through
// the back-buffer lock in both depths. A program of its own, like the device
// layer's OpenGL cases, so that Mesa's unreachable allocations at exit are left
// alone in sanitizer builds.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"

namespace {

class RasterizerGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
};

TEST_F(RasterizerGl, InitLeavesABlackFrameAndClearsReadBackInBothDepths) {
  struct Case {
    const char* name;
    bool fullScreen;
    uint32_t bits;
    uint32_t black;
    uint32_t cleared;  // 0xFF3366CC in the back buffer's format
    uint32_t mask;
  } cases[] = {
      {"window, desktop's 32 bits", false, 32, 0x000000, 0x3366CC, 0xFFFFFF},
      {"full screen, 16 bits", true, 16, 0x0000, 0x3339, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = c.bits;
    mode.m_Fullscreen = c.fullScreen ? 1 : 0;
    CD3DRasterizer renderer;
    ASSERT_TRUE(renderer.Init(nullptr, mode, false));
    ASSERT_NE(renderer.GetDevice(), nullptr);
    EXPECT_EQ(renderer.GetSurfaceLock()->m_BitsPerPixel, static_cast<int32_t>(c.bits));

    auto pixel = [&renderer](int x, int y) -> uint32_t {
      CSurfaceLock* lock = renderer.LockBackBuffer();
      if (lock == nullptr || lock->m_Pixels == nullptr) return 0xDEADBEEF;
      const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
      const uint32_t value = lock->m_BytesPerTexel == 2 ? reinterpret_cast<const uint16_t*>(row)[x]
                                                        : reinterpret_cast<const uint32_t*>(row)[x];
      renderer.UnlockBackBuffer();
      return value;
    };
    EXPECT_EQ(pixel(400, 300) & c.mask, c.black);
    renderer.Clear(true, true, 0xFF3366CCu);
    EXPECT_EQ(pixel(0, 0) & c.mask, c.cleared);
    EXPECT_EQ(pixel(799, 599) & c.mask, c.cleared);
    EXPECT_TRUE(renderer.Present());
  }
}

}  // namespace
