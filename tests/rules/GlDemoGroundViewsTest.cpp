// The demo level on the OpenGL device (SDL's off-screen driver), loaded
// through the game's world and drawn through its frames, each view taken
// twice, with and without what it shows; the pictures are saved in the build
// folder:
// - a dug fire line lies on the ground as a ribbon ("demo-fire-line-on.tga",
//   "demo-fire-line-off.tga");
// - from inside the valley fog the far slopes take the fog's colour
//   ("demo-valley-fog-on.tga", "demo-valley-fog-off.tga").

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/application/AppShell.h"
#include "framework/camera/ObserverCam.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/FogState.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/rules/DemoPicture.h"
#include "units/GameGrid.h"
#include "units/SplineManager.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

using namespace vntest;

namespace {

class DemoGroundViews : public DemoLevelOnGl {
 protected:
  void Frame() { m_World->RunFrame(MinStep, MinStep, MinStep, MinStep, 1000000); }
  // A few frames, then as many as it takes for every section of the ground
  // in view to show its own texture; the last frame's picture, saved.
  DemoPicture Settle(const char* name) {
    for (int i = 0; i < 3; ++i) Frame();
    RunUntilGroundPainted(*m_World, [this] { Frame(); });
    EXPECT_EQ(m_Level->GetPatchGrid()->CountPendingSections(), 0u);
    return Grab(name);
  }
};

// The distance from (x, y) to the segment a-b on the screen.
float ScreenDistance(int x, int y, int ax, int ay, int bx, int by) {
  const float dx = float(bx - ax), dy = float(by - ay);
  const float length2 = dx * dx + dy * dy;
  float t = length2 > 0.0f ? ((float(x - ax)) * dx + float(y - ay) * dy) / length2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = float(ax) + t * dx - float(x), ey = float(ay) + t * dy - float(y);
  return std::sqrt(ex * ex + ey * ey);
}

// A narrow fire line dug 30 m across the clearing west of the fire station,
// seen from above and south of its middle: along its middle the ground
// shows the ribbon, and nothing away from it changes.
TEST_F(DemoGroundViews, ADugFireLineLiesOnTheGroundAsARibbon) {
  const C3DVector from = Ground(610.0f, 505.0f), to = Ground(630.0f, 527.0f);
  const C3DVector middle = (from + to) * 0.5f;
  Look(middle + C3DVector(0.0f, -22.0f, 30.0f), middle);
  Settle("demo-fire-line-first.tga");
  // A new line has the ground under it painted again; so has the picture
  // without it (the first painting of a section can differ from a later
  // one: "demo-fire-line-first.tga").
  std::vector<CRenderablePatchSquare*> patches;
  m_Level->GetPatchGrid()->GetPatchesInBox(
      CBox(from - C3DVector(5.0f, 5.0f, 50.0f), to + C3DVector(5.0f, 5.0f, 50.0f)), patches, false);
  for (CRenderablePatchSquare* patch : patches) patch->SetRedraw(true);
  const DemoPicture without = Settle("demo-fire-line-off.tga");

  CSplineManager* splines = m_Level->GetSplineManager();
  ASSERT_NE(splines, nullptr);
  const TrailConstants* trail = GetTrailType(*m_World->GetConstants(), 0);
  ASSERT_NE(trail, nullptr);
  std::vector<C3DVector> route;
  ASSERT_TRUE(
      splines->PlanLine({from, to}, route, trail->SegmentSpacing, nullptr, false, 0.0f, 0.0f, 0.0f, false));
  CGameGrid* grid = m_Level->GetPathGrid();
  const int32_t line = splines->CreateTrail(route, trail->Width * 0.5f, trail->TextureFilename,
                                            uint32_t(trail->NumFadeSegments), grid, true, 36);
  ASSERT_GE(line, 0);
  // Dug from end to end, as the fire-line action shows its progress.
  splines->SetLineProgress(line, kTrailShowWindow, uint32_t(trail->NumFadeSegments), 0.0f, 1.0f);
  const DemoPicture with = Settle("demo-fire-line-on.tga");

  // The line's middle fifth, where no end fade reaches, changes colour on
  // the screen; pixels more than 20 from the line do not. Without
  // anisotropic filtering (software rasterizers) the thin ribbon seen at a
  // slant is softened, so a change of 15 counts.
  int ax = 0, ay = 0, bx = 0, by = 0;
  ScreenPoint(from + (to - from) * 0.4f, ax, ay);
  ScreenPoint(from + (to - from) * 0.6f, bx, by);
  int fx = 0, fy = 0, tx = 0, ty = 0;
  ScreenPoint(from, fx, fy);
  ScreenPoint(to, tx, ty);
  int onLine = 0, changedOnLine = 0, away = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb a = with.At(x, y), b = without.At(x, y);
      const int change = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      if (ScreenDistance(x, y, ax, ay, bx, by) <= 1.0f) {
        ++onLine;
        if (change >= 15) ++changedOnLine;
      }
      if (ScreenDistance(x, y, fx, fy, tx, ty) > 20.0f && change > 3) ++away;
    }
  ASSERT_GT(onLine, 10) << "from " << ax << ", " << ay << " to " << bx << ", " << by;
  EXPECT_GE(changedOnLine * 10, onLine * 9) << changedOnLine << " of " << onLine << " away " << away;
  EXPECT_EQ(away, 0);
}

