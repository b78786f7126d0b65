// The bitmap editor over plain layers: brushes and their slots, the paint
// colour and its palette, the layer choice, and how mouse events reach the
// brushes (right strokes, the pick that a stroke keeps).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editors/bitmap/3DBitmapEditor.h"
#include "editors/bitmap/BaseBitmapEditor.h"
#include "editors/bitmap/RadialBrush.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "ui/UIInputEvent.h"

namespace {

// Point (0.5, 0.5) falls on the centre pixel when the side is odd: with 33 pixels, 0.5 * 32 = 16.
std::unique_ptr<CBitmapLayerDescriptor> PlainLayer(int32_t side, uint32_t fill) {
  auto layer = std::make_unique<CBitmapLayerDescriptor>();
  std::vector<uint32_t> pixels(size_t(side) * size_t(side), fill);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, uint32_t(side), uint32_t(side), 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                  "layer", true);
  layer->SetTexture(texture.release(), true);
  COrientation toWorld;
  toWorld.SetIdentity();
  toWorld.rows[0].Set(float(side - 1), 0, 0);
  toWorld.rows[1].Set(0, float(side - 1), 0);
  layer->SetLayerToWorld(toWorld, true);
  return layer;
}

// A layer that offers a palette when it becomes current.
struct PaletteLayer : CBitmapLayerDescriptor {
  void ActivateInEditor(CBitmapEditorInterface* editor) override {
    ++activations;
    // Clearing first keeps the entries of the layer that was current before from piling up with
    // these two.
    editor->ClearPalette(false);
    editor->AddPaletteEntry({1, 0, 0, 1, "red"});
    editor->AddPaletteEntry({0, 0, 1, 0.1f, "faint blue"});
  }
  int activations = 0;
};

TEST(BitmapEditor, BrushSlotsClampAndCarryTheColour) {
  CBaseBitmapEditor editor;
  // A null brush is refused with -1 and takes no slot, so the first real brush still gets index 0.
  EXPECT_EQ(editor.AddBrush(nullptr), -1);
  EXPECT_EQ(editor.GetPrimaryBrush(), -1);
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  // Set while there is no brush yet. Brushes added later must pick the colour up, which the packed
  // value below shows: 0.5 * 255 = 127.5 is cut to 0x7F.
  editor.SetPaintColor(colour);
  EXPECT_EQ(editor.AddBrush(std::make_unique<CRadialBrush>()), 0);
  EXPECT_EQ(editor.AddBrush(std::make_unique<CRadialBrush>()), 1);
  EXPECT_EQ(editor.GetPrimaryBrush(), 0);
  ASSERT_NE(editor.GetBrush(0)->GetProperties(), nullptr);
  ASSERT_NE(editor.GetBrush(1)->GetProperties(), nullptr);
  EXPECT_EQ(editor.GetBrush(0)->GetProperties()->packedColour, 0xFFFF7F00u);
  // Indexes out of range go to the nearest brush instead of being refused: with two brushes 7
  // becomes 1 and -3 becomes 0.
  editor.SelectBrush(7);
  EXPECT_EQ(editor.GetPrimaryBrush(), 1);
  editor.SelectBrush(-3);
  EXPECT_EQ(editor.GetPrimaryBrush(), 0);
  editor.SetSecondaryBrush(5);
  EXPECT_EQ(editor.GetSecondaryBrush(), 1);
  EXPECT_EQ(editor.GetBrush(2), nullptr);
  // "BrushSize" 6: radius 3 in both slots; a size of 0 changes nothing.
  editor.SetBrushSize(6.0f);
  EXPECT_FLOAT_EQ(editor.GetBrush(0)->GetProperties()->radius, 3.0f);
  EXPECT_FLOAT_EQ(editor.GetBrush(1)->GetProperties()->radius, 3.0f);
  editor.SetBrushSize(0.0f);
  EXPECT_FLOAT_EQ(editor.GetBrush(1)->GetProperties()->radius, 3.0f);
  editor.DeleteBrushes();
  EXPECT_EQ(editor.GetPrimaryBrush(), -1);
  EXPECT_EQ(editor.GetSecondaryBrush(), -1);
}

