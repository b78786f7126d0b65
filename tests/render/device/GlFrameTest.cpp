// Frames drawn by the renderer on the OpenGL device with SDL's off-screen
// video driver, read back through the back-buffer lock: textured screen-space
// quads (through the texture cache, a palettised custom texture, a lightmap on
// the second stage), a screen line clipped at the left edge, and the
// multiplicative fog blend.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/ColourPalette.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/ShaderInterface.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

namespace {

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

uint32_t Pixel(CD3DRasterizer& renderer, int x, int y) {
  CSurfaceLock* lock = renderer.LockBackBuffer();
  if (lock == nullptr || lock->m_Pixels == nullptr) return 0xDEADBEEF;
  const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
  const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  renderer.UnlockBackBuffer();
  return value;
}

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
  ASSERT_EQ(renderer.GetSurfaceLock()->m_BytesPerTexel, 4u);

  std::vector<uint32_t> texels(16 * 16, 0xFF20C040u);
  CTexture texture;
  texture.Create(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "green", true);
  texture.SetFlags(0x100, 0, 0, true);

  ASSERT_TRUE(renderer.BeginScene());
  renderer.Clear(true, true, 0xFF000000u);
  const CTLVertex quad[4] = {
      ScreenVertex(100, 100, 0xFFFFFFFFu, 0, 0), ScreenVertex(200, 100, 0xFFFFFFFFu, 1, 0),
      ScreenVertex(200, 200, 0xFFFFFFFFu, 1, 1), ScreenVertex(100, 200, 0xFFFFFFFFu, 0, 1)};
  const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
  renderer.DrawPrimitives(quad, 4, triangles, 2, &texture, nullptr, 0);
  // From far left of the screen to (60, 40): clipped onto x = 0 at y = 20.
  const CTLVertex line[2] = {ScreenVertex(-60, 0, 0xFFFF0000u), ScreenVertex(60, 40, 0xFFFF0000u)};
  const uint16_t ends[2] = {0, 1};
  renderer.DrawLines(line, 2, ends, 1);
  renderer.EndScene();

  const uint32_t centre = Pixel(renderer, 150, 150);
  EXPECT_NEAR(static_cast<int>(centre >> 16 & 0xFF), 0x20, 0x12);
  EXPECT_NEAR(static_cast<int>(centre >> 8 & 0xFF), 0xC0, 0x12);
  EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0x40, 0x12);
  EXPECT_EQ(Pixel(renderer, 50, 150), 0u) << "outside the quad";
  bool lineAtEdge = false;
  for (int y = 18; y <= 22; ++y) lineAtEdge = lineAtEdge || Pixel(renderer, 1, y) == 0xFF0000u;
  EXPECT_TRUE(lineAtEdge);
  EXPECT_EQ(Pixel(renderer, 1, 60), 0u);
}

// A 16 x 16 texture of class 1 whose texels come from a function of (x, y).
std::unique_ptr<CTexture> MakeTexture(const std::function<uint32_t(int, int)>& texel, uint8_t alphaReference,
                                      const char* name) {
  std::vector<uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels[static_cast<size_t>(y * 16 + x)] = texel(x, y);
  auto texture = std::make_unique<CTexture>();
  texture->Create(texels.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, name, true);
  texture->SetFlags(0x100, alphaReference, 0, true);
  return texture;
}

uint32_t LeftRight(int x, uint32_t left, uint32_t right) {
  return x < 8 ? left : right;
}

void ExpectColour(CD3DRasterizer& renderer, int x, int y, uint32_t rgb, int tolerance) {
  const uint32_t pixel = Pixel(renderer, x, y);
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>(pixel >> shift & 0xFF), static_cast<int>(rgb >> shift & 0xFF), tolerance)
        << "at (" << x << ", " << y << ") pixel " << std::hex << pixel << " channel shift " << std::dec
        << shift;
}

struct Probe {
  int x, y;
  uint32_t rgb;
};

class PictureGl : public FrameGl {
 protected:
  void SetUp() override {
    FrameGl::SetUp();
    if (IsSkipped()) return;
    CSettingsData mode;
    mode.m_Width = 320;
    mode.m_Height = 240;
    mode.m_BitsPerPixel = 32;
    m_Renderer = std::make_unique<CD3DRasterizer>();
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    ASSERT_EQ(m_Renderer->GetSurfaceLock()->m_BytesPerTexel, 4u);
  }
  void TearDown() override {
    m_Renderer.reset();
    FrameGl::TearDown();
  }

  // The quad (100, 100)..(200, 200) with the texture's whole extent; the
  // second set of coordinates runs the other way across.
  void DrawQuad(uint32_t clear, CTexture* texture, CTexture* second, uint32_t specular = 0xFF000000u) {
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->Clear(true, true, clear);
    CTLVertex quad[4] = {ScreenVertex(100, 100, 0xFFFFFFFFu, 0, 0), ScreenVertex(200, 100, 0xFFFFFFFFu, 1, 0),
                         ScreenVertex(200, 200, 0xFFFFFFFFu, 1, 1),
                         ScreenVertex(100, 200, 0xFFFFFFFFu, 0, 1)};
    for (CTLVertex& vertex : quad) {
      vertex.u1 = 1.0f - vertex.u0;
      vertex.v1 = vertex.v0;
      vertex.specular = specular;
    }
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    m_Renderer->DrawPrimitives(quad, 4, triangles, 2, texture, second, 0);
    m_Renderer->EndScene();
  }

