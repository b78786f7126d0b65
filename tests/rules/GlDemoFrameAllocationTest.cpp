// A frame of the demo level drawn on the OpenGL device allocates no memory
// once the level runs: the world's drawing and the device's own work for it
// (programs chosen by their keys, state sent) reuse the storage of earlier
// frames. Every allocation of this test program is counted through the
// benchmarks' replaced global operator new.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DemoPicture.h"
#include "TestSupport.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"

#include "CountedAllocations.h"

namespace {

TEST(DemoLevelFrameGl, AFrameOnTheOpenGlDeviceAllocatesNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
  if (GetAdapterCount() == 0) {
    SetGfxSystemFactory(nullptr);
    GTEST_SKIP() << "no SDL video for the OpenGL back end";
  }
  {
    vntest::ScopedTempDir dir;
    std::filesystem::copy(vntest::BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    vntest::ScopedDetail detail(1.0f);
    auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    ASSERT_TRUE(vntest::OpenDisplay(*world, 320, 240));
    world->LoadLevel("data/levels/demo/demo.ini", nullptr);
    auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
    ASSERT_NE(level, nullptr);
    level->SetCameraIndex(0);
    auto frame = [&] { world->RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget); };
    // The first frames grow the lists a frame reuses and paint the ground.
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_GT(world->GetRenderContext()->m_MeshesDrawn, 0u);
    const uint64_t before = g_Allocations.load();
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(g_Allocations.load() - before, 0u);
    world->CloseLevel(true);
  }
  ReleaseDirect3D();
  SetGfxSystemFactory(nullptr);
#endif
}

}  // namespace
