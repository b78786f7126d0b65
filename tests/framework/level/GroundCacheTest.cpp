// The ground cache: its header rules (version, source CRCs, environment-map
// sums), the terrain behind it, the level's use of it, and saveable elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelFixtures.h"
#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/files/Crc32.h"
#include "core/spatial/Octree.h"
#include "framework/level/GroundCache.h"
#include "core/saveable/SaveableElement.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/TerrainDecorationReader.h"

using namespace vntest;

namespace {

bool FileExistsForTest(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::vector<unsigned char> U32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<unsigned char> Header(uint8_t version, uint16_t count, const std::vector<uint32_t>& crcs,
                                  const std::vector<uint32_t>& sums) {
  std::vector<unsigned char> bytes{version, uint8_t(count), uint8_t(count >> 8)};
  for (uint32_t crc : crcs) {
    auto w = U32(crc);
    bytes.insert(bytes.end(), w.begin(), w.end());
  }
  for (uint32_t sum : sums) {
    auto w = U32(sum);
    bytes.insert(bytes.end(), w.begin(), w.end());
  }
  return bytes;
}

struct ReadResult {
  GroundCacheCheck check;
  uint32_t sums[4];
  long position;
};

ReadResult ReadHeader(const std::vector<unsigned char>& bytes, const std::vector<std::string>& sources,
                      bool keep) {
  WriteBytes("cache.map", bytes);
  std::FILE* file = std::fopen("cache.map", "rb");
  ReadResult result{{}, {7, 7, 7, 7}, 0};
  result.check = ReadGroundCacheHeader(file, sources, keep, result.sums);
  result.position = std::ftell(file);
  std::fclose(file);
  return result;
}

TEST(GroundCache, HeaderRulesForVersionsCrcsAndSums) {
  ScopedTempDir dir;
  WriteText("terrain.mesh", "terrain bytes");
  WriteText("ground.ini", "ground types");
  const std::vector<std::string> sources{"terrain.mesh", "ground.ini"};
  uint32_t crc0 = Crc32OfFiles("terrain.mesh", 8192), crc1 = Crc32OfFiles("ground.ini", 8192);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool keep;
    bool ok;
    bool current;
    uint32_t sum0;  // 7: the computed sums stayed
  };
  const uint8_t v = kGroundCacheVersion;
  const Case cases[] = {
      {"matching", Header(v, 2, {crc0, crc1}, {1, 2, 3, 4, 0, 0}), true, true, true, 1},
      {"other sources, kept current", Header(v, 2, {crc0, crc1 ^ 1}, {1, 2, 3, 4, 0, 0}), true, true, false,
       1},
      {"other sources, not kept", Header(v, 2, {crc0, crc1 ^ 1}, {1, 2, 3, 4, 0, 0}), false, true, false, 1},
      {"other build key, kept current", Header(v, 2, {crc0, crc1}, {1, 2, 3, 4, 5, 0}), true, true, false, 1},
      {"fewer sources", Header(v, 1, {crc0}, {1, 2, 3, 4, 0, 0}), true, true, false, 1},
      // Older caches carry no checksum of their terrain part.
      {"version 0", Header(0, 2, {crc0, crc1}, {}), true, false, false, 7},
      {"version 1", Header(1, 2, {crc0, crc1}, {1, 2, 3, 4}), true, false, false, 7},
      // Version 2 had no lighting with the plants; a newer one is unknown.
      {"version 2", Header(2, 2, {crc0, crc1}, {1, 2, 3, 4, 0, 0}), true, false, false, 7},
      {"a newer version", Header(uint8_t(v + 1), 2, {crc0, crc1}, {1, 2, 3, 4, 0, 0}), true, false, false, 7},
      {"sums cut short", Header(v, 2, {crc0, crc1}, {1, 2}), true, false, false, 7},
      {"checksums cut short", Header(v, 2, {crc0, crc1}, {1, 2, 3, 4, 0}), true, false, false, 1},
      {"count beyond the file", Header(v, 60000, {crc0, crc1}, {1, 2, 3, 4, 0, 0}), true, false, false, 7},
      {"empty", {}, true, false, false, 7},
  };
  for (const Case& c : cases) {
    ReadResult r = ReadHeader(c.bytes, sources, c.keep);
    EXPECT_EQ(r.check.ok, c.ok) << c.name;
    EXPECT_EQ(r.check.current, c.current) << c.name;
    EXPECT_EQ(r.sums[0], c.sum0) << c.name;
  }
}

TEST(GroundCache, WrittenHeadersReadBackAndFailedWritesReportFailure) {
  ScopedTempDir dir;
  WriteText("terrain.mesh", "terrain bytes");
  const std::vector<std::string> sources{"terrain.mesh", "missing.ini"};
  const uint32_t sums[4] = {9, 8, 7, 6};
  std::FILE* file = std::fopen("cache.map", "wb");
  ASSERT_TRUE(WriteGroundCacheHeader(file, sources, sums));
  std::fclose(file);
  std::vector<unsigned char> bytes = ReadBytes("cache.map");
  ASSERT_EQ(bytes.size(), 3u + 4u * 2u + 16u + 8u);
  EXPECT_EQ(bytes[0], kGroundCacheVersion);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 3, bytes.begin() + 7),
            U32(Crc32OfFiles("terrain.mesh", 8192)));
  ReadResult r = ReadHeader(bytes, sources, true);
  EXPECT_TRUE(r.check.current);
  EXPECT_EQ(r.sums[3], 6u);
  EXPECT_EQ(r.position, long(bytes.size()));

  // A stream that takes no bytes: every write fails and so does the whole.
  std::FILE* readOnly = std::fopen("cache.map", "rb");
  EXPECT_FALSE(WriteGroundCacheHeader(readOnly, sources, sums));
  std::fclose(readOnly);
}

