// A pump truck parked in the sun at the demo fire station's west wall, as
// the player sees it on the OpenGL device (SDL's off-screen driver), drawn
// through the world's own frames with the command layer drawing the units:
// its shadow darkens the ground at its foot and the station's wall behind
// it. The same view is drawn with and without the truck's shadow; both
// pictures are saved in the build folder
// ("demo-unit-shadow-on.tga", "demo-unit-shadow-off.tga").

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "framework/application/AppShell.h"
#include "framework/camera/ObserverCam.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/rules/DemoPicture.h"
#include "tests/rules/DemoShadowScene.h"
#include "tests/units/ScopedUnitsHost.h"

// The program's sanitizer options (Mesa's allocations kept past exit) are
// set once, in GlFrontEndTest.cpp.

using namespace vntest;

namespace {

class DemoUnitShadow : public DemoLevelOnGl {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedUnitsHost<CommandLayerFactory>> m_CommandLayers;
  void SetUp() override {
    m_CommandLayers.emplace(&UnitsHost::commandLayer, CreateCommandLayer);
    DemoLevelOnGl::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(m_Level->GetCommandLayer(), nullptr);
    ASSERT_NE(m_Level->GetShadowSet(), nullptr);
  }
  void TearDown() override {
    DemoLevelOnGl::TearDown();
    m_CommandLayers.reset();
  }

  // A frame of the world, its ticks making up the given game time.
  void Frame(uint32_t milliseconds = MinStep) {
    m_World->RunFrame(milliseconds, milliseconds, MinStep, MinStep, 1000000);
  }
  // Frames until every section of the ground in view shows its own
  // texture, not the coarse picture of the whole ground.
  void Settle() {
    RunUntilGroundPainted(*m_World, [this] { Frame(); });
    EXPECT_EQ(m_Level->GetPatchGrid()->CountPendingSections(), 0u);
  }
};

// The truck stands with its side 0.3 from the wall; the sun, from the
// south-west and 55 degrees up, lays its shadow disc on the ground under it
// and projects its shadow onto the wall behind it. The camera looks from the
// north-west and above, over the truck. Both pictures are taken once every
// section of the ground in view is painted, so that they differ only by
// the shadow.
TEST_F(DemoUnitShadow, ATruckInTheSunShadowsTheGroundAtItsFootAndTheWallBesideIt) {
  const float wallY = kStationMiddleY;
  Look(kEye, kFocus);
  CVNUnit* truck = AddUnitAlongTheWall(*m_World, kPumpTruckType, kTruckX, wallY);
  ASSERT_NE(truck->GetSceneNode(), nullptr);
  // The shadow is given out (the caster search follows the last frame's
  // view), then fades in over a second of game time.
  Frame();
  Frame();
  Frame(1500);
  Settle();
  const DemoPicture with = Grab("demo-unit-shadow-on.tga");
  truck->SetProjectedShadow(nullptr);
  Frame();
  Settle();
  const DemoPicture without = Grab("demo-unit-shadow-off.tga");

  // At the truck's foot the disc darkens the ground; on the wall above the
  // truck (4 m up, a metre north of its middle) the projected shadow
  // darkens the wall; nothing else in the picture changes.
  int footX = 0, footY = 0, wallX = 0, wallYOnScreen = 0;
  ScreenPoint(Ground(kTruckX, wallY), footX, footY);
  C3DVector onWall = Ground(kStationWestX - 0.3f, wallY + 1.0f);
  onWall.z += 4.0f;
  ScreenPoint(onWall, wallX, wallYOnScreen);
  int ground = 0, wall = 0, elsewhere = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int lost = without.At(x, y).Sum() - with.At(x, y).Sum();
      const bool nearFoot = std::abs(x - footX) <= 30 && std::abs(y - footY) <= 20;
      const bool onWallSpot = std::abs(x - wallX) <= 10 && std::abs(y - wallYOnScreen) <= 10;
      // The projected shadow reaches one and a half of the truck's size into
      // the wall.
      const bool nearWall = std::abs(x - wallX) <= 45 && std::abs(y - wallYOnScreen) <= 30;
      if (nearFoot && lost >= 30) ++ground;
      if (onWallSpot && lost >= 8) ++wall;
      if (!nearFoot && !nearWall && std::abs(lost) > 3) ++elsewhere;
    }
  EXPECT_GE(ground, 10) << "around " << footX << ", " << footY;
  EXPECT_GE(wall, 200) << "around " << wallX << ", " << wallYOnScreen << " of 441";
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
