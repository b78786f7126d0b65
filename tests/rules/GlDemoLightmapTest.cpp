// The demo site's baked lightmaps on the OpenGL device (SDL's off-screen
// driver): the demo level loaded through the game's world, the house looked
// at square-on from the west (its sunny side: the sun stands in the
// south-west) and from the east (in shade). Drawn with lightmaps (shadow
// maps on) and with the light moved into the vertex colours (shadow maps
// off), the sunny wall is the brighter one. Each view is saved in the build
// folder ("demo-lightmap-<west|east>-<lightmaps|colours>.tga"). The level's
// other meshes, lit at run time, take the sun too: the granite outcrop's top
// from the sun's side is kept as "demo-outcrop-<lightmaps|colours>.tga".

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoPicture.h"
#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Light.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

constexpr int kWidth = 320, kHeight = 240;

std::string BuildPath(const std::string& name) {
  return std::string(VN_BUILD_DIR) + "/" + name;
}

int Brightness(uint32_t pixel) {
  return int((pixel >> 16) & 0xFFu) + int((pixel >> 8) & 0xFFu) + int(pixel & 0xFFu);
}

class DemoLightmaps : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    // A world made without settings of its own leaves the program without
    // any (and so without shadow maps): the test's go in after it. Feature
    // bit 0 is the shadow-map choice.
    CSettingsData& data = m_Settings.GetData();
    data.m_TerrainDetail = data.m_Detail2 = data.m_LightingDetail = data.m_Detail4 = data.m_Detail5 =
        data.m_TextureDetail = 1.0f;
    data.m_FeatureFlags = GetParam() ? 7u : 6u;
    SetSettings(&m_Settings);
    m_Renderer = m_World->EnsureDeviceRasterizer();
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    m_World->GetRenderContext()->Init(m_Renderer, nullptr);
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    ASSERT_NE(m_Level, nullptr);
    m_Level->SetCameraIndex(0);
    for (int frame = 0; frame < 2; ++frame) m_World->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);
  }
  void TearDown() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    SetSettings(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // The level's picture from the eye looking level along the direction (x
  // or -x), drawn through the level's render alone (the world's tick would
  // move the camera back to the level's own), once the ground in view is
  // painted.
  std::vector<uint32_t> View(const C3DVector& eye, float along) {
    CCamera camera = *m_Level->GetCurrentCamera();
    camera.m_Orientation.position = eye;
    camera.m_Orientation.rows[0].Set(along, 0, 0);
    camera.m_Orientation.rows[1].Set(0, along, 0);
    camera.m_Orientation.rows[2].Set(0, 0, 1);
    vntest::RenderUntilGroundPainted(*m_Level, *m_World->GetRenderContext(), camera);
    return ReadBack();
  }
  // The last frame's picture; empty when the back buffer cannot be locked.
  std::vector<uint32_t> ReadBack() {
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + size_t(x)] = row[x] | 0xFF000000u;
    }
    m_Renderer->UnlockBackBuffer();
    return pixels;
  }
  void Save(const std::vector<uint32_t>& pixels, const std::string& name) {
    CTexture image;
    image.Create(pixels.data(), 4, kWidth, kHeight, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name.c_str(), true);
    EXPECT_TRUE(image.SaveTarga(BuildPath(name).c_str(), true)) << BuildPath(name);
  }
  // The mean brightness of the 21 x 21 pixels about the picture's middle.
  static int MiddleBrightness(const std::vector<uint32_t>& pixels) {
    int sum = 0, count = 0;
    for (int y = kHeight / 2 - 10; y <= kHeight / 2 + 10; ++y)
      for (int x = kWidth / 2 - 10; x <= kWidth / 2 + 10; ++x, ++count)
        sum += Brightness(pixels[size_t(y) * kWidth + size_t(x)]);
    return count > 0 ? sum / count : 0;
  }

  vntest::ScopedTempDir m_Dir;
  CSettings m_Settings;
  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  CVarnholtLevel* m_Level = nullptr;
};