TEST(GroundCache, TheTerrainPartRoundTripsAndRefusesDamage) {
  ScopedTempDir dir;
  CRenderablePatchGrid grid(80, 0, 512, 289, 256, 256);
  const float dimensions[3] = {64, 64, 10};
  grid.BuildPatchTreeFromLayers(nullptr, dimensions, 4, 2);
  ASSERT_EQ(grid.GetPatchList().size(), 8u);
  grid.GetPatchList()[3]->SetGroundType(2, false);
  std::FILE* out = std::fopen("terrain.bin", "wb");
  ASSERT_TRUE(grid.SerializeTerrain(out, true));
  std::fclose(out);
  std::vector<unsigned char> bytes = ReadBytes("terrain.bin");

  CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
  back.GetGroundTypeTable().assign(3, 1);  // the terrain's three ground types
  std::FILE* in = std::fopen("terrain.bin", "rb");
  ASSERT_TRUE(back.SerializeTerrain(in, false));
  std::fclose(in);
  EXPECT_EQ(back.GetPatchesX(), 4u);
  EXPECT_FLOAT_EQ(back.GetBounds().max.x, 64.0f);
  EXPECT_EQ(back.GetPatchList()[3]->GetGroundType(), 2);
  out = std::fopen("again.bin", "wb");
  ASSERT_TRUE(back.SerializeTerrain(out, true));
  std::fclose(out);
  EXPECT_EQ(ReadBytes("again.bin"), bytes) << "a read tree writes back the same bytes";

  // The root's leaf count sits after the grid's two bytes, the empty
  // foliage description's ten, the tree byte, the node's version byte and
  // its six-byte header.
  struct Case {
    const char* name;
    size_t keep;  // bytes kept
    uint32_t leafCount;
  };
  const Case cases[] = {{"cut short", bytes.size() - 1, 8},
                        {"huge count", bytes.size(), 100000},
                        {"one leaf more", bytes.size(), 9}};
  for (const Case& c : cases) {
    std::vector<unsigned char> bad(bytes.begin(), bytes.begin() + long(c.keep));
    auto w = U32(c.leafCount);
    std::copy(w.begin(), w.end(), bad.begin() + 20);
    WriteBytes("bad.bin", bad);
    CRenderablePatchGrid grid2(80, 0, 512, 289, 256, 256);
    grid2.BuildPatchTreeFromLayers(nullptr, dimensions, 2, 2);
    std::FILE* f = std::fopen("bad.bin", "rb");
    EXPECT_FALSE(grid2.SerializeTerrain(f, false)) << c.name;
    std::fclose(f);
    EXPECT_TRUE(grid2.GetPatchList().empty()) << c.name;
    EXPECT_EQ(grid2.GetRoot(), nullptr) << c.name;
    // The refused read's leaves are gone; the good record reads into the
    // same grid and writes back the same bytes.
    grid2.GetGroundTypeTable().assign(3, 1);
    f = std::fopen("terrain.bin", "rb");
    EXPECT_TRUE(grid2.SerializeTerrain(f, false)) << c.name;
    std::fclose(f);
    ASSERT_EQ(grid2.GetPatchList().size(), 8u) << c.name;
    out = std::fopen("again.bin", "wb");
    ASSERT_TRUE(grid2.SerializeTerrain(out, true));
    std::fclose(out);
    EXPECT_EQ(ReadBytes("again.bin"), bytes) << c.name;
  }
}

