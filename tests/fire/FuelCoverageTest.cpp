#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FireTestFixture.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "fire/FuelMatrix.h"
#include "fire/StaticBurnable.h"
#include "platform/fs/FileSystem.h"
#include "render/terrain/GroundDrawInterface.h"

using namespace firetest;

namespace {

class FuelCoverageTest : public ::testing::Test {
 protected:
  FuelCoverageTest() { m_World.BuildGrassland(64, 32); }

  // Builds a fire and answers whether it computed its fuel map.
  bool Computed() {
    m_Log.Clear();
    m_World.MakeFire();
    return m_Log.Contains("CFuelMatrix: Calculating Fuel Coverage...");
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

// A tree standing on the terrain, as the coverage computation sees it.
class TestTree : public CGroundDrawInterface, public CStaticBurnable {
 public:
  TestTree(C3DVector position, int32_t fuel, float radius, float top)
      : m_Position(position), m_Fuel(fuel), m_Radius(radius), m_Top(top) {}
  C3DVector GetGroundPosition() const override { return m_Position; }
  int32_t GetFuelType() override { return m_Fuel; }
  float GetCoverageRadius(CFireMatrix*) override { return m_Radius; }
  C3DVector& GetDistanceFromBox(C3DVector& out, CFireMatrix*, const CBox& box) override {
    out = box.GetOutsideDistances(m_Position);
    return out;
  }
  bool GetFuelProfile(CFireMatrix*, const C3DVector&, float& base, float& top, float& weight) override {
    base = m_Top * 0.25f;
    top = m_Top;
    weight = 1.0f;
    return true;
  }

 private:
  C3DVector m_Position;
  int32_t m_Fuel;
  float m_Radius;
  float m_Top;
};

// Stands objects on the terrain's patches for the life of a test; the fire
// visits them until it is destroyed, so they leave the patches first.
class Planting {
 public:
  explicit Planting(CRenderablePatchGrid& terrain) : m_Terrain(terrain) {}
  ~Planting() {
    for (auto& patch : m_Terrain.GetPatchList()) patch->GetGDIs().clear();
  }
  void Plant(TestTree& tree, float reach) {
    C3DVector p = tree.GetGroundPosition();
    std::vector<CRenderablePatchSquare*> patches;
    m_Terrain.GetPatchesInBox(CBox(p - C3DVector(reach, reach, 0), p + C3DVector(reach, reach, 0)), patches,
                              false);
    for (auto* patch : patches) patch->GetGDIs().push_back(&tree);
  }

 private:
  CRenderablePatchGrid& m_Terrain;
};

}  // namespace

TEST_F(FuelCoverageTest, SameInputsReuseTheCacheAndAChangedConstantRecomputes) {
  EXPECT_TRUE(Computed());
  EXPECT_TRUE(m_Log.Contains("CFireMatrix: Saving Fuel Coverage!"));
  EXPECT_TRUE(FileExists("FuelCoverage.dat"));
  EXPECT_TRUE(m_Log.Contains("OldCRC: 0, NewCRC: "));

  EXPECT_FALSE(Computed()) << "unchanged constants and level read the cache";
  const uint32_t crc = m_World.MakeFire().GetFuelMatrix()->GetCRC();
  EXPECT_TRUE(
      m_Log.Contains("OldCRC: " + std::to_string(int(crc)) + ", NewCRC: " + std::to_string(int(crc))));

  // Every input of the checksum, changed one at a time.
  std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"MaxNumberToTick", [&] { m_World.K().Node.MaxNumberToTick = 900; }},
      {"CoverageFactor", [&] { m_World.Fuel(kGrass).CoverageFactor = 0.5f; }},
      {"UseFoliageAlpha", [&] { m_World.Fuel(kTree).UseFoliageAlphaToAffectCoverage = 1; }},
      {"ground cache",
       [&] {
         vntest::WriteText("ground.cache", "painted ground types");
         m_World.Terrain().SetGroundCacheName("ground.cache");
       }},
      {"ground cache bytes", [&] { vntest::WriteText("ground.cache", "other ground types"); }},
      // The foliage paints map fuels and places the plants: a changed map or
      // description must not reuse the old fuel map.
      {"foliage map",
       [&] {
         vntest::WriteText("foliage.mob", "foliage map");
         m_World.Terrain().SetFoliageNames("foliage.mob", "");
       }},
      {"foliage map bytes", [&] { vntest::WriteText("foliage.mob", "other foliage map"); }},
      {"foliage description",
       [&] {
         vntest::WriteText("foliage.ini", "[General]\nNumTypes = 1\n");
         m_World.Terrain().SetFoliageNames("foliage.mob", "foliage.ini");
       }},
      {"foliage description bytes", [&] { vntest::WriteText("foliage.ini", "[General]\nNumTypes = 2\n"); }},
      {"foliage description gone", [&] { std::remove("foliage.ini"); }},
  };
  for (auto& [name, change] : changes) {
    change();
    EXPECT_TRUE(Computed()) << name;
    EXPECT_FALSE(Computed()) << name << ": the rewritten cache is used next time";
  }
  // Burn constants do not change where the fuel is.
  m_World.K().Burn.MaxBurnRate = 10.0f;
  EXPECT_FALSE(Computed());
}

