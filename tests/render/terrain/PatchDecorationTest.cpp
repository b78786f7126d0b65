// The terrain's placed plants: the patches' decoration slots, placement from
// a foliage map over the grid, the parts registered with the ground, the
// plants' part of the ground cache, drawing them with the visible sections,
// their shadows in the section textures, re-placing them in a region, the
// imposter set and standing them again on edited ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "WorldLights.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/SpacialQuery.h"
#include "platform/rand/Rand.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/scene/ImposterObjectSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshResources.h"
#include "render/terrain/PatchQuery.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "tests/core/spatial/SpatialFixtures.h"
#include "tests/support/PlantMeshFile.h"

using vntest::ReadBytes;
using vntest::ScopedTempDir;
using vntest::WriteBytes;

namespace {

// The same value goes into the map's texels, the colour entry and the plant, which is what ties a
// painted spot to this plant.
constexpr uint32_t kForest = 0xFF1E8C46u;

// Compares addresses only, so it also works for a part whose plant has been removed.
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
  // The grid goes first, while the table its plants' meshes were loaded through is still set. The
  // process's pointer is then cleared, because the table is a member and dies right after this
  // body.
  ~PatchDecorationTest() override {
    m_Grid.reset();
    SetResourceTable(nullptr);
  }

  // Ownership runs from the plant to the entry, the reader and then the grid, so a pointer from
  // Plant() is good only while this grid keeps this description.
  std::unique_ptr<CRenderablePatchGrid> MakeGrid() {
    auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 4, 4);
    auto reader = std::make_unique<CTerrainDecorationReader>();
    auto entry = std::make_unique<CTerrainColorEntry>(CColor(kForest), 4);
    auto plant = std::make_unique<CTerrainDecorationInfo>();
    plant->m_MeshPath = "plant.mesh";
    plant->m_Color = CColor(kForest);
    plant->m_PlantIndex = 0;
    plant->m_Density = 1.0f / 16.0f;
    // Two plants keep the sum of their radii between them: 1 + 1 = 2 units, the distance the
    // density test measures.
    plant->m_PlacementRadius = 1.0f;
    entry->m_Plants.push_back(std::move(plant));
    reader->AddEntry(std::move(entry));
    grid->LoadDecorations(std::move(reader));
    return grid;
  }
  const CTerrainDecorationInfo* Plant(CRenderablePatchGrid& grid) {
    return grid.GetDecorationReader()->GetType(0)->GetPlant(0);
  }
  // The cast is allowed because MakeGrid creates the plant as a non-const object. Tests change it
  // before they add plants, since settings such as the shadow flag are taken over when a plant is
  // added.
  CTerrainDecorationInfo* MutablePlant(CRenderablePatchGrid& grid) {
    return const_cast<CTerrainDecorationInfo*>(Plant(grid));
  }
  // Loads the mesh by name through the resource table. The instance belongs to the caller until it
  // is moved into a patch, so a test that wants to recognise it later keeps the raw pointer first.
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
    // Texels are stored row by row: i = 6 is column 2, row 1. With four texels across four
    // patches, one texel covers one patch. Unpainted texels are opaque black, a colour the
    // description has no entry for.
    for (int i = 0; i < 16; ++i) pixels[i] = paint(i % 4, i / 4) ? kForest : 0xFF000000u;
    auto texture = std::make_unique<CTexture>();
    texture->Create(pixels, 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
    return texture;
  }
  // Placement draws from the process's random numbers, so callers seed them first to get the same
  // plants in each run. The patch list is copied because the call takes a plain array of pointers.
  void PlaceAll(CRenderablePatchGrid& grid, CTexture* map) {
    std::vector<CRenderablePatchSquare*> patches(grid.GetPatchList().begin(), grid.GetPatchList().end());
    CTexture* maps[1] = {map};
    grid.PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
  }
  // A slot without an instance is free. Arrays grow in steps, so their size says nothing about how
  // many plants stand on the patch.
  static uint32_t Used(CRenderablePatchSquare& patch) {
    uint32_t n = 0;
    for (const CTerrainDecoration& d : patch.GetDecorations()) n += d.m_Instance != nullptr;
    return n;
  }
  // The flag true makes SerializeTerrain write, false makes it read. The file is closed before
  // returning, so that what follows sees the complete content.
  bool Write(CRenderablePatchGrid& grid, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    const bool ok = grid.SerializeTerrain(file, true);
    std::fclose(file);
    return ok;
  }
  // Reads into a new grid whose description is replaced by an empty one, so any plant kind found
  // afterwards came from the file. The grid is returned even when the read fails, for tests that
  // look at what is left. PostLoad is up to the caller.
  std::unique_ptr<CRenderablePatchGrid> Read(const char* path, bool& ok) {
    auto grid = MakeGrid();
    grid->GetGroundTypeTable().assign(1, 1);
    grid->LoadDecorations(std::make_unique<CTerrainDecorationReader>());
    std::FILE* file = std::fopen(path, "rb");
    ok = grid->SerializeTerrain(file, false);
    std::fclose(file);
    return grid;
  }

  // The order matters: the folder is made before the constructor body writes the mesh, and on the
  // way out the grid is destroyed before the table and the table before the folder.
  ScopedTempDir m_Dir;
  CResourceTable m_Table;
  std::unique_ptr<CRenderablePatchGrid> m_Grid;
};