TEST(GroundCache, ALevelWritesItsCacheAndAFailedWriteKeepsTheOldOne) {
  ScopedTempDir dir;
  WriteText("terrain.mesh", "terrain bytes");
  TestLevel level;
  level.SetText("ProceduralTerrain = terrain.mesh\r\n");
  EXPECT_FALSE(level.WriteCacheFile("cache.map")) << "no grid, no cache";
  level.SetPatchGrid(level.CreatePatchGrid());
  // A terrain whose record is longer than one of the pieces the writer sends.
  const float dimensions[3] = {1280, 1280, 10};
  level.GetPatchGrid()->BuildPatchTreeFromLayers(nullptr, dimensions, 80, 80);
  ASSERT_TRUE(level.WriteCacheFile("cache.map"));
  std::vector<unsigned char> bytes = ReadBytes("cache.map");
  ASSERT_GE(bytes.size(), 3u + 4u + 16u + 8u);
  EXPECT_EQ(bytes[1], 1) << "one source";
  // The file is the header, whose last word is the terrain part's checksum,
  // and the terrain's record as a whole write makes it.
  std::vector<uint8_t> terrain;
  CPatchStream memory(terrain);
  ASSERT_TRUE(level.GetPatchGrid()->SerializeTerrain(memory));
  ASSERT_GT(terrain.size(), CPatchStream::kSinkPiece);
  const size_t header = 1 + 2 + 4 + 16 + 4 + 4;
  ASSERT_EQ(bytes.size(), header + terrain.size());
  EXPECT_TRUE(std::equal(terrain.begin(), terrain.end(), bytes.begin() + long(header)));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(header) - 4, bytes.begin() + long(header)),
            U32(Crc32Update(0, terrain.data(), int32_t(terrain.size()))));

  // A folder that does not exist: the write fails and says so.
  EXPECT_FALSE(level.WriteCacheFile("no/such/folder/cache.map"));
  EXPECT_EQ(ReadBytes("cache.map"), bytes);
}

TEST(GroundCache, ATerrainRebuiltAfterAFailedCachedReadStillGetsItsFoliage) {
  ScopedTempDir dir;
  const char* text = "ProceduralFoliageMap = foliage.tga\r\nProceduralFoliageIni = foliage.ini\r\n";
  struct Case {
    const char* name;
    bool fromCache;
    bool failedRead;
    bool cachedDescription;  // the cache brought colour entries
    bool reread;             // the description is read from the files
  };
  const Case cases[] = {
      {"built", false, false, false, true},
      {"rebuilt after a failed read", false, true, false, true},
      {"restored from the cache without a description", true, false, false, true},
      {"restored from the cache with its description", true, false, true, false},
  };
  for (const Case& c : cases) {
    TestLevel level;
    level.SetText(text);
    level.SetPatchGrid(level.CreatePatchGrid());
    if (c.fromCache || c.failedRead) level.GetPatchGrid()->LoadDecorations(nullptr);
    if (c.cachedDescription) {
      level.GetPatchGrid()->GetDecorationReader()->AddEntry(
          std::make_unique<CTerrainColorEntry>(CColor(0xFF00FF00u), 1));
    }
    level.m_TerrainFromGroundCache = c.fromCache;
    level.LoadFoliage();
    // The names are known either way: the fire's fuel map depends on them.
    EXPECT_EQ(level.GetPatchGrid()->GetFoliageMap(), "foliage.tga") << c.name;
    EXPECT_EQ(level.GetPatchGrid()->GetFoliageIni(), "foliage.ini") << c.name;
    ASSERT_NE(level.GetPatchGrid()->GetDecorationReader(), nullptr) << c.name;
    // The files do not exist: a description read from them has no entries.
    EXPECT_EQ(level.GetPatchGrid()->GetDecorationReader()->GetNumTypes(), c.reread ? 0u : 1u) << c.name;
  }
}

