// The bytes the terrain's builders, its cache record and its lightmap bake
// give for fixed inputs, held to checksums: a faster build, read, write or
// bake must give exactly what players' caches and lightmaps already hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldLights.h"
#include "core/files/Crc32.h"
#include "core/resources/ResourceTable.h"
#include "platform/rand/Rand.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/scene/MeshResources.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainColorEntry.h"
#include "render/terrain/TerrainDecorationInfo.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "tests/support/PlantMeshFile.h"

namespace {

constexpr uint32_t kForest = 0xFF1E8C46u;

struct Record {
  size_t size = 0;
  uint32_t crc = 0;
};

Record Crc(const std::vector<uint8_t>& bytes) {
  return {bytes.size(), Crc32Update(0, bytes.data(), int32_t(bytes.size()))};
}

std::vector<uint8_t> Write(CRenderablePatchGrid& grid) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(grid.SerializeTerrain(file, true));
  std::vector<uint8_t> bytes(size_t(std::max(std::ftell(file), 0L)));
  std::rewind(file);
  if (!bytes.empty()) {
    EXPECT_EQ(std::fread(bytes.data(), bytes.size(), 1, file), 1u);
  }
  std::fclose(file);
  return bytes;
}

// Hills over 12 x 10 patches from a lattice, plants placed from a foliage
// map, ground types and the lights' colours.
std::unique_ptr<CRenderablePatchGrid> LatticeTerrain() {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(-40, 16, 2), 16.0f, 12, 10);
  std::vector<float> heights;
  for (int r = 0; r <= 10; ++r)
    for (int c = 0; c <= 12; ++c)
      heights.push_back(9.0f * std::sin(float(c) * 0.7f) * std::cos(float(r) * 0.5f) + 0.3f * float(r));
  EXPECT_TRUE(grid->SetCornerHeights(heights));
  auto reader = std::make_unique<CTerrainDecorationReader>();
  auto entry = std::make_unique<CTerrainColorEntry>(CColor(kForest), 4);
  auto plant = std::make_unique<CTerrainDecorationInfo>();
  plant->m_MeshPath = "plant.mesh";
  plant->m_Color = CColor(kForest);
  plant->m_PlantIndex = 0;
  plant->m_Density = 1.0f / 16.0f;
  plant->m_PlacementRadius = 1.0f;
  entry->m_Plants.push_back(std::move(plant));
  reader->AddEntry(std::move(entry));
  grid->LoadDecorations(std::move(reader));
  uint32_t pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 4 == 1 || i / 4 == 2) ? kForest : 0xFF000000u;
  CTexture map;
  map.Create(pixels, 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
  plat::rand::Srand(5);
  std::vector<CRenderablePatchSquare*> patches(grid->GetPatchList().begin(), grid->GetPatchList().end());
  CTexture* maps[1] = {&map};
  grid->PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
  grid->GetGroundTypeTable().assign(3, 1);
  for (size_t k = 0; k < patches.size(); ++k) patches[k]->SetGroundType(int32_t(k % 3), false);
  grid->RelightPatches();
  return grid;
}

// A mesh of columns x rows loose patches given in a scrambled order (step must
// share no factor with columns * rows), stitched and rebuilt as a balanced tree;
// the patches for which skip answers true are left out.
template <class Skip>
std::unique_ptr<CRenderablePatchGrid> MeshTerrain(CShadedMesh& mesh, int columns, int rows, int step, Skip skip) {
  mesh.m_PatchData = std::make_unique<CPatchLodData>();
  CPatchLodData& data = *mesh.m_PatchData;
  const int stride = 3 * columns + 1;
  for (int j = 0; j <= 3 * rows; ++j)
    for (int i = 0; i < stride; ++i) {
      PatchLodControlPoint p;
      p.m_Position[0] = 8.0f * float(i) / 3.0f;
      p.m_Position[1] = 8.0f * float(j) / 3.0f;
      p.m_Position[2] = 5.0f * std::sin(float(i) * 0.3f) + 0.2f * float(j);
      p.m_U = float(i) / float(stride);
      p.m_V = float(j) / float(3 * rows + 1);
      data.m_ControlPoints.push_back(p);
    }
  for (int k = 0; k < columns * rows; ++k) {
    const int n = (k * step) % (columns * rows);  // every patch once, out of order
    if (skip(n % columns, n / columns)) continue;
    PatchRecord record;
    record.m_FirstControlPoint = uint32_t(3 * (n / columns) * stride + 3 * (n % columns));
    record.m_RowStride = uint16_t(stride);
    data.m_Patches.push_back(record);
  }
  auto grid = std::make_unique<CRenderablePatchGrid>(80, 0, 512, 289, 256, 256);
  grid->BuildPatchTree(&mesh);
  return grid;
}

