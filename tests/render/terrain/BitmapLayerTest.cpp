// The terrain's bitmap layers: the merge rules, merging a stroke rectangle,
// the ground-type layer's palette and painted types, the height layer's
// rebuilt patches, and how layer groups save.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../support/TestSupport.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapEditorInterface.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "render/terrain/FoliageBitmapLayerDescriptor.h"
#include "render/terrain/FoliageLayerGroup.h"
#include "render/terrain/GroundBitmapLayerDescriptor.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainBitmapLayerDescriptor.h"
#include "render/terrain/TextureMergeOp.h"

namespace {

// Pixels are packed as 0xAARRGGBB, and the four masks passed to Create spell out that layout.
// Every colour constant in these tests is written the same way.
std::unique_ptr<CTexture> Argb(uint32_t width, uint32_t height, uint32_t fill) {
  std::vector<uint32_t> pixels(size_t(width) * height, fill);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "test", true);
  return texture;
}

// Returns a reference into the texture's own pixels, stored row by row, so tests can paint through
// it as well as read. The coordinates are not checked and must lie inside the picture.
uint32_t& Pixel(CTexture& texture, int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = TexturePixels32(&texture, w, h);
  return pixels[size_t(y) * size_t(w) + size_t(x)];
}

// What a layer tells the editor, in order.
struct RecordingEditor : CBitmapEditorInterface {
  void ClearPalette(bool hide) override { calls.push_back(hide ? "clear hidden" : "clear shown"); }
  void AddPaletteEntry(const CPaletteEntry& entry) override { calls.push_back("add " + entry.name); }
  void ShowAlphaControls(bool show) override { calls.push_back(show ? "alpha shown" : "alpha hidden"); }
  void SetSaveHidden(int mode) override { calls.push_back("save hidden " + std::to_string(mode)); }
  void SetPaintColor(const float colour[4]) override {
    std::copy(colour, colour + 4, paint);
    calls.push_back("paint");
  }
  // Calls are kept in order, so a test can compare the whole sequence and notice a missing, extra
  // or misplaced one.
  std::vector<std::string> calls;
  float paint[4] = {-1, -1, -1, -1};
};

TEST(BitmapLayerMerge, TerrainHeightsBlendByBrushAlphaTimesStrength) {
  const CTerrainMergeOp op;
  // The result moves from the current height towards the brush by brush alpha times strength: with
  // an opaque brush, 0x800000 at 0.5 over 0 gives 0x400000. The current alpha plays no part, and
  // the result is always opaque.
  const struct {
    uint32_t brush, current;
    float strength;
    uint32_t expected;
  } cases[] = {
      {0x00FFFFFFu, 0x00123456u, 1.0f, 0xFF123456u},  // brush alpha 0 keeps the height
      {0xFFFFFFFFu, 0x00123456u, 0.0f, 0xFF123456u},  // strength 0 keeps it too
      {0xFF000000u, 0x40FFFFFFu, 1.0f, 0xFF000000u},  // full weight takes the brush height
      {0xFF800000u, 0x00000000u, 0.5f, 0xFF400000u},  // halfway
  };
  for (const auto& c : cases)
    EXPECT_EQ(op.Merge(c.brush, c.current, c.strength), c.expected) << std::hex << c.brush << " " << c.current;
}

TEST(BitmapLayerMerge, FoliageTakesTheBrushColourAndMovesAlpha) {
  const CFoliageMergeOp op;
  // Strength sets the alpha to aim for and the brush alpha how far to move towards it. In the last
  // case the target is 255 and 0x80 of the way from 0 gives 0x80. The brush colour is taken over
  // whole even at strength 0, while a black brush pixel leaves colour and alpha untouched.
  const struct {
    uint32_t brush, current;
    float strength;
    uint32_t expected;
  } cases[] = {
      {0xFF000000u, 0x80123456u, 1.0f, 0x80123456u},  // a black brush pixel leaves the layer
      {0xFF00FF00u, 0xC0123456u, 0.0f, 0x0000FF00u},  // strength 0, opaque brush: alpha to 0
      {0xFF00FF00u, 0x00123456u, 1.0f, 0xFF00FF00u},  // full strength: alpha to 255
      {0x8000FF00u, 0x00000000u, 1.0f, 0x8000FF00u},  // half a brush moves halfway
  };
  for (const auto& c : cases)
    EXPECT_EQ(op.Merge(c.brush, c.current, c.strength), c.expected) << std::hex << c.brush << " " << c.current;
}

