// The command layer's markers and the display's map on the demo level,
// drawn through the world's own frame onto the OpenGL device (SDL's
// off-screen driver) at 800 x 600 with the shipped data: a selected crew's
// ring in its group's colour and its health bar, the cyan frame of a box
// drag, a pending spray order's band (yellow over the fire, red where
// nobody can spray), and the minimap's fire colours where the fire burns,
// with the level's top view kept beside the level. Each picture is saved in
// the build folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/settings/GameSettings.h"
#include "core/settings/SettingsData.h"
#include "fire/FireMatrix.h"
#include "framework/application/AppShell.h"
#include "framework/camera/ObserverCam.h"
#include "framework/level/SwoopCam.h"
#include "framework/input/Win32MouseSampler.h"
#include "platform/gfx/Backends.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/units/ScopedUnitsHost.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

// The program's sanitizer options (Mesa's allocations kept past exit) are
// set once, in GlFrontEndTest.cpp.

using namespace vntest;
namespace vk = plat::input;

namespace {

constexpr int kWidth = 800, kHeight = 600;
// The bare clearing and the grassy meadow west of it.
const C3DVector kClearing(680.0f, 544.0f, 0.0f);
const C3DVector kMeadow(565.0f, 521.0f, 0.0f);
constexpr uint32_t kCrewType = 0;
constexpr uint32_t kPumpTruckType = 6;
constexpr float kTick = 0.1f;
const char* const kMapCache = "data/levels/demo/MapRender.tga";

struct Rgb {
  int r, g, b;
};

struct Picture {
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  Rgb At(int x, int y) const {
    x = std::clamp(x, 0, kWidth - 1), y = std::clamp(y, 0, kHeight - 1);
    const uint32_t c = pixels[size_t(y) * kWidth + size_t(x)];
    return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
  }
  // Pixels of a box (ends included) that pass a test.
  template <class Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
};

bool IsCyan(Rgb c) {
  return c.r < 90 && c.g > 180 && c.b > 180;
}
// Group 2's ring.
bool IsMagenta(Rgb c) {
  return c.r > 120 && c.b > 120 && c.g < std::min(c.r, c.b) - 60;
}
// The health bar's green (under its half-clear background) and the empty
// part's dark grey.
bool IsBarGreen(Rgb c) {
  return c.g > 60 && c.g > c.r + 35 && c.g > c.b + 35;
}
bool IsDark(Rgb c) {
  return c.r < 70 && c.g < 70 && c.b < 70;
}
// The band's yellow and red, blended half over the ground.
bool IsYellowish(Rgb c) {
  return c.r > 120 && c.g > 120 && c.b < c.r - 60 && c.b < c.g - 60;
}
bool IsReddish(Rgb c) {
  return c.r > 120 && c.g < c.r - 60 && c.b < c.r - 60;
}
// The fire layer's yellow to red, over the map.
bool IsFireColour(Rgb c) {
  return c.r > 170 && c.b < 100 && c.r > c.b + 100;
}

class GlMarkersMap : public ::testing::Test {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedUnitsHost<CommandLayerFactory>> m_CommandLayers;
  std::optional<vntest::ScopedUnitsHost<HUDFactory>> m_HUDs;
  void SetUp() override {
    // Off-screen unless the run asks for a driver (SDL_VIDEODRIVER=x11 on a
    // virtual display shows the same pictures in a window).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    // A top view some earlier run left in the build's data is not the test's.
    std::filesystem::remove(kMapCache);
    vk::ResetKeyboard();
    vk::ResetMouse();
    vk::SetMouseMessageSink([](const vk::MouseMessage& message) {
      CWin32MouseSampler::HandleMouseMessage(nullptr, message.message, message.wParam, message.lParam);
    });
    m_HUDs.emplace(&UnitsHost::hud, CreateHUD);
    m_CommandLayers.emplace(&UnitsHost::commandLayer, CreateCommandLayer);
    m_Settings.SetDefaultBindings();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, &m_Settings);
    ASSERT_TRUE(OpenDisplay(*m_World, kWidth, kHeight));
    Load();
  }
  void TearDown() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    m_HUDs.reset();
    m_CommandLayers.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  void Load() {
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = GetVarnholtLevel();
    ASSERT_NE(m_Level, nullptr);
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    m_Hud = dynamic_cast<CHUD*>(m_Level->GetHUD());
    ASSERT_NE(m_Commands, nullptr);
    ASSERT_NE(m_Hud, nullptr);
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) m_World->Tick(kTick);
  }
  void Frame() { m_World->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget); }

  C3DVector Ground(const C3DVector& p) {
    C3DVector out = p;
    m_Level->GetPatchGrid()->GetRoot()->GetGroundPointXY(out, p.x, p.y, -1);
    return out;
  }

  // The observer camera looking down on a point from the south.
  void LookAt(const C3DVector& target) {
    m_Level->SetCameraIndex(0);
    ASSERT_NE(dynamic_cast<CObserverCam*>(m_Level->GetCurrentCameraObject()), nullptr);
    COrientation& o = m_Level->GetCurrentCamera()->m_Orientation;
    const C3DVector focus = Ground(target);
    AimDownAt(o, focus);
    vk::MouseMotionEvent(400, 300);
  }

  // Where the current camera shows a world point: the projection of the
  // render context's own camera record, set from the level's camera as a
  // frame sets it.
  void ScreenPoint(const C3DVector& point, int& x, int& y) {
    CRenderContext* context = m_World->GetRenderContext();
    context->SetCamera(*m_Level->GetCurrentCamera(), nullptr);
    const C3DVector view = context->GetCamera().m_Orientation.InverseTransformPoint(point);
    ViewVertex vertex;
    context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
    x = int(std::lround(vertex.sx));
    y = int(std::lround(vertex.sy));
    EXPECT_TRUE(x > 2 && x < kWidth - 2 && y > 2 && y < kHeight - 2) << "off the screen: " << x << ", " << y;
  }

  CVNUnit* AddUnit(uint32_t type, const C3DVector& at) {
    auto unit = std::make_unique<CVNUnit>();
    COrientation o;
    o.SetIdentity();
    o.position = Ground(at);
    unit->Init(o, GetUnitType(*m_World->GetConstants(), type));
    CVNUnit* raw = unit.get();
    m_World->NotifyNewObject(unit.release(), kNoObjectId);
    return raw;
  }

  // The back buffer of the last frame, saved in the build folder.
  Picture Grab(const char* name) {
    Picture picture;
    CD3DRasterizer* renderer = m_World->GetRenderContext()->GetDeviceRasterizer();
    CSurfaceLock* lock = renderer->LockBackBuffer();
    EXPECT_NE(lock, nullptr);
    if (lock == nullptr || lock->m_Pixels == nullptr) return picture;
    picture.pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) picture.pixels[size_t(y) * kWidth + size_t(x)] = row[x] & 0xFFFFFFu;
    }
    renderer->UnlockBackBuffer();
    std::vector<uint32_t> texels(picture.pixels.size());
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = picture.pixels[i] | 0xFF000000u;
    CTexture image;
    const std::string saved = std::string(VN_BUILD_DIR) + "/" + name;
    image.Create(texels.data(), 4, kWidth, kHeight, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, saved.c_str(),
                 true);
    EXPECT_TRUE(image.SaveTarga(saved.c_str(), true)) << saved;
    return picture;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  CGameSettings m_Settings;
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
  CCommandLayer* m_Commands = nullptr;
  CHUD* m_Hud = nullptr;
};

