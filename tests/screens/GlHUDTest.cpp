// The game's display over the demo level, drawn through the world's own frame
// onto the OpenGL device (SDL's off-screen driver) at 800 x 600 from the
// shipped art sets: each panel's orange rim shows where the display placed
// its backdrop, and the scene shows between the panels. The picture is saved
// in the build folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/units/ScopedUnitsHost.h"
#include "ui/2DTextureFont.h"
#include "ui/ArtSet.h"
#include "ui/UITextField.h"

// The program's sanitizer options (Mesa's allocations kept past exit) are
// set once, in GlFrontEndTest.cpp.

namespace {

constexpr int kWidth = 800, kHeight = 600;
// The rim colour of every backdrop of the shipped art.
constexpr int kRim[3] = {0xF1, 0x78, 0x2F};

struct Picture {
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  bool IsRim(int x, int y) const {
    const uint32_t c = pixels[size_t(y) * kWidth + size_t(x)];
    const int rgb[3] = {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    for (int i = 0; i < 3; ++i)
      if (std::abs(rgb[i] - kRim[i]) > 24) return false;
    return true;
  }
};

class HUDPicture : public ::testing::Test {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedUnitsHost<CommandLayerFactory>> m_CommandLayers;
  std::optional<vntest::ScopedUnitsHost<HUDFactory>> m_HUDs;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    m_HUDs.emplace(&UnitsHost::hud, CreateHUD);
    m_CommandLayers.emplace(&UnitsHost::commandLayer, CreateCommandLayer);
  }
  void TearDown() override {
    m_HUDs.reset();
    m_CommandLayers.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
};

TEST_F(HUDPicture, ThePanelsSitWhereTheDisplayPlacesThemWithTheSceneBetween) {
  vntest::ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  vntest::ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CSettingsData mode;
  mode.m_Width = kWidth;
  mode.m_Height = kHeight;
  mode.m_BitsPerPixel = 32;
  ASSERT_TRUE(renderer->Init(nullptr, mode, false));
  world->GetRenderContext()->Init(renderer, nullptr);
  world->LoadLevel("data/levels/demo/demo.ini", nullptr);
  auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(level, nullptr);
  level->SetCameraIndex(0);
  for (int frame = 0; frame < 4; ++frame) world->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);
  auto* hud = dynamic_cast<CHUD*>(level->GetHUD());
  ASSERT_NE(hud, nullptr);

  Picture picture;
  CSurfaceLock* lock = renderer->LockBackBuffer();
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(lock->m_Pixels, nullptr);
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
  const std::string saved = std::string(VN_BUILD_DIR) + "/demo-level-hud-offscreen.tga";
  image.Create(texels.data(), 4, kWidth, kHeight, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, saved.c_str(),
               true);
  EXPECT_TRUE(image.SaveTarga(saved.c_str(), true)) << saved;

  // Every backdrop's rim where the display says it put the backdrop: the
  // middle of its left and top edges, inside the screen.
  const auto& rects = hud->GetPanelRects();
  ASSERT_GE(rects.size(), 4u) << "top left, bottom right, bottom left, top right";
  int onScreen = 0;
  for (const CHUD::PanelRect& r : rects) {
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    if (r.left < 0 || r.top < 0 || r.right > kWidth || r.bottom > kHeight) continue;
    ++onScreen;
    EXPECT_TRUE(picture.IsRim(r.left + 1, midY)) << "left rim of " << r.left << "," << r.top;
    EXPECT_TRUE(picture.IsRim(midX, r.top + 1)) << "top rim of " << r.left << "," << r.top;
  }
  EXPECT_GE(onScreen, 4);
  // The screen's middle shows the scene, not a panel.
  int rim = 0;
  for (int y = 250; y < 350; ++y)
    for (int x = 350; x < 450; ++x) rim += picture.IsRim(x, y) ? 1 : 0;
  EXPECT_EQ(rim, 0);

  // The display's text is drawn with texture fonts in its scene, its art as
  // textures.
  ASSERT_NE(hud->GetArtSet(), nullptr);
  EXPECT_EQ(hud->GetArtSet()->m_UsesTextureFonts, 1);
  ASSERT_NE(hud->GetMoneyText(), nullptr);
  EXPECT_NE(dynamic_cast<C2DTextureFont*>(hud->GetMoneyText()->GetFont()), nullptr);
  // The money ("$0") shows in its field, in the text's orange over the dark
  // panel; the field lies inside the panel, clear of its rim.
  int lettered = 0;
  for (int y = 6; y < 22; ++y)
    for (int x = kWidth - 311; x < kWidth - 210; ++x) lettered += picture.IsRim(x, y) ? 1 : 0;
  EXPECT_GT(lettered, 10) << "no money text drawn";
  world->CloseLevel(true);
}

}  // namespace
