// The dynamic shaders on the OpenGL device (SDL's off-screen driver): every
// family of key links from the game's fragments into a program the driver
// compiles.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ShaderFragments.h"
#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicShader.h"
#include "render/device/ShaderLinker.h"

namespace {

// Each case runs against its own device layer. SetUp picks the OpenGL factory, asks for an adapter
// and installs the fragments; a skip in SetUp keeps the test body from running, but gtest still
// calls TearDown. TearDown releases Direct3D while the factory is still set, then clears the
// factory for the next case.
class DynamicShaderGl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver name must be in the environment before SDL starts its video, so this comes before
    // the adapter count.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    vntest::InstallShaderFragments();
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  vntest::ScopedTempDir m_Folder;
};

TEST_F(DynamicShaderGl, EveryKindOfKeyCompiles) {
  CSettingsData mode;
  mode.m_Width = 320;
  mode.m_Height = 240;
  mode.m_BitsPerPixel = 32;
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));
  ASSERT_TRUE(IsLinkerLoaded());
  // The arguments are positional. One lights number fills both counts, so key(0, 2, ...) asks for
  // two point lights and two directional ones.
  auto key = [](uint32_t bones, uint32_t lights, uint32_t fog, uint8_t warp, uint8_t refraction,
                uint8_t transform, uint8_t lightmap, uint8_t colour, uint8_t reflection) {
    ShaderKey k;
    k.m_BonesPerVertex = bones;
    k.m_PointLights = k.m_DirectionalLights = lights;
    k.m_FogMode = fog;
    k.m_SpaceWarp = warp;
    k.m_Refraction = refraction;
    k.m_TextureTransform = transform;
    k.m_Lightmap = lightmap;
    k.m_VertexColour = colour;
    k.m_EnvironmentReflection = reflection;
    return k;
  };
  const ShaderKey keys[] = {
      key(0, 2, 1, 0, 0, 0, 0, 0, 0), key(2, 2, 1, 0, 0, 0, 0, 0, 0), key(4, 2, 2, 0, 0, 0, 0, 0, 0),
      key(0, 1, 1, 1, 1, 0, 0, 0, 0), key(0, 2, 1, 0, 0, 1, 0, 0, 1), key(0, 0, 2, 0, 0, 0, 1, 0, 1),
      key(0, 0, 1, 0, 0, 1, 0, 1, 0), key(2, 0, 1, 1, 0, 0, 0, 0, 0),
  };
  for (const ShaderKey& k : keys) {
    SCOPED_TRACE(PackShaderKey(k));
    // A fresh capture per key keeps a failure message to that key's own log, printed with its
    // program text.
    vntest::LogCapture log;
    CDynamicShader shader(k);
    EXPECT_TRUE(shader.Create()) << log.Text() << shader.GetProgram();
  }
}

}  // namespace