TEST_F(PatchDecorationTest, SlotsGrowByTheStepAreReusedCompactedAndEmptied) {
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(1, 1);
  EXPECT_EQ(patch.GetFreeDecorationSlot(), -1) << "no array yet";
  // A null instance is refused before an array is made, although the step of 5 would allow one.
  EXPECT_EQ(patch.AddDecoration(nullptr, Plant(*m_Grid), 5), nullptr);
  EXPECT_TRUE(patch.GetDecorations().empty());

  std::vector<CMeshInstance*> instances;
  for (int i = 0; i < 3; ++i) {
    auto instance = Instance(C3DVector(20.0f + float(i), 20.0f, 0.0f));
    instances.push_back(instance.get());
    CTerrainDecoration* d = patch.AddDecoration(std::move(instance), Plant(*m_Grid), 5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_Instance, instances.back());
    // Hands the part and its box to the ground, whose lists are examined below.
    m_Grid->ModifyTerrain(d->GetGDI(), d->GetBounds(), true, false);
  }
  EXPECT_EQ(patch.GetDecorations().size(), 5u) << "grown by the caller's step";
  // Slots 0 to 2 are taken, so the first free one of the five is 3.
  EXPECT_EQ(patch.GetFreeDecorationSlot(), 3);

  // A removed plant leaves every list and frees its slot for the next one.
  CDecorationGDI* middle = patch.GetDecorations()[1].GetGDI();
  // Without this check the plant's absence after the removal would prove nothing.
  ASSERT_TRUE(Contains(patch.GetGDIs(), middle));
  m_Grid->RemoveDecoration(&patch, 1);
  EXPECT_FALSE(Contains(patch.GetGDIs(), middle));
  EXPECT_FALSE(Contains(m_Grid->GetGroundDrawInterfaces(), middle));
  // Slots 1, 3 and 4 are free now, and the lowest is handed out first.
  EXPECT_EQ(patch.GetFreeDecorationSlot(), 1);

  // Compaction keeps the used slots in order, and their parts follow them.
  patch.CompactDecorations();
  ASSERT_EQ(patch.GetDecorations().size(), 2u);
  // The plants of slots 0 and 2 now sit in slots 0 and 1. Their instances are separate objects
  // that do not move with the slots, so the addresses noted earlier still identify them.
  EXPECT_EQ(patch.GetDecorations()[0].m_Instance, instances[0]);
  EXPECT_EQ(patch.GetDecorations()[1].m_Instance, instances[2]);
  // A part points back to its slot, and the slots live in a vector. Whenever compaction or growth
  // moves them, that pointer has to be set again or it would refer to the old place.
  for (CTerrainDecoration& d : patch.GetDecorations()) {
    EXPECT_EQ(d.GetGDI()->GetDecoration(), &d);
    EXPECT_TRUE(Contains(patch.GetGDIs(), d.GetGDI()));
  }

  // Growing keeps the plants; removing them all leaves an empty array.
  patch.ResizeDecorations(4);
  EXPECT_EQ(patch.GetDecorations().size(), 4u);
  EXPECT_EQ(patch.GetDecorations()[1].m_Instance, instances[2]);
  EXPECT_EQ(patch.GetDecorations()[1].GetGDI()->GetDecoration(), &patch.GetDecorations()[1]);
  // Removal only frees a slot and leaves the numbering alone, so slot 1 is still the second plant
  // here. The array shrinks at the compaction that follows.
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
    // Set before the plant is added, because the part's flag is read straight afterwards with no
    // refresh in between. A part without a plant description gets 0.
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
  // A fixed seed keeps the number of plants, and with it the limits at the end, the same from run
  // to run.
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
        // The array may hold free slots from its last growth step, and these have no instance to
        // look at.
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
  // Eight patches are painted, two columns of four. At most 8 x 16 = 128 plants fit the tries, and
  // more than 64 means that over half of the tries succeeded.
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
    // The grid's diagonal is about 90.5 units, so a radius of 100 covers it from any point. The
    // block of four therefore gets a single plant, while patches (0, 0) and (2, 0) are not
    // neighbours and get one each.
    MutablePlant(*grid)->m_PlacementRadius = 100.0f;
    auto map = Map(c.paint);
    plat::rand::Srand(11);
    PlaceAll(*grid, map.get());
    uint32_t total = 0;
    for (CRenderablePatchSquare* patch : grid->GetPatchList()) total += Used(*patch);
    EXPECT_EQ(total, c.plants) << c.name;
  }
}

