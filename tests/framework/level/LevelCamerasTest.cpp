// The level's camera list, its current camera and cycling, and the fog
// presets chosen by the detail setting.

#include <memory>
#include <string>

#include "../camera/CameraFixture.h"
#include "framework/camera/ObserverCam.h"
#include "render/device/FogSettings.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"

namespace {

using namespace vntest;

// Drives one test level through its camera list and through its fog loading. The camera tests fill
// the list with observer cameras, move the current index, and compare the level's current camera
// with the one the world and render context see. The fog tests write settings text straight into
// the level, call LoadFog and read back the fog state it applied. LoadFog depends on the terrain
// detail, so that value has to be in the process-wide settings before the call.
class LevelCamerasTest : public LevelFixture {
 protected:
  // Cameras with the given enabled flags; returns them in order.
  std::vector<CObserverCam*> AddCameras(const std::string& enabled) {
    std::vector<CObserverCam*> cameras;
    for (char flag : enabled) {
      auto* camera = new CObserverCam();
      camera->m_Enabled = flag == '1';
      // The index AddCamera returns is compared with the local count before the push, so this
      // helper needs an empty camera list. The level owns the camera from here on; the raw
      // pointers handed back are good only while the level keeps its cameras.
      EXPECT_EQ(m_Level->AddCamera(std::unique_ptr<CGenericCam>(camera)), cameras.size());
      cameras.push_back(camera);
    }
    return cameras;
  }
};

TEST_F(LevelCamerasTest, TheDefaultObserverStandsInUntilACameraIsMadeCurrent) {
  CCamera* fallback = m_Level->GetCurrentCamera();
  ASSERT_NE(fallback, nullptr);
  auto cameras = AddCameras("11");
  EXPECT_EQ(m_Level->GetCurrentCamera(), fallback) << "adding changes no current index";
  EXPECT_EQ(m_World->GetCurrentCamera(), fallback);

  // The position is set before the camera becomes current, because the check below expects
  // SetCameraIndex to have passed this view on to the context.
  cameras[1]->m_View.m_Orientation.position.Set(7, 8, 9);
  m_Level->SetCameraIndex(1);
  EXPECT_EQ(m_Level->GetCurrentCamera(), &cameras[1]->m_View);
  EXPECT_EQ(Context()->m_Camera.m_Orientation.position, C3DVector(7, 8, 9))
      << "the view goes to the context";

  CObserverCam stranger;
  m_Level->SetCurrentCamera(&stranger);
  EXPECT_EQ(m_Level->GetCurrentCameraIndex(), 1u) << "a camera not in the list changes nothing";
  m_Level->SetCurrentCamera(cameras[0]);
  EXPECT_EQ(m_Level->GetCurrentCameraIndex(), 0u);

  EXPECT_EQ(m_Level->AddCamera(std::make_unique<CObserverCam>()), 2u);
  m_Level->MoveCamerasTo(C3DVector(4, 5, 6));
  for (uint32_t i = 0; i < m_Level->GetCameraCount(); ++i)
    EXPECT_EQ(m_Level->GetCamera(i)->m_View.m_Orientation.position, C3DVector(4, 5, 6));
}

TEST_F(LevelCamerasTest, CyclingVisitsEachCameraAtMostOnceAndStops) {
  // Stands for no current camera, both as a starting point and as an expected result.
  const uint32_t none = UINT32_MAX;
  const struct {
    const char* enabled;
    uint32_t start;
    bool next;
    uint32_t expected;
  } cases[] = {
      {"101", 0, true, 2},       {"101", 2, false, 0},  // A, C enabled: next from A is C, previous back to A
      {"101", 2, true, 0},       {"101", 0, false, 2},  // the circle wraps
      {"100", 0, true, 0},       {"100", 0, false, 0},  // only A: back to A after a full circle
      {"000", 1, true, 1},       {"000", 1, false, 1},  // none enabled: the index stays
      {"011", none, true, 1},    {"011", none, false, 2},  // none current: first enabled from either end
      {"000", none, true, none}, {"000", none, false, none}, {"", none, true, none},
  };
  for (const auto& c : cases) {
    // Besides emptying the list this has to clear the current index, since the rows that start
    // from none never set one.
    m_Level->DeleteCameras();
    AddCameras(c.enabled);
    // The index may name a disabled camera: the "000" rows start on camera 1 and must still be
    // there after a full circle.
    if (c.start != none) m_Level->SetCameraIndex(c.start);
    if (c.next)
      m_Level->NextCamera();
    else
      m_Level->PrevCamera();
    EXPECT_EQ(m_Level->GetCurrentCameraIndex(), c.expected)
        << c.enabled << " from " << int(c.start) << (c.next ? " next" : " previous");
  }
}

class LevelFogTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    SetSettings(&m_Settings);
  }
  void TearDown() override {
    // The settings pointer is withdrawn while m_Settings still exists, so nothing is left pointing
    // into a destroyed fixture.
    SetSettings(nullptr);
    LevelFixture::TearDown();
  }
  // The zero-visibility distance of the fog the level applied; 0 when off.
  float AppliedDistance() {
    const CFogState* fog = m_Level->GetFogState();
    return fog->m_Enabled != 0 ? fog->m_Settings.m_ZeroVisibilityDistance : 0.0f;
  }
  CSettings m_Settings;
};

