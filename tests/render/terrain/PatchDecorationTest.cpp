// The terrain's placed plants: the patches' decoration slots, placement from
// a foliage map over the grid, the parts registered with the ground, and the
// plants' part of the ground cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "platform/rand/Rand.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshResources.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "tests/support/PlantMeshFile.h"

using vntest::ReadBytes;
using vntest::ScopedTempDir;
using vntest::WriteBytes;

namespace {

constexpr uint32_t kForest = 0xFF1E8C46u;

bool Contains(const std::vector<CGroundDrawInterface*>& list, const CGroundDrawInterface* gdi) {
  return std::find(list.begin(), list.end(), gdi) != list.end();
}

// A folder with a plant mesh ("plant.mesh": one face, 4 units tall) that the
// process's resource table loads, a 4 x 4 patch grid of 16-unit patches and a
// foliage description of one forest colour with that plant.
class PatchDecorationTest : public ::testing::Test {
 protected:
  PatchDecorationTest() {
    RegisterMeshResources();
    SetResourceTable(&m_Table);
    EXPECT_TRUE(vntest::WritePlantMeshFile("plant.mesh"));
    m_Grid = MakeGrid();
  }
  ~PatchDecorationTest() override {
    m_Grid.reset();
    SetResourceTable(nullptr);
  }