TEST(BitmapEditor, PaintColourSnapsToThePaletteWithAlphaCountingLess) {
  CBaseBitmapEditor editor;
  const float free[4] = {0.3f, 0.6f, 0.9f, 0.5f};
  // With no palette the colour is taken as it is and no entry is selected.
  editor.SetPaintColor(free);
  EXPECT_FLOAT_EQ(editor.GetColour()[2], 0.9f);
  EXPECT_EQ(editor.GetPaletteSelection(), -1);

  auto group = std::make_unique<CBitmapLayerGroup>();
  auto layer = std::make_unique<PaletteLayer>();
  // The group takes the layer over on the next line, so the pointer is kept for looking at the
  // activation count.
  PaletteLayer* palette = layer.get();
  group->AddLayer(std::move(layer));
  // Handing over the group makes its first layer current, and that activation fills the palette.
  editor.SetLayerGroup(std::move(group));
  EXPECT_EQ(palette->activations, 1);
  ASSERT_EQ(editor.GetPalette().size(), 2u);
  EXPECT_EQ(editor.GetPaletteSelection(), 0);  // the first entry is chosen as it arrives
  // Red is 0.8 + 0.6 = 1.4 away; faint blue 0.2 + 0.4 in colour and 0.9 in
  // alpha: 1.275 with alpha at three quarters (blue wins), 1.5 in full (red
  // would win).
  const float purple[4] = {0.2f, 0.0f, 0.6f, 1.0f};
  // Snapping replaces the whole colour by the entry's, alpha included, so the alpha of 1 asked for
  // becomes 0.1.
  editor.SetPaintColor(purple);
  EXPECT_EQ(editor.GetPaletteSelection(), 1);
  EXPECT_FLOAT_EQ(editor.GetColour()[3], 0.1f);
  // Red is 0.3 away in colour plus 0.1 * 0.75 in alpha, 0.375 in all. Faint blue is 1.9 plus 0.8 *
  // 0.75, which makes 2.5.
  const float reddish[4] = {0.9f, 0.1f, 0.1f, 0.9f};
  editor.SetPaintColor(reddish);
  EXPECT_EQ(editor.GetPaletteSelection(), 0);
  // An invalid entry keeps the colour and selects the last entry.
  editor.SelectPaletteEntry(9);
  EXPECT_EQ(editor.GetPaletteSelection(), 1);
  EXPECT_FLOAT_EQ(editor.GetColour()[0], 1.0f);
}

TEST(BitmapEditor, LayersActivateOnceAndClampToTheGroup) {
  CBaseBitmapEditor editor;
  // Without a group there is nothing to clamp to, and the index stays at -1.
  editor.SetLayer(2, true);
  EXPECT_EQ(editor.GetLayerIndex(), -1);
  auto group = std::make_unique<CBitmapLayerGroup>();
  std::vector<PaletteLayer*> layers;
  for (int i = 0; i < 3; ++i) {
    auto layer = std::make_unique<PaletteLayer>();
    layers.push_back(layer.get());
    group->AddLayer(std::move(layer));
  }
  editor.SetLayerGroup(std::move(group));
  EXPECT_EQ(editor.GetLayerIndex(), 0);
  // Choosing the layer that is already current must not activate it again, as that would rebuild
  // its palette.
  editor.SetLayer(0, true);
  EXPECT_EQ(layers[0]->activations, 1);
  // Clamped to the last of the three layers, which is then activated as if it had been asked for
  // directly.
  editor.SetLayer(10, false);
  EXPECT_EQ(editor.GetLayerIndex(), 2);
  EXPECT_EQ(layers[2]->activations, 1);
  EXPECT_EQ(editor.GetCurrentLayer(), layers[2]);
}

// The editor with a pick that answers a fixed layer point, recording the
// pick ids it is asked with.
struct ScriptedEditor : C3DBitmapEditor {
  // A pick id of -1 asks for a fresh pick and gets the scripted answer. Any other id is answered
  // with itself, as a pick held to one view would be. The point is the layer's centre each time,
  // so the mouse position in the events does not matter.
  int32_t PickPoint(float point[2], int32_t pickId) override {
    asked.push_back(pickId);
    point[0] = 0.5f;
    point[1] = 0.5f;
    return pickId == -1 ? answer : pickId;
  }
  int32_t answer = 1;
  std::vector<int32_t> asked;
};

UIInputEvent Mouse(int32_t code, uint8_t flags = 0) {
  UIInputEvent e;
  e.control = code;
  e.x = 100.0f;
  e.y = 80.0f;
  e.flags = flags;
  return e;
}

struct EditorFixture : ::testing::Test {
  void SetUp() override {
    auto group = std::make_unique<CBitmapLayerGroup>();
    auto layer = PlainLayer(33, 0);
    plain = layer.get();
    group->AddLayer(std::move(layer));
    // The brush is added before the colour is set, so it gets the colour as an existing brush. The
    // layer's group comes last and then belongs to the editor; plain stays usable only while that
    // group is in place.
    editor.AddBrush(std::make_unique<CRadialBrush>());
    const float red[4] = {1, 0, 0, 1};
    editor.SetPaintColor(red);
    editor.SetLayerGroup(std::move(group));
  }
  uint32_t Centre() {
    int32_t w = 0, h = 0;
    return TexturePixels32(plain->GetTexture(), w, h)[16 * 33 + 16];
  }
  ScriptedEditor editor;
  CBitmapLayerDescriptor* plain = nullptr;
};

