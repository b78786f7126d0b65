// A grass fire on the demo level as a player sees it: lit on the meadow,
// burning for a few seconds of the world's own frames, and drawn through the
// world's frame onto the OpenGL device (SDL's off-screen driver) from the
// observer camera standing back from the fire. The pictures before and after
// are saved in the build folder and compared: bright flames where the burning
// nodes lie on the screen, smoke greying the meadow above them.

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
#include "core/math/Camera.h"
#include "core/settings/SettingsData.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "fire/FireProfile.h"
#include "framework/application/AppShell.h"
#include "framework/camera/ObserverCam.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

constexpr int kWidth = 320, kHeight = 240;
// The meadow west of the demo's start.
const C3DVector kIgnition(300.0f, 300.0f, 0.0f);
constexpr float kIgnitionRadius = 6.0f;
// Game time between lighting the fire and the picture.
constexpr uint32_t kBurnMilliseconds = 4000;
// Where the observer stands, relative to the ignition point: back along -x,
// above the grass, and how far it looks down. A camera down in the grass
// sees plants all over the screen, which the software rasteriser draws at
// seconds a frame.
constexpr float kBack = 50.0f, kAbove = 25.0f, kPitch = 0.3f;

class DemoFirePicture : public vntest::OffscreenGlTest {};

struct ScreenPoint {
  float x = 0.0f, y = 0.0f;
  bool inFront = false;
};

// Where the context's camera puts a world point on the screen.
ScreenPoint Project(CRenderContext& context, const C3DVector& point) {
  const CCamera& camera = context.GetCamera();
  const ProjectionConstants& p = context.GetProjection();
  const C3DVector c = camera.m_Orientation.InverseTransformPoint(point);
  ScreenPoint out;
  out.inFront = c.x > camera.m_Near;
  if (!out.inFront) return out;
  out.x = p.centreX - c.y * p.focal / c.x;
  out.y = p.centreY - c.z * p.aspectFix * p.focal / c.x;
  return out;
}

bool IsFlame(const vntest::Rgb& c) {
  // Orange fire light: bright red, green well below it, hardly any blue (a
  // pale yellow-white light is no flame).
  return c.r > 150 && c.g * 10 <= c.r * 8 && c.g * 10 >= c.r * 3 && c.b * 3 < c.g;
}

