// The demo screen of the 3D interface on the OpenGL device (SDL's off-screen
// driver): drawn from its own camera with a line of 3D text on its button,
// whose glyphs show where the font's quads put them, and picked at the
// button's pixel; then every control of it drawn and worked with the mouse
// and the keyboard as a player works them. The pictures are kept in the
// build folder ("ui-controls-before.tga", "ui-controls-after.tga") for a
// look.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <algorithm>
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
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/bitmap/3DBitmapEditor.h"
#include "editors/bitmap/RadialBrush.h"
#include "editors/ui3d/3DCycleControl.h"
#include "editors/ui3d/3DDropBox.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/3DUIScrollTreeControl.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "editors/ui3d/UI3DTextLine.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "ui/UIInputEvent.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UIMeshCarrier.h"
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
    std::filesystem::copy(from, "data/ui/test", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories("data/textures");
    std::filesystem::copy_file(std::filesystem::path(VN_BUILD_DIR) / "data/textures/treelinks.tga",
                               "data/textures/treelinks.tga");
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer.Init(nullptr, mode, false));
    m_Context.Init(&m_Renderer, nullptr);
    // The game's loaders (installed for the test program as at start-up):
    // the screen's textures come through them.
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

// The pointer as the controls read it, and the fonts their text lines use.
struct Pointer {
  int32_t x = 5, y = 5;
  bool down = false;
};
Pointer g_Pointer;
CTextureFontManager* g_Fonts = nullptr;

void SaveTarga(const std::vector<uint32_t>& picture, const char* name) {
  std::vector<uint32_t> texels(picture.size());
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = picture[i] | 0xFF000000u;
  CTexture image;
  image.Create(texels.data(), 4, kWidth, kHeight, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name, true);
  const std::string path = std::string(VN_BUILD_DIR) + "/" + name;
  EXPECT_TRUE(image.SaveTarga(path.c_str(), true)) << path;
}

// Pixels of the rectangle (corners in pixels) whose colour is near the
// given one.
int CountNear(const std::vector<uint32_t>& picture, int x0, int y0, int x1, int y1, uint32_t colour, int tolerance) {
  int count = 0;
  for (int y = std::max(0, std::min(y0, y1)); y <= std::min(kHeight - 1, std::max(y0, y1)); ++y)
    for (int x = std::max(0, std::min(x0, x1)); x <= std::min(kWidth - 1, std::max(x0, x1)); ++x) {
      const uint32_t p = picture[size_t(y) * kWidth + size_t(x)];
      bool near = true;
      for (int shift : {16, 8, 0})
        near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
      if (near) ++count;
    }
  return count;
}

