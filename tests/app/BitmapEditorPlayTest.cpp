// The terrain bitmap editor on a scratch copy of the demo level, headless:
// each of the three set-ups opens through the access code's opener, paints
// one stroke, changes the terrain under the stroke and nowhere else, saves,
// and the reloaded level keeps the change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "editors/bitmap/3DBitmapEditor.h"
#include "framework/level/GameLevel.h"
#include "framework/world/DebugSwitches.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "ui/UIInputEvent.h"
#include "units/MoveToAction.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// Gives each test its own copy of the demo data and a world loaded from it. Paths are relative, so
// what a test saves goes into that copy, and a second Load reads it back.
class BitmapEditorPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    Load();
  }
  void TearDown() override {
    Close();
    world.reset();
  }
  void Load() {
    // The old world is destroyed before the new one is built; assigning alone would build the new
    // one while the old one still existed.
    world.reset();
    world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    world->LoadLevel("data/levels/demo/demo.ini", nullptr);
    ASSERT_NE(world->GetLevel(), nullptr);
    ASSERT_NE(world->GetLevel()->GetPatchGrid(), nullptr);
  }
  // The tests use mode 1 for ground types, 2 for plants and 3 for heights. A function that returns
  // a value cannot use the ASSERT macros, so this one may return null and the tests assert on the
  // result themselves.
  C3DBitmapEditor* Open(int mode) {
    EXPECT_TRUE(OpenBitmapEditor(mode));
    auto* editor = dynamic_cast<C3DBitmapEditor*>(CBaseBitmapEditor::GetActive());
    EXPECT_NE(editor, nullptr);
    return editor;
  }
  void Close() {
    if (CBaseBitmapEditor* editor = CBaseBitmapEditor::GetActive()) {
      // Marking the editor dead is only the first half: the layer tick, with no input and no time
      // passing, lets the world drop it. The check below then proves that it is gone. Without an
      // open editor this does nothing, so TearDown may call it after a test that has already
      // closed its own.
      dynamic_cast<C3DBitmapEditor*>(editor)->MarkDead();
      std::vector<UIInputEvent> none;
      world->TickLayers(none, 0.0f);
    }
    EXPECT_EQ(CBaseBitmapEditor::GetActive(), nullptr);
  }
  // One stroke of the primary brush across layer points a to b.
  void Stroke(C3DBitmapEditor* editor, float ax, float ay, float bx, float by) {
    CBaseBrush* brush = editor->GetBrush(editor->GetPrimaryBrush());
    CBitmapLayerDescriptor* layer = editor->GetCurrentLayer();
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(layer, nullptr);
    // Events go straight to the brush instead of through the user interface. The flag marks x and
    // y as layer points, which run as fractions across the picture, so 0.5 is its middle.
    const auto send = [&](int32_t code, float x, float y) {
      UIInputEvent e;
      e.control = code;
      e.x = x;
      e.y = y;
      e.flags = kInputLayerPoint;
      brush->HandleInput(layer, e);
    };
    // A stroke needs its press, move and release in this order. From 0.3 to 0.5 the drag event
    // lies at 0.4.
    send(kRawMouseLeftDown, ax, ay);
    send(kRawMouseDrag, (ax + bx) * 0.5f, (ay + by) * 0.5f);
    send(kRawMouseLeftUp, bx, by);
  }
  CRenderablePatchGrid* Grid() { return world->GetLevel()->GetPatchGrid(); }
  // Patch centres (x, y) and a value of each.
  template <typename F>
  std::vector<float> Sample(F value) {
    // Values come in the order of the patch list, as do those of Centres, so one index means the
    // same patch in both and in samples taken before and after a stroke.
    std::vector<float> out;
    for (CRenderablePatchSquare* patch : Grid()->GetPatchList()) out.push_back(value(patch));
    return out;
  }
  std::vector<C3DVector> Centres() {
    std::vector<C3DVector> out;
    for (CRenderablePatchSquare* patch : Grid()->GetPatchList()) {
      const CBox& b = patch->GetControlPointBox();
      out.push_back((b.min + b.max) * 0.5f);
    }
    return out;
  }
  // Checks that values changed somewhere near the stroke's world segment
  // and nowhere farther than reach from it.
  void ExpectChangedOnlyNear(const std::vector<float>& before, const std::vector<float>& after,
                             const C3DVector& a, const C3DVector& b, float reach) {
    // Heights play no part in the distance; only x and y are compared.
    const std::vector<C3DVector> centres = Centres();
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      const C3DVector c = centres[i];
      const C3DVector ab = b - a;
      // The nearest point of the segment is a + t * ab. With a at (0, 0), b at (10, 0) and a
      // centre at (13, 4), t is 130 / 100 = 1.3, clamped to 1, so the offset is (3, 4) and the
      // distance 5. A segment without length takes t = 0 instead of dividing by zero.
      float t = ab.x * ab.x + ab.y * ab.y > 0 ? ((c.x - a.x) * ab.x + (c.y - a.y) * ab.y) / (ab.x * ab.x + ab.y * ab.y) : 0;
      t = std::clamp(t, 0.0f, 1.0f);
      const float dx = c.x - (a.x + ab.x * t), dy = c.y - (a.y + ab.y * t);
      const float d = std::sqrt(dx * dx + dy * dy);
      // The comparison is exact: a patch beyond the reach must keep its very value.
      if (before[i] != after[i]) {
        ++changed;
        EXPECT_LT(d, reach) << "patch " << i << " at " << c.x << ", " << c.y;
      }
    }
    // Without this a stroke that did nothing at all would pass.
    EXPECT_GT(changed, 0);
  }
  // Declared before the world, so that it is destroyed after it.
  ScopedTempDir dir;
  std::unique_ptr<CVarnholtWorld> world;
};

