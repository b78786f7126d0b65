// The demo level's effects as play reaches them: the world's own frame (its
// game-logic layer drawing the level, then the tick) on the null device,
// with the shipped data and nothing filled in by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "DemoShadowScene.h"
#include "TestSupport.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/D3DDevice.h"
#include "render/device/LightingModulation.h"
#include "render/device/RenderableSource.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshLayer.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/scene/MeshInstance.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/VNUnit.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"

namespace {

constexpr uint32_t kFrameMs = 33;

class DemoLevelEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    ASSERT_TRUE(vntest::OpenDisplay(*m_World, 800, 600));
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    ASSERT_NE(m_Level, nullptr);
    m_Level->SetCameraIndex(0);
  }
  void TearDown() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) m_World->RunFrame(kFrameMs, kFrameMs, kFrameMs, kFrameMs, 1000000);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
};

// A truck in the sun at the fire station's wall, the camera near it: the
// world's frame (nothing else) hands a shadow record to the truck, brought
// into the world as the program brings its units, and lays its shadow onto
// the station's meshes under it. Once the truck is gone no record serves it.
TEST_F(DemoLevelEffects, TheFrameAssignsShadowRecordsAndProjectsThem) {
  CShadowSet* shadows = m_Level->GetShadowSet();
  ASSERT_NE(shadows, nullptr);
  ASSERT_FALSE(shadows->GetRecords().empty());
  vntest::AimAt(m_Level->GetCurrentCamera()->m_Orientation, vntest::kEye, vntest::kFocus);
  CVNUnit* truck =
      vntest::AddUnitAlongTheWall(*m_World, vntest::kPumpTruckType, vntest::kTruckX, vntest::kStationMiddleY);
  ASSERT_NE(truck->GetSceneNode(), nullptr);
  Frames(10);
  size_t served = 0, projected = 0;
  for (const auto& record : shadows->GetRecords()) {
    if (record->GetCaster() != truck) continue;
    ++served;
    EXPECT_NE(record->GetLight(), nullptr);
    EXPECT_EQ(record->GetCasterInstance(), truck->GetSceneNode());
    if (!record->GetLayers().empty()) ++projected;
    for (const auto& layer : record->GetLayers()) {
      ASSERT_NE(layer->GetOwner(), nullptr);
      EXPECT_NE(layer->GetOwner(), truck->GetSceneNode()) << "the truck does not shadow itself";
      EXPECT_NE(std::string(layer->GetOwner()->GetSourceMeshName()).find("demosite.mesh"), std::string::npos)
          << layer->GetOwner()->GetSourceMeshName();
      EXPECT_FALSE(layer->m_Polygons.empty());
    }
  }
  EXPECT_EQ(served, 1u);
  EXPECT_EQ(projected, 1u);

  const CBoundedObject* gone = truck;
  const ObjectId id = truck->GetId();
  truck->MarkDead();
  Frames(3);
  ASSERT_EQ(m_World->FindObject(id), nullptr);
  for (const auto& record : shadows->GetRecords()) EXPECT_NE(record->GetCaster(), gone);
}

// The pond's water rolls in the wind: each frame writes the wave warp's
// constants for the pond's mesh, which carries the wave's clock and phases
// on with the world's time. The wave is the one the mesh's joints describe.
TEST_F(DemoLevelEffects, TheFrameRollsThePondsWaveWithTheWind) {
  CMeshInstance* pond = nullptr;
  for (CMeshInstance* instance : m_Level->GetEnvironmentMeshes())
    if (instance != nullptr && instance->m_pSource != nullptr && instance->m_pSource->m_SpaceWarp != nullptr)
      pond = instance;
  ASSERT_NE(pond, nullptr) << "no level mesh with a wave";
  EXPECT_NE(std::string(pond->GetSourceMeshName()).find("demopond.mesh"), std::string::npos);
  CSpaceWarpRecord* wave = pond->m_pSource->m_SpaceWarp;
  EXPECT_FLOAT_EQ(wave->m_Speed, 2.0f);
  EXPECT_FLOAT_EQ(wave->m_Amplitude, 4.0f);
  EXPECT_FLOAT_EQ(wave->m_Rate, 0.25f);
  EXPECT_FLOAT_EQ(wave->m_Reference[0].z, 1.0f);
  CBox box = pond->GetBounds(false);
  const C3DVector centre = (box.min + box.max) * 0.5f;
  vntest::AimAt(m_Level->GetCurrentCamera()->m_Orientation, centre + C3DVector(-18.0f, -18.0f, 14.0f), centre);
  Frames(4);
  const double first = wave->m_LastUpdate;
  const float phases[2] = {wave->m_Phase[0], wave->m_Phase[1]};
  EXPECT_GT(first, 0.0) << "the wave's constants were never written";
  EXPECT_LE(first, m_Level->GetGameTime());
  Frames(4);
  EXPECT_GT(wave->m_LastUpdate, first);
  EXPECT_TRUE(wave->m_Phase[0] != phases[0] || wave->m_Phase[1] != phases[1]) << "the wave stands still";
  for (float phase : wave->m_Phase) {
    EXPECT_GE(phase, -1.0f);
    EXPECT_LT(phase, 1.0f);
  }
}