  std::unique_ptr<CD3DRasterizer> m_Renderer;
};

// Points of the quad: its left and right quarters, and outside it.
constexpr int kLeft = 120, kRight = 180, kMiddle = 150, kOutside = 50;

TEST_F(PictureGl, TexturedQuadsReadBackAsTheirStagesCombineThem) {
  ASSERT_EQ(m_Renderer->GetCache()->GetStandardFormat(), plat::gfx::Format::DXT3);
  struct Case {
    const char* what;
    std::function<uint32_t(int, int)> base;
    uint8_t alphaReference;
    bool palettised;  // the base as P8 indices in a custom texture
    std::function<uint32_t(int, int)> lightmap;
    Probe probes[3];
    int tolerance;
  };
  const Case cases[] = {
      // Block compression keeps 5:6:5 end points and 4-bit alpha; the
      // transparent half fails the alpha test and leaves the grey behind.
      {"DXT3 through the cache, the right half cut out",
       [](int x, int) { return LeftRight(x, 0xFFF80000u, 0x000000F8u); },
       0x80,
       false,
       nullptr,
       {{kLeft, kMiddle, 0xF80000}, {kRight, kMiddle, 0x404040}, {kOutside, kMiddle, 0x404040}},
       0x0C},
      // Indices through the device palette give the colours exactly.
      {"P8 custom texture through a device palette",
       [](int x, int) { return LeftRight(x, 0xFF3060A0u, 0xFFC0A020u); },
       0,
       true,
       nullptr,
       {{kLeft, kMiddle, 0x3060A0}, {kRight, kMiddle, 0xC0A020}, {kOutside, kMiddle, 0x404040}},
       0x03},
      // Stage 1 multiplies by the lightmap at the second coordinates, which
      // run right to left: the left of the quad takes the lightmap's grey
      // half.
      {"lightmap on the second stage through shader 1",
       [](int, int) { return 0xFF40C080u; },
       0,
       false,
       [](int x, int) { return LeftRight(x, 0xFFFFFFFFu, 0xFF808080u); },
       {{kLeft, kMiddle, 0x206040}, {kRight, kMiddle, 0x40C080}, {kOutside, kMiddle, 0x404040}},
       0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CTexture> base = MakeTexture(c.base, c.alphaReference, "base");
    std::unique_ptr<CTexture> lightmap = c.lightmap ? MakeTexture(c.lightmap, 0, "lightmap") : nullptr;
    if (c.palettised) {
      CTextureBitmap* bitmap = base->GetBitmap();
      ColourCountMap counted;
      std::vector<uint32_t> texels(16 * 16);
      for (int i = 0; i < 16 * 16; ++i) texels[static_cast<size_t>(i)] = c.base(i % 16, i / 16);
      CountColours(counted, texels.data(), 16, 16, 16 * 4);
      bitmap->Palettize(*BuildPalette(counted, 256, 255));
      ASSERT_GE(m_Renderer->CreateCustomTexture(bitmap, plat::gfx::ToU32(plat::gfx::Format::P8), 16, 16, 1,
                                                false, false, false, false, true),
                0);
    }
    DrawQuad(0xFF404040u, base.get(), lightmap.get());
    for (const Probe& p : c.probes) ExpectColour(*m_Renderer, p.x, p.y, p.rgb, c.tolerance);
    ASSERT_NE(m_Renderer->GetBoundShader(), nullptr);
    EXPECT_EQ(m_Renderer->GetBoundShader()->GetId(), c.lightmap ? 1 : 0);
    if (c.palettised) {
      EXPECT_NE(m_Renderer->GetCurrentPalette(), 0xFFFFFFFFu);
    }
  }
}

// Blend override 0x100001 keeps fog on and blends zero x source + target x
// (1 - source colour): a fully fogged quad, whose source colour is the fog
// colour, darkens the target by the fog colour per channel.
TEST_F(PictureGl, AFullyFoggedQuadUnderTheMultiplyingOverrideScalesTheTarget) {
  const uint32_t target = 0xFF80C0FFu;
  const uint32_t fog = 0xFF4080C0u;
  std::unique_ptr<CTexture> white = MakeTexture([](int, int) { return 0xFFFFFFFFu; }, 0, "white");
  m_Renderer->SetFogColor(fog);
  m_Renderer->SetBlendOverride(0x100001);
  DrawQuad(target, white.get(), nullptr, 0x00000000u);  // fog factor 0: all fog
  uint32_t expected = 0;
  for (int shift : {16, 8, 0}) {
    const double t = target >> shift & 0xFF, f = fog >> shift & 0xFF;
    expected |= static_cast<uint32_t>(t * (1.0 - f / 255.0) + 0.5) << shift;
  }
  ExpectColour(*m_Renderer, kMiddle, kMiddle, expected, 3);
  ExpectColour(*m_Renderer, kOutside, kMiddle, target & 0xFFFFFF, 0);
  m_Renderer->SetBlendOverride(0xFFFFFFFFu);
}

}  // namespace