std::unique_ptr<CRenderablePatchGrid> MeshTerrain(CShadedMesh& mesh) {
  return MeshTerrain(mesh, 9, 7, 22, [](int, int) { return false; });
}

class TerrainBytes : public ::testing::Test {
 protected:
  TerrainBytes() {
    RegisterMeshResources();
    SetResourceTable(&m_Table);
    EXPECT_TRUE(vntest::WritePlantMeshFile("plant.mesh"));
    m_Lights.Add(kLightAmbient, 0.2f);
    m_Lights.Add(kLightDirectional, 0.6f, C3DVector(0.3f, -0.2f, -1.0f));
  }
  ~TerrainBytes() override { SetResourceTable(nullptr); }

  vntest::ScopedTempDir m_Dir;
  CResourceTable m_Table;
  vntest::WorldLights m_Lights;
};

TEST_F(TerrainBytes, TheCacheRecordsOfBuiltTerrainsKeepTheirBytes) {
  auto lattice = LatticeTerrain();
  CShadedMesh mesh;
  auto loose = MeshTerrain(mesh);
  ASSERT_EQ(loose->GetPatchList().size(), 63u);
  const struct {
    const char* name;
    CRenderablePatchGrid* grid;
    Record expected;
  } cases[] = {{"from a lattice, with plants", lattice.get(), {126852, 0x3CCB7794u}},
               {"from loose patches", loose.get(), {24760, 0xA330C5DBu}}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Write(*c.grid);
    const Record got = Crc(bytes);
    EXPECT_EQ(got.size, c.expected.size) << c.name;
    EXPECT_EQ(got.crc, c.expected.crc) << c.name << std::hex << " crc 0x" << got.crc;
    // Read back (in one piece from memory) and written again: the same bytes.
    CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
    back.GetGroundTypeTable().assign(3, 1);
    back.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
    CPatchStream in(bytes.data(), bytes.size());
    ASSERT_TRUE(back.SerializeTerrain(in)) << c.name;
    EXPECT_EQ(in.Left(), 0u) << c.name;
    EXPECT_EQ(Write(back), bytes) << c.name;
  }
}

// One grid reads record after record, larger and smaller, as a level
// reloads: the new leaves take the places of the old ones (whose plants are
// released first), and each read holds what its source holds: the same
// bytes, extent and cells.
TEST_F(TerrainBytes, RecordsReadIntoOneGridInTurnKeepTheirBytesAndCells) {
  auto lattice = LatticeTerrain();
  CShadedMesh mesh;
  auto loose = MeshTerrain(mesh);
  const std::vector<uint8_t> withPlants = Write(*lattice), bare = Write(*loose);
  CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
  back.GetGroundTypeTable().assign(3, 1);
  back.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  const struct {
    const char* name;
    const CRenderablePatchGrid* source;
    const std::vector<uint8_t>* bytes;
  } reads[] = {{"first, with plants", lattice.get(), &withPlants},
               {"smaller, over plants", loose.get(), &bare},
               {"larger again", lattice.get(), &withPlants},
               {"the same again", lattice.get(), &withPlants}};
  for (const auto& r : reads) {
    CPatchStream in(r.bytes->data(), r.bytes->size());
    ASSERT_TRUE(back.SerializeTerrain(in)) << r.name;
    ASSERT_EQ(back.GetPatchList().size(), r.source->GetPatchList().size()) << r.name;
    EXPECT_EQ(std::memcmp(&back.GetBounds(), &r.source->GetBounds(), sizeof(CBox)), 0) << r.name;
    ASSERT_EQ(back.GetPatchesX(), r.source->GetPatchesX()) << r.name;
    ASSERT_EQ(back.GetPatchesY(), r.source->GetPatchesY()) << r.name;
    int cells = 0;
    for (uint32_t y = 0; y < back.GetPatchesY(); ++y)
      for (uint32_t x = 0; x < back.GetPatchesX(); ++x) {
        CRenderablePatchSquare* a = const_cast<CRenderablePatchGrid*>(r.source)->GetPatch(x, y);
        CRenderablePatchSquare* b = back.GetPatch(x, y);
        ASSERT_EQ(a == nullptr, b == nullptr) << r.name << " cell " << x << ", " << y;
        if (a == nullptr) continue;
        EXPECT_EQ(b->GetIndex(), a->GetIndex()) << r.name << " cell " << x << ", " << y;
        EXPECT_EQ(b->m_Grid, &back);
        ++cells;
      }
    EXPECT_GT(cells, 60) << r.name;
    // Last: a write numbers the leaves afresh.
    EXPECT_EQ(Write(back), *r.bytes) << r.name;
  }
}