TEST(BitmapLayerMerge, CopyRegionMergesOnlyTheRectangle) {
  CBitmapLayerDescriptor layer;
  auto stroke = Argb(8, 8, 0xFF000000u);
  auto start = Argb(8, 8, 0x00800000u);
  // This fill matches neither the stroke nor the start picture, so a pixel written outside the
  // rectangle would show.
  auto dest = Argb(8, 8, 0x11111111u);
  const CTerrainMergeOp op;
  // The rectangle is left, top, right, bottom, with right and bottom excluded, so {2, 3, 4, 5}
  // covers four pixels. The stroke is opaque and at full strength, so they take its height of 0.
  ASSERT_TRUE(layer.CopyRegion(op, {2, 3, 4, 5}, stroke.get(), start.get(), dest.get(), 1.0f));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 3 && y < 5;
      EXPECT_EQ(Pixel(*dest, x, y), inside ? 0xFF000000u : 0x11111111u) << x << "," << y;
    }
  // A rectangle past the textures is cut to them; a missing texture merges nothing.
  EXPECT_TRUE(layer.CopyRegion(op, {-5, -5, 100, 100}, stroke.get(), start.get(), dest.get(), 1.0f));
  EXPECT_EQ(Pixel(*dest, 7, 7), 0xFF000000u);
  EXPECT_FALSE(layer.CopyRegion(op, {0, 0, 8, 8}, nullptr, start.get(), dest.get(), 1.0f));
  // A texture object that was never given pixels counts as missing, just like a null pointer.
  CTexture empty;
  EXPECT_FALSE(layer.CopyRegion(op, {0, 0, 8, 8}, stroke.get(), &empty, dest.get(), 1.0f));
}

// A flat terrain of 3 x 3 patches of 16 units with three ground types.
std::unique_ptr<CRenderablePatchGrid> TypedGrid() {
  // The patches span 0 to 48 on each axis, so their centres lie at 8, 24 and 40, the points the
  // tests pass to PatchAtPoint.
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 3, 3);
  const struct {
    const char* name;
    uint32_t colour;
  } types[] = {{"Grass", 0xFF00FF00u}, {"Rock", 0xFF808080u}, {"Sand", 0xFFFFFF00u}};
  // A patch refers to its type by position in this order: 0 is Grass, 1 is Rock and 2 is Sand.
  for (const auto& t : types) {
    auto type = std::make_unique<CGroundType>();
    type->name = t.name;
    type->mapColor = t.colour;
    grid->AddGroundType(std::move(type));
  }
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) patch->SetGroundType(0, false);
  return grid;
}

// The comparisons are strict, so a point on an edge between patches belongs to neither and gives
// null. Callers use the result unchecked and therefore have to pass points well inside a patch.
CRenderablePatchSquare* PatchAtPoint(CRenderablePatchGrid& grid, float x, float y) {
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
    const CBox& b = patch->GetBounds();
    if (x > b.min.x && x < b.max.x && y > b.min.y && y < b.max.y) return patch;
  }
  return nullptr;
}