int Spread(const vntest::Rgb& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

// One frame and the ticks of the given game time after it: a frame of the
// world as the program runs it when the machine is slower than the game.
void RunFor(CVarnholtWorld& world, uint32_t milliseconds) {
  world.RunFrame(milliseconds, milliseconds, MinStep, MinStep, 1000000);
}

TEST_F(DemoFirePicture, FlamesOverTheBurningNodesAndSmokeRisingAboveThem) {
  vntest::DemoWorld demo(kWidth, kHeight);
  ASSERT_NE(demo.world, nullptr);
  CVarnholtWorld* world = demo.world.get();
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CRenderContext* context = world->GetRenderContext();
  auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(level, nullptr);
  CFireMatrix* fire = level->GetFire();
  ASSERT_NE(fire, nullptr);

  // The observer stands back from the meadow, west of it and above it,
  // looking east and down at where the fire will burn.
  std::vector<FireNode*> nodes;
  fire->GetNodesInBox(CBox(kIgnition, kIgnition), nodes, false, true, true);
  ASSERT_EQ(nodes.size(), 1u);
  const C3DVector ground = nodes[0]->m_Position;
  level->SetCameraIndex(0);
  auto* observer = dynamic_cast<CObserverCam*>(level->GetCurrentCameraObject());
  ASSERT_NE(observer, nullptr);
  const float c = std::cos(kPitch), s = std::sin(kPitch);
  const float rotation[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  const float eye[3] = {ground.x - kBack, ground.y, ground.z + kAbove};
  observer->SetView(rotation, eye, CObserverCam::kFreeLook, 0.95f, 0);

  // The meadow before the fire.
  for (int frame = 0; frame < 2; ++frame) RunFor(*world, MinStep);
  vntest::DemoPicture before;
  ASSERT_TRUE(vntest::ReadBackBuffer(*renderer, kWidth, kHeight, before));
  EXPECT_TRUE(vntest::SaveDemoPicture(before, "demo-fire-before.tga"));

  fire->SetSmokeShown(true);
  fire->IgniteRadius(kIgnition, kIgnitionRadius, -1.0f, false);
  for (uint32_t burnt = 0; burnt < kBurnMilliseconds; burnt += 10 * MinStep) RunFor(*world, 10 * MinStep);
  vntest::DemoPicture after;
  ASSERT_TRUE(vntest::ReadBackBuffer(*renderer, kWidth, kHeight, after));
  EXPECT_TRUE(vntest::SaveDemoPicture(after, "demo-fire-offscreen.tga"));

  size_t systems = 0;
  for (auto& profile : fire->GetProfiles()) {
    if (!profile->m_ParticleSystem) continue;
    ++systems;
    EXPECT_GT(profile->m_ParticleSystem->GetLiveCount(), 20u) << "flames, then smoke";
  }
  ASSERT_EQ(systems, 2u) << "flames and smoke";

  // The burning nodes on the screen, the same camera having drawn both.
  std::vector<ScreenPoint> burning;
  for (FireNode* node = fire->GetActiveHead(); node != nullptr; node = node->m_Next) {
    if (node->m_Intensity <= 0.0f) continue;
    const ScreenPoint p = Project(*context, node->m_Position);
    if (p.inFront && after.Inside(int(p.x), int(p.y))) burning.push_back(p);
  }
  ASSERT_GT(burning.size(), 10u) << "the fire lies in the view";
  int left = kWidth, right = 0, top = kHeight;
  for (const ScreenPoint& p : burning) {
    left = std::min(left, int(p.x));
    right = std::max(right, int(p.x));
    top = std::min(top, int(p.y));
  }

  // Flames: flame-coloured pixels, which the meadow did not show, just
  // above burning nodes (flames rise from the node's fuel).
  auto newFlame = [&](int x, int y) {
    return after.Inside(x, y) && IsFlame(after.At(x, y)) && !IsFlame(before.At(x, y));
  };
  size_t lit = 0;
  int flames = 0;
  for (const ScreenPoint& p : burning) {
    int here = 0;
    for (int y = int(p.y) - 14; y <= int(p.y) + 3; ++y)
      for (int x = int(p.x) - 5; x <= int(p.x) + 5; ++x) here += newFlame(x, y) ? 1 : 0;
    lit += here > 0 ? 1 : 0;
  }
  for (int y = top - 14; y < kHeight; ++y)
    for (int x = left - 5; x <= right + 5; ++x) flames += newFlame(x, y) ? 1 : 0;
  // The smoke of the nodes in front hides the flames of those behind.
  EXPECT_GT(lit * 8, burning.size()) << lit << " of " << burning.size() << " burning nodes show flames";
  EXPECT_GE(flames, 8) << "flame pixels at the fire";
  // Nowhere far from the fire.
  int stray = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if ((x < left - 20 || x > right + 20 || y < top - 40) && newFlame(x, y)) ++stray;
  EXPECT_LT(stray, 10) << "flame pixels away from the fire";

  // Smoke: above the flames the meadow turns grey (the shipped smoke is dark
  // and piles up), its green washed out.
  int grey = 0, seen = 0;
  for (int y = std::max(0, top - 45); y < top - 8; ++y)
    for (int x = std::max(0, left - 10); x <= std::min(kWidth - 1, right + 10); ++x) {
      ++seen;
      const vntest::Rgb a = after.At(x, y), b = before.At(x, y);
      if (Spread(a) + 12 < Spread(b) && !IsFlame(a)) ++grey;
    }
  EXPECT_GT(grey * 5, seen) << grey << " of " << seen << " pixels above the fire turned grey";
  world->CloseLevel(true);
}

}  // namespace