// An open editor holds the game: a crew member on its way stands where it
// was while the editor is open and walks on once it closes.
TEST_F(BitmapEditorPlay, ACrewOnItsWayStandsWhileAnEditorIsOpen) {
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(level->HasLiveGameLogic());
  // The demo clearing, where the valley floor is flat and bare.
  const C3DVector start(680.0f, 544.0f, 0.0f), target(710.0f, 544.0f, 0.0f);
  COrientation at;
  at.SetIdentity();
  at.position = start;
  auto made = std::make_unique<CVNUnit>();
  made->Init(at, GetUnitType(*world->GetConstants(), 0));
  // The world takes the unit over here. From now on the test looks it up by its id each time
  // instead of keeping a pointer, so a unit that has gone shows up as null.
  const uint32_t id = world->NotifyNewObject(made.release(), kNoObjectId);
  const auto crew = [&] { return CUnitLevel::GetUnit(id); };
  ASSERT_NE(crew(), nullptr);
  crew()->SetActionScript(std::make_unique<CMoveToAction>(target), true);
  // The target's z is 0 whatever the ground's height there, so only the level distance counts.
  const auto toGo = [&] {
    C3DVector d = crew()->GetPosition() - target;
    d.z = 0.0f;
    return d.Length();
  };
  const float sent = toGo();
  // At most 100 ticks of 0.1, ending early once the crew is 2 units nearer. The whole way is 30
  // units, so enough of it is left for the walk after the editor closes.
  for (int i = 0; i < 100 && toGo() > sent - 2.0f; ++i) world->Tick(0.1f);
  ASSERT_LT(toGo(), sent - 2.0f) << "the crew did not set off";

  ASSERT_NE(Open(1), nullptr);
  EXPECT_TRUE(level->GetGameLogic()->IsHalted());
  const C3DVector held = crew()->GetPosition();
  // All 100 ticks run this time, as many as the crew was given to set off in, so standing still is
  // not just a late start.
  for (int i = 0; i < 100; ++i) world->Tick(0.1f);
  ASSERT_NE(crew(), nullptr);
  C3DVector moved = crew()->GetPosition() - held;
  moved.z = 0.0f;
  EXPECT_LT(moved.Length(), 0.01f) << "the crew walked while the editor was open";

  Close();
  EXPECT_FALSE(level->GetGameLogic()->IsHalted());
  // Measured anew after closing, so that only progress made from here on counts.
  const float left = toGo();
  for (int i = 0; i < 100 && toGo() > left - 2.0f; ++i) world->Tick(0.1f);
  EXPECT_LT(toGo(), left - 2.0f) << "the crew did not walk on";
}

