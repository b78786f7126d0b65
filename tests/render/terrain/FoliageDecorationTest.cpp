#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ChunkFile.h"
#include "core/ini/IniReader.h"
#include "platform/rand/Rand.h"
#include "render/device/Texture.h"
#include "render/terrain/PlantSpacingGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

using vntest::ScopedTempDir;
using vntest::WriteText;

namespace {
// Reads a description text (with its "General" section) into a reader and
// puts the global scalars back afterwards.
class FoliageReadTest : public ::testing::Test {
 protected:
  // Without this, a text that sets GlobalDensityScalar or GlobalSizeScalar would go on scaling the
  // plants read by later tests, and results would depend on test order.
  void TearDown() override { SetFoliageGlobalScalars(1.0f, 1.0f); }
  void ReadText(const std::string& text) {
    const std::string path = m_Dir.Path() + "/foliage.ini";
    WriteText(path, text);
    m_Reader.Read(path.c_str(), "");
  }
  // Gives null when there is no such type, so a failed read shows up as a failed ASSERT_NE in the
  // test instead of a crash here.
  const CTerrainDecorationInfo* Plant(int32_t type, int32_t plant) const {
    const CTerrainColorEntry* entry = m_Reader.GetType(type);
    return entry != nullptr ? entry->GetPlant(plant) : nullptr;
  }

