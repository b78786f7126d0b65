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
#include "render/device/D3DDevice.h"
#include "render/effects/ShadowSet.h"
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
// world's frame (nothing else) hands a shadow record to the truck and lays
// its shadow onto the meshes under it.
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
    if (!record->GetLayers().empty()) ++projected;
  }
  EXPECT_EQ(served, 1u);
  EXPECT_EQ(projected, 1u);
}

}  // namespace
