#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/Settings.h"
#include "render/device/Texture.h"
#include "render/device/TextureResources.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchSquare.h"

using vntest::LogCapture;
using vntest::ScopedTempDir;
using vntest::WriteText;

namespace {
constexpr uint32_t kMissing = kMissingGroundType;

// Settings at a chosen detail and textures that "load" for any path not
// starting with "missing", each path its own texture.
class GroundTypeLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettings(&m_Settings);
    SetGroundTextureLoader([this](const char* path) -> CTexture* {
      if (std::string(path).rfind("missing", 0) == 0) return nullptr;
      auto& slot = m_Textures[path];
      if (!slot) slot = std::make_unique<CTexture>();
      return slot.get();
    });
  }
  void TearDown() override {
    SetGroundTextureLoader(nullptr);
    SetSettings(nullptr);
  }
  std::string WriteIni(const std::string& text) {
    const std::string path = m_Dir.Path() + "/ground.ini";
    WriteText(path, text);
    return path;
  }

  ScopedTempDir m_Dir;
  CSettings m_Settings;
  std::map<std::string, std::unique_ptr<CTexture>> m_Textures;
};
}  // namespace

TEST(GroundBlendTableTest, EveryBucketIsFilledAndTheBuildSaysSo) {
  // The first ground type of a program builds the one table; an earlier test
  // of this process may have built it already, so the build's lines are read
  // in a fresh copy of the program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LogCapture log;
        CGroundType type;
        const bool told = log.Contains("0 Empty Entries.") && !log.Contains("Empty Entry:");
        std::fputs(log.Text().c_str(), stderr);
        std::_Exit(told ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  for (uint32_t mask = 0; mask < kBlendBucketCount; ++mask) {
    const auto& bucket = GetGroundBlendBucket(mask);
    ASSERT_FALSE(bucket.empty()) << mask;
    EXPECT_FLOAT_EQ(bucket.back().weight, 1.0f) << mask;
    for (size_t i = 1; i < bucket.size(); ++i) EXPECT_LE(bucket[i - 1].weight, bucket[i].weight) << mask;
  }
}

TEST(GroundBlendTableTest, KnownBucketsAndTheirTurns) {
  // Bucket 0: corners only, one entry.
  const auto& none = GetGroundBlendBucket(0);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].key, MakeBlendKey(MakeCornerCode(kBlendCorner, 0), MakeCornerCode(kBlendCorner, 1),
                                      MakeCornerCode(kBlendCorner, 3), MakeCornerCode(kBlendCorner, 2)));
  EXPECT_EQ(none[0].key, 0x01113121u);
  // All neighbours set: the first entry covers every quadrant in full.
  EXPECT_EQ(GetGroundBlendBucket(0xFF).front().key, 0u);
  // A top neighbour alone (bit 1) is the edge rule; turned a quarter it
  // lands on the right neighbour (bit 4) with every piece turned once.
  const auto& top = GetGroundBlendBucket(0x02);
  const auto& right = GetGroundBlendBucket(0x10);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(top[0].key, 0x03233121u);
  EXPECT_EQ(right[0].key, MakeBlendKey(0x01, 0x13, 0x31, 0x33));
  // Double pieces keep only one turn bit, full and none keep none.
  EXPECT_EQ(MakeCornerCode(kBlendDoubleCorner, 3), 0x14);
  EXPECT_EQ(MakeCornerCode(kBlendDoubleInvCorner, 2), 0x05);
  EXPECT_EQ(MakeCornerCode(kBlendFull, 3), 0x00);
  EXPECT_EQ(MakeCornerCode(kBlendNone, 1), 0x07);
  EXPECT_EQ(TurnNeighbourMask(0x01), 0x04u);
  EXPECT_EQ(TurnNeighbourMask(TurnNeighbourMask(0x01)), 0x80u);
  // Each neighbour moves one place round the ring: left to top, right to bottom.
  EXPECT_EQ(TurnNeighbourMask(0x08), 0x02u);
  EXPECT_EQ(TurnNeighbourMask(0x10), 0x40u);
  EXPECT_EQ(TurnNeighbourMask(0xFF), 0xFFu);
}