TEST_F(ScreenGl, EveryControlOfTheDemoScreenDrawsAndAnswersThePlayer) {
  CTextureFontManager fonts;
  g_Fonts = &fonts;
  g_Pointer = Pointer();
  UI3DHooks& hooks = GetUI3DHooks();
  hooks.createText = [](const char* face, bool bold, bool italic) -> std::unique_ptr<CUITextLine> {
    return std::make_unique<CUI3DTextLine>(g_Fonts->GetFont(face, bold, italic));
  };
  hooks.readMouse = [](int32_t& x, int32_t& y, bool& down) {
    x = g_Pointer.x;
    y = g_Pointer.y;
    down = g_Pointer.down;
  };
  hooks.playSound = [](int32_t, bool) { return int32_t(-1); };
  hooks.stopSound = [](int32_t) {};

  C3DUIManager manager;
  ASSERT_EQ(manager.LoadMesh("data/ui/test/screen.mesh", true), 0);
  ASSERT_EQ(manager.LoadMesh("data/ui/test/badge.mesh", false), 1);
  const CCamera& camera = *manager.GetCamera();
  auto* ok = dynamic_cast<C3DUIButton*>(manager.FindChildAnywhere("Ok"));
  auto* notes = dynamic_cast<C3DUITextField*>(manager.FindChildAnywhere("Notes"));
  auto* dial = dynamic_cast<C3DCycleControl*>(manager.FindChildAnywhere("Dial"));
  auto* list = dynamic_cast<C3DScrollListBox*>(manager.FindChildAnywhere("List"));
  auto* browser = dynamic_cast<C3DUIScrollTreeControl*>(manager.FindChildAnywhere("Browser"));
  auto* choice = dynamic_cast<C3DDropBox*>(manager.FindChildAnywhere("Choice"));
  auto* slider = dynamic_cast<C3DScrollBar*>(manager.FindChildAnywhere("Slider"));
  ASSERT_TRUE(ok && notes && dial && list && browser && choice && slider);
  C3DUITreeControl* tree = browser->GetTree();
  ASSERT_NE(tree, nullptr);

  // What the screen's owner puts in: list lines, tree nodes, drop box entries.
  for (const char* line : {"Pine", "Fir", "Oak", "Birch", "Brush", "Scrub"}) list->GetTextField()->AddLine(line);
  list->SetCurrentLine(0);
  C3DUITreeControl::Node* crews = tree->AddItem(tree->GetRoot(), "Crews", 0, 99);
  tree->AddItem(crews, "Hotshots", 0, 99);
  tree->AddItem(crews, "Engines", 0, 99);
  tree->AddItem(tree->GetRoot(), "Aircraft", 0, 99);
  tree->SetExpanded(crews, true);
  for (const char* entry : {"Calm", "Breeze", "Gale"}) choice->AddItem(entry);

  const auto pixel = [&camera](const C3DVector& p) {
    float x = 0, y = 0;
    Project(camera, p, x, y);
    return std::array<int32_t, 2>{int32_t(std::lround(x)), int32_t(std::lround(y))};
  };
  const auto send = [&manager](int32_t code, const std::array<int32_t, 2>& at) {
    UIInputEvent event;
    event.control = code;
    event.x = float(at[0]);
    event.y = float(at[1]);
    manager.HandleInput(&event);
  };
  const auto frames = [&manager](int count) {
    for (int i = 0; i < count; ++i) manager.Tick(0.05f);
  };
  // Pressed and released over the point, a frame at each step.
  const auto click = [&](const C3DVector& p) {
    const std::array<int32_t, 2> at = pixel(p);
    g_Pointer = {at[0], at[1], true};
    send(kRawMouseLeftDown, at);
    frames(1);
    send(kRawMouseLeftUp, at);
    g_Pointer.down = false;
    frames(1);
  };
  const auto type = [&](const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      UIInputEvent event;
      event.control = 0;
      event.keyCode = std::isalpha(static_cast<unsigned char>(*c)) ? std::toupper(*c) : 0x20;
      event.character = *c;
      manager.HandleInput(&event);
    }
  };
  const auto render = [&]() {
    manager.Render(&m_Context);
    return ReadPicture();
  };

  frames(2);
  const std::vector<uint32_t> before = render();
  ASSERT_EQ(before.size(), size_t(kWidth) * kHeight);
  SaveTarga(before, "ui-controls-before.tga");

  // Every control shows where the screen puts it: the dial (teal), the
  // list and tree panels with their text, the slider's nub, the badge on
  // its dock, the drop box's label and button; the drop box's list waits
  // hidden.
  const auto near = [&](const std::vector<uint32_t>& picture, const C3DVector& a, const C3DVector& b,
                        uint32_t colour, int tolerance = 12) {
    const auto p = pixel(a), q = pixel(b);
    return CountNear(picture, p[0], p[1], q[0], q[1], colour, tolerance);
  };
  const C3DVector dialAt(1.0f, -3.1f, 2.3f), dialStepped(1.0f, -3.5f, 2.3f);
  EXPECT_GT(near(before, dialAt, dialAt, 0x30A0A0), 0) << "the dial at state 0";
  EXPECT_GT(near(before, {0.9f, -0.8f, -2.45f}, {0.9f, -0.8f, -2.45f}, 0xD0D0D0), 0) << "the slider's nub";
  EXPECT_GT(near(before, {0.8f, 1.15f, -1.4f}, {0.8f, 1.15f, -1.4f}, 0xE0C020), 0) << "the badge on its dock";
  EXPECT_GT(near(before, {1.0f, 1.5f, -1.85f}, {1.0f, 1.5f, -1.85f}, 0x8060C0), 0) << "the drop box's button";
  EXPECT_EQ(near(before, {0.9f, 3.0f, -2.7f}, {0.9f, 3.0f, -2.7f}, 0x304860), 0) << "its list is closed";
  EXPECT_EQ(near(before, {0.85f, 4.1f, -2.2f}, {0.85f, 1.9f, -3.3f}, 0xFFFFFF, 60), 0)
      << "and its entries with it";
  const C3DVector notesTopLeft(0.95f, 1.4f, 2.55f), notesBottomRight(0.95f, -1.4f, 1.25f);
  // (The text's own colour does not reach the picture yet: lines draw white.)
  const int inkBefore = near(before, notesTopLeft, notesBottomRight, 0xFFFFFF, 60);
  EXPECT_EQ(inkBefore, 0) << "the notes start empty";
  EXPECT_GT(CountNear(before, pixel({0.9f, 4.1f, 1.2f})[0], pixel({0.9f, 4.1f, 1.2f})[1],
                      pixel({0.9f, 2.3f, -1.2f})[0], pixel({0.9f, 2.3f, -1.2f})[1], 0xFFFFFF, 60),
            20)
      << "the list's lines are drawn";
  EXPECT_GT(CountNear(before, pixel({0.9f, -2.0f, 1.2f})[0], pixel({0.9f, -2.0f, 1.2f})[1],
                      pixel({0.9f, -4.0f, -1.2f})[0], pixel({0.9f, -4.0f, -1.2f})[1], 0xFFFFFF, 60),
            20)
      << "the tree's labels are drawn";

  // A click at the button's pixel selects it.
  const std::array<int32_t, 2> okPixel = pixel({1.0f, 0.0f, 0.3f});
  EXPECT_TRUE(ok->HitTest(okPixel[0], okPixel[1]));
  click({1.0f, 0.0f, 0.3f});
  EXPECT_TRUE(ok->IsSelected());

  // The dial steps forward to state 1 and moves there.
  click(dialAt);
  EXPECT_EQ(dial->GetCycleState(), 1);

  // The slider's nub dragged three quarters along the track: the bar snaps
  // to stop 3.
  const std::array<int32_t, 2> nub = pixel({0.9f, -0.8f, -2.45f});
  const std::array<int32_t, 2> target = pixel({0.9f, -0.8f - 0.75f * 3.2f, -2.45f});
  g_Pointer = {nub[0], nub[1], true};
  send(kRawMouseLeftDown, nub);
  for (int step = 1; step <= 4; ++step) {
    g_Pointer.x = nub[0] + (target[0] - nub[0]) * step / 4;
    frames(1);
  }
  send(kRawMouseLeftUp, target);
  g_Pointer.down = false;
  EXPECT_EQ(slider->GetStop(), 3);
  EXPECT_FLOAT_EQ(slider->GetPosition(), 0.75f);

  // Text typed into the notes field after a click on it.
  click({0.95f, 0.0f, 2.3f});
  EXPECT_EQ(notes->GetState(), C3DUIElement::kStateSelected);
  type("Smoke ahead");
  EXPECT_STREQ(notes->GetLine(0), "Smoke ahead");

  // A click on the list's third line makes it current; the highlight goes
  // with it.
  click({0.9f, 3.2f, 1.2f - 2.5f * 0.6f});
  EXPECT_EQ(list->GetCurrentLine(), 2);

  // The tree: a press on "Aircraft" (row 3) selects it.
  const std::array<int32_t, 2> aircraft = pixel({0.9f, -2.8f, 1.2f - 3.5f * 0.6f});
  send(kUIMouseLeftPress, aircraft);
  EXPECT_EQ(tree->GetSelectedRow(), 3);

  // The drop box opens with its button; a click on its second entry chooses
  // it and closes the list.
  click({1.0f, 1.5f, -1.85f});
  EXPECT_TRUE(choice->IsOpen());
  click({0.85f, 3.0f, -2.1f - 1.5f * 0.4f});
  frames(1);
  EXPECT_EQ(choice->GetSelection(), 1);
  EXPECT_FALSE(choice->IsOpen());

  // The pointer rests away from the screen while the changes finish.
  g_Pointer = Pointer();
  frames(20);
  const std::vector<uint32_t> after = render();
  ASSERT_EQ(after.size(), size_t(kWidth) * kHeight);
  SaveTarga(after, "ui-controls-after.tga");

  // The typed words stand on the field's first row, left to right: ink
  // along the row, none below it.
  const float rowMiddle = 2.55f - 0.5f * (1.3f / 3.0f);
  EXPECT_GT(near(after, {0.95f, 1.4f, 2.55f}, {0.95f, -0.5f, rowMiddle - 0.2f}, 0xFFFFFF, 60), 150)
      << "the typed text shows in the notes field";
  EXPECT_EQ(near(after, {0.95f, 1.4f, 1.9f}, {0.95f, -1.4f, 1.25f}, 0xFFFFFF, 60), 0)
      << "only the first row holds text";
  EXPECT_GT(near(after, dialStepped, dialStepped, 0x30A0A0), 0) << "the dial stands at state 1";
  EXPECT_EQ(near(after, {0.9f, -0.8f, -2.45f}, {0.9f, -0.8f, -2.45f}, 0xD0D0D0), 0) << "the nub left its start";
  EXPECT_GT(near(after, {0.9f, -3.2f, -2.45f}, {0.9f, -3.2f, -2.45f}, 0xD0D0D0), 0) << "the nub at stop 3";
  EXPECT_GT(near(after, {0.96f, 2.4f, 1.2f - 2.1f * 0.6f}, {0.96f, 2.4f, 1.2f - 2.1f * 0.6f}, 0x5868A0), 0)
      << "the highlight behind the third line";
  g_Fonts = nullptr;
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

