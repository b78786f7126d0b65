// The demo screen of the 3D interface on the OpenGL device (SDL's off-screen
// driver): drawn from its own camera with a line of 3D text on its button,
// whose glyphs show where the font's quads put them, and picked at the
// button's pixel. The picture is kept in the build folder
// ("gl_screen_test.ppm") for a look.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../render/device/ShaderFragments.h"
#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/SettingsData.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "framework/application/EngineServices.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "ui/3DText.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A control that draws its line of text, as a text field draws its lines.
class TextControl : public C3DUIElement {
 public:
  explicit TextControl(C3DText* text) : C3DUIElement("Text"), m_Text(text) {}
  void Render(CRenderContext* context) override { m_Text->Render(context); }

 private:
  C3DText* m_Text;
};

class ScreenGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    vntest::InstallShaderFragments();
    const std::filesystem::path from = std::filesystem::path(VN_BUILD_DIR) / "data/ui/test";
    std::filesystem::create_directories("data/ui/test");
    for (const char* file : {"screen.mesh", "screen_materials.mob", "screen.bsnd"})
      std::filesystem::copy_file(from / file, std::filesystem::path("data/ui/test") / file);
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer.Init(nullptr, mode, false));
    m_Context.Init(&m_Renderer, nullptr);
    // The game's loaders: the screen's textures come through them.
    RegisterEngineServices();
    m_KeptHooks = GetUI3DHooks();
    RegisterUI3DToolkit();
    m_KeptTable = GetResourceTable();
    SetResourceTable(&m_Resources);
  }
  void TearDown() override {
    if (m_KeptTable != nullptr || GetResourceTable() == &m_Resources) SetResourceTable(m_KeptTable);
    GetUI3DHooks() = m_KeptHooks;
    m_Context.SetEnvironment(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  std::vector<uint32_t> ReadPicture() {
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer.LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    m_Renderer.UnlockBackBuffer();
    return pixels;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  CD3DRasterizer m_Renderer;
  CRenderContext m_Context;
  CResourceTable m_Resources;
  CResourceTable* m_KeptTable = nullptr;
  UI3DHooks m_KeptHooks;
};

// The screen pixel of a point seen by the screen's camera.
void Project(const CCamera& camera, const C3DVector& p, float& x, float& y) {
  const COrientation& o = camera.m_Orientation;
  const C3DVector d = p - o.position;
  const float depth = d.Dot(o.rows[0]);
  const float u = -d.Dot(o.rows[1]) / (depth * camera.m_TanHalfFov);
  const float v = -d.Dot(o.rows[2]) / (depth * camera.m_TanHalfFov);
  // View coordinates are both in widths: x = W/2 (1 + u), y = H/2 + W/2 v.
  x = 0.5f * float(kWidth) * (1.0f + u);
  y = 0.5f * float(kHeight) + 0.5f * float(kWidth) * v;
}

// With VN_KEEP_PICTURES set, the picture goes into that folder for a look.
void KeepPicture(const std::vector<uint32_t>& picture, const char* name) {
  const char* keep = std::getenv("VN_KEEP_PICTURES");
  if (keep == nullptr) return;
  const std::string path = std::string(keep) + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
  for (uint32_t p : picture) {
    const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

bool IsWhite(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && (pixel & 0xFF) > 200;
}

TEST_F(ScreenGl, TheDemoScreenShowsItsTextWhereTheFontPutsItsGlyphs) {
  C3DUIManager manager;
  ASSERT_EQ(manager.LoadMesh("data/ui/test/screen.mesh", true), 0);
  ASSERT_NE(manager.GetCamera(), nullptr) << "the screen's camera joint";
  C3DUIElement* ok = manager.FindChildAnywhere("Ok");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(ok->GetNode(), nullptr);
  EXPECT_NE(manager.FindChildAnywhere("Title"), nullptr);

  CTextureFontManager fonts;
  CTextureFont* font = fonts.GetFont("DejaVu Sans", false, false);
  ASSERT_NE(font->GetTexture(), nullptr);
  C3DText text(font);
  // On the button's face towards the camera, reading left to right as the
  // camera sees it (its +y is the camera's left).
  COrientation face;
  face.rows[0].Set(-1, 0, 0);
  face.rows[1].Set(0, -1, 0);
  face.position.Set(0.95f, 1.2f, 0.35f);
  text.AttachTo(ok->GetNode(), &face);
  text.SetSize(0.7f);
  text.SetText("IIII");
  ASSERT_NE(text.GetSourceMesh(), nullptr);
  manager.AddChild(std::make_unique<TextControl>(&text));

  manager.Render(&m_Context);
  const std::vector<uint32_t> picture = ReadPicture();
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight);
  KeepPicture(picture, "gl_screen_test.ppm");

  // Each glyph's quad, carried through the text's frame into the world and
  // onto the screen: the middle of its stem is ink, the gap before the next
  // glyph is not.
  float width = 0, positions[4 * 12], uvs[4 * 8];
  ASSERT_EQ(font->BuildQuads("IIII", width, nullptr, 4, positions, uvs), 4);
  const COrientation frame = ok->GetNode()->GetWorldTransform().Compose(face);
  int inked = 0;
  for (int q = 0; q < 4; ++q) {
    const float* p = positions + 12 * q;
    const float along = 0.5f * (p[1] + p[4]) * 0.7f, up = -0.55f * 0.7f;
    float x = 0, y = 0;
    Project(*manager.GetCamera(), frame.TransformPoint(C3DVector(0, along, up)), x, y);
    const uint32_t pixel = picture[size_t(std::lround(y)) * kWidth + size_t(std::lround(x))];
    if (IsWhite(pixel)) ++inked;
    const float gap = (p[4] + 0.5f * (p[4] - p[1])) * 0.7f;
    if (q < 3) {
      Project(*manager.GetCamera(), frame.TransformPoint(C3DVector(0, gap, up)), x, y);
      EXPECT_FALSE(IsWhite(picture[size_t(std::lround(y)) * kWidth + size_t(std::lround(x))])) << "gap " << q;
    }
  }
  EXPECT_EQ(inked, 4) << "every glyph's stem is drawn where its quad lies";
  // The group's white collision box lies over the backdrop, hidden.
  const uint32_t backdrop = picture[size_t(100) * kWidth + 100];
  EXPECT_NEAR(int(backdrop & 0xFF), 0x50, 8)
      << std::hex << backdrop << ": the backdrop, not the collision box";
  EXPECT_NEAR(int((backdrop >> 16) & 0xFF), 0x20, 8) << std::hex << backdrop;

  // The button in the middle of the screen is picked there; the corner shows
  // nothing of the screen.
  EXPECT_TRUE(manager.PickMeshes(kWidth / 2, kHeight / 2));
  EXPECT_TRUE(ok->HitTest(kWidth / 2, kHeight / 2));
  EXPECT_FALSE(manager.PickMeshes(5, 5));
  text.Clear();
}

}  // namespace

namespace {

// The parameter editor's demo screen as the editor opens it: every type's
// panel hidden but the one of the selected node. The picture is kept as
// "gl_paramedit_test.ppm" for a look.
TEST_F(ScreenGl, TheParameterEditorsScreenShowsItsTreeControlsAndOnlyTheShownPanel) {
  std::filesystem::create_directories("data/ui/paramedit");
  std::filesystem::copy(std::filesystem::path(VN_BUILD_DIR) / "data/ui/paramedit", "data/ui/paramedit",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  C3DUIManager manager;
  ASSERT_EQ(manager.LoadMesh("data/ui/paramedit/paramedit.mesh", true), 0);
  ASSERT_NE(manager.GetCamera(), nullptr);
  for (const char* panel : {"SingleValue", "BooleanEdit", "EnumEdit", "VectorEdit", "RGBEdit", "3DVectorEdit",
                            "4DVectorEdit", "OrientationEdit", "BoxEdit", "PathEdit"}) {
    C3DUIElement* control = manager.FindChildAnywhere(panel);
    ASSERT_NE(control, nullptr) << panel;
    control->SetState(C3DUIElement::kStateHidden);
  }
  manager.FindChildAnywhere("SingleValue")->SetState(C3DUIElement::kStateNormal);

  manager.Render(&m_Context);
  const std::vector<uint32_t> picture = ReadPicture();
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight);
  KeepPicture(picture, "gl_paramedit_test.ppm");
  const auto at = [&](const C3DVector& point) {
    float x = 0, y = 0;
    Project(*manager.GetCamera(), point, x, y);
    return picture[size_t(std::lround(y)) * kWidth + size_t(std::lround(x))];
  };
  const uint32_t backdrop = at(C3DVector(2.0f, 0.1f, -2.95f));
  const auto differs = [](uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d > 12;
  };
  // The tree's panel on the left, the Save and Done buttons and the shown
  // panel stand out from the backdrop; where the hidden panels lie below
  // the shown one, the backdrop shows.
  EXPECT_TRUE(differs(at(C3DVector(1.85f, 1.95f, 0.0f)), backdrop)) << std::hex << backdrop;
  EXPECT_TRUE(differs(at(C3DVector(1.7f, -2.65f, 1.05f)), backdrop)) << "Save";
  EXPECT_TRUE(differs(at(C3DVector(1.7f, -3.45f, 1.05f)), backdrop)) << "Done";
  EXPECT_TRUE(differs(at(C3DVector(1.85f, -1.4f, -0.7f)), backdrop)) << "the shown panel";
  EXPECT_FALSE(differs(at(C3DVector(1.85f, -1.4f, -2.2f)), backdrop)) << "a hidden panel";
}

}  // namespace