TEST_F(EditorFixture, ARightStrokePaintsWithTheSecondaryBrushOrNothing) {
  // Without a secondary brush the right button paints nothing.
  UIInputEvent press = Mouse(kRawMouseRightDown);
  editor.HandleInput(press);
  UIInputEvent release = Mouse(kRawMouseRightUp);
  editor.HandleInput(release);
  EXPECT_EQ(Centre(), 0u);

  const int32_t second = editor.AddBrush(std::make_unique<CRadialBrush>());
  editor.SetSecondaryBrush(second);
  // Written directly into the second brush, because the editor's paint colour would make both
  // brushes red and the pixel could not tell which one had painted.
  editor.GetBrush(second)->GetProperties()->packedColour = 0x000000FFu;
  editor.GetBrush(second)->GetProperties()->colour[3] = 1.0f;
  press = Mouse(kRawMouseRightDown);
  editor.HandleInput(press);
  // The event is taken by reference, and the flag is the editor's way of telling the caller that
  // it was used.
  EXPECT_NE(press.flags & kInputHandled, 0);
  EXPECT_EQ(editor.GetBrush(second)->GetStrokeFlag(), 1);
  EXPECT_EQ(editor.GetBrush(0)->GetStrokeFlag(), 0);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
  release = Mouse(kRawMouseRightUp);
  editor.HandleInput(release);
  EXPECT_EQ(editor.GetBrush(second)->GetStrokeFlag(), 0);

  // The left button paints with the primary brush again.
  UIInputEvent left = Mouse(kRawMouseLeftDown);
  editor.HandleInput(left);
  EXPECT_EQ(editor.GetBrush(0)->GetStrokeFlag(), 1);
  // Opaque red replaces the opaque blue of the right stroke: at equal alpha the colour is that of
  // the later brush.
  EXPECT_EQ(Centre(), 0xFFFF0000u);
}

TEST_F(EditorFixture, AStrokeKeepsTheViewItBeganOn) {
  editor.answer = 1;  // the flat view
  UIInputEvent press = Mouse(kRawMouseLeftDown);
  editor.HandleInput(press);
  for (int i = 0; i < 3; ++i) {
    // The scripted answer changes in the middle of the stroke. If a drag picked afresh with -1,
    // the stroke would jump to the other view and the list below would hold more than one -1.
    editor.answer = 0;  // the terrain would answer now
    UIInputEvent move = Mouse(kRawMouseDrag);
    editor.HandleInput(move);
  }
  UIInputEvent release = Mouse(kRawMouseLeftUp);
  editor.HandleInput(release);
  // One fresh pick for the press, then id 1 for the three drags and for the release, which still
  // belongs to the stroke.
  EXPECT_EQ(editor.asked, (std::vector<int32_t>{-1, 1, 1, 1, 1}));
  // After the release the next press picks afresh.
  editor.asked.clear();
  UIInputEvent again = Mouse(kRawMouseLeftDown);
  editor.HandleInput(again);
  EXPECT_EQ(editor.asked, (std::vector<int32_t>{-1}));
  EXPECT_EQ(editor.GetPickId(), 0);
}

TEST_F(EditorFixture, ShiftCtrlClickTakesTheColourUnderThePoint) {
  auto group = std::make_unique<CBitmapLayerGroup>();
  // The first layer has zero alpha at the point, so it is passed over although its colour is
  // white. The pick goes on to the next layer and makes that one current.
  group->AddLayer(PlainLayer(33, 0x00FFFFFFu));  // invisible everywhere
  group->AddLayer(PlainLayer(33, 0xFF336699u));
  editor.SetLayerGroup(std::move(group));
  EXPECT_EQ(editor.GetLayerIndex(), 0);
  UIInputEvent click = Mouse(kRawMouseLeftDown, kInputShift | kInputCtrl);
  editor.HandleInput(click);
  EXPECT_EQ(editor.GetLayerIndex(), 1);
  // 0x33 / 255 is 0.2 and 0x99 / 255 is 0.6; channels are turned into the range 0 to 1.
  EXPECT_NEAR(editor.GetColour()[0], 0x33 / 255.0f, 1e-6f);
  EXPECT_NEAR(editor.GetColour()[2], 0x99 / 255.0f, 1e-6f);
  // The click only takes the colour. Were it passed on to the brush as well, it would begin a
  // stroke and paint over the pixel just read.
  EXPECT_EQ(editor.GetBrush(0)->GetStrokeFlag(), 0);
}

}  // namespace