TEST_F(PatchDecorationTest, AnExtremeDensityFillsEachPatchOrStopsAtTheCap) {
  // "avgDistance = 0.01": 10,000 plants a square unit asked for on every
  // patch of the painted half.
  const struct {
    const char* name;
    float radius;
  } cases[] = {{"spaced plants fill the patch", 1.0f}, {"unspaced plants stop at the cap", 0.0f}};
  for (const auto& c : cases) {
    auto grid = MakeGrid();
    // Over the 256 square units of a patch this asks for 2,560,000 plants, far more than either
    // case may place.
    MutablePlant(*grid)->m_Density = 1.0f / (0.01f * 0.01f);
    MutablePlant(*grid)->m_PlacementRadius = c.radius;
    auto map = Map([](int column, int) { return column < 2; });
    plat::rand::Srand(5);
    PlaceAll(*grid, map.get());
    // The painted columns start at x 0 and 16, the bare ones at 32 and 48, so the limit of 31
    // separates them. The control point box is used because it does not grow with the plants.
    for (CRenderablePatchSquare* patch : grid->GetPatchList()) {
      std::vector<C3DVector> at;
      for (const CTerrainDecoration& d : patch->GetDecorations())
        if (d.m_Instance != nullptr) at.push_back(d.m_Instance->GetLocalTransform().position);
      // The painted half (the patches' own extent: the plants widen their
      // bounds).
      if (patch->GetControlPointBox().min.x > 31.0f) continue;
      // With radius 0 nothing is crowded out, so the count stops at exactly 1024 on each painted
      // patch.
      if (c.radius == 0.0f) {
        EXPECT_EQ(at.size(), 1024u) << c.name;
        continue;
      }
      // As many as fit a 16-unit square 2 units apart, and no two closer.
      EXPECT_GT(at.size(), 20u) << c.name;
      // For scale, a square lattice with 2-unit steps has 9 x 9 = 81 points in a 16-unit square,
      // edges included. Random placement leaves gaps, hence the wide range.
      EXPECT_LT(at.size(), 100u) << c.name;
      for (size_t i = 0; i < at.size(); ++i)
        for (size_t k = i + 1; k < at.size(); ++k) EXPECT_GE((at[i] - at[k]).Length(), 2.0f) << c.name;
    }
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
  // Indexed by patch index. Patches without plants keep an empty list, which later demands that
  // they come back without any slots.
  std::vector<std::vector<Kept>> kept(m_Grid->GetPatchList().size());
  for (CRenderablePatchSquare* patch : m_Grid->GetPatchList()) {
    if (Used(*patch) == 0) continue;
    // Leaves a hole at the front, so saved positions differ from the slots in memory: the plant of
    // slot 1 has to come back in slot 0. What is kept is noted after the removal.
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
  // Reading restores the slots; the parts are looked for in the patches' lists only after this
  // call.
  back->PostLoad();
  uint32_t plants = 0;
  for (CRenderablePatchSquare* patch : back->GetPatchList()) {
    const std::vector<Kept>& expected = kept[patch->GetIndex()];
    // Must hold before the loop below, which uses one index for both lists and so also checks that
    // the order is kept.
    ASSERT_EQ(patch->GetDecorations().size(), expected.size()) << "only the used slots were saved";
    for (size_t i = 0; i < expected.size(); ++i) {
      CTerrainDecoration& d = patch->GetDecorations()[i];
      ASSERT_NE(d.m_Instance, nullptr);
      const COrientation& t = d.m_Instance->GetLocalTransform();
      // Compared without a tolerance: the floats have to survive the file unchanged.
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
  // Guards against a file without plants, for which the loops above would pass without checking
  // anything.
  EXPECT_GT(plants, 4u);
  ASSERT_TRUE(Write(*back, "again.bin"));
  // The first grid had free slots and the restored one has none, yet both write the same bytes, so
  // free slots leave no trace in the file.
  EXPECT_EQ(ReadBytes("again.bin"), ReadBytes("cache.bin"));
}

// Each patch's ground-draw list as (patch, slot) of the plants on it,
// sorted; parts other than plants as (-1, -1).
std::vector<std::vector<std::pair<int, int>>> PlantListsOf(CRenderablePatchGrid& grid) {
  // Addresses differ between two grids, so each part is translated into the patch and slot that
  // own it. Slot numbers of a built and a restored grid agree only while the built one has no free
  // slot ahead of a plant, because the file keeps used slots only.
  std::vector<std::pair<const CGroundDrawInterface*, std::pair<int, int>>> owners;
  for (CRenderablePatchSquare* patch : grid.GetPatchList())
    for (size_t slot = 0; slot < patch->GetDecorations().size(); ++slot)
      if (patch->GetDecorations()[slot].m_Instance != nullptr)
        owners.push_back({patch->GetDecorations()[slot].GetGDI(), {int(patch->GetIndex()), int(slot)}});
  std::vector<std::vector<std::pair<int, int>>> lists(grid.GetPatchList().size());
  for (CRenderablePatchSquare* patch : grid.GetPatchList())
    for (const CGroundDrawInterface* gdi : patch->GetGDIs()) {
      const auto owner = std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.first == gdi; });
      lists[patch->GetIndex()].push_back(owner != owners.end() ? owner->second : std::pair<int, int>(-1, -1));
    }
  // Sorting makes the comparison one of membership: the order in which parts were registered does
  // not count.
  for (auto& list : lists) std::sort(list.begin(), list.end());
  return lists;
}

TEST_F(PatchDecorationTest, ARestoredTerrainListsEachPlantOnTheSamePatchesAsTheBuiltOne) {
  // Plants everywhere, some near enough an edge that their boxes reach a
  // neighbour; the patch boxes grow by their plants once placed. Casting and
  // not casting shadows registers over different areas.
  auto map = Map([](int, int) { return true; });
  for (const bool casts : {false, true}) {
    // Replaces the fixture's grid, so that neither plants nor grown boxes carry over from the
    // other shadow setting.
    m_Grid = MakeGrid();
    MutablePlant(*m_Grid)->m_CastsShadow = casts;
    plat::rand::Srand(11);
    PlaceAll(*m_Grid, map.get());
    const auto built = PlantListsOf(*m_Grid);
    std::vector<CBox> boxes;
    // Stored in list order but looked up by GetIndex() below, which relies on a patch's index
    // being its position in the list.
    for (CRenderablePatchSquare* patch : m_Grid->GetPatchList()) boxes.push_back(patch->GetBounds());
    size_t listed = 0, plants = 0;
    for (CRenderablePatchSquare* patch : m_Grid->GetPatchList()) {
      listed += patch->GetGDIs().size();
      plants += Used(*patch);
    }
    // A plant on a single patch adds one to both sums. Only plants listed on a second patch make
    // the first sum larger, and without them the test would miss the case it is about.
    ASSERT_GT(listed, plants) << "some plants reach over a patch edge";
    ASSERT_TRUE(Write(*m_Grid, "cache.bin"));
    bool ok = false;
    // The grid read into starts with an empty description, so the shadow setting that decides the
    // registered area has to come from the file as well.
    auto back = Read("cache.bin", ok);
    ASSERT_TRUE(ok);
    back->PostLoad();
    const auto restored = PlantListsOf(*back);
    ASSERT_EQ(restored.size(), built.size());
    for (size_t i = 0; i < built.size(); ++i) EXPECT_EQ(restored[i], built[i]) << casts << " patch " << i;
    // Their boxes hold their plants again, as the built ones do.
    for (CRenderablePatchSquare* patch : back->GetPatchList()) {
      EXPECT_EQ(patch->GetBounds().min, boxes[patch->GetIndex()].min) << casts << " patch " << patch->GetIndex();
      EXPECT_EQ(patch->GetBounds().max, boxes[patch->GetIndex()].max) << casts << " patch " << patch->GetIndex();
    }
  }
}

TEST_F(PatchDecorationTest, ADamagedPlantRecordFailsTheWholeRead) {
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(2, 3);
  CTerrainDecoration* d = patch.AddDecoration(Instance(C3DVector(40, 56, 0)), Plant(*m_Grid), 1);
  ASSERT_NE(d, nullptr);
  d->m_Size = 1.25f;
  // The plant is serialised alone to get its exact bytes. Searching the cache for them gives the
  // record's offset without assuming anything about the layout in front of it.
  std::vector<uint8_t> record;
  d->Serialize(record);
  // 67 bytes of the plant, 28 of its (empty) cached lighting.
  ASSERT_EQ(record.size(), 67u + 28u);
  ASSERT_TRUE(Write(*m_Grid, "cache.bin"));
  const std::vector<unsigned char> bytes = ReadBytes("cache.bin");
  const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
  ASSERT_NE(at, bytes.end());
  const size_t offset = size_t(at - bytes.begin());
  {
    // Reading the intact file first shows that the failures below come from the damage and not
    // from the setup.
    bool ok = false;
    Read("cache.bin", ok);
    ASSERT_TRUE(ok) << "the undamaged file reads";
  }

  // Offsets count from the start of the 95-byte record, and the negative ones hit the count in
  // front of it. Offset 65 still lies in the plant's own 67 bytes, while 90 is byte 23 of the
  // lighting part. The last case keeps 30 bytes of the record and drops the rest of the file.
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"count beyond the file", [&](auto& b) { b[offset - 4] = 0xFF, b[offset - 3] = 0xFF; }},
      {"newer version", [&](auto& b) { b[offset + 1] = 4; }},
      {"bad header", [&](auto& b) { b[offset] = 0x81; }},
      {"damaged light state", [&](auto& b) { b[offset + 65] = 1; }},
      {"light state cut short", [&](auto& b) { b[offset + 90] = 0xFF; }},
      {"instance byte not 0 or 1", [&](auto& b) { b[offset + 14] = 2; }},
      {"cut inside the record", [&](auto& b) { b.resize(offset + 30); }},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so a failure belongs to one change only.
    std::vector<unsigned char> bad = bytes;
    c.damage(bad);
    WriteBytes("bad.bin", bad);
    // Starts as true, so the expectation below is met only if the read itself reports the failure.
    bool ok = true;
    auto grid = Read("bad.bin", ok);
    EXPECT_FALSE(ok) << c.name;
    // A failed read leaves no tree at all, rather than a terrain with part of its plants.
    EXPECT_EQ(grid->GetRoot(), nullptr) << c.name;
  }
}