TEST_F(BitmapEditorPlay, GroundTypesChangeUnderTheStrokeAndStaySaved) {
  C3DBitmapEditor* editor = Open(1);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(OpenBitmapEditor(1));  // one editor at a time
  // With a single entry the choice below would come back to the type already there, and painting
  // would change nothing.
  ASSERT_GE(editor->GetPalette().size(), 2u);
  const std::vector<float> before = Sample([](CRenderablePatchSquare* p) { return float(p->GetGroundType()); });
  // Another type than the one under the stroke's middle.
  CBitmapLayerDescriptor* layer = editor->GetCurrentLayer();
  // The stroke below runs from 0.3 to 0.5, so its middle is at 0.4.
  const C3DVector middle = layer->GetLayerToWorld().TransformPoint(C3DVector(0.4f, 0.3f, 0));
  int32_t under = 0;
  for (CRenderablePatchSquare* patch : Grid()->GetPatchList()) {
    const CBox b = patch->GetControlPointBox();
    if (middle.x >= b.min.x && middle.x <= b.max.x && middle.y >= b.min.y && middle.y <= b.max.y)
      under = patch->GetGroundType();
  }
  // The next entry, wrapping at the end: with 3 entries, type 2 gives 0.
  const int32_t paint = (under + 1) % int32_t(editor->GetPalette().size());
  editor->SelectPaletteEntry(paint);
  editor->SetBrushSize(80.0f);
  Stroke(editor, 0.3f, 0.3f, 0.5f, 0.3f);
  const std::vector<float> after = Sample([](CRenderablePatchSquare* p) { return float(p->GetGroundType()); });
  const C3DVector a = layer->GetLayerToWorld().TransformPoint(C3DVector(0.3f, 0.3f, 0));
  const C3DVector b = layer->GetLayerToWorld().TransformPoint(C3DVector(0.5f, 0.3f, 0));
  // The reach is half the brush size of 80 plus a margin, as distances are taken to patch centres
  // and not to their edges.
  ExpectChangedOnlyNear(before, after, a, b, 40.0f + 16.0f);
  for (size_t i = 0; i < after.size(); ++i)
    if (before[i] != after[i]) {
      EXPECT_EQ(after[i], float(paint));
    }
  // Read before saving, so that the comparison shows that SaveCache itself wrote the change.
  const auto map = ReadBytes("data/levels/demo/groundmap.tga");
  ASSERT_TRUE(editor->GetLayerGroup()->SaveCache());
  EXPECT_NE(ReadBytes("data/levels/demo/groundmap.tga"), map);
  Close();

  // A new world reads the saved files, and every patch must match, the untouched ones included.
  Load();
  EXPECT_EQ(Sample([](CRenderablePatchSquare* p) { return float(p->GetGroundType()); }), after);
}

