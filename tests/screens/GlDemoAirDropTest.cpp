// The demo level's particle effects in play as the player sees them on the
// OpenGL device (SDL's off-screen driver), drawn through the world's own
// frames from the observer camera standing south of the scene and above it:
// a scooper pouring water over a burning meadow whose smoke rises, and a
// heavy helicopter pouring retardant on a spot fire. The pictures are saved
// in the build folder ("demo-air-drop.tga", "demo-retardant.tga"). Each is drawn
// again with the effects' particles taken away: the particles must change
// the picture where they lie on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "fire/FireMatrix.h"
#include "fire/FireProfile.h"
#include "framework/application/AppShell.h"
#include "framework/attach/AttachParticleSystem.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/rules/DemoPicture.h"
#include "tests/units/ScopedUnitsHost.h"
#include "units/AirDropAction.h"
#include "units/UnitAction.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

// The program's sanitizer options (Mesa's allocations kept past exit) are
// set once, in GlFrontEndTest.cpp.

using namespace vntest;

namespace {

// The demo's meadow and the heavy helicopter's unit type.
const C3DVector kMeadow(565.0f, 521.0f, 0.0f);
constexpr uint32_t kChinook = 7;

class DemoEffectsPicture : public DemoLevelOnGl {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedUnitsHost<CommandLayerFactory>> m_CommandLayers;
  void SetUp() override {
    m_CommandLayers.emplace(&UnitsHost::commandLayer, CreateCommandLayer);
    DemoLevelOnGl::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    ASSERT_NE(m_Commands, nullptr);
  }
  void TearDown() override {
    DemoLevelOnGl::TearDown();
    m_CommandLayers.reset();
  }

  void Frame(uint32_t milliseconds = MinStep) {
    m_World->RunFrame(milliseconds, milliseconds, MinStep, MinStep, 1000000);
  }
  // The camera as the player holds it: south of the point and above it.
  void LookFromTheSouth(const C3DVector& focus, float back, float up) {
    Look(focus + C3DVector(0.0f, -back, up), focus);
  }
  CVNUnit* AddUnit(uint32_t type, const C3DVector& at) {
    auto unit = std::make_unique<CVNUnit>();
    COrientation o;
    o.position = Ground(at.x, at.y);
    unit->Init(o, GetUnitType(*m_World->GetConstants(), type));
    CVNUnit* raw = unit.get();
    m_World->NotifyNewObject(unit.release(), kNoObjectId);
    return raw;
  }
  static void AddAttached(CVNUnit* unit, std::vector<CParticleSystem*>& out) {
    for (CAttachObject* object : unit->GetAttachObjects())
      if (auto* effect = dynamic_cast<CAttachParticleSystem*>(object); effect && effect->GetSystem())
        out.push_back(effect->GetSystem());
  }

  // The picture with the systems' particles, saved under the name; then the
  // same frame drawn without them. Answers how many pixels around the
  // particles on the screen the particles changed, and how many particles
  // lay on the screen.
  int Compare(const char* name, const std::vector<CParticleSystem*>& systems, int& onScreen) {
    // A frame draws what the last tick left, then ticks: the particles
    // found after it lie a tick's move from where they were drawn.
    Frame();
    const DemoPicture with = Grab(name);
    std::vector<std::pair<int, int>> spots;
    for (CParticleSystem* system : systems) {
      for (int32_t index = system->GetLiveHead(); index != -1;) {
        const auto head = LoadBlock<ParticleStateRecord>(system->GetRecord(index));
        int x = 0, y = 0;
        const C3DVector p(head.position[0], head.position[1], head.position[2]);
        const C3DVector view =
            m_World->GetRenderContext()->GetCamera().m_Orientation.InverseTransformPoint(p);
        if (view.x > 1.0f) {
          ScreenPoint(p, x, y);
          if (with.Inside(x, y)) spots.emplace_back(x, y);
        }
        index = head.next;
      }
    }
    onScreen = int(spots.size());
    for (CParticleSystem* system : systems) system->ResetSlots();
    Frame();
    const DemoPicture without = Grab((std::string("no-") + name).c_str());
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        bool near = false;
        for (const auto& [sx, sy] : spots) near = near || (std::abs(x - sx) <= 3 && std::abs(y - sy) <= 3);
        if (near && std::abs(with.At(x, y).Sum() - without.At(x, y).Sum()) > 24) ++changed;
      }
    return changed;
  }