// A renderer that notes, for every buffered draw of a mesh instance, the
// instance, its local transform at that moment and the fog colour set.
class DrawWatcher : public CRecordingRasterizer {
 public:
  // The transform is a copy. Drawing a shadow changes the instance's transform only for the
  // duration of the draw, so reading it afterwards through the pointer would show the standing
  // plant.
  struct Draw {
    const CMeshInstance* instance;
    COrientation transform;
    uint32_t fog;
  };
  // The base class records the draw first, then the note is taken while the instance still has the
  // transform it is drawn with.
  void DrawSource(CRenderableInstance* instance, uint32_t part) override {
    CRecordingRasterizer::DrawSource(instance, part);
    Note(instance);
  }
  void DrawSourceTriangles(CRenderableInstance* instance, const std::vector<uint32_t>& triangles) override {
    CRecordingRasterizer::DrawSourceTriangles(instance, triangles);
    Note(instance);
  }
  size_t CountOf(const CMeshInstance* instance) const {
    return size_t(
        std::count_if(draws.begin(), draws.end(), [&](const Draw& d) { return d.instance == instance; }));
  }
  std::vector<Draw> draws;

 private:
  void Note(CRenderableInstance* instance) {
    // The cast is unchecked and holds because the tests using this renderer draw nothing but mesh
    // instances.
    auto* mesh = static_cast<CMeshInstance*>(instance);
    draws.push_back({mesh, mesh->GetLocalTransform(), m_FogColour});
  }
};

