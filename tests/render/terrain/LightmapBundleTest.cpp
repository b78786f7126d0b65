/*
 * Checks the bundle that stores a terrain's baked lightmaps in one chunk file. Each entry's name
 * carries its grid cell, and reading turns that name plus the terrain bounds into the box the
 * lightmap covers. The tests build bundles in memory, alter names or directory words in place, and
 * read them back; others go through disk to check replacement, deletion and the log. Reading is
 * all or nothing: one bad entry leaves the output list empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "render/device/Texture.h"
#include "render/terrain/LightmapBundle.h"

using vntest::LogCapture;
using vntest::ScopedTempDir;

namespace {
// Sides of 200 and 400 with an origin away from zero, so swapped axes or a forgotten offset give
// wrong boxes. In a 2 x 2 grid a cell measures 100 by 200.
const CBox kBounds(C3DVector(-50.0f, 100.0f, -5.0f), C3DVector(150.0f, 500.0f, 60.0f));

// A 4 x 4 lightmap of one colour (no alpha, as baked).
CLightmap OneColour(uint32_t colour) {
  std::vector<uint32_t> pixels(16, colour);
  CLightmap map;
  map.texture.reset(new CTexture());
  map.texture->Create(pixels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0x103, "PatchLightMap", true);
  return map;
}

// Four different colours, so lightmaps that come back in the wrong order are noticed.
std::vector<CLightmap> FourMaps() {
  std::vector<CLightmap> maps;
  for (uint32_t colour : {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u})
    maps.push_back(OneColour(colour));
  return maps;
}

// Samples the middle; as the maps have a single colour, one sample stands for the whole texture.
uint32_t Texel(const CLightmap& map) {
  uint32_t colour = 0;
  return map.texture->SamplePixel(colour, 0.5f, 0.5f);
}

// Renames entry i of a bundle image.
void Rename(std::vector<uint8_t>& bundle, uint32_t i, const char* name) {
  // Entries follow the header without a gap, so entry i starts at a fixed offset. The caller must
  // keep i below the entry count, since nothing here checks it.
  char* slot =
      reinterpret_cast<char*>(bundle.data() + sizeof(CChunkFileHeader) + i * sizeof(CChunkFileEntry));
  // The whole 64-byte name is cleared first so no tail of the old name remains, and copying at
  // most 63 characters keeps the terminator.
  std::memset(slot, 0, 64);
  std::strncpy(slot, name, 63);
}

// Cells divide the terrain in x and y only; z must always keep the full range of the bounds.
void ExpectBox(const CBox& box, float x0, float y0, float x1, float y1, const std::string& what) {
  EXPECT_FLOAT_EQ(box.min.x, x0) << what;
  EXPECT_FLOAT_EQ(box.min.y, y0) << what;
  EXPECT_FLOAT_EQ(box.max.x, x1) << what;
  EXPECT_FLOAT_EQ(box.max.y, y1) << what;
  EXPECT_FLOAT_EQ(box.min.z, kBounds.min.z) << what;
  EXPECT_FLOAT_EQ(box.max.z, kBounds.max.z) << what;
}
}  // namespace

// Names read as "x,y/columns,rows". A missing cell part becomes 0 and a missing count becomes 1,
// so "7" is cell (7, 0) of a 1 x 1 grid.
TEST(LightmapBundle, NamesGiveCellsWithDefaultsForMissingParts) {
  struct Case {
    const char* name;
    int32_t x, y, columns, rows;
  } cases[] = {
      {"1,0/2,2", 1, 0, 2, 2}, {"3,4/5,6", 3, 4, 5, 6}, {"2,3", 2, 3, 1, 1},
      {"7", 7, 0, 1, 1},       {"1,1/3", 1, 1, 3, 1},   {"", 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const LightmapCell cell = ParseLightmapName(c.name);
    EXPECT_EQ(cell.x, c.x) << c.name;
    EXPECT_EQ(cell.y, c.y) << c.name;
    EXPECT_EQ(cell.columns, c.columns) << c.name;
    EXPECT_EQ(cell.rows, c.rows) << c.name;
  }
  EXPECT_EQ(MakeLightmapName(1, 0, 2, 2), "1,0/2,2");
  // The bundle sits beside the terrain image, with the extension replaced by the suffix.
  EXPECT_EQ(GetLightmapBundleName("data/levels/demo/demoterrain.tga"), "data/levels/demo/demoterrain_LT.mob");
}

TEST(LightmapBundle, FourEntriesCoverTheTerrainInHalvesAndRoundTrip) {
  const std::vector<CLightmap> maps = FourMaps();
  const std::vector<uint8_t> bundle = BuildLightmapBundle(maps, 2, 2);
  // Entries in order 0,0 1,0 0,1 1,1 with their index and the data behind
  // the directory.
  const char* names[] = {"0,0/2,2", "1,0/2,2", "0,1/2,2", "1,1/2,2"};
  for (uint32_t i = 0; i < 4; ++i) {
    CChunkFileEntry entry;
    // The file layout is fixed at 8 header bytes and 76 per entry. Copying avoids reading the
    // struct from a possibly unaligned address.
    std::memcpy(&entry, bundle.data() + 8 + i * 76, 76);
    EXPECT_STREQ(entry.m_Name, names[i]);
    EXPECT_EQ(entry.m_Index, i);
  }

  std::vector<CLightmap> read;
  ASSERT_TRUE(ReadLightmapBundle(bundle.data(), bundle.size(), "bundle.mob", kBounds, read));
  ASSERT_EQ(read.size(), 4u);
  // Cell (0, 0) spans 200 / 2 = 100 in x and 400 / 2 = 200 in y from the minimum corner, hence -50
  // to 50 and 100 to 300.
  ExpectBox(read[0].box, -50, 100, 50, 300, names[0]);
  ExpectBox(read[1].box, 50, 100, 150, 300, names[1]);  // larger x, smaller y
  ExpectBox(read[2].box, -50, 300, 50, 500, names[2]);
  ExpectBox(read[3].box, 50, 300, 150, 500, names[3]);
  for (size_t i = 0; i < 4; ++i) {
    // Compared through the same sampling on both sides, so the check does not depend on how the
    // texture stores its pixels.
    EXPECT_EQ(Texel(read[i]), Texel(maps[i])) << i;
    EXPECT_EQ(read[i].texture->GetFlags() & 0x230800u, 0x230800u) << i;
  }
}

TEST(LightmapBundle, TheFirstNameSetsTheGridAndUnnamedEntriesCoverEverything) {
  std::vector<CLightmap> maps = FourMaps();
  maps.resize(2);
  struct Case {
    const char* first;
    const char* second;
    float x0, y0, x1, y1;  // the second entry's box
  } cases[] = {
      // No '/' in the first name: one column and one row; later counts are
      // not read.
      {"0,0", "1,0/2,2", 150, 100, 350, 500},
      {"0,0/0,-3", "0,0", -50, 100, 150, 500},  // counts below 1 become 1
      {"0,0/4,1", "", -50, 100, 150, 500},      // an unnamed entry: the whole bounds
      {"0,0/4,1", "3", 100, 100, 150, 500},     // no ',': y is 0
  };
  // In the first case the grid is 1 x 1, so cell x = 1 starts at -50 + 200 = 150 and ends at 350,
  // beyond the bounds: boxes are not clamped. In the last, four columns are 50 wide, and cell 3
  // runs from -50 + 150 = 100 to 150. An unnamed entry gets the whole bounds, not cell (0, 0) of
  // that grid.
  for (const Case& c : cases) {
    std::vector<uint8_t> bundle = BuildLightmapBundle(maps, 2, 1);
    Rename(bundle, 0, c.first);
    Rename(bundle, 1, c.second);
    std::vector<CLightmap> read;
    ASSERT_TRUE(ReadLightmapBundle(bundle.data(), bundle.size(), "bundle.mob", kBounds, read)) << c.first;
    ASSERT_EQ(read.size(), 2u);
    ExpectBox(read[1].box, c.x0, c.y0, c.x1, c.y1, std::string(c.first) + " / " + c.second);
  }
  // One lightmap named 0,0/1,1 covers the whole terrain.
  maps.resize(1);
  const std::vector<uint8_t> one = BuildLightmapBundle(maps, 1, 1);
  std::vector<CLightmap> read;
  ASSERT_TRUE(ReadLightmapBundle(one.data(), one.size(), "one.mob", kBounds, read));
  ASSERT_EQ(read.size(), 1u);
  ExpectBox(read[0].box, -50, 100, 150, 500, "1 x 1");
}

TEST(LightmapBundle, BadBundlesAddNothing) {
  const std::vector<CLightmap> maps = FourMaps();
  const std::vector<uint8_t> good = BuildLightmapBundle(maps, 2, 2);
  struct Case {
    const char* what;
    // Offset 4 is the entry count in the header. Within an entry, the data offset is at byte 68
    // and the data size at byte 72.
    size_t at;  // word to overwrite (byte offset), or SIZE_MAX to cut
    uint32_t value;
  } cases[] = {
      {"count beyond the directory", 4, 1000},
      {"offset outside the file", 8 + 76 + 68, uint32_t(good.size() + 1)},
      {"size past the end", 8 + 76 * 3 + 72, uint32_t(good.size())},
      {"data that is no texture", 8 + 76 + 68, 8},
      {"cut inside the last entry's data", SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.at == SIZE_MAX) {
      // The directory stays intact here; only the last entry's data is short.
      bad.resize(bad.size() - 10);
    } else {
      std::memcpy(bad.data() + c.at, &c.value, 4);
    }
    std::vector<CLightmap> read;
    LogCapture quiet;
    EXPECT_FALSE(ReadLightmapBundle(bad.data(), bad.size(), "bad.mob", kBounds, read)) << c.what;
    // Entries ahead of the bad one may be sound, yet none of them may reach the caller.
    EXPECT_TRUE(read.empty()) << c.what;
  }
}

TEST(LightmapBundle, WritingReplacesWholeBundlesOnlyAndDeletesEmptyOnes) {
  ScopedTempDir dir;
  const std::string path = "lights/terrain_LT.mob";  // the folder is created
  const std::vector<CLightmap> maps = FourMaps();
  {
    LogCapture log;
    ASSERT_TRUE(WriteLightmapBundle(path.c_str(), maps, 2, 2));
    EXPECT_TRUE(log.Contains("CRenderablePatchGrid: Writing Lightmaps To File...\n"));
  }
  const std::vector<unsigned char> written = vntest::ReadBytes(path);
  const std::vector<uint8_t> expected = BuildLightmapBundle(maps, 2, 2);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
  std::vector<CLightmap> loaded;
  ASSERT_TRUE(LoadLightmapBundle(path.c_str(), kBounds, loaded));
  EXPECT_EQ(loaded.size(), 4u);

  // A write that runs out of room fails and leaves the old bundle whole.
  std::vector<CLightmap> bigger = FourMaps();
  // Eight lightmaps instead of four: the extra directory entries alone need 4 * 76 = 304 bytes,
  // more than the 100 spare bytes the limit below allows.
  for (int i = 0; i < 4; ++i) bigger.push_back(OneColour(0xFF000000u + uint32_t(i)));
  {
    LogCapture log;
    vntest::ScopedFileSizeLimit limit(expected.size() + 100);
    EXPECT_FALSE(WriteLightmapBundle(path.c_str(), bigger, 4, 2));
    EXPECT_TRUE(log.Contains("Error Creating File: '" + path + "' - File too large!\n")) << log.Text();
  }
  // Neither a shortened bundle nor a leftover temporary file may remain after the failed write.
  EXPECT_EQ(vntest::ReadBytes(path), written);
  EXPECT_TRUE(vntest::TemporaryFiles("lights").empty());

  // With no lightmaps, success means the old file is gone, so a later load cannot bring back
  // outdated lighting.
  EXPECT_TRUE(WriteLightmapBundle(path.c_str(), {}, 0, 0));
  EXPECT_FALSE(LoadLightmapBundle(path.c_str(), kBounds, loaded));
  EXPECT_TRUE(vntest::ReadBytes(path).empty());
}

// A damaged bundle would leave the terrain dark without a trace: it is
// named once; a missing one is normal (the terrain is lit without it).
TEST(LightmapBundle, ADamagedBundleIsNamedOnce) {
  ScopedTempDir dir;
  const std::vector<uint8_t> good = BuildLightmapBundle(FourMaps(), 2, 2);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;  // empty: no file
    bool named;
  } cases[] = {
      {"cut short", std::vector<unsigned char>(good.begin(), good.end() - 7), true},
      {"emptied", std::vector<unsigned char>{0}, true},
      {"no file", {}, false},
  };
  for (const Case& c : cases) {
    // All cases share one file name, so the previous case's file must go first.
    std::filesystem::remove("terrain_LT.mob");
    // An empty vector already stands for no file, which is why the emptied case holds a single
    // zero byte.
    if (!c.bytes.empty()) vntest::WriteBytes("terrain_LT.mob", c.bytes);
    // Without this, a load could be served the bytes cached for the previous case under the same
    // name.
    DropCachedFile("terrain_LT.mob");
    LogCapture log;
    std::vector<CLightmap> loaded;
    EXPECT_FALSE(LoadLightmapBundle("terrain_LT.mob", kBounds, loaded)) << c.what;
    const std::string line = "lightmap file 'terrain_LT.mob' is damaged";
    EXPECT_EQ(log.Contains(line), c.named) << c.what << ": " << log.Text();
    // First and last match coincide when the line appears once, and also when it is absent, as
    // both searches then return npos.
    EXPECT_EQ(log.Text().find(line), log.Text().rfind(line)) << c.what;
  }
}