TEST(SaveableElement, ReferenceBytesBothWays) {
  ScopedTempDir dir;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool result;
    uint32_t reference;
  };
  const Case reads[] = {
      {"reference 42", {0x00, 0x2A, 0x00, 0x00, 0x00}, true, 42},
      {"null", {0x80}, true, 0},
      {"null with junk bits", {0x81}, false, 0},
      {"invalid header", {0x01, 0x2A, 0, 0, 0}, false, 99},
      {"short word", {0x00, 0x2A}, false, 99},
      {"empty", {}, false, 99},
  };
  for (const Case& c : reads) {
    WriteBytes("element.bin", c.bytes);
    CSaveableElement element;
    element.SetReference(99);
    std::FILE* file = std::fopen("element.bin", "rb");
    EXPECT_EQ(element.Serialize(file, false), c.result) << c.name;
    std::fclose(file);
    if (c.result || c.reference == 0) {
      EXPECT_EQ(element.GetReference(), c.reference) << c.name;
    }
  }

  const std::pair<uint32_t, std::vector<unsigned char>> writes[] = {
      {0, {0x80}}, {0x01020304, {0x00, 0x04, 0x03, 0x02, 0x01}}};
  for (const auto& [reference, bytes] : writes) {
    CSaveableElement element;
    element.SetReference(reference);
    SetSaveGeneration(5);
    std::FILE* file = std::fopen("element.bin", "wb");
    EXPECT_TRUE(element.Serialize(file, true));
    std::fclose(file);
    EXPECT_EQ(ReadBytes("element.bin"), bytes);
    EXPECT_EQ(element.GetGeneration(), 5u);
    SetSaveGeneration(0);
  }
}

TEST(SaveableElement, EveryLiveElementIsRegistered) {
  size_t before = GetSaveableRegistry().size();
  {
    CSaveableElement a, b;
    EXPECT_EQ(GetSaveableRegistry().size(), before + 2);
    EXPECT_EQ(GetSaveableRegistry().count(&a), 1u);
  }
  EXPECT_EQ(GetSaveableRegistry().size(), before);
}

}  // namespace

namespace {

// A height-layer terrain of more patches than a tree can number (each leaf
// is a 16-bit number, 65534 marks a node) used to crash the ground cache's
// write; such a level is refused with a line before anything is built or
// written, and a write cut short earlier leaves no temporary behind the next.
TEST(GroundCacheLoad, ALevelOfMorePatchesThanATerrainHoldsIsRefused) {
  ScopedTempDir dir;
  LevelWorld world;
  const char* const sizes[] = {"256, 256", "255, 257", "2000, 65"};
  for (const char* size : sizes) {
    WriteText("GroundCache.map.vntmp.abcdefabcdef", "left by a write that was cut short");
    const std::string text =
        std::string(
            "ProceduralTerrain = height.tga\r\nProceduralGroundCache = GroundCache.map\r\n"
            "PatchSize = ") +
        size + "\r\n";
    LogCapture log;
    TestLevel level;
    EXPECT_FALSE(level.Load(text.c_str(), nullptr, false)) << size;
    EXPECT_EQ(level.GetPatchGrid(), nullptr) << size;
    EXPECT_TRUE(log.Contains("makes more patches than a terrain holds (65534); the level is not loaded"))
        << size << log.Text();
    EXPECT_TRUE(log.Contains("height.tga")) << size;
  }
  EXPECT_FALSE(FileExistsForTest("GroundCache.map"));

  // The next load that writes the cache clears what an interrupted write
  // left.
  WriteEmptyMeshFile("terrain.mesh", "terrain");
  world.LoadLevel("ProceduralTerrain = terrain.mesh\r\nProceduralGroundCache = GroundCache.map\r\n", nullptr);
  ASSERT_TRUE(FileExistsForTest("GroundCache.map"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".vntmp."), std::string::npos) << entry.path();
}

// A grid replaced while the octree lists the old one's entry: the entry goes
// with its grid (it used to stay, pointing at freed memory that closing the
// level then read).
TEST(GroundCacheLoad, ReplacingTheTerrainTakesTheOldOnesOctreeEntryWithIt) {
  ScopedTempDir dir;
  WriteEmptyMeshFile("terrain.mesh", "terrain");
  LevelWorld world;
  world.LoadLevel("ProceduralTerrain = terrain.mesh\r\n", nullptr);
  TestLevel* level = world.Level();
  ASSERT_NE(level->GetPatchGrid(), nullptr);
  ASSERT_NE(level->GetOctree(), nullptr);
  auto entries = [&] {
    BoundedObjectList all;
    level->GetOctree()->CollectAll(&all, 0, true);
    std::vector<const CRenderableGridBO*> found;
    for (CBoundedObject* object : all)
      if (auto* entry = dynamic_cast<const CRenderableGridBO*>(object)) found.push_back(entry);
    return found;
  };
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0]->m_Grid, level->GetPatchGrid());
  level->SetPatchGrid(level->CreatePatchGrid());
  EXPECT_TRUE(entries().empty());
  world.CloseLevel(true);
}