TEST(GroundBitmapLayer, OffersTheGroundTypesAndPaintsTypesUnderTheRectangleOnly) {
  auto grid = TypedGrid();
  // Done before the layer is activated, so the Rock patch in column 2, row 0 shows up in the
  // picture it draws.
  PatchAtPoint(*grid, 40, 8)->SetGroundType(1, false);
  CGroundBitmapLayerDescriptor layer(grid.get(), "");
  EXPECT_EQ(layer.GetName(), "Terrain Type");
  ASSERT_EQ(layer.GetPaletteSize(), 3u);
  EXPECT_EQ(layer.GetPaletteEntry(2)->name, "Sand");
  EXPECT_EQ(layer.GetPaletteEntry(3), nullptr);
  RecordingEditor editor;
  layer.ActivateInEditor(&editor);
  EXPECT_EQ(editor.calls,
            (std::vector<std::string>{"clear shown", "add Grass", "add Rock", "add Sand", "alpha hidden"}));

  // A power-of-two picture, one pixel per patch from the smallest x and y;
  // cells without a patch stay white.
  ASSERT_NE(layer.GetTexture(), nullptr);
  // Three patches per side round up to a picture of 4, which leaves column 3 and row 3 without
  // patches.
  EXPECT_EQ(layer.GetWidth(), 4);
  EXPECT_EQ(Pixel(*layer.GetTexture(), 2, 0), 0xFF808080u);
  EXPECT_EQ(Pixel(*layer.GetTexture(), 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(*layer.GetTexture(), 3, 3), 0xFFFFFFFFu);
  // Layer points land on the patch centres.
  const C3DVector centre = layer.GetLayerToWorld().TransformPoint(C3DVector(1.0f / 3.0f, 2.0f / 3.0f, 0));
  EXPECT_NEAR(centre.x, 24.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 40.0f, 1e-3f);

  Pixel(*layer.GetTexture(), 1, 2) = 0xFFFFFF00u;  // sand, inside the rectangle
  Pixel(*layer.GetTexture(), 0, 1) = 0xFF123456u;  // no ground type has it
  Pixel(*layer.GetTexture(), 2, 2) = 0xFF808080u;  // rock, but outside the rectangle
  // Covers x 0 to 1 and y 1 to 2. Pixel (1, 2) is inside and turns its patch to Sand, (0, 1) is
  // inside but its colour names no type, so the patch stays Grass, and (2, 2) lies just past the
  // right edge.
  layer.ApplyRegion({0, 1, 2, 3});
  EXPECT_EQ(PatchAtPoint(*grid, 24, 40)->GetGroundType(), 2);
  EXPECT_EQ(PatchAtPoint(*grid, 8, 24)->GetGroundType(), 0);
  EXPECT_EQ(PatchAtPoint(*grid, 40, 40)->GetGroundType(), 0);
  EXPECT_EQ(PatchAtPoint(*grid, 40, 8)->GetGroundType(), 1);
}

TEST(TerrainBitmapLayer, RebuildsThePatchesUnderTheRectangleFromThePicture) {
  vntest::ScopedTempDir dir;
  auto heights = Argb(32, 32, 0xFF000000u);
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 1.0f, 0, 0);
  // A width of 64 over 4 patches makes each patch 16 units wide, and over 32 pixels it makes each
  // pixel 2 units. One patch is therefore 8 pixels wide.
  const float dimensions[3] = {64.0f, 64.0f, 100.0f};
  grid.BuildPatchTreeFromLayers(heights.get(), dimensions, 4, 4);
  ASSERT_EQ(grid.GetPatchList().size(), 16u);
  // The layer reads its dimensions from this text and not from the grid, so they have to match the
  // values the grid was built with.
  CTerrainBitmapLayerDescriptor layer(&grid, "PatchDimensions = 64, 64, 100\nPatchSize = 4, 4\n");
  EXPECT_EQ(layer.GetName(), "Height Map");
  // False leaves the texture with the caller, so heights stays valid for the painting below. The
  // foliage tests pass a released pointer with true, which hands it over.
  layer.SetTexture(heights.get(), false);
  // Raise the picture's lowest-x, lowest-y quarter and apply that quarter.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) Pixel(*heights, x, y) = 0xFF7FFFFFu;
  // The change set gathers the patches rebuilt from here on, and EndEdit empties it, so it has to
  // be inspected before that call.
  layer.BeginEdit();
  layer.ApplyRegion({0, 0, 8, 8});
  const auto top = [](const CRenderablePatchSquare* patch) {
    // Starts far below any height used here, so the first control point always replaces it.
    float z = -1e9f;
    for (const PatchControlPoint& p : patch->m_ControlPoints) z = std::max(z, p.z);
    return z;
  };
  // 0x7FFFFF is about half the 24-bit range, or roughly 50 of the 100 units, so 20 leaves ample
  // room for how the patch is shaped.
  EXPECT_GT(top(PatchAtPoint(grid, 8, 8)), 20.0f);
  EXPECT_FLOAT_EQ(top(PatchAtPoint(grid, 56, 56)), 0.0f);
  EXPECT_FLOAT_EQ(top(PatchAtPoint(grid, 56, 8)), 0.0f);
  EXPECT_FALSE(layer.GetChangeSet().GetPatches().empty());
  // Only patches at or near the painted corner may be rebuilt. All 16 in the set would mean the
  // rectangle was ignored.
  EXPECT_LT(layer.GetChangeSet().GetPatches().size(), 16u);
  layer.EndEdit();
  EXPECT_TRUE(layer.GetChangeSet().GetPatches().empty());

  // Too small a terrain does nothing.
  CTerrainBitmapLayerDescriptor flat(&grid, "PatchDimensions = 0.5, 0.5, 0\nPatchSize = 4, 4\n");
  flat.SetTexture(heights.get(), false);
  // The whole picture is raised to full height, so if the layer did apply it, the far corner
  // checked below could not stay at 0.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) Pixel(*heights, x, y) = 0xFFFFFFFFu;
  flat.ApplyRegion({0, 0, 32, 32});
  EXPECT_FLOAT_EQ(top(PatchAtPoint(grid, 56, 56)), 0.0f);
}

