// Particles drawn onto the OpenGL device (SDL's off-screen driver) over a
// grey quad, one system per blend mode of its definition, and read back: the
// mode the definition names reaches the device through the frame texture's
// flags and the deferred transparent batches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ParticleFixture.h"
#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/TextureResources.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr int kGrey = 0x80;

// A 4 x 4 Targa of one opaque grey level.
void WriteGreyTarga(const char* path, int level) {
  std::string tga(18, '\0');
  tga[2] = 2, tga[12] = 4, tga[14] = 4, tga[16] = 32, tga[17] = 8;
  for (int i = 0; i < 16; ++i) tga += std::string{char(level), char(level), char(level), char(0xFF)};
  vntest::WriteText(path, tga);
}

class ParticleBlendGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    RegisterTextureResources();
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    m_Renderer = std::make_unique<CD3DRasterizer>();
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    ASSERT_EQ(m_Renderer->GetSurfaceLock()->m_BytesPerTexel, 4u);
    // The camera sits at the origin looking along +x, z up.
    m_Context.Init(m_Renderer.get(), &m_Environment);
    m_Environment.m_pFog->m_Enabled = 0;
  }
  void TearDown() override {
    if (m_Renderer != nullptr) m_Context.SetRasterizer(nullptr);
    m_Renderer.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // The grey quad across the whole view, then one particle of the system
  // in the middle of the screen; the middle pixel and a corner pixel.
  void Draw(CParticleSystem& system, uint32_t& middle, uint32_t& corner) {
    ASSERT_TRUE(m_Context.BeginScene(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    const uint32_t grey = 0xFF000000u | kGrey << 16 | kGrey << 8 | kGrey;
    m_Context.DrawTexturedQuad(C3DVector(40, 100, -100), C3DVector(40, -100, -100), C3DVector(40, -100, 100),
                               C3DVector(40, 100, 100), grey, true, nullptr, nullptr);
    COrientation at;
    at.SetIdentity();
    at.position = C3DVector(20, 0, 0);
    ASSERT_GE(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), 0);
    system.Render(&m_Context);
    // The transparent work waits for the flush, as the level's frame draws it.
    m_Context.Flush();
    m_Context.EndScene();
    middle = Pixel(kWidth / 2, kHeight / 2);
    corner = Pixel(2, 2);
  }

  uint32_t Pixel(int x, int y) {
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return 0xDEADBEEF;
    const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
    const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    m_Renderer->UnlockBackBuffer();
    return value;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ParticleTypesScope m_Types;
  std::unique_ptr<CD3DRasterizer> m_Renderer;
  CEnvironmentContext m_Environment;
  CRenderContext m_Context;
};

TEST_F(ParticleBlendGl, DarkenAndLightenParticlesDarkenAndLightenTheGreyBeneath) {
  struct Case {
    const char* mode;
    int texel;     // the frame's grey level
    int low, high;  // the middle pixel's grey level lies within
  } cases[] = {
      // An opaque particle of the normal mode covers the grey.
      {"Normal", 0x30, 0x2C, 0x34},
      // The darkening mode darkens the grey with a darker particle and
      // never lightens it with a lighter one; the lightening mode the other
      // way round.
      {"Darken", 0x40, 0x00, kGrey - 0x20},
      {"Darken", 0xC0, 0x00, kGrey + 2},
      {"Lighten", 0xC0, kGrey + 0x30, 0xFF},
      {"Lighten", 0x40, kGrey - 2, 0xFF},
      // Additive light adds up.
      {"Additive", 0x40, 0xBC, 0xC4},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " of grey " + std::to_string(c.texel));
    const std::string texture = "frame" + std::to_string(file) + ".tga";
    const std::string name = "blend" + std::to_string(file++) + ".psys";
    WriteGreyTarga(texture.c_str(), c.texel);
    std::string text = vntest::ParticleSystemText(
        4, 100.0f, 1.0f,
        "MaterialSettings = {\r\nSourceBitmap = \"" + texture + "\"\r\nTextureBlendMode = " + c.mode + "\r\n}");
    text.replace(text.find("LifeSpan"), 0, "ParticleSize = 4\r\nSizeVariance = 0\r\n");
    vntest::WriteText(name, text);
    CParticleSystem system;
    COrientation at;
    ASSERT_TRUE(system.CreateByName(name.c_str(), nullptr, at, 1.0f, false));
    ASSERT_EQ(system.GetFrames().size(), 1u);
    ASSERT_NE(system.GetFrames()[0], nullptr);

    uint32_t middle = 0, corner = 0;
    ASSERT_NO_FATAL_FAILURE(Draw(system, middle, corner));
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(int(corner >> shift & 0xFF), kGrey, 2) << std::hex << corner;
      EXPECT_GE(int(middle >> shift & 0xFF), c.low) << std::hex << middle;
      EXPECT_LE(int(middle >> shift & 0xFF), c.high) << std::hex << middle;
    }
  }
}

}  // namespace