// Terrains big enough that every step of the build works at depth: the
// spatial split over thousands of scrambled patches, the stitching, the
// balanced blocks, and the spatial build kept for ground in two pieces
// with holes.
TEST_F(TerrainBytes, LargerTerrainsBuildTheSameRecords) {
  auto lattice = std::make_unique<CRenderablePatchGrid>(C3DVector(-300, 120, 4), 8.0f, 45, 38);
  std::vector<float> heights;
  for (int r = 0; r <= 38; ++r)
    for (int c = 0; c <= 45; ++c)
      heights.push_back(12.0f * std::sin(float(c) * 0.31f) * std::cos(float(r) * 0.23f) + 0.05f * float(c * r));
  ASSERT_TRUE(lattice->SetCornerHeights(heights));
  CShadedMesh wholeMesh, piecesMesh;
  auto whole = MeshTerrain(wholeMesh, 41, 35, 22, [](int, int) { return false; });
  // Column 15 missing splits the ground in two; three more holes.
  auto pieces = MeshTerrain(piecesMesh, 23, 19, 10, [](int x, int y) {
    return x == 15 || (x == 4 && y == 4) || (x == 9 && y == 12) || (x == 20 && y == 0);
  });
  ASSERT_EQ(whole->GetPatchList().size(), 41u * 35u);
  ASSERT_EQ(pieces->GetPatchList().size(), 23u * 19u - 19u - 3u);
  const struct {
    const char* name;
    CRenderablePatchGrid* grid;
    Record expected;
  } cases[] = {{"45 x 38 from a lattice", lattice.get(), {668209, 0x7DBEB9A5u}},
               {"41 x 35 loose patches", whole.get(), {560994, 0x1D512AE7u}},
               {"loose patches in two pieces with holes", pieces.get(), {164317, 0x9E5985E5u}}};
  for (const auto& c : cases) {
    const Record got = Crc(Write(*c.grid));
    EXPECT_EQ(got.size, c.expected.size) << c.name;
    EXPECT_EQ(got.crc, c.expected.crc) << c.name << std::hex << " crc 0x" << got.crc;
  }
}

// Two trees alike in every box and radius, node by node.
void ExpectSameBoxes(const CPatchChild* a, const CPatchChild* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a == nullptr) return;
  ASSERT_EQ(a->IsLeaf(), b->IsLeaf()) << where;
  EXPECT_EQ(std::memcmp(&a->m_Box, &b->m_Box, sizeof(CBox)), 0) << where;
  EXPECT_EQ(std::memcmp(&a->m_Radius, &b->m_Radius, sizeof(float)), 0) << where;
  if (a->IsLeaf()) return;
  for (int slot = 0; slot < 4; ++slot)
    ExpectSameBoxes(static_cast<const CPatchNode*>(a)->GetChild(slot), static_cast<const CPatchNode*>(b)->GetChild(slot),
                    where + "/" + std::to_string(slot));
}

// A record read back holds the built terrain's tree box for box: every
// node's box and radius made from its leaves' (here grown by plants, or
// over ground with holes that keeps the spatial build), and the cells. Read
// from a file, and read again into the same grid over the tree it holds.
TEST_F(TerrainBytes, ARecordReadBackHoldsTheBuiltTreeNodeForNode) {
  auto lattice = LatticeTerrain();
  CShadedMesh mesh;
  auto pieces = MeshTerrain(mesh, 23, 19, 10, [](int x, int y) { return x == 15 || (x == 4 && y == 4); });
  CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
  back.GetGroundTypeTable().assign(3, 1);
  back.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  for (CRenderablePatchGrid* source : {lattice.get(), pieces.get(), lattice.get(), lattice.get()}) {
    const std::string name = std::to_string(source->GetPatchList().size()) + " patches";
    const std::vector<uint8_t> bytes = Write(*source);
    std::FILE* file = std::tmpfile();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::rewind(file);
    ASSERT_TRUE(back.SerializeTerrain(file, false)) << name;
    std::fclose(file);
    ExpectSameBoxes(source->GetRoot(), back.GetRoot(), name);
    EXPECT_EQ(std::memcmp(&back.GetBounds(), &source->GetBounds(), sizeof(CBox)), 0) << name;
    EXPECT_EQ(Write(back), bytes) << name;
  }
}

