// A frame drawn by the renderer on the OpenGL device with SDL's off-screen
// video driver: a textured screen-space quad through the texture cache and a
// screen line clipped at the left edge, read back through the back-buffer
// lock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"

namespace {

// Every case gets a newly chosen OpenGL device layer, or is skipped when SDL offers no adapter.
// The renderer is a local of the test body, so it is destroyed before TearDown releases Direct3D.
class FrameGl : public ::testing::Test {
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

// Reads one pixel without its top byte. A failed lock gives 0xDEADBEEF, which no masked 24-bit
// value can equal, so exact comparisons fail instead of passing by chance.
uint32_t Pixel(CD3DRasterizer& renderer, int x, int y) {
  CSurfaceLock* lock = renderer.LockBackBuffer();
  if (lock == nullptr || lock->m_Pixels == nullptr) return 0xDEADBEEF;
  // The pitch counts bytes, so the row is found on a byte pointer and only then indexed as 32-bit
  // pixels.
  const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
  const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  renderer.UnlockBackBuffer();
  return value;
}

// The position is already in screen pixels; rhw 1 leaves no perspective in the texture
// coordinates.
CTLVertex ScreenVertex(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f) {
  CTLVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.z = 0.5f;
  vertex.rhw = 1.0f;
  vertex.diffuse = colour;
  vertex.specular = 0xFF000000u;  // fog factor 1: no fog
  vertex.u0 = u;
  vertex.v0 = v;
  return vertex;
}

TEST_F(FrameGl, ATexturedQuadAndAClippedLineReadBack) {
  CSettingsData mode;
  mode.m_Width = 320;
  mode.m_Height = 240;
  mode.m_BitsPerPixel = 32;
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));
  // Pixel reads 32-bit values, so any other texel size would make its results meaningless.
  ASSERT_EQ(renderer.GetSurfaceLock()->m_BytesPerTexel, 4u);

  // Every texel is red 0x20, green 0xC0, blue 0x40, so filtering cannot change the colour the quad
  // should show.
  std::vector<uint32_t> texels(16 * 16, 0xFF20C040u);
  CTexture texture;
  texture.Create(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "green", true);
  texture.SetFlags(0x100, 0, 0, true);

  ASSERT_TRUE(renderer.BeginScene());
  renderer.Clear(true, true, 0xFF000000u);
  const CTLVertex quad[4] = {
      ScreenVertex(100, 100, 0xFFFFFFFFu, 0, 0), ScreenVertex(200, 100, 0xFFFFFFFFu, 1, 0),
      ScreenVertex(200, 200, 0xFFFFFFFFu, 1, 1), ScreenVertex(100, 200, 0xFFFFFFFFu, 0, 1)};
  // Two triangles share the diagonal from corner 0 to corner 2; the count passed below is of
  // triangles, not indices.
  const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
  renderer.DrawPrimitives(quad, 4, triangles, 2, &texture, nullptr, 0);
  // From far left of the screen to (60, 40): clipped onto x = 0 at y = 20.
  const CTLVertex line[2] = {ScreenVertex(-60, 0, 0xFFFF0000u), ScreenVertex(60, 40, 0xFFFF0000u)};
  const uint16_t ends[2] = {0, 1};
  renderer.DrawLines(line, 2, ends, 1);
  renderer.EndScene();

  const uint32_t centre = Pixel(renderer, 150, 150);
  // The tolerance is 18 steps a channel: red 32 may read back as anything from 14 to 50.
  EXPECT_NEAR(static_cast<int>(centre >> 16 & 0xFF), 0x20, 0x12);
  EXPECT_NEAR(static_cast<int>(centre >> 8 & 0xFF), 0xC0, 0x12);
  EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0x40, 0x12);
  EXPECT_EQ(Pixel(renderer, 50, 150), 0u) << "outside the quad";
  bool lineAtEdge = false;
  // The line climbs 40 rows over 120 columns, so at x = 1 it is at y = 61 / 3, about 20.3. Two
  // rows either side of 20 allow for rasterization differences.
  for (int y = 18; y <= 22; ++y) lineAtEdge = lineAtEdge || Pixel(renderer, 1, y) == 0xFF0000u;
  EXPECT_TRUE(lineAtEdge);
  EXPECT_EQ(Pixel(renderer, 1, 60), 0u);
}

}  // namespace