// The mean distance (summed over the channels) of the picture's rows from
// first to last, all columns, from the colour 0x..RRGGBB.
float DistanceFrom(const DemoPicture& picture, int first, int last, uint32_t colour) {
  const Rgb fog{int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
  double sum = 0.0;
  int count = 0;
  for (int y = std::max(first, 0); y <= std::min(last, picture.height - 1); ++y)
    for (int x = 0; x < picture.width; ++x, ++count) {
      const Rgb c = picture.At(x, y);
      sum += std::abs(c.r - fog.r) + std::abs(c.g - fog.g) + std::abs(c.b - fog.b);
    }
  return count > 0 ? float(sum / count) : 0.0f;
}

// Eight metres above the valley floor, inside the level's fog layer,
// looking north along the valley, with the level's own fog (the strategy
// camera's zoomed-in fog; zoomed out it thins the fog to a quarter): the
// slopes half a kilometre away take on the fog's colour, the ground at the
// camera's feet keeps its own.
TEST_F(DemoGroundViews, FromInsideTheValleyFogTheFarSlopesTakeTheFogColour) {
  CFogState* fog = m_Level->GetFogState();
  ASSERT_NE(fog, nullptr);
  const C3DVector eye = Ground(600.0f, 450.0f) + C3DVector(0.0f, 0.0f, 8.0f);
  Look(eye, eye + C3DVector(0.0f, 100.0f, 0.0f));
  m_Level->LoadFog();
  const DemoPicture with = Settle("demo-valley-fog-on.tga");
  ASSERT_NE(fog->m_Enabled, 0);
  EXPECT_GT(fog->m_CameraFogAmount, 0.5f) << "the camera stands in the fog layer";
  const uint32_t colour = fog->m_Colour;
  fog->m_Enabled = 0;
  const DemoPicture without = Settle("demo-valley-fog-off.tga");

  int x = 0, farRow = 0, nearRow = 0;
  ScreenPoint(Ground(600.0f, 1000.0f), x, farRow);
  ScreenPoint(Ground(600.0f, 462.0f), x, nearRow);
  ASSERT_LT(farRow + 20, nearRow);
  const float farWith = DistanceFrom(with, farRow, farRow + 15, colour);
  const float farWithout = DistanceFrom(without, farRow, farRow + 15, colour);
  const float nearWith = DistanceFrom(with, nearRow - 5, nearRow + 5, colour);
  const float nearWithout = DistanceFrom(without, nearRow - 5, nearRow + 5, colour);
  EXPECT_LT(farWith, 0.9f * farWithout) << "rows " << farRow << " to " << farRow + 15;
  EXPECT_GT(nearWith, 0.97f * nearWithout) << "rows around " << nearRow;
}

}  // namespace
