#pragma once
// A headless world with a renderer of 800 x 600 and an empty level made
// current, for the cameras and the level's camera, fog and render code. The
// terrain, octree and visibility network are switched on per test; the
// keyboard, the mouse and the debug switches start clear.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "core/spatial/Octree.h"
#include "framework/input/ControlInterface.h"
#include "framework/input/Win32MouseSampler.h"
#include "framework/level/GameLevel.h"
#include "framework/level/LevelWeather.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogSettings.h"
#include "render/scene/RenderContext.h"
#include "CallRecord.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace vntest {

// The level with the members the tests set up in the open.
class TestLevel : public CGameLevel {
 public:
  using CGameLevel::m_EnvironmentMeshes;
  using CGameLevel::m_ImposterSet;
  using CGameLevel::m_LevelText;
  using CGameLevel::m_LevelWeather;
  using CGameLevel::m_PatchGrid;
  using CGameLevel::m_RenderSkyFirst;
  using CGameLevel::m_SkyInstance;
  using CGameLevel::m_VisibilityNetwork;
  using CGameLevel::m_WorldOffset;
};

// A level weather without wind that notes its precipitation drawing in the
// render context.
class QuietWeather : public CLevelWeather {
 public:
  void Tick(float) override {}
  float GetNormalisedWindStrength() const override { return 0.0f; }
  CWindController* GetWindController() override { return nullptr; }
  void RenderPrecipitation(CRenderContext* context) override {
    if (context != nullptr) vntest::NoteCall("RenderPrecipitation");
  }
};

class CameraWorld : public CGameWorld {
 public:
  CameraWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {}
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override { return std::make_unique<QuietWeather>(); }
  // The test keeps the level: the world holds it without owning it.
  void SetLevel(CGameLevel* level) {
    (void)m_Level.release();
    m_Level.reset(level);
  }
  void SetGameTime(double seconds) { m_TotalGameTime = seconds; }
};

// Control values by id, as the input manager would answer them.
class FakeControls : public CControlInterface {
 public:
  void GetEvents(std::vector<UIInputEvent>&) override {}
  void ClearEvents() override {}
  float GetControlValue(int32_t control) override {
    auto found = values.find(control);
    return found != values.end() ? found->second : 0.0f;
  }
  std::map<int32_t, float> values;
};

class LevelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VN_HEADLESS", "1", 0);
    plat::input::ResetKeyboard();
    plat::input::ResetMouse();
    plat::input::SetMouseMessageSink([](const plat::input::MouseMessage& message) {
      CWin32MouseSampler::HandleMouseMessage(nullptr, message.message, message.wParam, message.lParam);
    });
    ResetSwitches();
    m_World = std::make_unique<CameraWorld>();
    m_Rasterizer = m_World->EnsureDeviceRasterizer();
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 32;
    m_Rasterizer->Init(nullptr, mode, false);
    Context()->Init(m_Rasterizer, nullptr);
    m_Level = new TestLevel();
    m_World->SetLevel(m_Level);
  }

  void TearDown() override {
    m_World.reset();
    plat::input::SetMouseMessageSink(nullptr);
    plat::input::ResetMouse();
    plat::input::ResetKeyboard();
    ResetSwitches();
  }

  static void ResetSwitches() {
    DebugSwitches::EngineDiagnostics = false;
    DebugSwitches::GameDiagnostics = false;
  }

  CRenderContext* Context() { return m_World->GetRenderContext(); }

  // Gives the level a terrain: flat ground at height 0 of patches x patches
  // square patches of size metres from the origin (by default 80 x 80
  // patches of 25 m over a 2000 x 2000 box centred on 0).
  CRenderablePatchGrid* AddTerrain(const C3DVector& origin = C3DVector(-1000.0f, -1000.0f, 0.0f),
                                   float size = 25.0f, uint32_t patchesX = 80, uint32_t patchesY = 80) {
    if (m_Level->GetPatchGrid() == nullptr)
      m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(origin, size, patchesX, patchesY));
    return m_Level->GetPatchGrid();
  }

  // Raises the terrain's height lattice to height at the patch corners
  // inside the box (x and y).
  void RaiseHill(const CBox& area, float height) {
    CRenderablePatchGrid* grid = m_Level->GetPatchGrid();
    const uint32_t nx = grid->GetPatchesX(), ny = grid->GetPatchesY();
    const CBox& bounds = grid->GetBounds();
    const float size = (bounds.max.x - bounds.min.x) / float(nx);
    std::vector<float> heights;
    for (uint32_t r = 0; r <= ny; ++r)
      for (uint32_t c = 0; c <= nx; ++c) {
        const float x = bounds.min.x + size * float(c), y = bounds.min.y + size * float(r);
        const bool inside = x >= area.min.x && x <= area.max.x && y >= area.min.y && y <= area.max.y;
        heights.push_back(inside ? height : 0.0f);
      }
    ASSERT_TRUE(grid->SetCornerHeights(heights));
  }

  // Sizes the level's octree around the playing area.
  COctree& SizeOctree() {
    m_Level->m_pOctree->DeleteSkeleton(
        CBox(C3DVector(-1000.0f, -1000.0f, -100.0f), C3DVector(1000.0f, 1000.0f, 400.0f)));
    return *m_Level->m_pOctree;
  }

  static void Key(uint8_t vk, bool down) { plat::input::KeyEvent(vk, down, false); }
  // A press and release, leaving the pressed-since-poll record set.
  static void Tap(uint8_t vk) {
    Key(vk, true);
    Key(vk, false);
  }

  std::unique_ptr<CameraWorld> m_World;
  CD3DRasterizer* m_Rasterizer = nullptr;
  TestLevel* m_Level = nullptr;
};

}  // namespace vntest
