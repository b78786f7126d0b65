/*
 * Checks the world-backed cut-scene stage, first with no world and then with a headless one
 * holding a test level. Cameras added through the stage must be level cameras that stay inactive
 * and keep the requested lens.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../level/LevelFixtures.h"
#include "framework/camera/ObserverCam.h"
#include "framework/cutscene/CutSceneStage.h"

namespace {

// A headless world given a level without loading one; the test takes the
// level back before the world goes.
class StageWorld : public CGameWorld {
 public:
  StageWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {}
  // Releases the old level instead of deleting it, because the test's own unique_ptr also owns it.
  void PutLevel(CGameLevel* level) {
    (void)m_Level.release();
    m_Level.reset(level);
  }
};

}  // namespace

TEST(CutSceneWorldStage, TheLevelKeepsAnObserverCameraThatOnlyTheCutSceneMoves) {
  CCutSceneStage& stage = GetWorldCutSceneStage();
  int32_t index = 7;
  CutSceneCameraSetup setup;
  setup.fieldOfView = 0.9f;
  setup.nearPlane = 0.5f;
  setup.farPlane = 800.0f;
  EXPECT_EQ(stage.AddCamera(setup, index), nullptr);  // no world, no level
  EXPECT_EQ(index, -1);
  EXPECT_EQ(stage.GetTriggerValue(-1), 1.0f);
  EXPECT_EQ(stage.GetTriggerValue(3), 0.0f);

  StageWorld world;
  auto level = std::make_unique<vntest::TestLevel>();
  world.PutLevel(level.get());
  EXPECT_EQ(stage.GetCameraIndex(), -1);  // the level's default camera

  CCamera* view = stage.AddCamera(setup, index);
  ASSERT_GE(index, 0);
  auto* camera = dynamic_cast<CObserverCam*>(level->GetCamera(static_cast<uint32_t>(index)));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(view, &camera->m_View);
  EXPECT_FALSE(camera->m_Active);
  EXPECT_FLOAT_EQ(camera->m_Damping, 0.95f);
  EXPECT_FLOAT_EQ(camera->m_View.m_Fov, 0.9f);
  // Equal limits pin the field of view at 0.9.
  EXPECT_FLOAT_EQ(camera->m_MinFov, 0.9f);
  EXPECT_FLOAT_EQ(camera->m_MaxFov, 0.9f);
  EXPECT_EQ(camera->m_View.m_Near, 0.5f);
  EXPECT_EQ(camera->m_View.m_Far, 800.0f);

  stage.SetCameraIndex(index);
  EXPECT_EQ(stage.GetCameraIndex(), index);
  EXPECT_EQ(world.GetCurrentCamera(), view);
  // Index -1 selects the level's default camera again.
  stage.SetCameraIndex(-1);
  EXPECT_NE(world.GetCurrentCamera(), view);

  // Without this both the local pointer and the world would delete the level.
  world.PutLevel(nullptr);
}