  std::unique_ptr<CRenderablePatchGrid> MakeGrid() {
    auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 4, 4);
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
    return grid;
  }
  const CTerrainDecorationInfo* Plant(CRenderablePatchGrid& grid) {
    return grid.GetDecorationReader()->GetType(0)->GetPlant(0);
  }
  CTerrainDecorationInfo* MutablePlant(CRenderablePatchGrid& grid) {
    return const_cast<CTerrainDecorationInfo*>(Plant(grid));
  }
  std::unique_ptr<CMeshInstance> Instance(const C3DVector& at) {
    auto instance = std::make_unique<CMeshInstance>();
    COrientation transform;
    transform.position = at;
    EXPECT_TRUE(instance->InitFromMeshName("plant.mesh", &transform, nullptr));
    return instance;
  }
  // A foliage map of 4 x 4 texels: the forest colour in the columns that
  // paint says, nothing elsewhere.
  std::unique_ptr<CTexture> Map(const std::function<bool(int column, int row)>& paint) {
    uint32_t pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = paint(i % 4, i / 4) ? kForest : 0xFF000000u;
    auto texture = std::make_unique<CTexture>();
    texture->Create(pixels, 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
    return texture;
  }
  void PlaceAll(CRenderablePatchGrid& grid, CTexture* map) {
    std::vector<CRenderablePatchSquare*> patches(grid.GetPatchList().begin(), grid.GetPatchList().end());
    CTexture* maps[1] = {map};
    grid.PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
  }
  static uint32_t Used(CRenderablePatchSquare& patch) {
    uint32_t n = 0;
    for (const CTerrainDecoration& d : patch.GetDecorations()) n += d.m_Instance != nullptr;
    return n;
  }
  bool Write(CRenderablePatchGrid& grid, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    const bool ok = grid.SerializeTerrain(file, true);
    std::fclose(file);
    return ok;
  }
  std::unique_ptr<CRenderablePatchGrid> Read(const char* path, bool& ok) {
    auto grid = MakeGrid();
    grid->GetGroundTypeTable().assign(1, 1);
    grid->LoadDecorations(std::make_unique<CTerrainDecorationReader>());
    std::FILE* file = std::fopen(path, "rb");
    ok = grid->SerializeTerrain(file, false);
    std::fclose(file);
    return grid;
  }

  ScopedTempDir m_Dir;
  CResourceTable m_Table;
  std::unique_ptr<CRenderablePatchGrid> m_Grid;
};

TEST_F(PatchDecorationTest, SlotsGrowByTheStepAreReusedCompactedAndEmptied) {
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(1, 1);
  EXPECT_EQ(patch.GetFreeDecorationSlot(), -1) << "no array yet";
  EXPECT_EQ(patch.AddDecoration(nullptr, Plant(*m_Grid), 5), nullptr);
  EXPECT_TRUE(patch.GetDecorations().empty());

  std::vector<CMeshInstance*> instances;
  for (int i = 0; i < 3; ++i) {
    auto instance = Instance(C3DVector(20.0f + float(i), 20.0f, 0.0f));
    instances.push_back(instance.get());
    CTerrainDecoration* d = patch.AddDecoration(std::move(instance), Plant(*m_Grid), 5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_Instance, instances.back());
    m_Grid->ModifyTerrain(d->GetGDI(), d->GetBounds(), true, false);
  }
  EXPECT_EQ(patch.GetDecorations().size(), 5u) << "grown by the caller's step";
  EXPECT_EQ(patch.GetFreeDecorationSlot(), 3);

  // A removed plant leaves every list and frees its slot for the next one.
  CDecorationGDI* middle = patch.GetDecorations()[1].GetGDI();
  ASSERT_TRUE(Contains(patch.GetGDIs(), middle));
  m_Grid->RemoveDecoration(&patch, 1);
  EXPECT_FALSE(Contains(patch.GetGDIs(), middle));
  EXPECT_FALSE(Contains(m_Grid->GetGroundDrawInterfaces(), middle));
  EXPECT_EQ(patch.GetFreeDecorationSlot(), 1);

  // Compaction keeps the used slots in order, and their parts follow them.
  patch.CompactDecorations();
  ASSERT_EQ(patch.GetDecorations().size(), 2u);
  EXPECT_EQ(patch.GetDecorations()[0].m_Instance, instances[0]);
  EXPECT_EQ(patch.GetDecorations()[1].m_Instance, instances[2]);
  for (CTerrainDecoration& d : patch.GetDecorations()) {
    EXPECT_EQ(d.GetGDI()->GetDecoration(), &d);
    EXPECT_TRUE(Contains(patch.GetGDIs(), d.GetGDI()));
  }

  // Growing keeps the plants; removing them all leaves an empty array.
  patch.ResizeDecorations(4);
  EXPECT_EQ(patch.GetDecorations().size(), 4u);
  EXPECT_EQ(patch.GetDecorations()[1].m_Instance, instances[2]);
  EXPECT_EQ(patch.GetDecorations()[1].GetGDI()->GetDecoration(), &patch.GetDecorations()[1]);
  m_Grid->RemoveDecoration(&patch, 0);
  m_Grid->RemoveDecoration(&patch, 1);
  patch.CompactDecorations();
  EXPECT_TRUE(patch.GetDecorations().empty());
  EXPECT_TRUE(patch.GetGDIs().empty());
  EXPECT_TRUE(m_Grid->GetGroundDrawInterfaces().empty());
}

TEST_F(PatchDecorationTest, APartCastsAShadowOnlyWhenItsPlantDoes) {
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(0, 0);
  const struct {
    bool hasPlant;
    bool castsShadow;
    uint8_t expected;
  } cases[] = {{true, true, 1}, {true, false, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    MutablePlant(*m_Grid)->m_CastsShadow = c.castsShadow;
    CTerrainDecoration* d =
        patch.AddDecoration(Instance(C3DVector(4, 4, 0)), c.hasPlant ? Plant(*m_Grid) : nullptr, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetGDI()->m_HasShadow, c.expected) << c.hasPlant << c.castsShadow;
  }
}

TEST_F(PatchDecorationTest, PlantsGrowWhereTheMapPaintsTheirColourAndRegisterWithTheGround) {
  // The left half of the map: the patches of columns 0 and 1.
  auto map = Map([](int column, int) { return column < 2; });
  plat::rand::Srand(7);
  PlaceAll(*m_Grid, map.get());
  uint32_t left = 0;
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t column = 0; column < 4; ++column) {
      CRenderablePatchSquare& patch = *m_Grid->GetPatch(column, row);
      if (column >= 2) {
        EXPECT_EQ(Used(patch), 0u) << column << "," << row;
        continue;
      }
      left += Used(patch);
      for (CTerrainDecoration& d : patch.GetDecorations()) {
        if (d.m_Instance == nullptr) continue;
        const C3DVector at = d.m_Instance->GetLocalTransform().position;
        EXPECT_GE(at.x, patch.GetBounds().min.x);
        EXPECT_LE(at.x, patch.GetBounds().max.x);
        EXPECT_EQ(d.m_Info, Plant(*m_Grid));
        EXPECT_EQ(d.m_FoliageColor, kForest);
        EXPECT_EQ(d.m_Terrain, m_Grid.get());
        EXPECT_TRUE(Contains(patch.GetGDIs(), d.GetGDI())) << "listed on the patch under it";
      }
    }
  // Density 1/16 over 256 square units: about 16 tries a patch, a few
  // crowded out by the 1-unit spacing.
  EXPECT_GT(left, 8u * 8u);
  EXPECT_LE(left, 8u * 16u);
}

TEST_F(PatchDecorationTest, SpacingReachesThePlantsOfTheEightNeighbouringPatches) {
  // One plant keeps every other out of a radius wider than the grid, but
  // only among a patch and its eight neighbours.
  const struct {
    const char* name;
    std::function<bool(int, int)> paint;
    uint32_t plants;
  } cases[] = {
      {"a block of four neighbours", [](int column, int row) { return column < 2 && row < 2; }, 1},
      {"two patches one apart", [](int column, int row) { return (column == 0 || column == 2) && row == 0; },
       2},
  };
  for (const auto& c : cases) {
    auto grid = MakeGrid();
    MutablePlant(*grid)->m_PlacementRadius = 100.0f;
    auto map = Map(c.paint);
    plat::rand::Srand(11);
    PlaceAll(*grid, map.get());
    uint32_t total = 0;
    for (CRenderablePatchSquare* patch : grid->GetPatchList()) total += Used(*patch);
    EXPECT_EQ(total, c.plants) << c.name;
  }
}

TEST_F(PatchDecorationTest, TheCacheKeepsOnlyUsedPlantsAndReadsThemBack) {
  auto map = Map([](int column, int) { return column == 0; });
  plat::rand::Srand(5);
  PlaceAll(*m_Grid, map.get());
  // Free slots on every planted patch: one plant removed from each.
  struct Kept {
    COrientation transform;
    uint32_t colour;
    float size;
  };
  std::vector<std::vector<Kept>> kept(m_Grid->GetPatchList().size());
  for (CRenderablePatchSquare* patch : m_Grid->GetPatchList()) {
    if (Used(*patch) == 0) continue;
    m_Grid->RemoveDecoration(patch, 0);
    for (CTerrainDecoration& d : patch->GetDecorations())
      if (d.m_Instance != nullptr)
        kept[patch->GetIndex()].push_back({d.m_Instance->GetLocalTransform(), d.m_Color, d.m_Size});
  }
  ASSERT_TRUE(Write(*m_Grid, "cache.bin"));

  bool ok = false;
  auto back = Read("cache.bin", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(back->GetDecorationReader()->GetNumTypes(), 1u) << "the description comes with the cache";
  back->PostLoad();
  uint32_t plants = 0;
  for (CRenderablePatchSquare* patch : back->GetPatchList()) {
    const std::vector<Kept>& expected = kept[patch->GetIndex()];
    ASSERT_EQ(patch->GetDecorations().size(), expected.size()) << "only the used slots were saved";
    for (size_t i = 0; i < expected.size(); ++i) {
      CTerrainDecoration& d = patch->GetDecorations()[i];
      ASSERT_NE(d.m_Instance, nullptr);
      const COrientation& t = d.m_Instance->GetLocalTransform();
      EXPECT_EQ(t.position, expected[i].transform.position);
      EXPECT_EQ(t.rows[0], expected[i].transform.rows[0]);
      EXPECT_EQ(t.rows[2], expected[i].transform.rows[2]);
      EXPECT_EQ(d.m_Color, expected[i].colour);
      EXPECT_EQ(d.m_Size, expected[i].size);
      EXPECT_EQ(d.m_Info, Plant(*back)) << "resolved through the cached description";
      EXPECT_TRUE(Contains(patch->GetGDIs(), d.GetGDI())) << "attached after the load";
      ++plants;
    }
  }
  EXPECT_GT(plants, 4u);
  ASSERT_TRUE(Write(*back, "again.bin"));
  EXPECT_EQ(ReadBytes("again.bin"), ReadBytes("cache.bin"));
}

TEST_F(PatchDecorationTest, ADamagedPlantRecordFailsTheWholeRead) {
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(2, 3);
  CTerrainDecoration* d = patch.AddDecoration(Instance(C3DVector(40, 56, 0)), Plant(*m_Grid), 1);
  ASSERT_NE(d, nullptr);
  d->m_Size = 1.25f;
  std::vector<uint8_t> record;
  d->Serialize(record);
  ASSERT_EQ(record.size(), 72u - 4u);
  ASSERT_TRUE(Write(*m_Grid, "cache.bin"));
  const std::vector<unsigned char> bytes = ReadBytes("cache.bin");
  const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
  ASSERT_NE(at, bytes.end());
  const size_t offset = size_t(at - bytes.begin());
  {
    bool ok = false;
    Read("cache.bin", ok);
    ASSERT_TRUE(ok) << "the undamaged file reads";
  }

  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"count beyond the file", [&](auto& b) { b[offset - 4] = 0xFF, b[offset - 3] = 0xFF; }},
      {"newer version", [&](auto& b) { b[offset + 1] = 4; }},
      {"bad header", [&](auto& b) { b[offset] = 0x81; }},
      {"unknown light state", [&](auto& b) { b[offset + 63] = 1; }},
      {"instance byte not 0 or 1", [&](auto& b) { b[offset + 14] = 2; }},
      {"cut inside the record", [&](auto& b) { b.resize(offset + 30); }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = bytes;
    c.damage(bad);
    WriteBytes("bad.bin", bad);
    bool ok = true;
    auto grid = Read("bad.bin", ok);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(grid->GetRoot(), nullptr) << c.name;
  }
}

}  // namespace