// The plants of a terrain go off the grid's ground lists when a record is
// read over it, whether they were placed on it or came with the last record
// read; a terrain read without plants lists none.
TEST_F(TerrainBytes, ARecordReadOverPlantsTakesThemOffTheGroundLists) {
  auto lattice = LatticeTerrain();
  CShadedMesh mesh;
  auto loose = MeshTerrain(mesh);
  const std::vector<uint8_t> withPlants = Write(*lattice), bare = Write(*loose);
  const size_t placed = lattice->GetGroundDrawInterfaces().size();
  ASSERT_GT(placed, 10u);
  auto read = [](CRenderablePatchGrid& grid, const std::vector<uint8_t>& bytes) {
    CPatchStream in(bytes.data(), bytes.size());
    return grid.SerializeTerrain(in);
  };
  // Over plants placed on the grid.
  ASSERT_TRUE(read(*lattice, bare));
  EXPECT_TRUE(lattice->GetGroundDrawInterfaces().empty());
  // Over plants read with a record (listed once the level's load ends).
  CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
  back.GetGroundTypeTable().assign(3, 1);
  back.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  ASSERT_TRUE(read(back, withPlants));
  back.PostLoad();
  EXPECT_EQ(back.GetGroundDrawInterfaces().size(), placed);
  ASSERT_TRUE(read(back, bare));
  EXPECT_TRUE(back.GetGroundDrawInterfaces().empty());
  back.PostLoad();
  EXPECT_TRUE(back.GetGroundDrawInterfaces().empty());
}

TEST_F(TerrainBytes, AWriteTheFileRefusesFails) {
  // The record goes to its file in pieces: a refusal is seen whether it
  // comes at a piece on the way (the lattice's record is longer than one)
  // or only at the end (the loose patches' is shorter).
  auto lattice = LatticeTerrain();
  CShadedMesh mesh;
  auto loose = MeshTerrain(mesh);
  {
    std::FILE* make = std::fopen("refusing.bin", "wb");
    ASSERT_NE(make, nullptr);
    std::fclose(make);
  }
  for (CRenderablePatchGrid* grid : {lattice.get(), loose.get()}) {
    std::FILE* readOnly = std::fopen("refusing.bin", "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(grid->SerializeTerrain(readOnly, true)) << grid->GetPatchList().size() << " patches";
    std::fclose(readOnly);
  }
}

TEST_F(TerrainBytes, TheLightmapBakeKeepsItsTexels) {
  auto grid = LatticeTerrain();
  CLightmap record;
  record.box = GetLightmapBox(grid->GetBounds(), 1, 0, 3, 2);
  std::vector<uint32_t> pixels(24 * 24);
  grid->BakeLightmapTile(record, pixels.data(), 24);
  const uint32_t crc = Crc32Update(0, pixels.data(), int32_t(pixels.size() * 4));
  EXPECT_EQ(crc, 0xDDD94B13u) << std::hex << "0x" << crc;
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; }), 100);
}

}  // namespace

TEST_F(TerrainBytes, ALongRecordReadsBackFromItsFileAndACutOneNowhere) {
  // The 45 x 38 lattice with a foliage description of many long-named
  // types (its own record alone some 90 kB), read from a file that holds
  // more after it, and cut short in the description, in the leaves and at
  // its last byte.
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(-300, 120, 4), 8.0f, 45, 38);
  std::vector<float> heights;
  for (int r = 0; r <= 38; ++r)
    for (int c = 0; c <= 45; ++c) heights.push_back(12.0f * std::sin(float(c) * 0.31f) + 0.05f * float(c * r));
  ASSERT_TRUE(grid->SetCornerHeights(heights));
  auto reader = std::make_unique<CTerrainDecorationReader>();
  for (uint32_t i = 0; i < 700; ++i) {
    auto entry = std::make_unique<CTerrainColorEntry>(CColor(0xFF000000u | (i * 2311u)), int32_t(i % 5));
    entry->m_FoliageName = std::string(120, char('a' + i % 26));
    reader->AddEntry(std::move(entry));
  }
  grid->LoadDecorations(std::move(reader));
  const std::vector<uint8_t> bytes = Write(*grid);
  ASSERT_GT(bytes.size(), 700000u);

  const uint8_t tail[] = {1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    size_t keep;
    bool ok;
  };
  const Case cases[] = {{"whole, with more after it", bytes.size(), true},
                        {"cut in the description", 80000, false},
                        {"cut in the leaves", 400000, false},
                        {"one byte short", bytes.size() - 1, false}};
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, c.keep, file), c.keep);
    if (c.ok) {
      ASSERT_EQ(std::fwrite(tail, 1, sizeof(tail), file), sizeof(tail));
    }
    std::rewind(file);
    CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
    EXPECT_EQ(back.SerializeTerrain(file, false), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::ftell(file), long(bytes.size())) << "the file is left just past the record";
      ASSERT_NE(back.GetDecorationReader(), nullptr);
      EXPECT_EQ(back.GetDecorationReader()->GetNumTypes(), 700u);
      EXPECT_EQ(back.GetPatchList().size(), 45u * 38u);
      EXPECT_EQ(Write(back), bytes) << "a read record writes back the same bytes";
    } else {
      EXPECT_EQ(back.GetRoot(), nullptr) << c.name;
    }
    std::fclose(file);
  }
}
