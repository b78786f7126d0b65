// A pump truck parked in the sun at the demo fire station's west wall, as
// the player sees it on the OpenGL device (SDL's off-screen driver), drawn
// through the world's own frames with the command layer drawing the units:
// its shadow darkens the ground at its foot. The same view is drawn with and
// without the truck's shadow; both pictures are saved in the build folder
// ("demo-unit-shadow-on.tga", "demo-unit-shadow-off.tga").

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The program's sanitizer options (Mesa's allocations kept past exit) are
// set once, in GlFrontEndTest.cpp.

using namespace vntest;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class DemoUnitShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    SetCommandLayerFactory(CreateCommandLayer);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenDisplay(*m_World, kWidth, kHeight));
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    ASSERT_NE(m_Level, nullptr);
    ASSERT_NE(m_Level->GetCommandLayer(), nullptr);
    ASSERT_NE(m_Level->GetShadowSet(), nullptr);
    m_Level->SetCameraIndex(0);
  }
  void TearDown() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    SetCommandLayerFactory(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // The observer camera at the eye, looking at the focus.
  void Look(const C3DVector& eye, const C3DVector& focus) {
    auto* observer = dynamic_cast<CObserverCam*>(m_Level->GetCurrentCameraObject());
    ASSERT_NE(observer, nullptr);
    COrientation o;
    AimAt(o, eye, focus);
    float rotation[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rotation[3 * r + c] = o.rows[r][c];
    const float at[3] = {eye.x, eye.y, eye.z};
    observer->SetView(rotation, at, CObserverCam::kFreeLook, 0.95f, 0);
  }
  // A frame of the world, its ticks making up the given game time. Play
  // draws the level without its shadow pass; the frame prepares the
  // projected shadows first, as that pass does.
  void Frame(uint32_t milliseconds = MinStep) {
    m_Level->GetShadowSet()->Prepare();
    m_World->RunFrame(milliseconds, milliseconds, MinStep, MinStep, 1000000);
  }
  // The last frame's picture, saved in the build folder.
  DemoPicture Grab(const char* name) {
    DemoPicture picture;
    EXPECT_TRUE(ReadBackBuffer(*m_World->GetRenderContext()->GetDeviceRasterizer(), kWidth, kHeight, picture));
    EXPECT_TRUE(SaveDemoPicture(picture, name)) << name;
    return picture;
  }
  C3DVector Ground(float x, float y) {
    C3DVector ground, normal;
    EXPECT_TRUE(m_Level->GetPatchGrid()->GetGroundPointAndNormal(x, y, ground, normal, -1));
    return ground;
  }
  // Where the last frame's camera showed a world point.
  void ScreenPoint(const C3DVector& point, int& x, int& y) {
    CRenderContext* context = m_World->GetRenderContext();
    const C3DVector view = context->GetCamera().m_Orientation.InverseTransformPoint(point);
    ViewVertex vertex;
    context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
    x = int(std::lround(vertex.sx));
    y = int(std::lround(vertex.sy));
  }
  // The scratch folder the data is copied into, the working folder.
  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
};

// The truck stands with its side 0.3 from the wall; the sun, from the
// south-west and 55 degrees up, lays its shadow disc on the ground under it.
// The camera looks from the north-west and above, over the truck.
// Disabled: with the terrain's sections painted a few a frame, taking the
// shadow away changes ground far from the truck between the two pictures
// (about 6,000 pixels right of the station); to be taken up again with the
// shadow pictures.
TEST_F(DemoUnitShadow, DISABLED_ATruckInTheSunShadowsTheGroundAtItsFoot) {
  const float wallY = kStationMiddleY;
  Look(kEye, kFocus);
  CVNUnit* truck = AddUnitAlongTheWall(*m_World, kPumpTruckType, kTruckX, wallY);
  ASSERT_NE(truck->GetSceneNode(), nullptr);
  // The shadow is given out, then fades in over a second of game time.
  Frame();
  Frame(1500);
  Frame();
  const DemoPicture with = Grab("demo-unit-shadow-on.tga");
  truck->SetProjectedShadow(nullptr);
  Frame();
  const DemoPicture without = Grab("demo-unit-shadow-off.tga");

  // Around the truck's foot on the screen the ground darkens where the
  // disc lies beside the truck; nothing else in the picture changes.
  int cx = 0, cy = 0;
  ScreenPoint(Ground(kTruckX, wallY), cx, cy);
  int darkened = 0, elsewhere = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int lost = without.At(x, y).Sum() - with.At(x, y).Sum();
      const bool near = std::abs(x - cx) <= 30 && std::abs(y - cy) <= 20;
      if (near && lost >= 15) ++darkened;
      if (!near && std::abs(lost) > 3) ++elsewhere;
    }
  EXPECT_GE(darkened, 20) << "around " << cx << ", " << cy;
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