TEST(BitmapLayerGroup, SavesEachLayerToItsLevelPathWithoutAPrefix) {
  vntest::ScopedTempDir dir;
  auto grid = TypedGrid();
  // Looks like a numbered picture file. A group without a prefix must not take it for one of its
  // own and delete it.
  vntest::WriteText("keep00.tga", "someone else's");
  CBitmapLayerGroup group;
  auto layer = std::make_unique<CGroundBitmapLayerDescriptor>(grid.get(), "ProceduralGroundMap = maps/ground.tga\n");
  // Activation draws the picture from the patches, and it works without an editor. The save needs
  // that picture.
  layer->ActivateInEditor(nullptr);
  group.AddLayer(std::move(layer));
  // Nothing in this test creates the maps directory, so saving has to do it.
  EXPECT_TRUE(group.SaveCache());
  EXPECT_TRUE(std::filesystem::exists("maps/ground.tga"));
  EXPECT_TRUE(std::filesystem::exists("keep00.tga"));
  EXPECT_TRUE(vntest::TemporaryFiles("maps").empty());
  // The saved picture reads back with the painted colours.
  CTexture back;
  CChunkFileRef ref;
  ref.Set("maps/ground.tga", -1);
  ASSERT_TRUE(back.LoadTarga(&ref, 0));
  EXPECT_EQ(Pixel(back, 0, 0), 0xFF00FF00u);
}

TEST(BitmapLayerGroup, PicturesReplaceOnlyTheNumberedFilesOfThePrefix) {
  vntest::ScopedTempDir dir;
  // Only the prefix, exactly two digits and a picture extension count as the group's own, in
  // either letter case. One digit, three digits or a letter after the prefix protects a file.
  for (const char* name : {"map00.tga", "map07.TEX", "map1.tga", "map123.tga", "mapx0.tga", "mapx00.tga", "other00.tga"})
    vntest::WriteText(name, "old");
  CBitmapLayerGroup group;
  group.SetPrefix("map");
  group.SetKind(kLayerGroupPictures);
  for (int i = 0; i < 2; ++i) {
    auto layer = std::make_unique<CFoliageBitmapLayerDescriptor>(nullptr, "plant", i);
    auto texture = Argb(4, 4, 0xFF00FF00u);
    layer->SetTexture(texture.release(), true);
    group.AddLayer(std::move(layer));
  }
  vntest::LogCapture log;
  EXPECT_TRUE(group.SaveCache());
  EXPECT_TRUE(log.Contains("Successfully deleted file:"));
  // Only pictures 00 and 01 are written this time, so 07 is left from a larger set and has to go.
  EXPECT_FALSE(std::filesystem::exists("map07.TEX"));
  for (const char* kept : {"map1.tga", "map123.tga", "mapx0.tga", "mapx00.tga", "other00.tga"})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  // The old file held the three bytes of "old", so a larger size shows it was really replaced.
  EXPECT_GT(std::filesystem::file_size("map00.tga"), 3u);
  EXPECT_TRUE(std::filesystem::exists("map01.tga"));
}

TEST(BitmapLayerGroup, BundleLeavesOutTransparentFoliageLayers) {
  vntest::ScopedTempDir dir;
  CFoliageLayerGroup group(nullptr);
  group.SetPrefix("foliage");
  // A layer has content only if some pixel has both alpha and a colour other than black. The
  // second fill fails on alpha and the third on colour, so layers 0 and 3 remain.
  const uint32_t fills[] = {0xFF00FF00u, 0x0000FF00u, 0xFF000000u, 0x80102030u};
  for (int i = 0; i < 4; ++i) {
    auto layer = std::make_unique<CFoliageBitmapLayerDescriptor>(nullptr, "plant", i);
    auto texture = Argb(4, 4, fills[i]);
    layer->SetTexture(texture.release(), true);
    group.AddLayer(std::move(layer));
  }
  EXPECT_FALSE(group.GetLayer(1)->HasContent());
  EXPECT_FALSE(group.GetLayer(2)->HasContent());
  EXPECT_TRUE(group.SaveCache());
  EXPECT_EQ(GetChunkCount("foliage.mob"), 2u);
  CChunkFileRef second;
  // Chunks are numbered without the skipped layers, so chunk 1 holds layer 3 and should carry its
  // fill of 0x80102030.
  second.Set("foliage.mob", 1);
  CTexture read;
  uint32_t size = 0;
  uint8_t* bytes = second.Read(&size);
  ASSERT_NE(bytes, nullptr);
  read.ReadHeader(&second, bytes, size, false, true);
  // The buffer from Read has to be given back by the caller. The pixel is checked afterwards, so
  // the texture must no longer depend on it.
  ReleaseFileBuffer(bytes);
  EXPECT_EQ(Pixel(read, 3, 3), 0x80102030u);
}

}  // namespace