TEST_F(GlMarkersMap, ASelectedCrewShowsItsGroupRingUnderItAndItsHealthBarAbove) {
  LookAt(kClearing);
  CVNUnit* crew = AddUnit(kCrewType, kClearing);
  Tick(3);
  Frame();
  const Picture plain = Grab("crew-plain.tga");

  m_Commands->ClearSelection();
  m_Commands->SelectObject(crew->GetId());
  m_Commands->AssignGroup(2);
  ASSERT_EQ(crew->GetGroupNumber(), 2);
  Tick(6);  // past the half second the ring takes to fade in
  crew->SetEnergy(0.5f);
  Frame();
  const Picture selected = Grab("crew-selected.tga");

  // The ring: points round the middle of its band, where the layer puts it.
  COrientation ring;
  ring.SetIdentity();
  m_Commands->GetUnitMarkerTransform(crew, ring);
  int onRing = 0, onRingBefore = 0;
  constexpr int kPoints = 12;
  for (int k = 0; k < kPoints; ++k) {
    const float a = 6.2831855f * float(k) / float(kPoints);
    int x = 0, y = 0;
    ScreenPoint(ring.TransformPoint(C3DVector(0.9f * std::cos(a), 0.9f * std::sin(a), 0.0f)), x, y);
    onRing += selected.Count(x - 1, y - 1, x + 1, y + 1, IsMagenta) > 0 ? 1 : 0;
    onRingBefore += plain.Count(x - 1, y - 1, x + 1, y + 1, IsMagenta) > 0 ? 1 : 0;
  }
  EXPECT_GE(onRing, kPoints - 3) << "the crew's own body may hide a little of the ring behind it";
  EXPECT_EQ(onRingBefore, 0);
  int cx = 0, cy = 0;
  ScreenPoint(ring.position, cx, cy);
  EXPECT_EQ(selected.Count(cx - 60, cy - 60, cx + 60, cy + 60, IsMagenta) > 0, true);

  // The bar above: half of it green, the other half the dark background,
  // centred over the mesh's middle raised by the unit's overlay height.
  CMeshInstance* node = crew->GetSceneNode();
  ASSERT_TRUE(node != nullptr && node->m_pSourceMesh != nullptr);
  const CBox box = node->m_pSourceMesh->GetBounds();
  C3DVector anchor = crew->GetWorldTransform().TransformPoint(
      C3DVector((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, 0.0f));
  anchor.z += crew->GetOverlayHeight();
  int sx = 0, sy = 0;
  ScreenPoint(anchor, sx, sy);
  EXPECT_LT(sy, cy) << "above the ring";
  const int filled = selected.Count(sx - 27, sy - 2, sx - 3, sy + 2, IsBarGreen);
  const int empty = selected.Count(sx + 3, sy - 2, sx + 27, sy + 2, IsDark);
  const int area = 25 * 5;
  EXPECT_GT(filled, area * 3 / 4);
  EXPECT_GT(empty, area * 3 / 4);
  EXPECT_EQ(selected.Count(sx + 3, sy - 2, sx + 27, sy + 2, IsBarGreen), 0);
  EXPECT_LT(plain.Count(sx - 27, sy - 2, sx - 3, sy + 2, IsBarGreen), area / 4);
  // Nothing of it outside its 60 x 8 frame.
  EXPECT_EQ(selected.Count(sx - 40, sy - 12, sx + 40, sy - 6, IsBarGreen),
            plain.Count(sx - 40, sy - 12, sx + 40, sy - 6, IsBarGreen));
}

TEST_F(GlMarkersMap, ADragFrameAndTheOrderBand) {
  LookAt(kClearing);
  Tick(3);
  Frame();
  const Picture plain = Grab("markers-plain.tga");

  // A box drag held past a quarter second shows the cyan frame.
  int ax = 0, ay = 0, bx = 0, by = 0;
  ScreenPoint(Ground(kClearing + C3DVector(-20, -12, 0)), ax, ay);
  ScreenPoint(Ground(kClearing + C3DVector(20, 12, 0)), bx, by);
  vk::MouseMotionEvent(ax, ay);
  vk::MouseButtonEvent(vk::kMouseLeft, true, ax, ay);
  Tick(4);
  vk::MouseMotionEvent(bx, by);
  Tick();
  Frame();
  const Picture drag = Grab("markers-drag.tga");
  vk::MouseButtonEvent(vk::kMouseLeft, false, bx, by);
  Tick();
  const int l = std::min(ax, bx), r = std::max(ax, bx), t = std::min(ay, by), b = std::max(ay, by);
  // Each of the four sides, 2 pixels thick, at a few points along it.
  for (int i = 1; i < 4; ++i) {
    const int x = l + (r - l) * i / 4, y = t + (b - t) * i / 4;
    EXPECT_EQ(drag.Count(l - 1, y, l + 2, y, IsCyan) > 0, true) << "left side at " << y;
    EXPECT_EQ(drag.Count(r - 3, y, r, y, IsCyan) > 0, true) << "right side at " << y;
    EXPECT_EQ(drag.Count(x, t - 1, x, t + 2, IsCyan) > 0, true) << "top side at " << x;
    EXPECT_EQ(drag.Count(x, b - 3, x, b, IsCyan) > 0, true) << "bottom side at " << x;
  }
  EXPECT_EQ(plain.Count(l, t, r, b, IsCyan), 0);

  // A pump truck's spray order pending: over the fire the band is yellow,
  // over the bare clearing, where nothing burns, red.
  CVNUnit* truck = AddUnit(kPumpTruckType, kMeadow + C3DVector(-25, -15, 0));
  m_Level->GetFire()->IgniteRadius(Ground(kMeadow), 4.0f, -1.0f, false);
  Tick(5);
  ASSERT_GT(m_Level->GetFire()->GetTemperatureAt(Ground(kMeadow), false, true),
            m_Level->GetFire()->GetAmbientTemperature());
  m_Commands->ClearSelection();
  m_Commands->SelectObject(truck->GetId());
  const auto band = [&](const C3DVector& at, const char* name, Picture& without, Picture& with) {
    LookAt(at);
    int x = 0, y = 0;
    ScreenPoint(Ground(at), x, y);
    vk::MouseMotionEvent(x, y);
    m_Commands->SetCommandMode(kModeNone);
    Tick();
    Frame();
    without = Grab((std::string("band-none-") + name).c_str());
    m_Commands->SetCommandMode(kModeSpray);
    ASSERT_GT(m_Commands->m_OrderRadius, 0.5f);
    Tick();
    Frame();
    with = Grab((std::string("band-spray-") + name).c_str());
    EXPECT_EQ(m_Commands->GetCommandMode(), kModeSpray);
  };
  Picture noneFire, sprayFire, noneBare, sprayBare;
  band(kMeadow, "fire.tga", noneFire, sprayFire);
  const int box = 50;
  EXPECT_GT(sprayFire.Count(400 - box, 300 - box, 400 + box, 300 + box, IsYellowish),
            noneFire.Count(400 - box, 300 - box, 400 + box, 300 + box, IsYellowish) + 200);
  band(kClearing, "bare.tga", noneBare, sprayBare);
  EXPECT_GT(sprayBare.Count(400 - box, 300 - box, 400 + box, 300 + box, IsReddish),
            noneBare.Count(400 - box, 300 - box, 400 + box, 300 + box, IsReddish) + 200);
  EXPECT_LT(sprayBare.Count(400 - box, 300 - box, 400 + box, 300 + box, IsYellowish), 50);
  m_Commands->SetCommandMode(kModeNone);
}

TEST_F(GlMarkersMap, TheMinimapShowsTheFireAndTheLevelKeepsItsTopView) {
  // The map shows through the player's camera.
  for (uint32_t i = 0; i < m_Level->GetCameraCount(); ++i)
    if (dynamic_cast<CSwoopCam*>(m_Level->GetCamera(i)) != nullptr) m_Level->SetCameraIndex(i);
  ASSERT_NE(m_Level->GetSwoopCam(), nullptr);
  const std::string cache = kMapCache;
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_EQ(m_Hud->GetMinimap().m_MinimapFromFile, 0);
  Tick(3);
  Frame();
  EXPECT_EQ(m_Hud->GetMinimap().m_MapDrawing, 0) << "no map in the first 1.5 seconds";
  Tick(14);
  Frame();
  ASSERT_EQ(m_Hud->GetMinimap().m_MapDrawing, 1);
  EXPECT_TRUE(std::filesystem::exists(cache)) << "the top view is kept beside the level";
  Frame();
  float mx = 0, my = 0;
  m_Hud->WorldToMinimap(kMeadow, mx, my);
  const int x = int(std::lround(mx)), y = int(std::lround(my));
  const Picture before = Grab("minimap-before-fire.tga");
  EXPECT_EQ(before.Count(x - 2, y - 2, x + 2, y + 2, IsFireColour), 0) << x << "," << y;

  m_Level->GetFire()->IgniteRadius(Ground(kMeadow), 20.0f, -1.0f, false);
  // After the first refresh the layer is written a band of 16 rows at a
  // time, one refresh a drawn frame past 1.5 seconds: four more refreshes
  // write all of it.
  for (int refresh = 0; refresh < 4; ++refresh) {
    Tick(16);
    Frame();
  }
  Frame();
  const Picture burning = Grab("minimap-fire.tga");
  int flames = 0;
  CTexture* layer = m_Hud->GetFireLayer();
  for (int r = 0; r < CHUD::kFireLayerSize; ++r)
    for (int c = 0; c < CHUD::kFireLayerSize; ++c) {
      uint32_t texel = 0;
      std::memcpy(&texel, layer->GetBitmap()->GetPixelPtr(c, r), 4);
      flames += (texel >> 24) == 0xFF && (texel & 0xFF) == 0 && ((texel >> 16) & 0xFF) == 0xFF ? 1 : 0;
    }
  EXPECT_GT(flames, 0) << "the fire layer holds the fire";
  EXPECT_GT(burning.Count(x - 3, y - 3, x + 3, y + 3, IsFireColour), 3) << x << "," << y;

  // Loaded again, the level's top view comes from its file.
  m_World->CloseLevel(true);
  Load();
  EXPECT_EQ(m_Hud->GetMinimap().m_MinimapFromFile, 1);
}

}  // namespace
