// Run-time edits of the terrain: ground drawers attached to and taken off
// the patches, their per-patch order and picking, footprint marks,
// flattening under footprints, ground types set by hand and from a painted
// map, and the ground-type file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../../support/TestSupport.h"
#include "../../support/WorldLights.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundBlendTable.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// A drawer with a key that counts its registrations and attachments.
class KeyedDrawer : public CGroundDrawInterface {
 public:
  explicit KeyedDrawer(uint32_t key = 0xFFFFFFFFu) : m_Key(key) {}
  uint32_t GetDrawOrder() override { return m_Key; }
  void Register() override {
    ++registers;
    CGroundDrawInterface::Register();
  }
  void OnAttached() override { ++attaches; }
  uint32_t m_Key;
  int registers = 0;
  int attaches = 0;
};

// n x n patches of 8 m, flat at height 0.
std::unique_ptr<CRenderablePatchGrid> Flat(uint32_t n) {
  return std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 8.0f, n, n);
}

int CountListed(const CRenderablePatchGrid& grid, CGroundDrawInterface* gdi) {
  int listed = 0;
  for (CRenderablePatchSquare* patch : grid.GetPatchList())
    for (CGroundDrawInterface* g : const_cast<CRenderablePatchSquare*>(patch)->GetGDIs()) listed += g == gdi;
  return listed;
}

void ClearRedraw(CRenderablePatchGrid& grid) {
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) patch->SetRedraw(false);
}

int CountRedraw(const CRenderablePatchGrid& grid) {
  int marked = 0;
  for (const CRenderablePatchSquare* patch : grid.GetPatchList()) marked += patch->NeedsRedraw() ? 1 : 0;
  return marked;
}

TEST(TerrainEdits, AttachingListsADrawerOnEveryPatchItsBoxTouchesAndRemovalFindsThemAgain) {
  auto grid = Flat(4);
  KeyedDrawer drawer;
  // Touches the border of the patches of columns 1 and 2 and rows 1 and 2
  // exactly: closed intervals reach the 2 x 2 block of patches around (16, 16).
  grid->ModifyTerrain(&drawer, CBox(C3DVector(16, 16, 5), C3DVector(16, 16, 5)), false, true);
  EXPECT_EQ(CountListed(*grid, &drawer), 4);
  EXPECT_EQ(drawer.m_Tree, grid->GetRoot());
  EXPECT_NEAR(drawer.m_Box.min.x, 8.0f, 1e-4f) << "grown to whole patches";
  EXPECT_NEAR(drawer.m_Box.max.y, 24.0f, 1e-4f);
  EXPECT_LT(drawer.m_Box.min.z, -1e30f) << "unbounded in height";
  EXPECT_EQ(drawer.registers, 1);
  EXPECT_EQ(drawer.attaches, 1);

  // Registered twice on the same patches: listed twice, registered once,
  // and one removal takes every listing off.
  grid->ModifyTerrain(&drawer, CBox(C3DVector(12, 12, 0), C3DVector(12, 12, 0)), false, true);
  EXPECT_EQ(grid->GetPatch(1, 1)->GetGDIs().size(), 2u);
  EXPECT_EQ(drawer.registers, 1);
  EXPECT_EQ(drawer.attaches, 2);
  ClearRedraw(*grid);
  grid->RemoveGroundDrawInterface(&drawer);
  EXPECT_EQ(CountListed(*grid, &drawer), 0);
  EXPECT_EQ(CountRedraw(*grid), 4) << "the patches it left are redrawn";
  EXPECT_EQ(drawer.m_Tree, nullptr);

  // Without a tree nothing is listed and removal is harmless.
  grid->DeletePatchTree();
  KeyedDrawer lonely;
  grid->ModifyTerrain(&lonely, CBox(C3DVector(0, 0, 0), C3DVector(8, 8, 0)), false, true);
  EXPECT_EQ(lonely.m_Tree, nullptr);
  grid->RemoveGroundDrawInterface(&lonely);
}

int CountInLevel(const CRenderablePatchGrid& grid, const CGroundDrawInterface* gdi) {
  const std::vector<CGroundDrawInterface*>& all = grid.GetGroundDrawInterfaces();
  return int(std::count(all.begin(), all.end(), gdi));
}