TEST(GroundBlendTableTest, GeneratorStepAndUnitValue) {
  uint32_t seed = 0;
  EXPECT_EQ(StepGroundSeed(seed), 1013904223u);
  EXPECT_EQ(seed, 1013904223u);
  EXPECT_FLOAT_EQ(GroundSeedUnit(0), 0.0f);
  EXPECT_FLOAT_EQ(GroundSeedUnit(0x400000u), 0.5f);
  EXPECT_LT(GroundSeedUnit(0xFFFFFFFFu), 1.0f);
}

TEST(GroundBlendTableTest, KeysOfOneTypeOverAPatch) {
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t n[9];  // eight neighbours in mask order, then the patch
    bool touches;
    bool steps;
    uint32_t key;  // checked when not 0xFFFFFFFF
  };
  const Case cases[] = {
      {"own type, lower neighbours", 2, {0, 0, 0, 0, 0, 0, 0, 0, 2}, true, true, 0x01113121u},
      {"type in no cell", 3, {0, 1, 2, 0, 1, 2, 0, 1, 2}, false, false, 0},
      {"below the patch, one neighbour", 1, {0, 1, 0, 0, 0, 0, 0, 0, 2}, true, true, 0x03233121u},
      {"below the patch, reaching through a higher cell",
       1,
       {1, 5, 0, 0, 0, 0, 0, 0, 2},
       true,
       true,
       kMissing},
      {"above the patch, two edge neighbours",
       2,
       {0, 2, 0, 2, 0, 0, 0, 0, 0},
       true,
       false,
       MakeBlendKey(0x21, 0x07, 0x07, 0x07)},
      {"above the patch, one edge neighbour", 2, {0, 2, 0, 0, 0, 0, 0, 0, 0}, false, false, 0},
      {"above the patch, all around", 2, {2, 2, 2, 2, 2, 2, 2, 2, 0}, true, false, 0x21311101u},
      {"above the patch, voted through higher edge cells",
       2,
       {2, 3, 0, 3, 0, 0, 0, 0, 0},
       true,
       false,
       MakeBlendKey(0x21, 0x07, 0x07, 0x07)},
  };
  for (const Case& c : cases) {
    BlendKeyEntry entry;
    uint32_t seed = 1234;
    const bool touches = GetGroundBlendKey(entry, c.type, c.n, seed, -1);
    EXPECT_EQ(touches, c.touches) << c.what;
    EXPECT_EQ(seed != 1234, c.steps) << c.what;
    if (c.touches && c.key != kMissing) {
      EXPECT_EQ(entry.key, c.key) << c.what;
    }
    if (!c.touches) {
      EXPECT_EQ(entry.key, kMissing) << c.what;
    }
  }
  // Outside the terrain counts as higher: a top-type patch on the edge is
  // covered in full (first entry forced).
  const uint32_t edge[9] = {kMissing, kMissing, kMissing, 4, 4, 4, 4, 4, 4};
  BlendKeyEntry entry;
  uint32_t seed = 7;
  ASSERT_TRUE(GetGroundBlendKey(entry, 4, edge, seed, 0));
  EXPECT_EQ(entry.key, 0u);
  // A forced index beyond the bucket takes its last entry.
  seed = 7;
  ASSERT_TRUE(GetGroundBlendKey(entry, 4, edge, seed, 1000));
  EXPECT_EQ(entry.key, GetGroundBlendBucket(0xFF).back().key);
}

TEST_F(GroundTypeLoadTest, SameSeedSameChoices) {
  const std::string path = WriteIni(
      "[TextureSet01]\nNumGroundTextures=3\nGroundTexture01=g1\nGroundTexture02=g2\nGroundTexture03=g3\n"
      "NumCornerBlends=2\nCornerBlend01=c1\nCornerBlend02=c2\nNumEdgeBlends=2\nEdgeBlend01=e1\nEdgeBlend02="
      "e2\n"
      "NumFullMasks=2\nFullMask01=f1\nFullMask02=f2\nNumInvCornerBlends=1\nInvCornerBlend01=i1\n"
      "NumDoubleCornerBlends=1\nDoubleCornerBlend01=d1\nNumDoubleInvCornerBlends=1\nDoubleInvCorner01=di1\n");
  m_Settings.GetData().m_TerrainDetail = 1.0f;
  CGroundType type;
  type.index = 1;
  type.Load(path.c_str(), "TextureSet01");
  const uint32_t hoods[][9] = {{0, 0, 0, 0, 0, 0, 0, 0, 1},
                               {1, 1, 0, 1, 0, 0, 0, 0, 1},
                               {2, 1, 2, 2, 0, 1, 2, 1, 1},
                               {kMissing, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const auto& hood : hoods) {
    for (uint32_t start : {1u, 99u, 0xDEADBEEFu}) {
      struct Result {
        uint32_t key, seed;
        CTexture* masks[4];
        uint8_t turns[4];
        CTexture* ground;
      } results[2];
      for (Result& r : results) {
        uint32_t seed = start;
        BlendKeyEntry entry;
        ASSERT_TRUE(GetGroundBlendKey(entry, 1, hood, seed, -1));
        r.key = entry.key;
        type.ChooseQuadrantTextures(r.masks, r.turns, entry.key, seed);
        r.ground = CGroundType::ChooseWeightedTexture(type.groundTextures, seed);
        r.seed = seed;
      }
      EXPECT_EQ(results[0].key, results[1].key);
      EXPECT_EQ(results[0].seed, results[1].seed);
      EXPECT_EQ(results[0].ground, results[1].ground);
      ASSERT_NE(results[0].ground, nullptr);
      for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(results[0].masks[q], results[1].masks[q]);
        EXPECT_EQ(results[0].turns[q], results[1].turns[q]);
      }
    }
  }
}