// The cache lives in the level's folder only. Without a folder nothing is
// written (never into the current folder); a cache that cannot be written
// says which and why, and the fire still has its fuel map.
TEST_F(FuelCoverageTest, TheCacheIsWrittenOnlyIntoTheLevelFolderAndAFailedWriteIsNamed) {
  m_World.MakeFire("");
  EXPECT_TRUE(m_Log.Contains("CFireMatrix: the level has no folder; the fuel coverage is not cached."));
  EXPECT_FALSE(FileExists("FuelCoverage.dat"));

  vntest::WriteText("blocked", "a file where the folder should be");
  m_Log.Clear();
  CFireMatrix& fire = m_World.MakeFire("blocked/");
  EXPECT_NE(fire.GetFuelMatrix(), nullptr);
  EXPECT_TRUE(m_Log.Contains("CFireMatrix: the fuel coverage cache 'blocked/FuelCoverage.dat' could not be "
                             "written (Not a directory); it is worked out again next time."))
      << m_Log.Text();
}

// The level hands over the ground cache's own sum when it read or wrote the
// file; the fuel checksum then counts it without reading the file, the same
// value as over the bytes, and only while the file is as it was.
TEST_F(FuelCoverageTest, AKnownGroundCacheSumCountsAsTheFilesBytes) {
  vntest::WriteText("ground.cache", "painted ground types, about a line of them");
  CRenderablePatchGrid& terrain = m_World.Terrain();
  terrain.SetGroundCacheName("ground.cache");
  CFireMatrix& fire = m_World.MakeFire();
  const uint32_t read = fire.CalcFuelDepenencies(&m_World.K(), &terrain);

  uint64_t writeTime = 0;
  ASSERT_TRUE(plat::fs::GetLastWriteTime("ground.cache", &writeTime));
  const CRenderablePatchGrid::GroundCacheSum truth{true, Crc32OfFiles("ground.cache", 8192),
                                                   vntest::ReadBytes("ground.cache").size(), writeTime};
  struct Case {
    const char* name;
    CRenderablePatchGrid::GroundCacheSum sum;
    bool taken;  // the sum stands for the bytes
  };
  const Case cases[] = {
      {"the file's own sum", truth, true},
      {"not known", {false, truth.crc ^ 1u, truth.size, truth.writeTime}, false},
      {"another size since", {true, truth.crc ^ 1u, truth.size + 1, truth.writeTime}, false},
      {"another write time since", {true, truth.crc ^ 1u, truth.size, truth.writeTime + 1}, false},
      // A wrong sum of the same size and time is believed: it shows the
      // file is not read.
      {"a wrong sum of the file as it is", {true, truth.crc ^ 1u, truth.size, truth.writeTime}, true},
  };
  for (const Case& c : cases) {
    terrain.SetGroundCacheSum(c.sum);
    const uint32_t counted = fire.CalcFuelDepenencies(&m_World.K(), &terrain);
    EXPECT_EQ(counted == read, c.sum.crc == truth.crc || !c.taken) << c.name;
  }
  terrain.SetGroundCacheSum({});
}