// The path grid takes its thousands of squares off together; what the
// sweep leaves must be what one removal after another leaves.
TEST(TerrainEdits, RemovingManyDrawersAtOnceLeavesWhatRemovingEachLeaves) {
  for (const bool together : {false, true}) {
    auto grid = Flat(4);
    KeyedDrawer a, b, kept, detached;
    grid->ModifyTerrain(&a, CBox(C3DVector(4, 4, 0), C3DVector(4, 4, 0)), false, true);
    grid->ModifyTerrain(&b, CBox(C3DVector(16, 16, 0), C3DVector(16, 16, 0)), false, true);
    grid->ModifyTerrain(&b, CBox(C3DVector(16, 16, 0), C3DVector(16, 16, 0)), false, true);
    grid->ModifyTerrain(&kept, CBox(C3DVector(16, 16, 0), C3DVector(16, 16, 0)), false, true);
    EXPECT_EQ(CountInLevel(*grid, &b), 1) << "the level lists a drawer once";
    ClearRedraw(*grid);
    if (together) {
      grid->RemoveGroundDrawInterfaces({&a, nullptr, &b, &detached});
    } else {
      for (KeyedDrawer* d : {&a, &b, &detached}) grid->RemoveGroundDrawInterface(d);
    }
    for (KeyedDrawer* d : {&a, &b}) {
      EXPECT_EQ(CountListed(*grid, d), 0) << together;
      EXPECT_EQ(CountInLevel(*grid, d), 0) << together;
      EXPECT_EQ(d->m_Tree, nullptr) << together;
    }
    EXPECT_EQ(CountListed(*grid, &kept), 4) << together;
    EXPECT_EQ(CountInLevel(*grid, &kept), 1) << together;
    EXPECT_EQ(CountRedraw(*grid), 5) << together;
    // A drawer taken off comes back as a new one.
    grid->ModifyTerrain(&a, CBox(C3DVector(4, 4, 0), C3DVector(4, 4, 0)), false, true);
    EXPECT_EQ(CountInLevel(*grid, &a), 1) << together;
    EXPECT_EQ(CountListed(*grid, &a), 1) << together;
  }
}

TEST(TerrainEdits, EqualKeysKeepTheirInsertionOrderAndAnUnsortedListIsSortedWhole) {
  auto grid = Flat(1);
  CRenderablePatchSquare* patch = grid->GetPatch(0, 0);
  KeyedDrawer a(5), b(5), c(2), d(9), e(5);
  for (KeyedDrawer* k : {&a, &b, &c, &d}) patch->AddGroundDrawInterface(k, true);
  EXPECT_EQ(patch->GetGDIs(), (std::vector<CGroundDrawInterface*>{&c, &a, &b, &d}));
  patch->AddGroundDrawInterface(&e, true);
  EXPECT_EQ(patch->GetGDIs(), (std::vector<CGroundDrawInterface*>{&c, &a, &b, &e, &d})) << "after equal keys";

  // Unsorted appends stay where they are until a sorted add or a sort.
  auto other = Flat(1);
  CRenderablePatchSquare* q = other->GetPatch(0, 0);
  q->AddGroundDrawInterface(&d, false);
  q->AddGroundDrawInterface(&a, false);
  EXPECT_EQ(q->GetGDIs(), (std::vector<CGroundDrawInterface*>{&d, &a}));
  EXPECT_FALSE(q->AreGroundDrawInterfacesSorted());
  q->AddGroundDrawInterface(&c, true);
  EXPECT_EQ(q->GetGDIs(), (std::vector<CGroundDrawInterface*>{&c, &a, &d}));
  EXPECT_TRUE(q->AreGroundDrawInterfacesSorted());
  EXPECT_TRUE(q->RemoveGroundDrawInterface(&a));
  EXPECT_FALSE(q->RemoveGroundDrawInterface(&a));
}

TEST(TerrainEdits, PickingGivesEachDrawerOnceInKeyOrder) {
  auto grid = Flat(3);
  KeyedDrawer wide(7), small(3);
  // wide covers the three patches of row 0; small only the middle one.
  grid->ModifyTerrain(&wide, CBox(C3DVector(1, 1, 0), C3DVector(23, 7, 0)), false, true);
  grid->ModifyTerrain(&small, CBox(C3DVector(9, 1, 0), C3DVector(15, 7, 0)), false, true);
  CRenderablePatchSquare* row[3] = {grid->GetPatch(0, 0), grid->GetPatch(1, 0), grid->GetPatch(2, 0)};
  for (CRenderablePatchSquare* p : row) ASSERT_FALSE(p->GetGDIs().empty());
  std::vector<CGroundDrawInterface*> picked;
  CRenderablePatchGrid::PickGDIs(row, 3, picked);
  EXPECT_EQ(picked, (std::vector<CGroundDrawInterface*>{&small, &wide}));
  EXPECT_FALSE(IsGroundDrawPassRunning());
  // A second pick finds them again (a new stamp).
  picked.clear();
  CRenderablePatchGrid::PickGDIs(row, 3, picked);
  EXPECT_EQ(picked.size(), 2u);
}

