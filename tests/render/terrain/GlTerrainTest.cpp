// The terrain on the OpenGL device (SDL's off-screen driver): a terrain of
// known heights seen from straight above, its sections tessellated at
// different levels, covers every pixel inside its outline; and a section's
// texture, painted into a render target and read back, shows its ground
// types, footprints and ground shadows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldLights.h"
#include "core/math/Camera.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kExtent = 64.0f;
// Metres across the picture.
constexpr float kView = 100.0f;
constexpr uint32_t kClear = 0xFF0000FFu;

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
  // The renderer on a kWidth x kHeight back buffer of 32-bit pixels.
  static bool InitRenderer(CD3DRasterizer& renderer) {
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    return renderer.Init(nullptr, mode, false);
  }
  vntest::ScopedTempDir m_Folder;
};

TEST_F(TerrainGl, ATerrainSeenFromAboveHasNoCracksBetweenSectionsOfDifferentLevels) {
  CD3DRasterizer renderer;
  ASSERT_TRUE(InitRenderer(renderer));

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

// A drawer that paints one rectangle of the ground (x0, y0) to (x1, y1):
// as a footprint in its colour, or as a shadow the way an object's mesh
// comes out in the shadow pass: textured, in the pass's fog colour.
class RectangleDrawer : public CGroundDrawInterface {
 public:
  RectangleDrawer(float x0, float y0, float x1, float y1, uint32_t colour, CTexture* shadowTexture)
      : m_Min(x0, y0, 0), m_Max(x1, y1, 0), m_Colour(colour), m_ShadowTexture(shadowTexture) {
    m_Draws = shadowTexture == nullptr ? 1 : 0;
    m_HasShadow = shadowTexture != nullptr ? 1 : 0;
  }
  void Draw(CRenderContext* context) override { Paint(context, m_Colour, nullptr); }
  void DrawShadow(CRenderContext* context, void*) override {
    Paint(context, context->GetFogState()->m_Colour, m_ShadowTexture);
  }
  void Paint(CRenderContext* context, uint32_t colour, CTexture* texture) {
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    context->DrawQuad(m_Min, C3DVector(m_Max.x, m_Min.y, 0), m_Max, C3DVector(m_Min.x, m_Max.y, 0), colour,
                      true, texture, nullptr, uv);
  }
  C3DVector m_Min, m_Max;
  uint32_t m_Colour;
  CTexture* m_ShadowTexture;
};

// A texture of one colour.
void Fill(CTexture& texture, uint32_t argb, const char* name) {
  std::vector<uint32_t> pixels(16 * 16, argb);
  texture.Create(pixels.data(), 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name, true);
}

TEST_F(TerrainGl, ASectionTextureShowsItsGroundTypesAFootprintAndEachLightsShadowsOnce) {
  CD3DRasterizer renderer;
  ASSERT_TRUE(InitRenderer(renderer));
  // The environment carries the fog whose colour each light's shadows take.
  CEnvironmentContext environment;
  CRenderContext context;
  context.Init(&renderer, &environment);

  // One section of 4 x 4 patches of 16 m: red ground in the two western
  // columns, blue in the two eastern ones. The ground types come from their
  // file; the blue type fades into the red through masks that let half of
  // it through.
  CTexture red, blue, half;
  Fill(red, 0xFFFF0000u, "red");
  Fill(blue, 0xFF0000FFu, "blue");
  Fill(half, 0x80FFFFFFu, "half");
  SetGroundTextureLoader([&](const char* path) -> CTexture* {
    const std::string name = path;
    return name == "red" ? &red : name == "blue" ? &blue : name == "half" ? &half : nullptr;
  });
  std::string types = "[General]\nNumSets=2\n[TextureSet01]\nNumGroundTextures=1\nGroundTexture01=red\n";
  types += "[TextureSet02]\nNumGroundTextures=1\nGroundTexture01=blue\n";
  for (const char* list : {"CornerBlend", "InvCornerBlend", "EdgeBlend", "DoubleCornerBlend"})
    types += std::string("Num") + list + "s=1\n" + list + "01=half\n";
  types += "NumDoubleInvCornerBlends=1\nDoubleInvCorner01=half\n";
  const std::string typesFile = m_Folder.Path() + "/groundtypes.ini";
  vntest::WriteText(typesFile, types);
  CRenderablePatchGrid grid(1, 0, 512, 289, 256, 256);
  const float dimensions[3] = {64, 64, 10};
  grid.BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
  ASSERT_TRUE(grid.LoadTextureSets(typesFile.c_str()));
  SetGroundTextureLoader(nullptr);
  ASSERT_EQ(grid.GetGroundTypes().size(), 2u);
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t column = 2; column < 4; ++column) grid.GetPatch(column, row)->SetGroundType(1, false);

  // A yellow footprint on the red ground; two overlapping casters on the
  // blue; two lights that cast ground shadows.
  CTexture white;
  Fill(white, 0xFFFFFFFFu, "white");
  RectangleDrawer footprint(8, 40, 16, 56, 0xFFFFFF00u, nullptr);
  RectangleDrawer first(42, 6, 54, 18, 0, &white), second(48, 12, 60, 24, 0, &white);
  vntest::WorldLights lights;
  const uint32_t casts = kLightFlagLights | kLightFlagShadows;
  for (float grey : {1.0f, 0.4f}) lights.Add(kLightDirectional, grey, C3DVector(0, 0, -1), casts);
  for (RectangleDrawer* d : {&footprint, &first, &second})
    grid.ModifyTerrain(d, CBox(d->m_Min, d->m_Max + C3DVector(0, 0, 4)), false, true);

  CPatchSectionRecord& section = const_cast<CPatchSectionRecord&>(grid.GetSections()[0]);
  grid.FitSectionFrame(section);
  grid.ComputeSectionUVs(section);
  grid.RenderSectionTexture(&context, 0);
  ASSERT_NE(section.m_Texture, nullptr);
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(renderer.ReadTexturePixels(section.m_Texture, pixels, width, height));
  ASSERT_EQ(width, 256u);
  ASSERT_EQ(height, 256u);
  renderer.SaveTexture(section.m_Texture->GetBitmap(), VN_BUILD_DIR "/terrain_section.tga");
  for (RectangleDrawer* d : {&footprint, &first, &second}) grid.RemoveGroundDrawInterface(d);
  // The texel at world (x, y); the picture's top row (v = 0) is the
  // section's southern edge, where its frame starts, as the section's
  // vertices sample it.
  auto at = [&](float x, float y) {
    const float* f = section.m_TextureFrame;
    const auto px = size_t((x - f[0]) / f[2] * float(width));
    const auto py = size_t((y - f[1]) / f[5] * float(height));
    return pixels[py * width + px] & 0xFFFFFFu;
  };
  auto channel = [](uint32_t texel, int shift) { return int((texel >> shift) & 0xFFu); };

  // Pure ground away from the border; a mix of both types beside it.
  EXPECT_EQ(at(4, 60), 0xFF0000u);
  EXPECT_EQ(at(60, 60), 0x0000FFu);
  int blended = 0;
  for (float x = 20.5f; x < 44.0f; x += 0.25f) {
    const uint32_t texel = at(x, 60);
    blended += channel(texel, 16) >= 0x20 && channel(texel, 0) >= 0x20 ? 1 : 0;
  }
  EXPECT_GT(blended, 8) << "no blend at the border";
  // The footprint over the red ground.
  EXPECT_EQ(at(12, 48), 0xFFFF00u);
  EXPECT_EQ(at(12, 36), 0xFF0000u);
  // Each light darkens the blue by its shadow colour, (1 - 0.75 x grey) x
  // 255 for a light from straight above, of which the multiplying blend
  // keeps the rest: under either caster and under both alike.
  float kept = 255.0f;
  for (uint32_t fog : {uint32_t(0xFF3F3F3Fu), uint32_t(0xFFB2B2B2u)})
    kept *= 1.0f - float(fog & 0xFFu) / 255.0f;
  for (const C3DVector& p : {C3DVector(45, 9, 0), C3DVector(57, 21, 0), C3DVector(51, 15, 0)}) {
    const uint32_t texel = at(p.x, p.y);
    EXPECT_EQ(texel & 0xFFFF00u, 0u) << p.x << ", " << p.y;
    EXPECT_NEAR(float(channel(texel, 0)), kept, 5.0f) << p.x << ", " << p.y << ": darkened once per light";
  }
  EXPECT_EQ(at(60, 40), 0x0000FFu) << "no shadow beside the casters";
}

}  // namespace