TEST_F(BitmapEditorPlay, PlantsChangeUnderTheStrokeAndStaySaved) {
  // The value of a patch is its number of decorations that have an instance; those without one
  // count as nothing.
  const auto plants = [](CRenderablePatchSquare* p) {
    float n = 0;
    for (CTerrainDecoration& d : p->GetDecorations()) n += d.m_Instance != nullptr ? 1.0f : 0.0f;
    return n;
  };
  const std::vector<float> before = Sample(plants);
  C3DBitmapEditor* editor = Open(2);
  ASSERT_NE(editor, nullptr);
  ASSERT_GE(editor->GetLayerGroup()->GetNumLayers(), 1u);
  EXPECT_TRUE(editor->IsSaveHidden());
  EXPECT_TRUE(editor->AreAlphaControlsShown());
  EXPECT_NE(editor->GetSecondaryBrush(), -1);
  // A foliage type with plants to place.
  const CTerrainDecorationReader* reader = Grid()->GetDecorationReader();
  ASSERT_NE(reader, nullptr);
  // The search stops at the first type that has plants. It stays at -1 when there is none, which
  // the assertion catches before the index serves as a layer number.
  int32_t planted = -1;
  for (uint32_t i = 0; i < reader->GetNumTypes() && planted < 0; ++i)
    if (reader->GetType(int32_t(i))->GetNumPlants() > 0) planted = int32_t(i);
  ASSERT_GE(planted, 0);
  editor->SetLayer(planted, true);
  editor->SetBrushSize(120.0f);
  CBitmapLayerDescriptor* layer = editor->GetCurrentLayer();
  // Away from the site in the middle; plants are placed again in the
  // patches of the stroke's box.
  Stroke(editor, 0.2f, 0.15f, 0.3f, 0.15f);
  const std::vector<float> after = Sample(plants);
  const C3DVector a = layer->GetLayerToWorld().TransformPoint(C3DVector(0.2f, 0.15f, 0));
  const C3DVector b = layer->GetLayerToWorld().TransformPoint(C3DVector(0.3f, 0.15f, 0));
  // The reach is 60 * 1.5 + 24 = 114. Half the brush size is 60, and the corner of a square box of
  // that half width lies about 85 from its centre, so a plain radius would be too tight.
  ExpectChangedOnlyNear(before, after, a, b, 60.0f * 1.5f + 24.0f);
  const auto bundle = ReadBytes("data/levels/demo/foliage.mob");
  ASSERT_TRUE(editor->GetLayerGroup()->SaveCache());
  EXPECT_NE(ReadBytes("data/levels/demo/foliage.mob"), bundle);
  Close();

  Load();
  EXPECT_EQ(Sample(plants), after);
}

TEST_F(BitmapEditorPlay, HeightsChangeUnderTheStrokeAndStaySaved) {
  const auto top = [](CRenderablePatchSquare* p) { return p->GetControlPointBox().max.z; };
  C3DBitmapEditor* editor = Open(3);
  ASSERT_NE(editor, nullptr);
  CBitmapLayerDescriptor* layer = editor->GetCurrentLayer();
  ASSERT_NE(layer->GetTexture(), nullptr);
  // A hard step in the picture: the Gaussian stroke smooths it.
  int32_t w = 0, h = 0;
  // The loops below set a block of 4 x 4 pixels to white around (0.8, 0.2), the middle of the
  // stroke. In a picture 256 wide, w * 4 / 5 is 204, so x runs from 202 to 205.
  uint32_t* pixels = TexturePixels32(layer->GetTexture(), w, h);
  ASSERT_NE(pixels, nullptr);
  // Away from the site in the middle, which the level flattens.
  for (int32_t y = h / 5 - 2; y < h / 5 + 2; ++y)
    for (int32_t x = w * 4 / 5 - 2; x < w * 4 / 5 + 2; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFFFFFFFFu;
  // Sampled after the pixels are set but before the stroke, so that only what the stroke does
  // counts as a change.
  const std::vector<float> before = Sample(top);
  editor->SetBrushSize(100.0f);
  Stroke(editor, 0.75f, 0.2f, 0.85f, 0.2f);
  const std::vector<float> after = Sample(top);
  const C3DVector a = layer->GetLayerToWorld().TransformPoint(C3DVector(0.75f, 0.2f, 0));
  const C3DVector b = layer->GetLayerToWorld().TransformPoint(C3DVector(0.85f, 0.2f, 0));
  ExpectChangedOnlyNear(before, after, a, b, 50.0f * 1.5f + 2.0f * 24.0f);
  const auto picture = ReadBytes("data/levels/demo/demoterrain.tga");
  ASSERT_TRUE(editor->GetLayerGroup()->SaveCache());
  EXPECT_NE(ReadBytes("data/levels/demo/demoterrain.tga"), picture);
  Close();

  Load();
  // Heights are compared with a tolerance of 0.05, not exactly as the ground types and plants are,
  // which leaves room for small differences after the trip through the saved picture. The sizes
  // are asserted first, since the loop indexes both lists.
  const std::vector<float> reloaded = Sample(top);
  ASSERT_EQ(reloaded.size(), after.size());
  int near = 0;
  // Counting the matches gives one result for the whole grid instead of a failure for each patch.
  for (size_t i = 0; i < after.size(); ++i) near += std::fabs(reloaded[i] - after[i]) < 0.05f ? 1 : 0;
  EXPECT_EQ(near, int(after.size()));
}

}  // namespace