namespace {

// The bitmap editor's screen on the OpenGL device: the flat view shows the
// current layer's texels frame after frame (the texture cache frees a
// bitmap's texels after its first upload unless the bitmap keeps them, which
// once left the view empty from the second frame on and the brushes with
// nothing to paint), and a click on the view paints the layer, which the next
// frame shows.
TEST_F(ScreenGl, TheBitmapEditorsFlatViewShowsItsLayerAndAStrokeOnIt) {
  std::filesystem::create_directories("data/ui/paramedit");
  std::filesystem::copy(std::filesystem::path(VN_BUILD_DIR) / "data/ui/paramedit", "data/ui/paramedit",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  constexpr int32_t kSide = 32;
  constexpr uint32_t kLayer = 0xFF3080C0u, kPaint = 0xFFE04010u;
  auto group = std::make_unique<CBitmapLayerGroup>();
  {
    auto layer = std::make_unique<CBitmapLayerDescriptor>();
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, kLayer);
    auto texture = std::make_unique<CTexture>();
    texture->Create(pixels.data(), 4, kSide, kSide, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "layer", true);
    layer->SetTexture(texture.release(), true);
    COrientation toWorld;
    toWorld.SetIdentity();
    toWorld.rows[0].Set(float(kSide - 1), 0, 0);
    toWorld.rows[1].Set(0, float(kSide - 1), 0);
    layer->SetLayerToWorld(toWorld, true);
    group->AddLayer(std::move(layer));
  }
  // The screen's captions in the screen font.
  CTextureFontManager fonts;
  g_Fonts = &fonts;
  GetUI3DHooks().createText = [](const char* face, bool bold, bool italic) -> std::unique_ptr<CUITextLine> {
    return std::make_unique<CUI3DTextLine>(g_Fonts->GetFont(face, bold, italic));
  };
  C3DBitmapEditor editor;
  editor.BuildUI();
  C3DUIManager* manager = editor.Get3DUIManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->GetCamera(), nullptr);
  editor.AddBrush(std::make_unique<CRadialBrush>());
  const float paint[4] = {0xE0 / 255.0f, 0x40 / 255.0f, 0x10 / 255.0f, 1.0f};
  editor.SetPaintColor(paint);
  editor.SetBrushSize(6.0f);
  editor.SetLayerGroup(std::move(group));
  ASSERT_NE(editor.GetCurrentLayer(), nullptr);