TEST(TerrainEdits, ADrawerThatCastsAGroundShadowReachesThePatchesItsShadowFallsOn) {
  // The world's light, when there is one: its direction, flags and bounds.
  constexpr uint32_t kCasts = kLightFlagLights | kLightFlagShadows;
  const CBox everywhere(C3DVector(-1e30f, -1e30f, -1e30f), C3DVector(1e30f, 1e30f, 1e30f));
  const CBox elsewhere(C3DVector(100, 100, 0), C3DVector(110, 110, 10));
  struct Case {
    const char* name;
    C3DVector direction;
    uint32_t flags;
    CBox bounds;
    int listed;
  };
  // A 1 m cube 8 m tall in the middle of patch (1, 1) of a 4 x 4 terrain.
  const Case cases[] = {
      {"no light: its own patch", C3DVector(0, 0, 0), 0, everywhere, 1},
      {"falling at 45 degrees along +x: the next patch too", C3DVector(1, 0, -1), kCasts, everywhere, 2},
      {"too flat to cast", C3DVector(1, 0, -0.005f), kCasts, everywhere, 1},
      {"a light that casts no shadows", C3DVector(1, 0, -1), kLightFlagLights, everywhere, 1},
      {"a caster that does not reach the drawer", C3DVector(1, 0, -1), kCasts, elsewhere, 1},
  };
  for (const Case& c : cases) {
    auto grid = Flat(4);
    vntest::WorldLights lights;
    if (c.flags != 0) {
      CLight* sun = lights.Add(kLightDirectional, 1.0f, c.direction, c.flags);
      sun->m_Bounds = c.bounds;
    }
    KeyedDrawer tower;
    grid->ModifyTerrain(&tower, CBox(C3DVector(11.5f, 11.5f, 0), C3DVector(12.5f, 12.5f, 8)), true, true);
    EXPECT_EQ(CountListed(*grid, &tower), c.listed) << c.name;
    if (c.listed == 2) {
      EXPECT_EQ(grid->GetPatch(2, 1)->GetGDIs().size(), 1u) << c.name;
    }
    grid->RemoveGroundDrawInterface(&tower);
  }
}

TEST(TerrainEdits, SettingAGroundTypeMarksThePatchesThatBlendWithItUnlessItIsTheSame) {
  auto grid = Flat(4);
  ClearRedraw(*grid);
  grid->GetPatch(1, 1)->SetGroundType(0, true);
  EXPECT_EQ(CountRedraw(*grid), 0) << "the same type again";
  grid->GetPatch(1, 1)->SetGroundType(2, true);
  EXPECT_EQ(CountRedraw(*grid), 9) << "itself, its four sides and its four corners";
  EXPECT_FALSE(grid->GetPatch(3, 3)->NeedsRedraw());
  ClearRedraw(*grid);
  grid->GetPatch(2, 2)->SetGroundType(1, false);
  EXPECT_EQ(CountRedraw(*grid), 0) << "without marking";
  EXPECT_EQ(grid->GetPatch(2, 2)->GetGroundType(), 1);
}

TEST(TerrainEdits, FootprintMarksCountFootprintsAndKeepANegativeSign) {
  struct Step {
    bool negative;
    int32_t after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"two positive footprints", {{false, 1}, {false, 2}}},
      {"a negative one first stays negative", {{true, -1}, {false, -2}, {false, -3}}},
      {"a negative one turns the count negative", {{false, 1}, {true, -2}, {false, -3}}},
  };
  for (const Case& c : cases) {
    auto grid = Flat(2);
    const std::vector<CBox> bounds{CBox(C3DVector(2, 2, 0), C3DVector(6, 6, 0))};
    for (const Step& s : c.steps) {
      grid->MarkPatchesUnderFootprint(bounds, true, s.negative);
      EXPECT_EQ(grid->GetPatch(0, 0)->GetFootprintMarks(), s.after) << c.name;
    }
    EXPECT_EQ(grid->GetPatch(1, 1)->GetFootprintMarks(), 0) << c.name;
  }
}