TEST_P(DemoLightmaps, TheHousesSunnyWallIsBrighterThanItsShadedOne) {
  const bool lightmaps = GetParam();
  ASSERT_FALSE(m_Level->GetEnvironmentMeshes().empty());
  CMeshInstance* site = m_Level->GetEnvironmentMeshes().front();
  CShadedMesh* mesh = site->m_pSourceMesh;
  ASSERT_NE(mesh, nullptr);
  if (lightmaps) {
    EXPECT_NE(mesh->m_SourceFlags & kSourceLightmap, 0u);
    EXPECT_FALSE(site->m_Lightmaps.empty());
    EXPECT_NE(mesh->GetLightmapSet(), nullptr);
  } else {
    EXPECT_EQ(mesh->m_SourceFlags & (kSourceLightmap | kSourceVertexColour), kSourceVertexColour);
    EXPECT_TRUE(site->m_Lightmaps.empty());
    EXPECT_EQ(mesh->GetLightmapSet(), nullptr);
  }
  // The house's marker in front of its door stands 5 m south of its middle.
  C3DVector house;
  bool found = false;
  for (const MeshJointRecord& joint : mesh->m_JointRecords) {
    if (joint.m_Name != "house_GridEntrance01") continue;
    house = joint.m_Transform.position + C3DVector(0.0f, 5.0f, 1.5f);
    found = true;
  }
  ASSERT_TRUE(found);
  const char* form = lightmaps ? "lightmaps" : "colours";
  const std::vector<uint32_t> west = View(house + C3DVector(-12.5f, 0.0f, 0.0f), 1.0f);
  const std::vector<uint32_t> east = View(house + C3DVector(12.5f, 0.0f, 0.0f), -1.0f);
  ASSERT_FALSE(west.empty());
  ASSERT_FALSE(east.empty());
  Save(west, std::string("demo-lightmap-west-") + form + ".tga");
  Save(east, std::string("demo-lightmap-east-") + form + ".tga");
  const int sunny = MiddleBrightness(west), shaded = MiddleBrightness(east);
  EXPECT_GT(sunny, shaded + 60) << "west " << sunny << ", east " << shaded;
  EXPECT_GT(shaded, 30) << "the shaded wall still takes the sky's light";
}

// The level's other meshes take no baked light: they are lit at their
// centre by the level's lights. The granite outcrop's centre lies under its
// own dome and the water tank's inside its walls; their own faces must not
// hide the sun from them. Seen from the sun's side, the outcrop's top reads
// well above its grey under the ambient light alone (about a third of it).
TEST_P(DemoLightmaps, TheOutcropAndTheTankTakeTheSun) {
  CMeshInstance* rock = nullptr;
  CMeshInstance* tank = nullptr;
  for (CMeshInstance* instance : m_Level->GetEnvironmentMeshes()) {
    const std::string name = instance->m_pSourceMesh != nullptr ? instance->m_pSourceMesh->m_Name : "";
    if (name == "demorock") rock = instance;
    if (name == "demotank") tank = instance;
  }
  ASSERT_NE(rock, nullptr);
  ASSERT_NE(tank, nullptr);
  // Drawing a mesh brings its light state up to date: each is looked at
  // from above first, then the outcrop from 30 m towards the sun.
  CCamera camera = *m_Level->GetCurrentCamera();
  const auto top = [](const CMeshInstance& instance) {
    const CBox& box = instance.m_pSourceMesh->m_Bounds;
    return C3DVector((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.max.z);
  };
  CLight* sun = nullptr;
  for (CMeshInstance* instance : {tank, rock}) {
    vntest::AimAt(camera.m_Orientation, top(*instance) + C3DVector(0.0f, -10.0f, 30.0f), top(*instance));
    vntest::RenderUntilGroundPainted(*m_Level, *m_World->GetRenderContext(), camera);
    const auto* state = static_cast<const CCachedLightState*>(instance->m_pLightState);
    ASSERT_NE(state, nullptr) << instance->m_pSourceMesh->m_Name;
    float weight = -1.0f;
    for (const auto& entry : state->m_Entries) {
      if (entry->m_pLight == nullptr || entry->m_pLight->m_Type != kLightDirectional) continue;
      sun = entry->m_pLight;
      weight = entry->m_Weight;
    }
    EXPECT_EQ(weight, 1.0f) << instance->m_pSourceMesh->m_Name << " in its own shadow";
  }
  ASSERT_NE(sun, nullptr);
  vntest::AimAt(camera.m_Orientation, top(*rock) - sun->m_World.rows[0] * 30.0f, top(*rock));
  vntest::RenderUntilGroundPainted(*m_Level, *m_World->GetRenderContext(), camera);
  const std::vector<uint32_t> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  Save(pixels, std::string("demo-outcrop-") + (GetParam() ? "lightmaps" : "colours") + ".tga");
  constexpr int kGrey = 0x7C + 0x7A + 0x74;
  EXPECT_GT(MiddleBrightness(pixels), kGrey / 2) << "the outcrop's sunny top";
}

INSTANTIATE_TEST_SUITE_P(ShadowMapsOnAndOff, DemoLightmaps, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Lightmaps") : std::string("VertexColours");
                         });

}  // namespace
