// The terrain on the OpenGL device (SDL's off-screen driver): a terrain of
// known heights seen from straight above, its sections tessellated at
// different levels, covers every pixel inside its outline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

class TerrainGl : public ::testing::Test {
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
  vntest::ScopedTempDir m_Folder;
};

constexpr int kWidth = 320, kHeight = 240;
constexpr float kExtent = 64.0f;
// Metres across the picture.
constexpr float kView = 100.0f;
constexpr uint32_t kClear = 0xFF0000FFu;

TEST_F(TerrainGl, ATerrainSeenFromAboveHasNoCracksBetweenSectionsOfDifferentLevels) {
  CSettingsData mode;
  mode.m_Width = kWidth;
  mode.m_Height = kHeight;
  mode.m_BitsPerPixel = 32;
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));

  // Rolling hills from a height picture, 8 x 8 patches in seven sections.
  std::vector<uint32_t> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto grey = uint32_t(127.5 + 127.0 * std::sin(x * 0.45) * std::cos(y * 0.35));
      pixels[size_t(y * 32 + x)] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
  CTexture heights;
  heights.Create(pixels.data(), 4, 32, 32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "heights", true);
  CRenderablePatchGrid grid(7, 0, 512, 289, 64, 64);
  const float dimensions[3] = {kExtent, kExtent, 12.0f};
  grid.BuildPatchTreeFromLayers(&heights, dimensions, 8, 8);
  // Close to one corner: the sections there are small and fine, the far ones
  // large and coarse.
  CCamera eye;
  eye.m_Orientation.position.Set(2, 2, 15);
  grid.PrepareFrame(nullptr, eye, nullptr, 0.0f);
  uint32_t lowest = 1000, highest = 0;
  for (const CPatchSectionRecord& section : grid.GetSections())
    if (section.m_Node != nullptr) {
      lowest = std::min(lowest, section.m_Level);
      highest = std::max(highest, section.m_Level);
    }
  ASSERT_LT(lowest, highest) << "the sections must differ in level";

  CCamera above;
  above.m_Orientation.position.Set(kExtent / 2, kExtent / 2, 100);
  above.m_Orientation.rows[0].Set(0, 0, -1);
  above.m_Orientation.rows[1].Set(-1, 0, 0);
  above.m_Orientation.rows[2].Set(0, 1, 0);
  above.m_Near = 1.0f;
  above.m_Far = 200.0f;
  above.EnableOrthographic();
  above.SetOrthoSize(kView);
  above.SetAspect(float(kWidth) / float(kHeight));
  CRenderContext context;
  context.Init(&renderer, nullptr);
  context.SetCamera(above, nullptr);
  ASSERT_TRUE(context.BeginScene(nullptr, nullptr, true));
  renderer.EnableCulling(false);
  renderer.Clear(true, true, kClear);
  for (uint32_t s = 0; s < grid.GetSectionCount(); ++s)
    for (uint32_t f = 0; f < grid.GetSectionFaceCount(s); ++f) {
      uint16_t index[3];
      grid.GetSectionTriangle(s, f, index);
      C3DVector p[3];
      for (int k = 0; k < 3; ++k) grid.GetVertexPosition(s, index[k] - grid.GetSectionFirstVertex(s), &p[k]);
      context.DrawTriangle(p[0], p[1], p[2], 0xFF40A040u, true, nullptr);
    }
  context.Flush();
  context.EndScene();

  CSurfaceLock* lock = renderer.LockBackBuffer();
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(lock->m_Pixels, nullptr);
  // Every pixel whose centre lies half a metre or more inside the outline.
  const float metresPerPixel = kView / float(kWidth);
  int inside = 0, holes = 0;
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px) {
      const float x = kExtent / 2 + (float(px) + 0.5f - kWidth / 2.0f) * metresPerPixel;
      const float y = kExtent / 2 + (float(py) + 0.5f - kHeight / 2.0f) * metresPerPixel;
      if (x < 0.5f || x > kExtent - 0.5f || y < 0.5f || y > kExtent - 0.5f) continue;
      ++inside;
      const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + size_t(py) * size_t(lock->m_Pitch);
      const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[px] & 0xFFFFFFu;
      if (pixel == (kClear & 0xFFFFFFu)) ++holes;
    }
  renderer.UnlockBackBuffer();
  EXPECT_GT(inside, 30000);
  EXPECT_EQ(holes, 0);
}

}  // namespace