TEST(TerrainEdits, FlatteningAFootprintThatTouchesAFlattenedNeighbourLevelsBothAtTheirAverage) {
  // 4 x 1 patches; the corner lattice rises by 1 m per column.
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 8.0f, 4, 1);
  std::vector<float> heights;
  for (int r = 0; r <= 1; ++r)
    for (int c = 0; c <= 4; ++c) heights.push_back(float(c));
  ASSERT_TRUE(grid->SetCornerHeights(heights));
  EXPECT_EQ(grid->RebuildPatchesInRegion({CBox(C3DVector(100, 100, 0), C3DVector(101, 101, 0))}, true), 0.0f)
      << "no patch under the footprint";

  const std::vector<CBox> first{CBox(C3DVector(9, 2, 0), C3DVector(15, 6, 0))};  // patch 1: corners 1 and 2
  grid->MarkPatchesUnderFootprint(first, true, false);
  EXPECT_FLOAT_EQ(grid->RebuildPatchesInRegion(first, true), 1.5f);
  CRenderablePatchSquare* a = grid->GetPatch(1, 0);
  for (const PatchControlPoint& p : a->m_ControlPoints) EXPECT_FLOAT_EQ(p.z, 1.5f);

  const std::vector<CBox> second{CBox(C3DVector(17, 2, 0), C3DVector(23, 6, 0))};  // patch 2
  grid->MarkPatchesUnderFootprint(second, true, false);
  const float h = grid->RebuildPatchesInRegion(second, true);
  // Patch 1's corners (1.5 each) and patch 2's, whose side along patch 1
  // the first flattening levelled: 1.5, 3, 1.5, 3.
  EXPECT_FLOAT_EQ(h, (4 * 1.5f + 9.0f) / 8.0f);
  CRenderablePatchSquare* b = grid->GetPatch(2, 0);
  for (const CRenderablePatchSquare* p : {a, b})
    for (const PatchControlPoint& point : p->m_ControlPoints) EXPECT_FLOAT_EQ(point.z, h);
  // The outer neighbours follow along the shared edge only.
  CRenderablePatchSquare* right = grid->GetPatch(3, 0);
  int atH = 0;
  for (const PatchControlPoint& point : right->m_ControlPoints) atH += std::fabs(point.z - h) < 1e-5f;
  EXPECT_EQ(atH, 8);
  EXPECT_NEAR(right->m_Box.min.z, std::min(h, 3.0f), 1e-4f) << "bounds recomputed";
  EXPECT_FLOAT_EQ(grid->GetPatch(0, 0)->m_ControlPoints[0].z, 0.0f) << "beyond the neighbours: untouched";
}

TEST(TerrainEdits, AGroundTypeMapGivesEachPatchTheTypeOfItsPixel) {
  vntest::LogCapture log;
  auto grid = Flat(2);
  for (uint32_t colour : {0xFF102030u, 0xFF405060u}) {
    auto type = std::make_unique<CGroundType>();
    type->mapColor = colour;
    grid->AddGroundType(std::move(type));
  }
  // Both start as type 1: the unknown colour must set type 0, not keep it.
  grid->GetPatch(0, 0)->SetGroundType(1, false);
  grid->GetPatch(0, 1)->SetGroundType(1, false);
  // One pixel per patch; the alpha byte of the map plays no part.
  const uint32_t pixels[4] = {0x00405060u, 0xFF102030u, 0xFF777777u, 0x80405060u};
  CTexture map;
  map.Create(pixels, 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "map", true);
  grid->ApplyGroundTypeMap(&map);
  EXPECT_EQ(grid->GetPatch(0, 0)->GetGroundType(), 1);
  EXPECT_EQ(grid->GetPatch(1, 0)->GetGroundType(), 0);
  EXPECT_EQ(grid->GetPatch(0, 1)->GetGroundType(), 0) << "unknown colour";
  EXPECT_EQ(grid->GetPatch(1, 1)->GetGroundType(), 1);
  EXPECT_TRUE(log.Contains("Error: No ground type found: ff777777.\n")) << log.Text();
  EXPECT_EQ(grid->GetGridColumns(), 2);
  EXPECT_EQ(grid->GetGridRows(), 2);
  EXPECT_NE(map.GetFlags() & (kTextureClampU | kTextureClampV), 0u);
}