// The plant mesh as if the renderer held it in its buffers, so that its
// draws reach DrawSource with the instance.
void MarkBuffered(CMeshInstance* instance) {
  // The entry belongs to the mesh source, which instances of the same file share through the
  // resource table. Marking one plant therefore marks the others, and the section test below marks
  // only the first.
  instance->m_pSource->m_VertexBufferEntry = 0;
}

// A camera at the point looking along +x.
void LookEast(CRenderContext& context, const C3DVector& eye) {
  // Only the position is set: the default orientation already looks along +x.
  CCamera camera;
  camera.m_Orientation.position = eye;
  context.SetCamera(camera, nullptr);
}

TEST_F(PatchDecorationTest, AVisibleSectionDrawsItsPlantsOnceAFrameAndAHiddenOneNone) {
  CRenderablePatchGrid grid(4, 0, 512, 289, 64, 64);
  const float dimensions[3] = {64, 64, 0};
  grid.BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
  ASSERT_EQ(grid.GetPatchList().size(), 16u);
  std::vector<std::pair<CMeshInstance*, CRenderablePatchSquare*>> plants;
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
    const CBox& box = patch->GetBounds();
    const C3DVector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, 0.0f);
    // A plant without a description is accepted and has to be drawn like any other.
    CTerrainDecoration* d = patch->AddDecoration(Instance(centre), nullptr, 2);
    ASSERT_NE(d, nullptr);
    plants.push_back({d->m_Instance, patch});
  }
  MarkBuffered(plants[0].first);
  // The plants were added directly to the patches, so the boxes up the tree are worked out again
  // before the frame is prepared from them.
  grid.GetRoot()->RecomputeBounds();
  // The level's visibility holds the western half of the ground.
  CPolyhedron west = spatialtest::BoxVolume(CBox(C3DVector(-1, -1, -100), C3DVector(30, 65, 100)));
  CSpacialQuery visibility;
  // Takes the volume by address, so west has to stay alive as long as the query is used. It ends
  // at x 30, which reaches patch columns 0 and 1 and leaves out those starting at 32 and 48.
  visibility.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, &west, 0);
  DrawWatcher renderer;
  CRenderContext context;
  context.Init(&renderer, nullptr);
  CCamera camera;
  camera.m_Orientation.position.Set(32, 32, 40);
  grid.PrepareFrame(&context, camera, &visibility, 0.0f);
  LookEast(context, C3DVector(-30, 32, 3));
  context.BeginScene(nullptr, nullptr, true);

  // Forgets whatever was drawn during the preparation, so the counts below belong to the next call
  // alone.
  renderer.draws.clear();
  grid.UpdateDirtySections(&context);
  uint32_t shown = 0, hidden = 0;
  for (const auto& [instance, patch] : plants) {
    ASSERT_LT(patch->GetSectionIndex(), grid.GetSectionCount());
    // The expectation comes from the grid's own answer for the section, so the test does not fix
    // which sections are visible, only that plants follow them.
    const bool visible = grid.IsSectionDrawn(patch->GetSectionIndex());
    EXPECT_EQ(renderer.CountOf(instance), visible ? 1u : 0u)
        << "plant at " << instance->GetLocalTransform().position.x << ","
        << instance->GetLocalTransform().position.y;
    (visible ? shown : hidden) += 1;
  }
  // Both kinds have to occur, otherwise one half of the rule would go untested.
  EXPECT_GT(shown, 0u);
  EXPECT_GT(hidden, 0u);
  // Only the plants of the patches in sections are drawn: nothing else.
  EXPECT_EQ(renderer.draws.size(), shown);
}