TEST_F(FuelCoverageTest, CachesThatDoNotFitTheGridAreStale) {
  ASSERT_TRUE(Computed());
  const std::vector<unsigned char> good = vntest::ReadBytes("FuelCoverage.dat");
  ASSERT_EQ(good.size(), 32u + 8u * 32u * 16u + 4u);

  auto withField = [&](size_t offset, uint32_t word) {
    std::vector<unsigned char> bytes = good;
    std::memcpy(bytes.data() + offset, &word, 4);
    return bytes;
  };
  float shiftedOrigin = 1.0f;
  uint32_t shiftedWord;
  std::memcpy(&shiftedWord, &shiftedOrigin, 4);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 32)},
      {"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)},
      {"one byte long",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }()},
      {"wider", withField(8, 33)},
      {"huge", withField(8, 0xFFFFFFFFu)},
      {"taller", withField(12, 0x40000000u)},
      {"other origin", withField(16, shiftedWord)},
      {"other cell size", withField(24, shiftedWord)},
      {"not valid", withField(0, 0)},
      {"written before the cells had a checksum", withField(0, 1)},
      // Damage inside the cells: a cache must not hand out wrong fuel.
      {"a flipped bit in the ground cells",
       [&] {
         auto b = good;
         b[32 + 4 * 37 + 1] ^= 0x10;
         return b;
       }()},
      {"a flipped bit in the canopy cells",
       [&] {
         auto b = good;
         b[32 + 4 * 32 * 16 + 4 * 200] ^= 0x01;
         return b;
       }()},
      {"a flipped bit in the checksum",
       [&] {
         auto b = good;
         b.back() ^= 0x80;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    vntest::WriteBytes("FuelCoverage.dat", c.bytes);
    DropCachedFile("FuelCoverage.dat");
    EXPECT_TRUE(Computed()) << c.name;
    EXPECT_EQ(vntest::ReadBytes("FuelCoverage.dat"), good) << c.name << ": rewritten";
  }
}

TEST_F(FuelCoverageTest, ReaderTakesOnlyCachesOfTheExactGrid) {
  CFuelMatrix written(4, 2, 10.0f, 20.0f, 2.0f);
  written.SetCellAt(3, 1, 1, FuelCell{2, 200, 5, 60});
  written.SetCRC(1234);
  std::vector<uint8_t> bytes = written.Serialize();
  ASSERT_EQ(bytes.size(), 32u + 64u + 4u);

  CFuelMatrix read(4, 2, 10.0f, 20.0f, 2.0f);
  uint32_t crc = 0;
  ASSERT_TRUE(read.ReadCache(bytes.data(), bytes.size(), {4, 2, 10.0f, 20.0f, 2.0f}, &crc));
  EXPECT_EQ(crc, 1234u);
  FuelCell cell = read.GetCellAt(3, 1, 1);
  EXPECT_EQ(cell.m_FuelType, 2);
  EXPECT_EQ(cell.m_Top, 60);
  // Points outside read the nearest edge cell.
  EXPECT_EQ(read.GetCell(1000.0f, 1000.0f, 1).m_Coverage, 200);
  EXPECT_EQ(read.GetCell(-1000.0f, -1000.0f, 1).m_Coverage, 0);

  CFuelMatrix other(4, 2, 10.0f, 20.0f, 2.0f);
  EXPECT_FALSE(other.ReadCache(bytes.data(), bytes.size(), {4, 3, 10.0f, 20.0f, 2.0f}, &crc));
  EXPECT_FALSE(other.ReadCache(bytes.data(), bytes.size() - 4, {4, 2, 10.0f, 20.0f, 2.0f}, &crc));
  EXPECT_EQ(other.GetCellAt(3, 1, 1).m_Coverage, 0) << "a refused cache leaves the matrix as it was";
}

TEST_F(FuelCoverageTest, FoliageMapsFillTheirLayers) {
  // Column 0..7 grass, 8..15 trees at half alpha, the rest bare.
  std::vector<uint32_t> columns(32, kBare);
  for (int i = 0; i < 8; ++i) columns[i] = kGrassColour;
  for (int i = 8; i < 16; ++i) columns[i] = (kTreeColour & 0x00FFFFFFu) | 0x80000000u;
  m_World.BuildTerrain(64, 32, columns);
  m_World.Fuel(kTree).FoliageHeight = 60.0f;  // beyond what a byte holds
  CFireMatrix& fire = m_World.MakeFire();

  FuelCell grass = fire.GetFuelMatrix()->GetCell(3.0f, 3.0f, 0);
  EXPECT_EQ(grass.m_FuelType, kGrass);
  EXPECT_EQ(grass.m_Coverage, 255);
  EXPECT_EQ(grass.m_Top, 3) << "0.6 m";
  EXPECT_EQ(fire.GetFuelMatrix()->GetCell(3.0f, 3.0f, 1).m_Coverage, 0);

  FuelCell tree = fire.GetFuelMatrix()->GetCell(20.0f, 3.0f, 1);
  EXPECT_EQ(tree.m_FuelType, kTree);
  EXPECT_EQ(tree.m_Coverage, int(128.0f / 255.0f * 255.0f)) << "weight alpha / 255";
  EXPECT_EQ(tree.m_Base, 150) << "60 x 0.5 m";
  EXPECT_EQ(tree.m_Top, 255) << "60 m is stored as 51 m";
  EXPECT_EQ(fire.GetFuelMatrix()->GetCell(20.0f, 3.0f, 0).m_Coverage, 0);

  EXPECT_EQ(fire.GetFuelMatrix()->GetCell(50.0f, 3.0f, 0).m_Coverage, 0) << "bare";
  EXPECT_EQ(fire.GetFuelTypeAt(C3DVector(-100.0f, 3.0f, 0), 0), kGrass) << "edge cell outside the grid";
  EXPECT_NEAR(fire.GetFuelAmountInBox(CBox(C3DVector(0, 0, 0), C3DVector(15.9f, 31.9f, 0)), kGrass),
              8 * 16 * 0.15f * 4.0f, 1e-3f);
}