  // GoogleTest builds a new fixture for each test, so the folder and the reader start out fresh.
  // Within one test the reader is kept, and a test that reads several texts has to clear it
  // between them.
  ScopedTempDir m_Dir;
  CTerrainDecorationReader m_Reader;
};

// The position of the arguments decides their section: general lands before the [FoliageType01]
// line and so belongs to [General], while keys come last and belong to the foliage type. Both may
// hold several lines or be empty.
std::string OnePlant(const std::string& general, const std::string& keys) {
  return "[General]\nNumTypes = 1\n" + general + "\n[FoliageType01]\nRGB = 10,200,30\nNumPlants = 1\n" + keys;
}

// Uses EXPECT, not ASSERT, so that one wrong component does not hide the other two; what names the
// case in the message.
void ExpectVector(const C3DVector& v, float x, float y, float z, const std::string& what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

// A patch of 16 x 16 units, flat at height 0, that records what is placed and
// answers the spacing shapes it was given plus those of its own plants.
class FlatSite : public CDecorationPlacementSite {
 public:
  // Maps patch coordinates from 0 to 1 onto 16 units, so u = 0.5 gives x = 8. The bool makes no
  // difference on this flat ground.
  void GetGround(float u, float v, bool, C3DVector& point, C3DVector& normal) override {
    point.Set(u * 16.0f, v * 16.0f, 0.0f);
    normal.Set(0.0f, 0.0f, 1.0f);
  }
  // Must agree with GetGround: 16 x 16 = 256. The expected numbers of plants below are worked out
  // from this area.
  float GetPatchArea() override { return 256.0f; }
  // Appends and leaves what out already holds in place.
  void GatherShapes(std::vector<PlacedPlantShape>& out) override {
    out.insert(out.end(), shapes.begin(), shapes.end());
  }
  bool AddPlant(const CTerrainDecorationInfo&, const COrientation&, CColor, float) override {
    ++added;
    return false;
  }

  std::vector<PlacedPlantShape> shapes;
  // Counts the plants handed over, which is a different number from the placed total: a plant
  // without a mesh raises the total but does not arrive here.
  int added = 0;
};
}  // namespace

TEST_F(FoliageReadTest, PlantKeysTakeTheirDefaultsScalarsAndTheSectionsDefaultPlant) {
  struct Case {
    const char* general;
    const char* keys;
    float density;
    C3DVector baseScale;
    C3DVector scaleRange;
  } cases[] = {
      {"", "Plant01_avgDistance = 2", 0.25f, {1, 1, 1}, {0, -1, -1}},
      {"", "Plant01_avgDistance = 0", 1.0f, {1, 1, 1}, {0, -1, -1}},
      {"", "Plant01_avgDistance = -3", 1.0f, {1, 1, 1}, {0, -1, -1}},
      {"GlobalSizeScalar = 1.5", "Plant01_baseScale = 2", 1.0f, {3, 3, 3}, {0, -1, -1}},
      {"", "Plant01_baseScale = 1, 2", 1.0f, {1, 2, 2}, {0, -1, -1}},
      {"", "Plant01_scaleRange = 0.2", 1.0f, {1, 1, 1}, {0.2f, -1, -1}},
      {"", "Plant01_scaleRange = -0.5, 0", 1.0f, {1, 1, 1}, {0, 0, -1}},
      // An inherited density is multiplied by the global scalar once more:
      // the default plant's 0.25 x 2, then x 2 again.
      {"GlobalDensityScalar = 2", "Default_avgDistance = 2", 1.0f, {1, 1, 1}, {0, -1, -1}},
      {"GlobalSizeScalar = 2", "Default_baseScale = 1.5", 1.0f, {6, 6, 6}, {0, -1, -1}},
      {"",
       "Default_scaleRange = 0.1, 0.3\nPlant01_avgDistance = 4",
       1.0f / 16.0f,
       {1, 1, 1},
       {0.1f, 0.3f, -1}},
  };
  // Density is 1 / avgDistance squared, so 2 gives 0.25 and 4 gives 1/16; a distance of zero or
  // less leaves it at 1. A short list of base scales repeats its last number (1, 2 becomes 1, 2,
  // 2), while missing or negative-first scale ranges fall back to 0, -1, -1 component by
  // component. An inherited base scale meets the size scalar twice too: 1.5 x 2 x 2 = 6.
  for (const Case& c : cases) {
    // The reader outlives the case, so old entries must go before Plant(0, 0) can mean the plant
    // of this text.
    m_Reader.ClearEntries();
    ReadText(OnePlant(c.general, c.keys));
    const CTerrainDecorationInfo* plant = Plant(0, 0);
    ASSERT_NE(plant, nullptr) << c.keys;
    EXPECT_FLOAT_EQ(plant->m_Density, c.density) << c.keys;
    ExpectVector(plant->m_BaseScale, c.baseScale.x, c.baseScale.y, c.baseScale.z, c.keys);
    ExpectVector(plant->m_ScaleRange, c.scaleRange.x, c.scaleRange.y, c.scaleRange.z, c.keys);
    // Puts the scalars back between cases as well, since TearDown runs just once, after the last
    // of them.
    SetFoliageGlobalScalars(1.0f, 1.0f);
  }
}

TEST_F(FoliageReadTest, EntriesAreSortedByColourAndCarryTheirNamesFuelsAndPlants) {
  ReadText(
      "[General]\nNumTypes = 3\n"
      "[FoliageType01]\nRGB = 0,128,0\nFoliageName = Forest\nFuelType = 10\nEdgeSize = 2.5\nNumPlants = 2\n"
      "Default_mesh = data/pine.mesh\nDefault_CastsShadow = 0\nPlant02_mesh = data/fir.mesh\n"
      "Plant01_ColorRange1 = 10, 20\nPlant01_ColorRange2 = 300, -5, 7, 9\nPlant02_UpIsNormal = 1\n"
      "Plant02_SkewTillFlush = 1\nPlant02_WalkCollision = 0.5\nPlant02_PlacementCollision = 2\n"
      "[FoliageType02]\nRGB = 256,3,2\nNumPlants = 0\n"
      "[FoliageType03]\nFuelType = 4\n");
  ASSERT_EQ(m_Reader.GetNumTypes(), 3u);
  // Sorted by the 24-bit colour: 0x000302 (256 keeps its low 8 bits),
  // 0x008000, 0xFFFFFF (RGB absent: -1 in each channel).
  EXPECT_EQ(m_Reader.GetType(0)->m_Color.value, 0xFF000302u);
  EXPECT_EQ(m_Reader.GetType(1)->m_Color.value, 0xFF008000u);
  EXPECT_EQ(m_Reader.GetType(2)->m_Color.value, 0xFFFFFFFFu);
  // The third section gives nothing but a fuel type, so the name shows its default; the second
  // gives no fuel type, which reads as -1.
  EXPECT_EQ(m_Reader.GetType(2)->m_FoliageName, "No Name");
  EXPECT_EQ(m_Reader.GetType(2)->m_FuelType, 4);
  EXPECT_EQ(m_Reader.GetType(0)->m_FuelType, -1);

  // The colour is off from 0x008000 by 3, 2 and 3 in its channels, near enough to match. Looking
  // the entry up this way also keeps the checks below independent of its sorted position.
  const CTerrainColorEntry* forest = m_Reader.GetType(m_Reader.FindEntry(CColor(0xFF038203u)));
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(forest->m_FoliageName, "Forest");
  EXPECT_EQ(forest->m_FuelType, 10);
  EXPECT_FLOAT_EQ(forest->m_EdgeSize, 2.5f);
  ASSERT_EQ(forest->GetNumPlants(), 2u);
  const CTerrainDecorationInfo* pine = forest->GetPlant(0);
  const CTerrainDecorationInfo* fir = forest->GetPlant(1);
  EXPECT_EQ(pine->m_PlantIndex, 0);
  EXPECT_EQ(fir->m_PlantIndex, 1);
  // A plant has no colour key in this text; it carries the colour of the entry it belongs to.
  EXPECT_EQ(pine->m_Color.value, 0xFF008000u);
  // The first plant names no mesh and takes Default_mesh, while the second overrides it. Both
  // inherit the default of casting no shadow.
  EXPECT_EQ(pine->m_MeshPath, "data/pine.mesh");
  EXPECT_EQ(fir->m_MeshPath, "data/fir.mesh");
  EXPECT_FALSE(pine->m_CastsShadow);
  EXPECT_FALSE(fir->m_CastsShadow);
  // Channels left out of a colour range become 255: 10, 20 gives red 0x0A, green 0x14, and full
  // blue and alpha.
  EXPECT_EQ(pine->m_ColorRange1.value, 0xFF0A14FFu) << std::hex << pine->m_ColorRange1.value;
  // Colour ranges are clamped, unlike the RGB key, which keeps the low 8 bits: here 300 becomes
  // 0xFF and -5 becomes 0, whereas 256 in RGB became 0. The fourth number is the alpha, which sits
  // in the top byte.
  EXPECT_EQ(pine->m_ColorRange2.value, 0x09FF0007u) << std::hex << pine->m_ColorRange2.value;
  EXPECT_EQ(fir->m_ColorRange1.value, 0xFFFFFFFFu);
  EXPECT_FALSE(pine->m_UpIsNormal);
  EXPECT_TRUE(fir->m_UpIsNormal && fir->m_SkewTillFlush);
  EXPECT_FLOAT_EQ(fir->m_WalkRadius, 0.5f);
  EXPECT_FLOAT_EQ(fir->m_PlacementRadius, 2.0f);
  EXPECT_FLOAT_EQ(pine->m_PlacementRadius, 0.0f);
}

TEST(TerrainDecorationReader, FindEntryToleratesSmallDifferences) {
  CTerrainDecorationReader reader;
  // Added out of order on purpose: after sorting, 0x10, 0x20 and 0x30 stand at 0, 1 and 2, and
  // FindEntry answers with these sorted positions.
  reader.AddEntry(std::make_unique<CTerrainColorEntry>(CColor(0xFF300000u), 3));
  reader.AddEntry(std::make_unique<CTerrainColorEntry>(CColor(0xFF100000u), 1));
  reader.AddEntry(std::make_unique<CTerrainColorEntry>(CColor(0xFF200000u), 2));
  // The tolerance is 7 and holds for each channel by itself, not for their sum: 0x100707 is 7 off
  // in two channels and still matches 0x100000, while 0x100800 is 8 off in one and does not.
  struct Case {
    uint32_t colour;
    int32_t entry;
  } cases[] = {
      {0x00200000u, 1},   // alpha ignored; sorted order puts 0x20 at 1
      {0xFF270000u, 1},   // red off by 7
      {0xFF280000u, -1},  // off by 8 from both
      {0xFF100707u, 0},  {0xFF100800u, -1}, {0xFF000000u, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(reader.FindEntry(CColor(c.colour)), c.entry) << std::hex << c.colour;
  // Positions outside the list give null, so the -1 of a failed FindEntry can be passed straight
  // to GetType.
  EXPECT_EQ(reader.GetType(-1), nullptr);
  EXPECT_EQ(reader.GetType(3), nullptr);
}

TEST_F(FoliageReadTest, RecordsRoundTripAndRefuseCutOrNewerBytes) {
  ReadText(
      "[General]\nNumTypes = 2\n"
      "[FoliageType01]\nRGB = 0,128,0\nFoliageName = Forest\nFuelType = 10\nNumPlants = 2\n"
      "Plant01_mesh = data/pine.mesh\nPlant01_baseScale = 1, 2, 3\nPlant01_ColorRange1 = 1,2,3,4\n"
      "Plant02_PlacementCollision = 2\nPlant02_UpIsNormal = 1\n"
      "[FoliageType02]\nRGB = 200,200,0\nFoliageName = Brush\nFuelType = 3\nNumPlants = 1\n");
  std::vector<uint8_t> bytes;
  m_Reader.Serialize(bytes);

  CTerrainDecorationReader copy;
  bytefields::Cursor in(bytes.data(), bytes.size());
  ASSERT_TRUE(copy.Deserialize(in));
  // Nothing may be left over: a record followed by other data in the same buffer relies on the
  // cursor stopping exactly at its end.
  EXPECT_EQ(in.Left(), 0u);
  std::vector<uint8_t> again;
  copy.Serialize(again);
  // Comparing the bytes of a second write covers every stored field at once, including those not
  // looked at one by one below.
  EXPECT_EQ(again, bytes);
  ASSERT_EQ(copy.GetNumTypes(), 2u);
  const CTerrainDecorationInfo* pine = copy.GetType(0)->GetPlant(0);
  EXPECT_EQ(pine->m_MeshPath, "data/pine.mesh");
  EXPECT_EQ(pine->m_Color.value, 0xFF008000u);
  ExpectVector(pine->m_BaseScale, 1, 2, 3, "baseScale");
  // The index within the entry has to come back too, not just the plant's keys.
  EXPECT_EQ(copy.GetType(0)->GetPlant(1)->m_PlantIndex, 1);
  EXPECT_TRUE(copy.GetType(0)->GetPlant(1)->m_UpIsNormal);
  EXPECT_EQ(copy.GetType(1)->m_FoliageName, "Brush");

  // Tries every shorter length, from no bytes at all to one byte missing, so a cut inside a
  // number, a string or a plant list must be noticed wherever it falls.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    CTerrainDecorationReader partial;
    bytefields::Cursor c(bytes.data(), cut);
    EXPECT_FALSE(partial.Deserialize(c)) << cut;
  }
  std::vector<uint8_t> newer = bytes;
  // The first byte alone decides here: the rest is the same data that loaded above.
  newer[0] = 2;
  bytefields::Cursor c(newer.data(), newer.size());
  EXPECT_FALSE(copy.Deserialize(c));
}

TEST(TerrainDecorationReader, MapsLoadFromABundleOrStayEmpty) {
  ScopedTempDir dir;
  std::vector<std::vector<uint8_t>> images;
  const uint32_t colours[2] = {0xFF008000u, 0x80C8C800u};
  for (uint32_t colour : colours) {
    // All four pixels are alike, so the sample taken below gives this colour whatever texel it
    // hits. The second colour has an alpha of 0x80 to show that alpha survives the trip.
    const uint32_t pixels[4] = {colour, colour, colour, colour};
    CTexture texture;
    texture.Create(pixels, 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
    images.emplace_back();
    texture.Write(images.back(), 0);
  }
  // The pointers are taken once both images are written, because growing a vector may move its
  // bytes and leave an earlier pointer dangling.
  const void* data[2] = {images[0].data(), images[1].data()};
  const uint32_t sizes[2] = {uint32_t(images[0].size()), uint32_t(images[1].size())};
  const uint32_t indices[2] = {0, 1};
  const std::string path = dir.Path() + "/foliage.MOB";
  ASSERT_TRUE(RewriteChunkArchive(path.c_str(), 2, data, sizes, indices));

  CTerrainDecorationReader reader;
  reader.LoadMaps(path.c_str());
  ASSERT_EQ(reader.GetMaps().size(), 2u);
  EXPECT_TRUE(reader.OwnsMaps());
  for (int i = 0; i < 2; ++i) {
    uint32_t texel = 0;
    EXPECT_EQ(reader.GetMaps()[size_t(i)]->SamplePixel(texel, 0.75f, 0.25f), colours[i]) << i;
  }
  // Loads into the reader that already holds two maps: a failed load must drop them and still
  // remember the new path.
  reader.LoadMaps((dir.Path() + "/missing.mob").c_str());
  EXPECT_TRUE(reader.GetMaps().empty());
  EXPECT_EQ(reader.GetMapPath(), dir.Path() + "/missing.mob");
}

TEST(TerrainDecorationInfo, SpacingLetsTouchingShapesStandAndZeroRadiiAlwaysPass) {
  const std::vector<PlacedPlantShape> others = {{C3DVector(0, 0, 0), 1.0f}, {C3DVector(10, 0, 0), 0.0f}};
  struct Case {
    C3DVector centre;
    float radius;
    bool passes;
  } cases[] = {
      {{3, 0, 0}, 2.0f, true},       // distance 3 = 1 + 2: touching exactly
      {{2.99f, 0, 0}, 2.0f, false},  // overlapping
      {{0, 0, 0}, 0.0f, true},       // no placement shape
      {{10, 0, 0}, 1.0f, true},      // the other has no shape
  };
  // Two shapes collide when their distance is less than the sum of their radii, and a radius of
  // zero on either side rules that out. The third case stands right in the middle of a shape of
  // radius 1 and passes.
  for (const Case& c : cases)
    EXPECT_EQ(CTerrainDecorationInfo::PassesSpacing({c.centre, c.radius}, others), c.passes) << c.centre.x;

  CTerrainDecorationInfo info;
  info.m_PlacementRadius = 0.5f;
  info.m_PlacementCentre.Set(0.0f, 0.0f, 2.0f);
  // With a scale of 2 the radius 0.5 becomes 1, and the centre, 2 above the plant's foot, rises to
  // 7 + 2 x 2 = 11.
  COrientation t = info.MakeTransform(C3DVector(5, 6, 7), C3DVector(0, 0, 1), 0.0f, C3DVector(2, 2, 2));
  const PlacedPlantShape shape = info.GetPlacementShape(t, 2.0f);
  EXPECT_FLOAT_EQ(shape.radius, 1.0f);
  ExpectVector(shape.centre, 5, 6, 11, "centre scaled by the height");
}

TEST(TerrainDecorationInfo, TransformsScaleHeightByTheFirstComponentAndFollowTheSlopeWhenAsked) {
  CTerrainDecorationInfo info;
  const C3DVector slope = Normalized(C3DVector(0.5f, 0.0f, 1.0f));
  const float yaw = 0.3f;
  // The scale is given height first: 3 goes to the up row 2, 2 to row 1 and 1.5 to row 0. Three
  // different numbers make a mix-up visible. At yaw 0, row 0 would point along +y.
  COrientation t = info.MakeTransform(C3DVector(1, 2, 3), slope, yaw, C3DVector(3.0f, 2.0f, 1.5f));
  EXPECT_FLOAT_EQ(t.rows[0].Length(), 1.5f);
  EXPECT_FLOAT_EQ(t.rows[1].Length(), 2.0f);
  ExpectVector(t.rows[2], 0, 0, 3, "upright without flags");
  ExpectVector(t.rows[0], 1.5f * std::sin(yaw), 1.5f * std::cos(yaw), 0, "yaw");
  ExpectVector(t.position, 1, 2, 3, "position");

  info.m_UpIsNormal = true;
  t = info.MakeTransform(C3DVector(), slope, yaw, C3DVector(1, 1, 1));
  // The whole frame tilts with the ground: up lies along the normal and the other two rows are
  // perpendicular to it.
  EXPECT_NEAR(t.rows[2].Dot(slope), 1.0f, 1e-5f);
  EXPECT_NEAR(t.rows[0].Dot(slope), 0.0f, 1e-5f);
  EXPECT_NEAR(t.rows[1].Dot(slope), 0.0f, 1e-5f);

  // The flags are tested one at a time. Skewing keeps the up row vertical but lays row 0 along the
  // slope, so on sloping ground the two are no longer at right angles.
  info.m_UpIsNormal = false;
  info.m_SkewTillFlush = true;
  t = info.MakeTransform(C3DVector(), slope, yaw, C3DVector(1, 1, 1));
  ExpectVector(t.rows[2], 0, 0, 1, "skewed plants stay vertical");
  EXPECT_NEAR(t.rows[0].Dot(slope), 0.0f, 1e-5f);
}

TEST(TerrainDecorationInfo, PlacementTriesTheExpectedCountAndDiscardsCrowdedPlants) {
  struct Case {
    std::vector<FoliageRect> rects;  // with the pixels' alpha / 255
    float edge;                      // edgeDensityFactor
    float density;
    uint32_t tries;  // (mean local density + edge) x 256 x total area x density
  } cases[] = {
      {{{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}}, 0.0f, 1.0f / 16.0f, 16},
      // An alpha-0 pixel still has the edge density.
      {{{0.0f, 0.0f, 1.0f, 1.0f, 0.0f}}, 0.5f, 1.0f / 16.0f, 16},
      {{{0.0f, 0.0f, 1.0f, 1.0f, 0.5f}}, 0.0f, 1.0f / 32.0f, 4},
      // The mean is over the rectangles, not weighted by their areas; parts
      // outside the patch are clipped away.
      {{{-0.5f, 0.0f, 0.5f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.75f, 1.0f, 0.0f}}, 0.0f, 1.0f / 16.0f, 6},
  };
  // In the second case the local density already includes the edge's 0.5, and adding the edge
  // again gives 1 x 256 / 16 = 16. In the last, clipping leaves areas 0.5 and 0.25, and the plain
  // mean of 1 and 0 is 0.5, so 0.5 x 256 x 0.75 / 16 = 6; weighting by area would give 8.
  for (const Case& c : cases) {
    CTerrainDecorationInfo info;
    info.m_Density = c.density;
    info.m_EdgeDensityFactor = c.edge;
    FlatSite site;
    FoliagePlacementTotals& totals = GetFoliagePlacementTotals();
    // totals refers to the running counters themselves, so this has to be a copy; a reference
    // would change along with them and every difference would be zero.
    const FoliagePlacementTotals before = totals;
    plat::rand::Srand(3);
    info.PlaceInPatch(site, c.rects);
    EXPECT_EQ(totals.placed - before.placed, c.tries) << c.tries << " " << c.edge;
    EXPECT_EQ(totals.discarded, before.discarded);
    // Without a mesh the plants count as placed but nothing is handed over.
    EXPECT_EQ(site.added, 0);
  }

  // Every spot taken: each plant is tried 16 times and discarded.
  CTerrainDecorationInfo info;
  // 256 / 64 asks for 4 plants. The blocking shape of radius 100 reaches far past the patch's
  // corners, about 11.3 from its centre, so no spot is free.
  info.m_Density = 1.0f / 64.0f;
  info.m_PlacementRadius = 1.0f;
  FlatSite site;
  site.shapes.push_back({C3DVector(8, 8, 0), 100.0f});
  FoliagePlacementTotals& totals = GetFoliagePlacementTotals();
  const FoliagePlacementTotals before = totals;
  info.PlaceInPatch(site, {{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}});
  EXPECT_EQ(totals.discarded - before.discarded, 4u);
  EXPECT_EQ(totals.placed, before.placed);
}

TEST(PlantSpacingGrid, AnswersWhatAComparisonWithEveryShapeAnswers) {
  // Shapes of many sizes, a few without a radius, one wider than the whole
  // field, and ones whose numbers are not finite; candidates near and far.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> across(-8.0f, 56.0f), height(-2.0f, 2.0f), radius(0.05f, 3.0f);
  std::vector<PlacedPlantShape> shapes;
  for (int i = 0; i < 300; ++i) {
    PlacedPlantShape shape{C3DVector(across(random), across(random), height(random)), radius(random)};
    // Starts with shape 0, so the first round of candidates meets nothing but a shape without a
    // radius and has to pass throughout.
    if (i % 7 == 0) shape.radius = 0.0f;
    shapes.push_back(shape);
  }
  // The odd shapes come last, at positions 300 to 302. The rounds before them see ordinary shapes,
  // the one at 300 adds the wide shape, and the last one the two that are not finite.
  shapes.push_back({C3DVector(90.0f, 90.0f, 0.0f), 40.0f});
  shapes.push_back({C3DVector(std::numeric_limits<float>::quiet_NaN(), 3.0f, 0.0f), 1.0f});
  shapes.push_back({C3DVector(-500.0f, -500.0f, 0.0f), std::numeric_limits<float>::infinity()});
  // The first size is smaller than most shapes and the second larger than any random radius. With
  // the third, 56 / 1e-9 is 5.6e10, more than a 32-bit cell number can hold.
  for (float cellSize : {0.5f, 4.0f, 1.0e-9f}) {
    CPlantSpacingGrid grid(cellSize);
    std::vector<PlacedPlantShape> added;
    int refused = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      grid.Add(shapes[i]);
      added.push_back(shapes[i]);
      // Candidates are tried after every fiftieth shape and after the last, so the grid is checked
      // while it fills as well as when full.
      if (i % 50 != 0 && i + 1 != shapes.size()) continue;
      for (int k = 0; k < 400; ++k) {
        const PlacedPlantShape candidate{C3DVector(across(random), across(random), height(random)),
                                         k % 10 == 0 ? 0.0f : radius(random)};
        // The plain comparison with the whole list sets the expected answer, so the grid may save
        // work but not change a result, odd numbers included.
        const bool expected = CTerrainDecorationInfo::PassesSpacing(candidate, added);
        refused += expected ? 0 : 1;
        ASSERT_EQ(grid.Passes(candidate), expected)
            << "cell " << cellSize << " after " << added.size() << " at " << candidate.centre.x << ","
            << candidate.centre.y << " r " << candidate.radius;
      }
    }
    // If nearly everything passed, a grid that refuses nothing would agree as well and the
    // comparison would prove little.
    EXPECT_GT(refused, 100) << "the candidates meet crowded ground too";
  }
  // Touching exactly is no overlap, here as there.
  CPlantSpacingGrid grid(2.0f);
  grid.Add({C3DVector(0, 0, 0), 1.0f});
  EXPECT_TRUE(grid.Passes({C3DVector(3, 0, 0), 2.0f}));
  EXPECT_FALSE(grid.Passes({C3DVector(2.99f, 0, 0), 2.0f}));
}

TEST(TerrainDecorationInfo, AnExtremeDensityIsTriedAtMostTheCapAndAFullPatchEndsEarly) {
  // "avgDistance = 0.01" asks for 10,000 plants a square unit, 2.56 million
  // on this patch.
  struct Case {
    const char* name;
    float radius;
    std::vector<PlacedPlantShape> around;
    uint32_t placed, discarded;
  } cases[] = {
      {"nothing keeps the plants apart: the cap", 0.0f, {}, 1024, 0},
      // The neighbours' plants cover the patch: a run of refusals ends it.
      {"no free spot: 32 refusals in a row", 1.0f, {{C3DVector(8, 8, 0), 100.0f}}, 0, 32},
  };
  // Each case has its own description and its own log, and both look for the message, so having
  // logged it for one description must not silence it for the next.
  for (const Case& c : cases) {
    CTerrainDecorationInfo info;
    info.m_Density = 1.0f / (0.01f * 0.01f);
    info.m_PlacementRadius = c.radius;
    FlatSite site;
    site.shapes = c.around;
    FoliagePlacementTotals& totals = GetFoliagePlacementTotals();
    const FoliagePlacementTotals before = totals;
    vntest::LogCapture log;
    plat::rand::Srand(3);
    info.PlaceInPatch(site, {{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}});
    // The second call on the same description shows that the cap and the run of refusals count
    // afresh for each patch, hence the doubled totals, while the message is not repeated.
    info.PlaceInPatch(site, {{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}});
    EXPECT_EQ(totals.placed - before.placed, 2 * c.placed) << c.name;
    EXPECT_EQ(totals.discarded - before.discarded, 2 * c.discarded) << c.name;
    // One line for the plant kind, not one for every patch.
    const std::string& text = log.Text();
    const size_t first = text.find("at most 1024 are tried");
    EXPECT_NE(first, std::string::npos) << c.name;
    // Should the first search find nothing, first + 1 wraps round to 0 and this just searches from
    // the start again.
    EXPECT_EQ(text.find("at most 1024 are tried", first + 1), std::string::npos) << c.name;
  }
}