TEST(TerrainEdits, TheGroundTypeFileIsReadFromTextureSet01On) {
  vntest::ScopedTempDir dir;
  {
    std::ofstream ini("ground.ini");
    ini << "[General]\r\nNumSets=2\r\n[TextureSet00]\r\nName=Zero\r\n[TextureSet01]\r\nName=First\r\n"
           "IsWalkable=0\r\n[TextureSet02]\r\nName=Second\r\n";
    std::ofstream none("none.ini");
    none << "[General]\r\n";
  }
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 1, 1);
  grid.LoadTextureSets("ground.ini");
  ASSERT_EQ(grid.GetGroundTypes().size(), 2u);
  EXPECT_EQ(grid.GetGroundTypes()[0]->name, "First");
  EXPECT_FALSE(grid.GetGroundTypes()[0]->isWalkable);
  EXPECT_EQ(grid.GetGroundTypes()[1]->name, "Second");
  EXPECT_EQ(grid.GetGroundTypes()[1]->index, 1);
  CRenderablePatchGrid empty(C3DVector(0, 0, 0), 8.0f, 1, 1);
  empty.LoadTextureSets("none.ini");
  EXPECT_TRUE(empty.GetGroundTypes().empty());
}

// A ground types file that gives fewer types than it should leaves patches
// of type 0: each such file is said in one line naming it, and the load
// answers false.
TEST(TerrainEdits, ADamagedGroundTypeFileIsSaidByNameAndFails) {
  vntest::ScopedTempDir dir;
  const std::string whole =
      "[General]\r\nNumSets=2\r\n[TextureSet01]\r\nName=First\r\n[TextureSet02]\r\nName=Second\r\n";
  std::filesystem::create_directory("folder.ini");
  const struct {
    const char* what;
    const char* file;
    std::string text;  // written unless empty and the file is not to exist
    size_t types;
    const char* line;
  } cases[] = {
      {"missing", "gone.ini", "", 0, "the ground types file 'gone.ini' cannot be read"},
      {"a folder", "folder.ini", "", 0, "the ground types file 'folder.ini' cannot be read"},
      {"emptied", "g.ini", "\r\n", 0, "the ground types file 'g.ini' names no ground types"},
      {"a flipped key", "g.ini", "[General]\r\nNumSetr=2\r\n[TextureSet01]\r\nName=First\r\n", 0,
       "the ground types file 'g.ini' names no ground types"},
      {"cut after its first type", "g.ini", whole.substr(0, whole.find("[TextureSet02]")), 2,
       "the ground types file 'g.ini' has no section [TextureSet02] for ground type 2 of 2"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) vntest::WriteText(c.file, c.text);
    vntest::LogCapture log;
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 1, 1);
    EXPECT_FALSE(grid.LoadTextureSets(c.file)) << c.what;
    EXPECT_EQ(grid.GetGroundTypes().size(), c.types) << c.what;
    EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << log.Text();
  }
  vntest::WriteText("g.ini", whole);
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 1, 1);
  vntest::LogCapture log;
  EXPECT_TRUE(grid.LoadTextureSets("g.ini"));
  EXPECT_EQ(log.Text(), "");
}

TEST(TerrainEdits, ThePathGridReadsTheFlagsOfTheTypeTheCompositorPaintsAtAPoint) {
  // Types without textures: a type covers a quadrant only where it is drawn
  // whole (its own patch amid its own kind).
  struct Case {
    const char* name;
    bool uniform;
    bool walkable, buildable;
  };
  const Case cases[] = {
      {"a patch amid its own type is covered by it", true, true, false},
      {"a patch of another type than all around: nothing whole covers it", false, false, false},
  };
  for (const Case& c : cases) {
    auto grid = Flat(3);
    for (int i = 0; i < 2; ++i) {
      auto type = std::make_unique<CGroundType>();
      type->index = i;
      type->isWalkable = i == 1;
      type->isBuildable = false;
      grid->AddGroundType(std::move(type));
    }
    for (CRenderablePatchSquare* patch : grid->GetPatchList()) patch->SetGroundType(c.uniform ? 1 : 0, false);
    CRenderablePatchSquare* middle = grid->GetPatch(1, 1);
    middle->SetGroundType(1, false);
    uint32_t neighbourhood[9];
    middle->BuildNeighbourhood(neighbourhood);
    uint32_t seed = middle->GetTextureSeed();
    BlendKeyEntry entry;
    ASSERT_TRUE(GetGroundBlendKey(entry, 1, neighbourhood, seed, -1));
    EXPECT_EQ(entry.key == 0, c.uniform) << c.name;
    // Inside, and beyond its outline (the nearest boundary point decides).
    for (const C3DVector& at : {C3DVector(9, 9, 0), C3DVector(15, 15, 0), C3DVector(-5, 12, 0)}) {
      bool walkable = true, buildable = true;
      middle->BuildTextureList(at, walkable, buildable, *grid);
      EXPECT_EQ(walkable, c.walkable) << c.name << " at " << at.x << "," << at.y;
      EXPECT_EQ(buildable, c.buildable) << c.name;
    }
  }
}

}  // namespace