TEST_F(PatchDecorationTest, RePlacingInAQueryRenewsExactlyThePlantsOfTheCollectedPatches) {
  // Patch (1, 1) spans 16 to 32, so the first box stays 4 units away from its borders. Neighbours
  // whose boxes have grown slightly over the border because of their plants are then not
  // collected. The second box runs on to x 44 and enters patch (2, 1). The huge z range makes
  // height irrelevant.
  const struct {
    const char* name;
    CBox box;
    std::vector<std::pair<uint32_t, uint32_t>> renewed;
  } cases[] = {
      {"inside one patch", CBox(C3DVector(20, 20, -1e30f), C3DVector(28, 28, 1e30f)), {{1, 1}}},
      {"across two patches", CBox(C3DVector(20, 20, -1e30f), C3DVector(44, 28, 1e30f)), {{1, 1}, {2, 1}}},
      {"beside the terrain", CBox(C3DVector(100, 100, -1e30f), C3DVector(110, 110, 1e30f)), {}},
  };
  for (const auto& c : cases) {
    auto grid = MakeGrid();
    auto map = Map([](int, int) { return true; });
    plat::rand::Srand(3);
    PlaceAll(*grid, map.get());
    std::vector<std::vector<CMeshInstance*>> before(16);
    std::vector<std::vector<C3DVector>> where(16);
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (CTerrainDecoration& d : patch->GetDecorations())
        if (d.m_Instance != nullptr) {
          // Both are kept because they answer different questions. The same pointers show that a
          // patch was left alone, but a new instance may get the address of a freed one, so
          // renewed patches are judged by position.
          before[patch->GetIndex()].push_back(d.m_Instance);
          where[patch->GetIndex()].push_back(d.m_Instance->GetLocalTransform().position);
        }

    CPatchBoxQuery query(c.box);
    CTexture* maps[1] = {map.get()};
    grid->ReplaceDecorationsInQuery(&query, maps, 1);

    size_t total = 0;
    for (uint32_t row = 0; row < 4; ++row)
      for (uint32_t column = 0; column < 4; ++column) {
        CRenderablePatchSquare& patch = *grid->GetPatch(column, row);
        std::vector<CMeshInstance*> now;
        std::vector<C3DVector> at;
        for (CTerrainDecoration& d : patch.GetDecorations())
          if (d.m_Instance != nullptr) {
            now.push_back(d.m_Instance);
            at.push_back(d.m_Instance->GetLocalTransform().position);
            EXPECT_TRUE(Contains(patch.GetGDIs(), d.GetGDI())) << c.name;
            // The patch's box holds its plants.
            EXPECT_GE(patch.GetBounds().max.z, d.GetBounds().max.z) << c.name;
          }
        total += now.size();
        const bool renewed =
            std::find(c.renewed.begin(), c.renewed.end(), std::make_pair(column, row)) != c.renewed.end();
        const uint32_t i = patch.GetIndex();
        if (!renewed) {
          // Compares pointers in slot order: not even the arrangement of an untouched patch may
          // change.
          EXPECT_EQ(now, before[i]) << c.name << ": patch " << column << "," << row << " untouched";
          continue;
        }
        EXPECT_FALSE(now.empty()) << c.name << ": planted again";
        for (const C3DVector& old : where[i])
          EXPECT_EQ(std::find(at.begin(), at.end(), old), at.end()) << c.name << ": every old plant gone";
        for (const C3DVector& p : at) {
          // The control point box is the patch's own ground, whereas its bounds have been widened
          // by the plants. For column 1 the plants must lie between x 16 and 32.
          EXPECT_GE(p.x, patch.GetControlPointBox().min.x);
          EXPECT_LE(p.x, 16.0f * float(column + 1)) << c.name << ": on the patch's own ground";
        }
      }
    // The old plants' parts left the grid's lists with them.
    EXPECT_EQ(grid->GetGroundDrawInterfaces().size(), total) << c.name;
  }
}

// An imposter set that keeps its members as the level's does and counts
// the refreshes.
class RecordingImposters : public CImposterObjectSet {
 public:
  // The instance remembers its place in members, and -1 stands for not being in the set.
  void AddObject(CMeshInstance* instance) override {
    instance->m_ImposterIndex = int32_t(members.size());
    members.push_back(instance);
  }
  void UpdateObject(CMeshInstance*) override { ++updates; }
  void RemoveObject(CMeshInstance* instance) override {
    // Leaves a null entry instead of erasing, because erasing would shift the later members and
    // make their stored indices wrong.
    members[size_t(instance->m_ImposterIndex)] = nullptr;
    instance->m_ImposterIndex = -1;
  }
  // Counts present members only, whereas members.size() also includes those that have left.
  size_t Count() const {
    return size_t(std::count_if(members.begin(), members.end(), [](auto* m) { return m; }));
  }
  std::vector<CMeshInstance*> members;
  uint32_t updates = 0;
};