TEST_F(GroundTypeLoadTest, QuadrantChoicesFollowThePieces) {
  const std::string path =
      WriteIni("[A]\nNumCornerBlends=1\nCornerBlend01=c1\n[B]\nNumFullMasks=1\nFullMask01=f1\n");
  m_Settings.GetData().m_TerrainDetail = 1.0f;
  CGroundType plain, masked;
  plain.Load(path.c_str(), "A");
  masked.Load(path.c_str(), "B");
  CTexture* masks[4];
  uint8_t turns[4];
  // Full pieces without full masks draw unmasked and take no step; corner
  // pieces keep their turns; none takes no step.
  uint32_t seed = 5;
  plain.ChooseQuadrantTextures(masks, turns, MakeBlendKey(0x00, 0x31, 0x07, 0x06), seed);
  EXPECT_EQ(turns[0], 255);
  EXPECT_EQ(masks[0], nullptr);
  EXPECT_EQ(masks[1], m_Textures["c1"].get());
  EXPECT_EQ(turns[1], 0x30);
  EXPECT_EQ(masks[2], nullptr);
  EXPECT_EQ(masks[3], nullptr);
  uint32_t expected = 5;
  StepGroundSeed(expected);
  EXPECT_EQ(seed, expected);
  // A full mask takes two steps: the choice and its turn.
  seed = 5;
  masked.ChooseQuadrantTextures(masks, turns, MakeBlendKey(0x00, 0x07, 0x07, 0x07), seed);
  EXPECT_EQ(masks[0], m_Textures["f1"].get());
  expected = 5;
  StepGroundSeed(expected);
  EXPECT_EQ(turns[0], StepGroundSeed(expected) & 0x30u);
  EXPECT_EQ(seed, expected);
  EXPECT_EQ(m_Textures["f1"]->GetFlags() & 0x30800u, 0x30800u);
}

TEST_F(GroundTypeLoadTest, KeysOfASection) {
  const std::string path = WriteIni(
      "[General]\nNumSets=3\n"
      "[TextureSet01]\nMaterialType=water\nMapColor=128\nUserData=wet\nIsWalkable=0\nRotateGroundTextures=1\n"
      "[TextureSet02]\nMaterialType=GRASS\nName=Meadow\nMapColor=10, 300, -4\nIsBuildable=0\n"
      "[TextureSet03]\nMaterialType=\nFourTexturesPerPatch=1\nUseSpecificMapping=1\n");
  struct Expect {
    const char* section;
    int32_t material;
    const char* name;
    uint32_t colour;
    const char* userData;
    bool walkable, buildable, rotate, four, specific;
  } cases[] = {
      {"TextureSet01", 16, "water", 0xFF808080u, "wet", false, true, true, false, false},
      {"TextureSet02", 7, "Meadow", 0xFF0AFF00u, "NILL", true, false, false, false, false},
      {"TextureSet03", 0, "", 0xFF000000u, "NILL", true, true, false, true, true},
      {"NoSuchSet", 0, "", 0xFF000000u, "NILL", true, true, false, false, false},
  };
  for (const Expect& c : cases) {
    CGroundType type;
    EXPECT_EQ(type.materialType, -1);
    type.Load(path.c_str(), c.section);
    EXPECT_EQ(type.materialType, c.material) << c.section;
    EXPECT_EQ(type.name, c.name) << c.section;
    EXPECT_EQ(type.mapColor, c.colour) << c.section;
    EXPECT_EQ(type.userData, c.userData) << c.section;
    EXPECT_EQ(type.isWalkable, c.walkable) << c.section;
    EXPECT_EQ(type.isBuildable, c.buildable) << c.section;
    EXPECT_EQ(type.rotateGroundTextures, c.rotate) << c.section;
    EXPECT_EQ(type.fourTexturesPerPatch, c.four) << c.section;
    EXPECT_EQ(type.useSpecificMapping, c.specific) << c.section;
  }
}