TEST_F(FuelCoverageTest, BurnablesClaimCellsWithinTheirRadius) {
  m_World.BuildTerrain(64, 32, std::vector<uint32_t>(32, kBare));
  TestTree brush(C3DVector(20.0f, 20.0f, 0.0f), kBrush, 3.0f, 2.0f);
  TestTree ignored(C3DVector(40.0f, 20.0f, 0.0f), kGrass, 3.0f, 2.0f);  // its fuel is not placed by geometry
  TestTree nothing(C3DVector(50.0f, 20.0f, 0.0f), -1, 3.0f, 2.0f);
  Planting planting(m_World.Terrain());
  for (TestTree* t : {&brush, &ignored, &nothing}) planting.Plant(*t, 0.0f);
  CFireMatrix& fire = m_World.MakeFire();
  const CFuelMatrix& map = *fire.GetFuelMatrix();
  EXPECT_EQ(map.GetCell(21.0f, 21.0f, 0).m_FuelType, kBrush);
  EXPECT_EQ(map.GetCell(21.0f, 21.0f, 0).m_Top, 10);
  EXPECT_EQ(map.GetCell(21.0f, 21.0f, 0).m_Base, 2);
  EXPECT_EQ(map.GetCell(23.5f, 20.5f, 0).m_FuelType, kBrush) << "the crown reaches into the cell";
  EXPECT_EQ(map.GetCell(26.5f, 20.5f, 0).m_Coverage, 0) << "beyond the radius";
  EXPECT_EQ(map.GetCell(41.0f, 21.0f, 0).m_Coverage, 0);
  EXPECT_EQ(map.GetCell(51.0f, 21.0f, 0).m_Coverage, 0);
}

TEST_F(FuelCoverageTest, RecalcInBoxReinitialisesTheNodesThere) {
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* inside = m_World.Node(fire, 10, 10);
  FireNode* outside = m_World.Node(fire, 20, 10);
  fire.IgniteNode(inside, -1.0f);
  fire.IgniteNode(outside, -1.0f);
  ASSERT_EQ(inside->m_FuelType, kGrass);

  // A bush appears over the grass (as a placed structure would change the
  // fuel): only the box is recomputed, its nodes put out and re-read.
  TestTree bush(C3DVector(21.0f, 21.0f, 0.0f), kBrush, 2.0f, 1.0f);
  Planting planting(m_World.Terrain());
  planting.Plant(bush, 3.0f);
  fire.RecalcFuelInBox(CBox(C3DVector(18, 18, 0), C3DVector(24, 24, 0)));

  EXPECT_EQ(inside->m_FuelType, kBrush);
  EXPECT_EQ(inside->m_Intensity, 0.0f);
  EXPECT_FALSE(inside->IsListed());
  EXPECT_FLOAT_EQ(fire.GetNodeCold(inside)->m_InitialFuel, 0.4f * 500.0f * 4.0f);
  EXPECT_EQ(outside->m_FuelType, kGrass);
  EXPECT_GT(outside->m_Intensity, 0.0f) << "nodes outside the box keep burning";
  EXPECT_EQ(fire.GetFuelMatrix()->GetCell(5.0f, 5.0f, 0).m_FuelType, kGrass);
  EXPECT_EQ(fire.GetFuelTypeAt(C3DVector(21.0f, 21.0f, 0), 0), kBrush);
}