// A plant's lighting as the frames left it goes into the level's ground
// cache and comes back with the plant when the level loads from the cache,
// its lights found again in the level's list.
TEST_F(DemoLevelEffects, APlantsLightingGoesIntoTheGroundCacheAndComesBack) {
  Frames(4);
  CRenderablePatchGrid* grid = m_Level->GetPatchGrid();
  ASSERT_NE(grid, nullptr);
  size_t patchIndex = 0, decorationIndex = 0;
  const CCachedLightState* lit = nullptr;
  for (size_t p = 0; p < grid->GetPatchList().size() && lit == nullptr; ++p) {
    std::vector<CTerrainDecoration>& decorations = grid->GetPatchList()[p]->GetDecorations();
    for (size_t d = 0; d < decorations.size(); ++d) {
      const CMeshInstance* instance = decorations[d].m_Instance;
      if (instance == nullptr || !instance->m_OwnLightState || instance->m_OwnLightState->m_Entries.empty())
        continue;
      patchIndex = p;
      decorationIndex = d;
      lit = instance->m_OwnLightState.get();
      break;
    }
  }
  ASSERT_NE(lit, nullptr) << "no plant was lit by the frames";
  struct Entry {
    uint32_t index;
    float weight;
  };
  std::vector<Entry> entries;
  for (const auto& entry : lit->m_Entries) entries.push_back({entry->m_LightIndex, entry->m_Weight});
  const float lastTime = lit->m_LastTime;
  const C3DVector sampled = lit->m_SamplePoint;

  ASSERT_TRUE(m_Level->WriteCacheFile("data/levels/demo/GroundCache.map"));
  m_World->CloseLevel(true);
  m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
  m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
  ASSERT_NE(m_Level, nullptr);
  ASSERT_TRUE(m_Level->IsTerrainFromGroundCache());
  grid = m_Level->GetPatchGrid();
  ASSERT_LT(patchIndex, grid->GetPatchList().size());
  std::vector<CTerrainDecoration>& decorations = grid->GetPatchList()[patchIndex]->GetDecorations();
  ASSERT_LT(decorationIndex, decorations.size());
  CMeshInstance* instance = decorations[decorationIndex].m_Instance;
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->m_OwnLightState);
  const CCachedLightState& back = *instance->m_OwnLightState;
  EXPECT_EQ(instance->m_pLightState, &back);
  EXPECT_EQ(back.m_LastTime, lastTime);
  EXPECT_EQ(back.m_SamplePoint.x, sampled.x);
  EXPECT_EQ(back.m_SamplePoint.y, sampled.y);
  ASSERT_EQ(back.m_Entries.size(), entries.size());
  const CLightList* lights = GetWorldLightList();
  ASSERT_NE(lights, nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back.m_Entries[i]->m_LightIndex, entries[i].index);
    EXPECT_EQ(back.m_Entries[i]->m_Weight, entries[i].weight);
    ASSERT_LT(entries[i].index, lights->GetNumLights());
    EXPECT_EQ(back.m_Entries[i]->m_pLight, lights->GetRecords()[entries[i].index].m_pLight);
  }
}

// The ground's textures are painted in the doubled lighting range, and the
// rest of the frame in the standard one: the lit stage's colour operation of
// every draw of the world's frames, by the target it draws on.
TEST_F(DemoLevelEffects, TheGroundIsCompositedInTheDoubledRangeAndTheSceneInTheStandardOne) {
  using plat::gfx::TextureOp;
  plat::gfx::null::NullDevice* device = plat::gfx::null::AsNullDevice(GetD3DDevice());
  ASSERT_NE(device, nullptr);
  device->RecordCalls(true);
  Frames(3);
  device->RecordCalls(false);
  const uint32_t modulate = static_cast<uint32_t>(TextureOp::Modulate);
  const uint32_t doubled = static_cast<uint32_t>(TextureOp::Modulate2X);
  uint32_t colourOp = 0;
  bool onBackBuffer = true;
  int doubledOnTextures = 0, doubledOnScreen = 0, standardOnScreen = 0;
  for (const plat::gfx::null::NullCall& call : device->Calls()) {
    const uint32_t* a = call.args.begin();
    if (call.name == "SetTextureStageState" && call.args.size() == 3 && a[0] == 0 &&
        a[1] == static_cast<uint32_t>(plat::gfx::TextureStageState::ColorOp))
      colourOp = a[2];
    if (call.name == "SetRenderTarget" && call.args.size() == 4) onBackBuffer = a[2] == 800 && a[3] == 600;
    if (call.name.substr(0, 4) != "Draw") continue;
    if (colourOp == doubled) ++(onBackBuffer ? doubledOnScreen : doubledOnTextures);
    if (colourOp == modulate && onBackBuffer) ++standardOnScreen;
  }
  EXPECT_GT(doubledOnTextures, 0) << "the ground's pictures are painted in the doubled range";
  EXPECT_EQ(doubledOnScreen, 0) << "the scene on the screen is drawn in the standard range";
  EXPECT_GT(standardOnScreen, 0);
  EXPECT_EQ(GetLightingModulation().m_Mode, 0u);
}

}  // namespace