TEST_F(GroundTypeLoadTest, DetailDecidesHowManyTexturesAreRead) {
  const std::string path = WriteIni(
      "[Three]\nNumGroundTextures=3\nGroundTexture01=g1\nGroundTexture02=missing2\nGroundTextureWeight02=5\n"
      "GroundTexture03=g3\nGroundTextureWeight03=3\n"
      "[Zero]\nNumGroundTextures=0\nGroundTexture01=g1\n"
      "[Weightless]\nNumEdgeBlends=2\nEdgeBlend01=e1\nEdgeBlendWeight01=0\nEdgeBlend02=e2\nEdgeBlendWeight02="
      "0\n");
  struct Case {
    float detail;
    const char* section;
    size_t count;
  } cases[] = {{0.75f, "Three", 1}, {0.2f, "Zero", 1}, {0.8f, "Three", 2}, {0.8f, "Zero", 0}};
  for (const Case& c : cases) {
    m_Settings.GetData().m_TerrainDetail = c.detail;
    CGroundType type;
    type.Load(path.c_str(), c.section);
    ASSERT_EQ(type.groundTextures.size(), c.count) << c.section << " at " << c.detail;
    if (c.count > 0) {
      EXPECT_EQ(type.groundTextures[0].texture, m_Textures["g1"].get());
    }
  }
  // The unloadable entry drops out with its weight: 1 and 3 become 0.25, 1.
  m_Settings.GetData().m_TerrainDetail = 1.0f;
  CGroundType type;
  type.Load(path.c_str(), "Three");
  EXPECT_FLOAT_EQ(type.groundTextures[0].weight, 0.25f);
  EXPECT_FLOAT_EQ(type.groundTextures[1].weight, 1.0f);
  // Weights summing to zero stay as they are.
  CGroundType weightless;
  weightless.Load(path.c_str(), "Weightless");
  ASSERT_EQ(weightless.edgeBlends.size(), 2u);
  EXPECT_EQ(weightless.edgeBlends[1].weight, 0.0f);
}

namespace {
// A flat 8 x 8 patch: control point k at (k % 4, k / 4) thirds of the edge.
void MakeFlatPatch(CPatchSquare& patch) {
  for (int k = 0; k < 16; ++k) {
    PatchControlPoint& point = patch.m_ControlPoints[k];
    point.SetPosition(C3DVector(8.0f * (k % 4) / 3.0f, 8.0f * (k / 4) / 3.0f, 1.0f));
    point.s = (k / 4) / 3.0f;
    point.t = (k % 4) / 3.0f;
  }
}
}  // namespace

