// The demo level's plants on the OpenGL device (SDL's off-screen driver),
// drawn from the renderer's vertex buffers and by the render context's own
// vertex pipeline: the level is loaded through the world, so the plant meshes
// come from the resource table as the foliage loads them, and a row of one
// instance of each stands before the camera, lit and fogged by the level.
// Both ways must show every plant, in nearly the same colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoPicture.h"
#include "TestSupport.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogState.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelView.h"
#include "tests/framework/level/LevelView.h"
#include "tests/framework/level/LevelFixtures.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

constexpr int kWidth = 320, kHeight = 240;
// Magenta: no plant, fogged or not, shows it.
constexpr uint32_t kClearColour = 0xFFFF00FFu;
const char* const kPlants[] = {"data/objects/plants/brush.mesh", "data/objects/plants/scrub.mesh",
                               "data/objects/plants/birch.mesh", "data/objects/plants/oak.mesh",
                               "data/objects/plants/pine.mesh",  "data/objects/plants/fir.mesh"};
constexpr int kPlantCount = int(std::size(kPlants));

using Picture = vntest::DemoPicture;

class DemoPlants : public vntest::OffscreenGlTest {};

// Draws the instances alone through the level's environment and reads the
// back buffer.
Picture DrawPlants(CRenderContext& context, CD3DRasterizer& renderer, CGameLevel& level, const CCamera& camera,
                   const std::vector<std::unique_ptr<CMeshInstance>>& plants) {
  Picture picture;
  context.m_Camera = camera;
  context.SetEnvironment(&level);
  if (!context.BeginScene(nullptr, nullptr, true)) return picture;
  context.Clear(true, true, kClearColour);
  for (const auto& plant : plants) context.DrawMesh(plant.get());
  context.Flush();
  context.EndScene();
  vntest::ReadBackBuffer(renderer, kWidth, kHeight, picture);
  return picture;
}

// Every mesh node an instance may draw, once: its own and its detail steps'
// (the first of which is the instance itself).
std::vector<CShadedMesh*> DrawnMeshes(CMeshInstance& instance) {
  std::vector<CShadedMesh*> meshes = {instance.m_pSourceMesh};
  for (const CMeshInstance::LodEntry& step : instance.m_Lod.m_List) {
    CShadedMesh* mesh = step.m_pInstance != nullptr ? step.m_pInstance->m_pSourceMesh : nullptr;
    if (mesh != nullptr && std::find(meshes.begin(), meshes.end(), mesh) == meshes.end()) meshes.push_back(mesh);
  }
  return meshes;
}