TEST(GroundCacheLoad, TheCacheIsWrittenReusedAndRebuiltWhenItsSourcesChange) {
  ScopedTempDir dir;
  WriteEmptyMeshFile("terrain.mesh", "first terrain");
  LevelWorld world;
  const std::string text =
      "ProceduralTerrain = terrain.mesh\r\nProceduralGroundCache = ground.map\r\n"
      "ProceduralFoliageMap = foliage.tga\r\nProceduralFoliageIni = foliage.ini\r\n";
  // A terrain part cut short whose header checksum is made to match passes
  // the checksum: the record's own reading must refuse it.
  enum class Damage { None, CutShort, FlippedBit, CutShortResummed };
  struct Step {
    const char* name;
    const char* terrain;  // new source contents, or null
    const char* extraText;
    Damage damage;
    bool fromCache;
    bool rewritten;
  };
  const Step steps[] = {
      {"first load builds and writes", nullptr, "", Damage::None, false, true},
      {"second load restores", nullptr, "", Damage::None, true, false},
      {"changed source rebuilds", "second terrain", "", Damage::None, false, true},
      {"stale but not kept current", "third terrain", "KeepGroundCacheCurrent = false\r\n", Damage::None,
       true, false},
      // Not kept current, the cache is rewritten only because the rebuilt
      // terrain had to be relit.
      {"damaged terrain part rebuilds", nullptr, "KeepGroundCacheCurrent = false\r\n", Damage::CutShort,
       false, true},
      {"a flipped bit in the terrain part rebuilds", nullptr, "", Damage::FlippedBit, false, true},
      {"a record cut short under a matching checksum rebuilds", nullptr, "", Damage::CutShortResummed, false,
       true},
      // The level's values that shape the terrain count like its files.
      {"other patch dimensions rebuild", nullptr, "PatchDimensions = 64, 64, 20\r\n", Damage::None, false,
       true},
      {"other patch size rebuilds", nullptr, "PatchDimensions = 64, 64, 20\r\nPatchSize = 2, 2\r\n",
       Damage::None, false, true},
      {"the same values restore", nullptr, "PatchDimensions = 64, 64, 20\r\nPatchSize = 2, 2\r\n",
       Damage::None, true, false},
  };
  for (const Step& s : steps) {
    if (s.terrain != nullptr) WriteEmptyMeshFile("terrain.mesh", s.terrain);
    if (s.damage != Damage::None) {
      std::vector<unsigned char> bytes = ReadBytes("ground.map");
      if (s.damage == Damage::CutShort) {
        bytes.resize(bytes.size() - 2);
      } else if (s.damage == Damage::CutShortResummed) {
        // Version, source count, the sources' checksums, four sums, the
        // build key, then the terrain part's checksum.
        const size_t header = 1 + 2 + 4 * size_t(bytes[1] | bytes[2] << 8) + 16 + 4 + 4;
        ASSERT_GT(bytes.size(), header + 2);
        bytes.resize(bytes.size() - 2);
        const auto crc = U32(Crc32Update(0, bytes.data() + header, int32_t(bytes.size() - header)));
        std::copy(crc.begin(), crc.end(), bytes.begin() + long(header) - 4);
      } else {
        bytes[bytes.size() - 3] ^= 0x04;  // inside the terrain part
      }
      WriteBytes("ground.map", bytes);
    }
    std::vector<unsigned char> before =
        FileExistsForTest("ground.map") ? ReadBytes("ground.map") : std::vector<unsigned char>{};
    LogCapture log;
    world.LoadLevel((s.extraText + text).c_str(), nullptr);
    TestLevel* level = world.Level();
    ASSERT_NE(level->GetPatchGrid(), nullptr) << s.name;
    EXPECT_EQ(level->IsTerrainFromGroundCache(), s.fromCache) << s.name;
    EXPECT_EQ(level->GetPatchGrid()->GetRelightCount(), s.fromCache ? 0u : 1u) << s.name;
    std::vector<unsigned char> after = ReadBytes("ground.map");
    EXPECT_EQ(after != before, s.rewritten) << s.name;
    // A written cache carries the CRC of the terrain source as it is now.
    if (s.rewritten) {
      EXPECT_EQ(std::vector<unsigned char>(after.begin() + 3, after.begin() + 7),
                U32(Crc32OfFiles("terrain.mesh", 8192)))
          << s.name;
    }
    // Whatever the terrain's road, it knows the level's foliage names: a built
    // one reads the description, a restored one brings it from the cache
    // (here without entries, so it reads the files again).
    EXPECT_EQ(level->GetPatchGrid()->GetFoliageMap(), "foliage.tga") << s.name;
    EXPECT_EQ(log.Contains("Ground cache ground.map is damaged (checksum) - rebuilding the terrain."),
              s.damage == Damage::CutShort || s.damage == Damage::FlippedBit)
        << s.name;
    EXPECT_EQ(log.Contains("Error durring Patch Terrain serialize, nuking terrain."),
              s.damage == Damage::CutShortResummed)
        << s.name;
    // The fire's fuel cache depends on the ground cache's bytes: the sum the
    // level hands over, from the file it read or wrote, is the file's.
    ASSERT_NE(level->GetPatchGrid()->GetGroundCacheName(), nullptr) << s.name;
    EXPECT_STREQ(level->GetPatchGrid()->GetGroundCacheName(), "ground.map") << s.name;
    const CRenderablePatchGrid::GroundCacheSum& sum = level->GetPatchGrid()->GetGroundCacheSum();
    ASSERT_TRUE(sum.known) << s.name;
    EXPECT_EQ(sum.crc, Crc32OfFiles("ground.map", 8192)) << s.name;
    EXPECT_EQ(sum.size, after.size()) << s.name;
  }
}