TEST_F(PatchDecorationTest, PlantsJoinTheImposterSetUnlessTheSettingIsOffAndLeaveItWithTheirSlot) {
  RecordingImposters set;
  m_Grid->SetImposterSet(&set);
  auto map = Map([](int column, int) { return column == 1; });
  // The setting is not tied to a grid, so it is switched back on right after the placement and
  // does not carry over into other tests.
  SetDecorationsJoinImposters(false);
  plat::rand::Srand(9);
  PlaceAll(*m_Grid, map.get());
  SetDecorationsJoinImposters(true);
  uint32_t plants = 0;
  for (CRenderablePatchSquare* patch : m_Grid->GetPatchList()) plants += Used(*patch);
  ASSERT_GT(plants, 2u);
  EXPECT_EQ(set.Count(), 0u) << "placed while the setting was off";

  m_Grid->AddDecorationsToImposters();
  EXPECT_EQ(set.Count(), plants);
  m_Grid->AddDecorationsToImposters();
  // Looks at the size and not at Count(), so a second entry for a plant would show even if it had
  // replaced the first.
  EXPECT_EQ(set.members.size(), plants) << "a plant with a record is not entered twice";

  // With the setting on, a new plant joins at once; a new colour refreshes it.
  CRenderablePatchSquare& patch = *m_Grid->GetPatch(3, 3);
  // Patch (3, 3) lies outside the painted column, so the new plant is its only one and takes slot
  // 0, which is the slot removed further down.
  CTerrainDecoration* d = patch.AddDecoration(Instance(C3DVector(56, 56, 0)), Plant(*m_Grid), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->m_Instance->m_ImposterIndex, -1);
  EXPECT_EQ(set.Count(), plants + 1);
  d->SetColour(CColor(0xFF808080u));
  EXPECT_EQ(set.updates, 1u);
  // A plant's new shadow: its record again, and the ground under it redrawn.
  m_Grid->ModifyTerrain(d->GetGDI(), d->GetBounds(), true, false);
  // Clears the mark that registering the part may have set, so that the check below sees only the
  // effect of AddObjectShadows.
  patch.SetRedraw(false);
  m_Grid->AddObjectShadows(d);
  EXPECT_EQ(set.updates, 2u);
  EXPECT_TRUE(patch.NeedsRedraw());

  // While imposters are drawn, the terrain's own pass skips the members.
  CRecordingScene scene;
  scene.context.m_bImpostersActive = 1;
  // The counter is compared with its earlier value: the patch's only plant is a member of the set,
  // so the pass must add nothing.
  const uint32_t drawn = scene.context.m_MeshesDrawn;
  patch.DrawDecorations(&scene.context);
  EXPECT_EQ(scene.context.m_MeshesDrawn, drawn);

  // A removed plant and a re-planted region leave the set.
  m_Grid->RemoveDecoration(&patch, 0);
  EXPECT_EQ(set.Count(), plants);
  // Covers column 1, where the map had its plants, over the full depth of the grid.
  CPatchBoxQuery query(CBox(C3DVector(16, 0, -1e30f), C3DVector(32, 64, 1e30f)));
  SetDecorationsJoinImposters(false);
  // With the setting off, a plant placed by this call could not join, so a count of 0 means that
  // the old ones have left.
  m_Grid->ReplaceDecorationsInQuery(&query, nullptr, 0);
  SetDecorationsJoinImposters(true);
  EXPECT_EQ(set.Count(), 0u);
  // The set is a local variable while the grid belongs to the fixture and outlives it, so the grid
  // must let go of it here.
  m_Grid->SetImposterSet(nullptr);
}

TEST_F(PatchDecorationTest, APlantsShadowReachesTheSectionTextureInItsLightsShadowColour) {
  // A 45-degree-ish sun from the west; 0.6 of its white falls into the
  // shadow colour: 153 = 0x99.
  vntest::WorldLights lights;
  // The reference is kept because the loop changes this light's flags from case to case.
  CLight& sun = *lights.Add(kLightDirectional, 1.0f, C3DVector(0.6f, 0.0f, -0.8f));
  const struct {
    const char* name;
    bool castsShadow;
    uint32_t lightFlags;
    bool shadowDrawn;
  } cases[] = {
      {"a shadow-casting plant", true, kLightFlagLights | kLightFlagShadows, true},
      {"a plant without shadow", false, kLightFlagLights | kLightFlagShadows, false},
      {"a light that casts none", true, kLightFlagLights, false},
  };
  for (const auto& c : cases) {
    auto grid = MakeGrid();
    MutablePlant(*grid)->m_CastsShadow = c.castsShadow;
    sun.m_LightFlags = c.lightFlags;
    CRenderablePatchSquare& patch = *grid->GetPatch(1, 1);
    CTerrainDecoration* d = patch.AddDecoration(Instance(C3DVector(24, 24, 0)), Plant(*grid), 1);
    ASSERT_NE(d, nullptr);
    grid->ModifyTerrain(d->GetGDI(), d->GetBounds(), c.castsShadow, false);
    // A copy from before the drawing, used to check both the foot of the shadow and that the plant
    // is put back.
    const COrientation standing = d->m_Instance->GetLocalTransform();
    MarkBuffered(d->m_Instance);

    DrawWatcher renderer;
    CRenderContext context;
    context.Init(&renderer, nullptr);
    context.BeginScene(nullptr, nullptr, true);
    grid->CompositePatchTexture(&context, grid->GetRoot(), true);

    // Has to stop the test on a mismatch, since the lines below read the first recorded draw.
    ASSERT_EQ(renderer.CountOf(d->m_Instance), c.shadowDrawn ? 1u : 0u) << c.name;
    if (c.shadowDrawn) {
      const DrawWatcher::Draw& draw = renderer.draws.front();
      EXPECT_EQ(draw.fog, 0xFF999999u) << c.name;
      // Squashed onto the ground along the light: the plant's top (local
      // z 4) lands 3 units east of its foot.
      EXPECT_EQ(draw.transform.position, standing.position);
      // The light moves 0.6 / 0.8 = 0.75 units east for each unit it falls, so the top goes from x
      // 24 to 24 + 4 * 0.75 = 27 and down to z 0.
      const C3DVector top = draw.transform.TransformPoint(C3DVector(0, 0, 4));
      EXPECT_NEAR(top.x, 27.0f, 1e-4f) << c.name;
      EXPECT_NEAR(top.y, 24.0f, 1e-4f) << c.name;
      EXPECT_NEAR(top.z, 0.0f, 1e-4f) << c.name;
    }
    // The plant stands as before.
    EXPECT_EQ(d->m_Instance->GetLocalTransform().rows[2], standing.rows[2]) << c.name;
    // The shadow is drawn with the plant's own instance, so its opacity as well as its transform
    // has to be back to normal afterwards.
    EXPECT_EQ(d->m_Instance->GetOpacity(), 1.0f) << c.name;
  }
}