TEST_F(DemoPlants, FromTheBuffersAsFromTheSoftwarePathEveryPlantShows) {
  vntest::DemoWorld demo(kWidth, kHeight);
  ASSERT_NE(demo.world, nullptr);
  CVarnholtWorld* world = demo.world.get();
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CRenderContext* context = world->GetRenderContext();
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  level->SetCameraIndex(0);
  vntest::StandInTheMiddle(*level);
  for (int frame = 0; frame < 2; ++frame) world->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);
  ASSERT_NE(level->GetCurrentCamera(), nullptr);

  // The observer's place, looking along +x (screen x grows towards -y); the
  // plants stand across the view, one in each strip of columns, each at the
  // distance where its bounding box fills about two thirds of its strip, the
  // box's centre at the eye's height.
  CCamera camera = *level->GetCurrentCamera();
  camera.m_Orientation.SetIdentity();
  camera.m_Orientation.position = level->GetCurrentCamera()->m_Orientation.position;
  const float halfTan = std::tan(0.5f * camera.m_Fov);
  const C3DVector eye = camera.m_Orientation.position;
  std::vector<std::unique_ptr<CMeshInstance>> plants;
  for (int i = 0; i < kPlantCount; ++i) {
    auto plant = std::make_unique<CMeshInstance>();
    COrientation at;
    ASSERT_TRUE(plant->InitFromMeshName(kPlants[i], &at, nullptr)) << kPlants[i];
    // The footprint marker belongs to the ground, as the level's plants keep it.
    if (CMeshInstance* marker = plant->FindAttachedOnJoint("JOINT_GROUND")) marker->SetVisible(false, true);
    const CBox& box = plant->m_pSourceMesh->GetBounds();
    const C3DVector size = box.max - box.min;
    const float extent = std::max({size.x, size.y, size.z});
    ASSERT_GT(extent, 0.0f) << kPlants[i];
    const float distance = extent * float(kPlantCount) / (0.7f * 2.0f * halfTan);
    const float across = -distance * halfTan * ((float(i) + 0.5f) / float(kPlantCount) * 2.0f - 1.0f);
    at.SetIdentity();
    at.position = eye + C3DVector(distance, across, 0.0f) - (box.min + box.max) * 0.5f;
    plant->SetLocalTransform(at);
    plants.push_back(std::move(plant));
  }

  // The level's own fog, and a fog whose visibility ends at twice the
  // farthest plant's distance, so that every plant is drawn partly fogged.
  CFogState* fog = level->GetFogState();
  ASSERT_NE(fog, nullptr);
  const CFogState levelFog = *fog;
  float farthest = 0.0f;
  for (const auto& plant : plants) farthest = std::max(farthest, plant->GetLocalTransform().position.x - eye.x);
  auto nearFog = [&] {
    fog->m_Enabled = 1;
    fog->m_ConstantFog = 1;
    fog->SetVisibilityDistance(2.0f * farthest);
  };
  const struct {
    const char* name;
    bool nearFog;
  } cases[] = {{"buffered", false}, {"fogged", true}};
  uint32_t fogged[kPlantCount] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *fog = levelFog;
    if (c.nearFog) nearFog();
    // The first picture fills the buffers and the texture cache; the second
    // is the buffered one.
    DrawPlants(*context, *renderer, *level, camera, plants);
    const Picture buffered = DrawPlants(*context, *renderer, *level, camera, plants);
    // A mesh without a shader is what the renderer cannot draw from buffers:
    // the context draws it through its own pipeline.
    std::vector<std::pair<CShadedMesh*, CShaderInterface*>> shaders;
    for (const auto& plant : plants)
      for (CShadedMesh* mesh : DrawnMeshes(*plant)) {
        ASSERT_FALSE(renderer->IsSourceUnbuffered(mesh)) << mesh->GetName();
        shaders.emplace_back(mesh, mesh->m_Shader);
        mesh->m_Shader = nullptr;
      }
    DrawPlants(*context, *renderer, *level, camera, plants);
    const Picture software = DrawPlants(*context, *renderer, *level, camera, plants);
    for (auto& [mesh, shader] : shaders) mesh->m_Shader = shader;
    EXPECT_TRUE(vntest::SaveDemoPicture(buffered, std::string("demo-plants-") + c.name + ".tga"));
    EXPECT_TRUE(vntest::SaveDemoPicture(software, std::string("demo-plants-") + c.name + "-software.tga"));
    ASSERT_EQ(buffered.pixels.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(software.pixels.size(), buffered.pixels.size());

    // Each plant's strip of columns: its pixels (anything but the clear
    // colour) in both pictures, about as many in one as in the other; and
    // how near the buffered ones come to the fog's colour.
    const int strip = kWidth / kPlantCount;
    for (int i = 0; i < kPlantCount; ++i) {
      SCOPED_TRACE(kPlants[i]);
      int fromBuffers = 0, fromSoftware = 0;
      uint32_t towardsFog = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = i * strip; x < (i + 1) * strip; ++x) {
          const size_t at = size_t(y) * kWidth + size_t(x);
          const uint32_t pixel = buffered.pixels[at];
          if (pixel != (kClearColour & 0xFFFFFFu)) {
            ++fromBuffers;
            for (int shift : {16, 8, 0})
              towardsFog += 255u - uint32_t(std::abs(int(pixel >> shift & 0xFF) - int(fog->m_Colour >> shift & 0xFF)));
          }
          fromSoftware += software.pixels[at] != (kClearColour & 0xFFFFFFu) ? 1 : 0;
        }
      EXPECT_GT(fromBuffers, 100) << "the plant is missing from the buffered picture";
      EXPECT_GT(fromSoftware, 100) << "the plant is missing from the software picture";
      EXPECT_LT(std::abs(fromBuffers - fromSoftware), std::max(fromBuffers, fromSoftware) / 10 + 20);
      if (fromBuffers == 0) continue;
      towardsFog /= uint32_t(fromBuffers);
      // Fogged, every plant comes nearer the fog's colour.
      if (c.nearFog)
        EXPECT_GT(towardsFog, fogged[i] + 30) << "fog " << std::hex << fog->m_Colour;
      else
        fogged[i] = towardsFog;
    }
    // Over the plants, the mean difference of a colour channel is small.
    double difference = 0.0;
    int counted = 0;
    for (size_t at = 0; at < buffered.pixels.size(); ++at) {
      const uint32_t a = buffered.pixels[at], b = software.pixels[at];
      if (a == (kClearColour & 0xFFFFFFu) && b == (kClearColour & 0xFFFFFFu)) continue;
      for (int shift : {16, 8, 0}) difference += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
      counted += 3;
    }
    ASSERT_GT(counted, 0);
    EXPECT_LT(difference / counted, 4.0);
  }
  *fog = levelFog;
  world->CloseLevel(true);
}

}  // namespace