// A missing preset falls back towards fuller detail, never towards lower. Detail 0 tries lowfog,
// medfog, then fog; 0.5 tries medfog, then fog; 1 takes fog alone, so low + med at detail 1 leaves
// the fog off.
TEST_F(LevelFogTest, TheDetailSettingChoosesThePreset) {
  const std::string low = "lowfog = { zeroVisibilityDistance = 100 }\r\n";
  const std::string med = "medfog = { zeroVisibilityDistance = 200 }\r\n";
  const std::string full = "fog = { zeroVisibilityDistance = 300 }\r\n";
  const struct {
    float detail;
    std::string text;
    float expected;
  } cases[] = {
      {0.0f, low + med + full, 100}, {0.5f, low + med + full, 200},
      {1.0f, low + med + full, 300}, {0.0f, full, 300},
      {0.0f, med + full, 200},       {1.0f, med + full, 300},
      {0.5f, low + full, 300},       {0.0f, low, 100},
      {1.0f, low + med, 0},          {0.5f, "", 0},
  };
  for (const auto& c : cases) {
    m_Settings.GetData().m_TerrainDetail = c.detail;
    m_Level->m_LevelText = c.text;
    // The same level serves all rows, so each load must also undo the last one: the row expecting
    // 0 after the row expecting 100 needs the fog switched off again.
    m_Level->LoadFog();
    EXPECT_FLOAT_EQ(AppliedDistance(), c.expected) << "detail " << c.detail << " text " << c.text;
  }
}

TEST_F(LevelFogTest, FogHeightsFollowTheWorldOffsetAndTheSkyHasItsOwnFog) {
  m_Settings.GetData().m_TerrainDetail = 1.0f;
  // Only the z offset matters to the heights, and it is subtracted: 20 - (-980) = 1000 and 120 -
  // (-980) = 1100.
  m_Level->m_WorldOffset.Set(-1500, -1000, -980);
  m_Level->m_LevelText =
      "fog = { fogStartElevation = 20 fogEndElevation = 120 }\r\nskyfog = { fogStartElevation = 20 }\r\n";
  m_Level->LoadFog();
  const CFogSettings* fog = &m_Level->GetFogState()->m_Settings;
  EXPECT_FLOAT_EQ(fog->m_FogStartElevation, 1000.0f);
  EXPECT_FLOAT_EQ(fog->m_FogEndElevation, 1100.0f);
  ASSERT_NE(m_Level->GetSkyFog(), nullptr);
  EXPECT_FLOAT_EQ(m_Level->GetSkyFog()->m_Settings.m_FogStartElevation, 20.0f)
      << "no offset for the sky";

  m_Level->m_LevelText = "skyfog = { zeroVisibilityDistance = 50 }\r\n";
  m_Level->LoadFog();
  EXPECT_EQ(m_Level->GetFogState()->m_Enabled, 0) << "no environment fog block: fog off";
  EXPECT_FLOAT_EQ(m_Level->GetSkyFog()->m_Settings.m_ZeroVisibilityDistance, 50.0f);
}

}  // namespace