  // The flat view's face (x 1.5 of the screen, y -3.8 .. 0.8, z -2.8 .. 1.8)
  // in the picture: its middle, and a point near its corner (u, v) = (0.1,
  // 0.1) of the layer, away from the stroke.
  const auto pixelAt = [&](float u, float v) {
    float x = 0, y = 0;
    Project(*manager->GetCamera(), C3DVector(1.5f, -3.8f + 4.6f * u, -2.8f + 4.6f * v), x, y);
    return std::array<int32_t, 2>{int32_t(std::lround(x)), int32_t(std::lround(y))};
  };
  const std::array<int32_t, 2> middle = pixelAt(0.5f, 0.5f), corner = pixelAt(0.1f, 0.1f);
  const auto frame = [&]() {
    editor.Render(&m_Context, nullptr);
    return ReadPicture();
  };
  const auto near = [](uint32_t pixel, uint32_t colour) {
    for (int shift : {16, 8, 0})
      if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 16) return false;
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint32_t> picture = frame();
    ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight);
    const uint32_t shown = picture[size_t(middle[1]) * kWidth + size_t(middle[0])];
    EXPECT_TRUE(near(shown, kLayer)) << "frame " << i << ": " << std::hex << shown << " where the layer shows";
  }
  int32_t w = 0, h = 0;
  ASSERT_NE(TexturePixels32(editor.GetCurrentLayer()->GetTexture(), w, h), nullptr)
      << "the layer's texels after its uploads";

  // A click on the view's middle paints there.
  for (int32_t code : {kRawMouseLeftDown, kRawMouseLeftUp}) {
    UIInputEvent event;
    event.control = code;
    event.x = float(middle[0]);
    event.y = float(middle[1]);
    editor.HandleInput(event);
  }
  const uint32_t* texels = TexturePixels32(editor.GetCurrentLayer()->GetTexture(), w, h);
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(texels[size_t(kSide / 2) * kSide + kSide / 2], kPaint);
  const std::vector<uint32_t> after = frame();
  KeepPicture(after, "gl_bitmap_editor_test.ppm");
  const uint32_t painted = after[size_t(middle[1]) * kWidth + size_t(middle[0])];
  EXPECT_TRUE(near(painted, kPaint)) << std::hex << painted << " where the stroke was";
  const uint32_t untouched = after[size_t(corner[1]) * kWidth + size_t(corner[0])];
  EXPECT_TRUE(near(untouched, kLayer)) << std::hex << untouched << " away from it";

  // A layer that cannot be saved by itself hides the Save button, and its
  // caption goes with it: no white letters where the button was.
  const auto captionPixels = [&](const std::vector<uint32_t>& picture) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Project(*manager->GetCamera(), C3DVector(1.55f, 3.8f, 2.0f), x0, y0);
    Project(*manager->GetCamera(), C3DVector(1.55f, 1.2f, 1.4f), x1, y1);
    int count = 0;
    for (int y = std::max(0, int(std::min(y0, y1))); y < std::min(kHeight, int(std::max(y0, y1))); ++y)
      for (int x = std::max(0, int(std::min(x0, x1))); x < std::min(kWidth, int(std::max(x0, x1))); ++x)
        count += IsWhite(picture[size_t(y) * kWidth + size_t(x)]) ? 1 : 0;
    return count;
  };
  EXPECT_GT(captionPixels(after), 10) << "the Save button's caption";
  editor.SetSaveHidden(1);
  EXPECT_EQ(captionPixels(frame()), 0) << "the hidden Save button's caption";
}

}  // namespace