TEST_F(PatchDecorationTest, AfterAnEditAPlantStandsOnTheNewGroundFollowingTheSlopeWhenItsPlantAsks) {
  // Heights rise by half a unit per unit eastward: the normal leans west.
  std::vector<float> heights;
  // Four patches a side have five corners a side, listed row by row. A step of 8 per 16-unit patch
  // gives the slope of one half.
  for (int row = 0; row <= 4; ++row)
    for (int column = 0; column <= 4; ++column) heights.push_back(8.0f * float(column));
  // The unnormalised vector has length sqrt(0.25 + 1) = sqrt(1.25), so dividing by that gives a
  // unit normal.
  const C3DVector slopeNormal = C3DVector(-0.5f, 0.0f, 1.0f) * (1.0f / std::sqrt(1.25f));
  const struct {
    const char* name;
    bool upIsNormal;
  } cases[] = {{"upright plant", false}, {"plant along the normal", true}};
  for (const auto& c : cases) {
    auto grid = MakeGrid();
    MutablePlant(*grid)->m_UpIsNormal = c.upIsNormal;
    CRenderablePatchSquare& patch = *grid->GetPatch(1, 1);
    auto instance = Instance(C3DVector(24, 24, 0));
    COrientation t = instance->GetLocalTransform();
    // The length of the up axis carries the plant's height, which standing it again must not reset
    // to 1.
    t.rows[2] = t.rows[2] * 2.0f;  // twice as tall
    instance->SetLocalTransform(t);
    CTerrainDecoration* d = patch.AddDecoration(std::move(instance), Plant(*grid), 1);
    // The part is registered on the flat ground first, so the refresh has a listed plant to move.
    grid->ModifyTerrain(d->GetGDI(), d->GetBounds(), true, false);

    ASSERT_TRUE(grid->SetCornerHeights(heights));
    std::vector<CRenderablePatchSquare*> all(grid->GetPatchList().begin(), grid->GetPatchList().end());
    // Setting the heights changes the ground; the plants' new stand is checked only after the
    // patches are refreshed.
    grid->RefreshPatches(all);

    const COrientation& now = d->m_Instance->GetLocalTransform();
    // At x 24 the ground has risen to 24 * 0.5 = 12.
    EXPECT_NEAR(now.position.z, 12.0f, 1e-3f) << c.name << ": on the raised ground";
    EXPECT_NEAR(d->m_GroundPosition.z, 12.0f, 1e-3f) << c.name;
    EXPECT_NEAR(now.rows[2].Length(), 2.0f, 1e-4f) << c.name << ": keeps its height";
    // Halving removes the scale of 2 and leaves a unit vector to compare with the expected
    // direction.
    const C3DVector up = now.rows[2] * 0.5f;
    const C3DVector expected = c.upIsNormal ? slopeNormal : C3DVector(0, 0, 1);
    EXPECT_NEAR(up.x, expected.x, 1e-3f) << c.name;
    EXPECT_NEAR(up.z, expected.z, 1e-3f) << c.name;
    // The box started at ground height 0, so a stale one would fail. The limit is 11 and not 12
    // because the foot of a leaning plant may dip a little below its origin.
    EXPECT_GE(d->GetBounds().min.z, 11.0f) << c.name << ": the cached box follows";
    EXPECT_TRUE(Contains(grid->GetPatch(1, 1)->GetGDIs(), d->GetGDI())) << c.name;
  }
}

}  // namespace