// A ground cache whose header cannot be taken is rebuilt, and the line says
// which file and what was wrong with it.
TEST(GroundCacheLoad, AnEmptyOrCutCacheIsSaidByNameAndRebuilt) {
  ScopedTempDir dir;
  WriteEmptyMeshFile("terrain.mesh", "terrain");
  const std::string text = "ProceduralTerrain = terrain.mesh\r\nProceduralGroundCache = ground.map\r\n";
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* line;
  } cases[] = {
      {"empty", {}, "CGameLevel: Ground cache ground.map is empty - rebuilding the terrain."},
      {"cut in its header",
       {kGroundCacheVersion, 1, 0, 1, 2},
       "CGameLevel: Ground cache ground.map claims 1 sources but is too short - rebuilding the terrain."},
      {"cut after its sources",
       {kGroundCacheVersion, 0, 0, 1, 2, 3},
       "CGameLevel: Ground cache ground.map has its header cut short - rebuilding the terrain."},
      {"an older version", {2, 0, 0}, "CGameLevel: Ground cache ground.map is of version 2, not "},
  };
  for (const auto& c : cases) {
    WriteBytes("ground.map", c.bytes);
    LevelWorld world;
    LogCapture log;
    world.LoadLevel(text.c_str(), nullptr);
    ASSERT_NE(world.Level()->GetPatchGrid(), nullptr) << c.what;
    EXPECT_FALSE(world.Level()->IsTerrainFromGroundCache()) << c.what;
    EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << log.Text();
    EXPECT_GT(ReadBytes("ground.map").size(), 8u) << c.what << ": written again";
  }
}

}  // namespace
