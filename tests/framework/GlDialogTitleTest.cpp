// A dialog's title drawn through the OpenGL device (SDL's off-screen driver)
// with a TrueType font: read back from the back buffer, its ink lies where
// the font's metrics and the title's layout put it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/world/UIDragableElement.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "ui/Font.h"
#include "ui/FontManager.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class GlDialogTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
};

TEST_F(GlDialogTitle, TheTitleInkLiesWhereTheMetricsSay) {
  vntest::ScopedTempDir dir;
  auto world = std::make_unique<vntest::TestWorld>(nullptr);
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CSettingsData mode;
  mode.m_Width = kWidth;
  mode.m_Height = kHeight;
  mode.m_BitsPerPixel = 32;
  ASSERT_TRUE(renderer->Init(nullptr, mode, false));
  world->GetRenderContext()->Init(renderer, nullptr);

  CFontManager fonts;
  CFont* font = fonts.GetFont("arial", false, 16, CColor(0xFFFFFF));
  auto dialog = std::make_unique<CUIDragableElement>();
  dialog->SetRect({0, 0, 200, 100});
  dialog->SetDragRect({0, 0, 200, 30});
  dialog->SetPosition(40, 50);
  dialog->SetTitle("Objective", font);
  auto* title = dynamic_cast<CUILabel*>(dialog->GetFrameManager()->FindElement(3));
  ASSERT_NE(title, nullptr);

  renderer->Clear(true, true, 0xFF000000u);
  CSurfaceLock* lockWord = nullptr;
  dialog->Render(world->GetRenderContext(), &lockWord);
  CSurfaceLock* lock = lockWord != nullptr ? lockWord : renderer->LockBackBuffer();
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(lock->m_Pixels, nullptr);
  int inkLeft = kWidth, inkRight = -1, inkTop = kHeight, inkBottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                        size_t(y) * lock->m_Pitch);
    for (int x = 0; x < kWidth; ++x) {
      if ((row[x] & 0xFFFFFFu) == 0) continue;
      inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
      inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
    }
  }
  renderer->UnlockBackBuffer();

  // The label's box on the screen, and the text's extent from the metrics.
  const int left = 40 + title->m_Rect[0], top = 50 + title->m_Rect[1];
  const int width = font->GetTextWidth("Objective", -1, true);
  const int height = font->GetLineHeight();
  ASSERT_GE(inkRight, 0) << "no ink";
  EXPECT_GE(inkLeft, left);
  EXPECT_LE(inkLeft, left + 3);  // the "O"'s left bearing
  EXPECT_LT(inkRight, left + width);
  EXPECT_GE(inkRight, left + width - 4);  // the "e"'s right bearing
  EXPECT_GE(inkTop, top);
  EXPECT_LT(inkBottom, top + height);
  // Capitals reach from about the ascent's top quarter to the baseline.
  EXPECT_LE(inkTop, top + height / 3);
  EXPECT_GE(inkBottom, top + height / 2);
}

}  // namespace