TEST_F(GroundTypeLoadTest, PatchLayerQuadsFollowTheChoices) {
  const std::string path = WriteIni(
      "[Corners]\nNumGroundTextures=2\nGroundTexture01=g1\nGroundTexture02=g2\nNumCornerBlends=1\n"
      "CornerBlend01=c1\n[Plain]\nNumGroundTextures=1\nGroundTexture01=g1\n");
  m_Settings.GetData().m_TerrainDetail = 1.0f;
  CPatchSquare patch;
  MakeFlatPatch(patch);
  CGroundType corners;
  corners.index = 2;
  corners.Load(path.c_str(), "Corners");
  const uint32_t lowerAround[9] = {0, 0, 0, 0, 0, 0, 0, 0, 2};
  GroundLayerQuad quads[4];
  ASSERT_EQ(corners.BuildPatchLayer(patch, lowerAround, 42, nullptr, 1.0f, 0xFF, quads), 4);
  // Bucket 0: corner masks turned 0, 1, 3 and 2 quarters.
  const uint8_t turns[4] = {0, 16, 48, 32};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(quads[q].quadrant, q);
    EXPECT_EQ(quads[q].mask, m_Textures["c1"].get());
    float expected[4][2];
    const float whole[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
      const int from = (i - (turns[q] >> 4) + 4) & 3;
      expected[i][0] = whole[from][0];
      expected[i][1] = whole[from][1];
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quads[q].maskUV[i][0], expected[i][0]) << q << " " << i;
      EXPECT_EQ(quads[q].maskUV[i][1], expected[i][1]) << q << " " << i;
      EXPECT_EQ(quads[q].colours[i], 0xFFFFFFFFu);
    }
    EXPECT_EQ(quads[q].ground, quads[0].ground);
  }
  // Top-left quadrant: control point 0 to the patch centre, default mapping.
  EXPECT_FLOAT_EQ(quads[0].corners[0].x, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].corners[2].x, 4.0f);
  EXPECT_FLOAT_EQ(quads[0].corners[2].y, 4.0f);
  EXPECT_FLOAT_EQ(quads[3].corners[2].x, 8.0f);
  EXPECT_FLOAT_EQ(quads[1].groundUV[0][0], 0.5f);
  EXPECT_FLOAT_EQ(quads[3].groundUV[2][1], 1.0f);

  // The same seed draws the same layer; only the selected quadrants come out,
  // lit by the light grid with the opacity as alpha.
  GroundLayerQuad again[4];
  ASSERT_EQ(corners.BuildPatchLayer(patch, lowerAround, 42, nullptr, 1.0f, 0xFF, again), 4);
  EXPECT_EQ(again[2].ground, quads[2].ground);
  uint32_t light[9];
  for (uint32_t i = 0; i < 9; ++i) light[i] = 0xFF000000u | (i * 0x10101u);
  ASSERT_EQ(corners.BuildPatchLayer(patch, lowerAround, 42, light, 0.5f, 0x08, again), 1);
  EXPECT_EQ(again[0].quadrant, 3);
  EXPECT_EQ(again[0].colours[0], 0x7F040404u);  // grid point (1, 1)
  EXPECT_EQ(again[0].colours[2], 0x7F080808u);  // grid point (2, 2)

  // A type in no cell draws nothing.
  const uint32_t elsewhere[9] = {0, 1, 0, 1, 0, 1, 0, 1, 0};
  EXPECT_EQ(corners.BuildPatchLayer(patch, elsewhere, 42, nullptr, 1.0f, 0xFF, quads), 0);

  // Covered all round and without full masks: the ground texture unmasked
  // in every quadrant (for a seed that picks the table's full entry).
  CGroundType plain;
  plain.index = 1;
  plain.Load(path.c_str(), "Plain");
  const uint32_t covered[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t seed = 0;
  for (;; ++seed) {
    BlendKeyEntry entry;
    uint32_t probe = seed;
    ASSERT_TRUE(GetGroundBlendKey(entry, 1, covered, probe, -1));
    if (entry.key == 0) break;
  }
  ASSERT_EQ(plain.BuildPatchLayer(patch, covered, seed, nullptr, 1.0f, 0xFF, quads), 4);
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(quads[q].mask, nullptr);
    EXPECT_EQ(quads[q].ground, m_Textures["g1"].get());
  }
}

// Without a loader of its own a ground type takes its textures from the
// resource table, which loads them on demand; a path it cannot load adds
// nothing.
TEST(GroundTypeResources, TexturesComeFromTheResourceTableWhenNoLoaderIsSet) {
  ScopedTempDir dir;
  CSettings settings;
  SetSettings(&settings);
  RegisterTextureResources();
  CResourceTable table;
  CResourceTable* kept = GetResourceTable();
  SetResourceTable(&table);
  // A 2 x 2 uncompressed 24-bit Targa, rows top-down.
  std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20};
  tga.resize(tga.size() + 2 * 2 * 3, 0x80);
  vntest::WriteBytes("grass.tga", tga);
  WriteText("ground.ini", "[TextureSet01]\nNumGroundTextures=2\nGroundTexture01=grass.tga\n"
                          "GroundTexture02=missing.tga\n");
  CGroundType type;
  type.index = 0;
  type.Load("ground.ini", "TextureSet01");
  ASSERT_EQ(type.groundTextures.size(), 1u);
  ASSERT_NE(type.groundTextures[0].texture, nullptr);
  EXPECT_EQ(type.groundTextures[0].texture, table.Load("grass.tga")) << "the table's own texture";
  SetResourceTable(kept);
  SetSettings(nullptr);
}