  CCommandLayer* m_Commands = nullptr;
};

// Smoke rises from the burning meadow while a scooper flies over the fire
// and pours its load: its water drops streak down over the smoke.
TEST_F(DemoEffectsPicture, AScooperPoursWaterOverTheSmokingMeadow) {
  CFireMatrix* fire = m_Level->GetFire();
  ASSERT_NE(fire, nullptr);
  const C3DVector ground = Ground(kMeadow.x, kMeadow.y);
  LookFromTheSouth(ground, 40.0f, 22.0f);
  fire->SetSmokeShown(true);
  fire->IgniteRadius(ground, 6.0f, -1.0f, false);
  for (int i = 0; i < 12; ++i) Frame(10 * MinStep);
  m_Commands->OrderScooperDrop(Ground(kMeadow.x - 25.0f, kMeadow.y), Ground(kMeadow.x + 25.0f, kMeadow.y));
  CVNUnit* scooper = CUnitLevel::GetUnit(m_Level->GetUnitList().back());
  ASSERT_NE(scooper, nullptr);
  auto* drop = dynamic_cast<CAirDropAction*>(scooper->GetAction());
  ASSERT_NE(drop, nullptr);
  for (int i = 0; i < 3000 && !drop->IsDropping(); ++i) Frame();
  ASSERT_TRUE(drop->IsDropping());
  // Halfway along the line.
  std::vector<CParticleSystem*> water;
  for (int i = 0; i < 200 && (scooper->GetPosition().x < kMeadow.x); ++i) Frame();
  AddAttached(scooper, water);
  ASSERT_EQ(water.size(), 1u);
  ASSERT_GT(water[0]->GetLiveCount(), 10u);
  uint32_t smoke = 0;
  for (auto& profile : fire->GetProfiles())
    if (profile->m_ParticleSystem) smoke += profile->m_ParticleSystem->GetLiveCount();
  EXPECT_GT(smoke, 20u) << "flames and smoke";
  int onScreen = 0;
  const int changed = Compare("demo-air-drop.tga", water, onScreen);
  EXPECT_GT(onScreen, 10) << "the drops are out of the view";
  // Smoke drawn over them hides many.
  EXPECT_GT(changed, onScreen / 4) << "the water drops do not show";
}

// A heavy helicopter pours its retardant on a spot fire in the meadow.
TEST_F(DemoEffectsPicture, RetardantFallsFromTheHeavyHelicoptersBucket) {
  const C3DVector spot = Ground(kMeadow.x, kMeadow.y);
  LookFromTheSouth(spot, 40.0f, 22.0f);
  Frame();
  m_Level->GetFire()->IgniteRadius(spot, 3.0f, -1.0f, false);
  CVNUnit* chinook = AddUnit(kChinook, spot + C3DVector(-30.0f, 20.0f, 0.0f));
  for (int i = 0; i < 5; ++i) Frame(10 * MinStep);
  // The order of a right click on the fire with the helicopter selected.
  m_Commands->ClearSelection();
  m_Commands->SelectObject(chinook->GetId());
  m_Commands->IssueTargetedOrder(spot);
  ASSERT_EQ(chinook->GetActionKind(), kActionExtinguish);
  std::vector<CParticleSystem*> systems;
  for (int i = 0; i < 1500 && (systems.empty() || systems[0]->GetLiveCount() < 40); ++i) {
    Frame();
    systems.clear();
    AddAttached(chinook, systems);
  }
  ASSERT_EQ(systems.size(), 1u);
  ASSERT_GE(systems[0]->GetLiveCount(), 40u) << "no retardant poured";
  int onScreen = 0;
  const int changed = Compare("demo-retardant.tga", systems, onScreen);
  EXPECT_GT(onScreen, 10);
  EXPECT_GT(changed, onScreen / 4);
}

}  // namespace
