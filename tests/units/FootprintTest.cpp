#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "units/Footprint.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchNode.h"
#include "units/Connectable3DPath.h"
#include "units/GameGrid.h"
#include "units/StructurePath.h"

namespace {

constexpr uint32_t kGreen = 0x7F008F00u, kYellow = 0x7FE3F100u, kRed = 0x7FFF0000u, kOrange = 0x7FFF4000u;

TEST(Footprint, AddCellKeepsTheFirstUnlessReplacing) {
  struct Case {
    int32_t firstKind, secondKind;
    bool replace;
    int32_t kind;
    uint32_t colour;
  } cases[] = {
      {0, 1, false, 0, kGreen},
      {0, 1, true, 1, kYellow},
      {1, 2, true, 2, kGreen},
      {2, 7, true, 7, 0},
  };
  for (const Case& c : cases) {
    CFootprint f;
    f.AddCell(2, 3, c.firstKind, false);
    f.AddCell(2, 3, c.secondKind, c.replace);
    ASSERT_EQ(f.GetCells().size(), 1u);
    const CFootprintCell* cell = f.FindCell(2, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, c.kind);
    EXPECT_EQ(cell->colour, c.colour);
    EXPECT_EQ(cell->local, C3DVector(2, 3, 0));
  }
  EXPECT_EQ(CFootprint::CellKey(2, 3), (3u + 256u) * 65536u + 258u);
  // Far outside the key range the keys wrap without overflowing; a cell whose
  // key collides replaces nothing.
  CFootprint f;
  f.AddCell(0, 0, 0, false);
  f.AddCell(65536, -1, 1, false);  // the same key as (0, 0)
  EXPECT_EQ(f.GetCells().size(), 1u);
  EXPECT_EQ(f.FindCell(0, 0)->kind, 0);
}

TEST(Footprint, UpdateRecomputesOnlyWhenThePlacementChanges) {
  CFootprint f;
  f.AddCell(0, 0, 0, false);
  f.AddCell(3, 1, 0, false);
  f.m_Placement.RotateZ(-1.5707963f);  // x onto y: a quarter turn anticlockwise
  f.m_Placement.position.Set(10, 20, 5);
  f.Update();
  const C3DVector moved = f.FindCell(3, 1)->world;
  EXPECT_NEAR(moved.x, 10 - 1.5f, 1e-4f);
  EXPECT_NEAR(moved.y, 20 + 3.5f, 1e-4f);
  EXPECT_NEAR(moved.z, 5, 1e-4f);
  EXPECT_NEAR(f.GetBounds().min.x, 10 - 1.5f - 0.25f, 1e-4f);
  EXPECT_NEAR(f.GetBounds().max.y, 20 + 3.5f + 0.25f, 1e-4f);

  // Moving by exactly 0.0 recomputes nothing; any movement recomputes all.
  auto& cells = f.m_Cells;
  for (auto& [k, c] : cells) c.world.Set(-1, -1, -1);
  f.m_Placement.position.x += 0.0f;
  f.Update();
  EXPECT_EQ(f.FindCell(3, 1)->world, C3DVector(-1, -1, -1));
  f.m_Placement.position.x += 0.001f;
  f.Update();
  for (auto& [k, c] : cells) EXPECT_NE(c.world, C3DVector(-1, -1, -1));
  // Adding a cell forces the next update.
  f.AddCell(5, 5, 0, false);
  f.Update();
  EXPECT_NE(f.FindCell(5, 5)->world, C3DVector(0, 0, 0));
}

TEST(Footprint, CopyFromTruncatesThePositionAndLeavesTheCells) {
  CFootprint source, copy;
  source.AddCell(1, 1, 0, false);
  source.m_Placement.RotateZ(0.5f);
  source.m_Placement.position.Set(3.7f, -2.2f, 0.9f);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.m_Placement.position, C3DVector(3, -2, 0));
  EXPECT_EQ(copy.m_Placement.rows[0], source.m_Placement.rows[0]);
  EXPECT_TRUE(copy.GetCells().empty());
}

TEST(Footprint, CellsCloserThanTheLimitBlockEachOther) {
  struct Case {
    float dx, dy;
    bool blocked;
  } cases[] = {
      {0.44f, 0.0f, true},                         // 0.1936
      {0.45f, 0.0f, false},                        // 0.2025
      {0.3f, 0.3f, true},                          // 0.18
      {0.0f, 0.0f, true},   {0.4f, -0.3f, false},  // 0.25
  };
  for (const Case& c : cases) {
    // b is a 3 x 3 block, so that a's cell lies inside b's bounds; only b's
    // middle cell comes near it.
    CFootprint a, b;
    a.AddCell(0, 0, 0, false);
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) b.AddCell(x, y, 1, false);
    b.m_Placement.position.Set(c.dx, c.dy, 0);
    vntest::LogCapture log;
    EXPECT_EQ(a.TestAgainstObject(b), c.blocked) << c.dx << ", " << c.dy;
    EXPECT_EQ(a.FindCell(0, 0)->colour, c.blocked ? kRed : kGreen);
    EXPECT_EQ(b.FindCell(0, 0)->colour, kYellow) << "only this footprint's cells are coloured";
    EXPECT_TRUE(log.Contains("Doing per node test against "));
  }
}

TEST(Footprint, BoundsTouchingAlongALineStillTestCells) {
  CFootprint a, b;
  a.AddCell(0, 0, 0, false);
  b.AddCell(0, 0, 0, false);
  // Bounds are the cell centres grown by 0.25: they meet along x = 0.75.
  b.m_Placement.position.Set(0.5f, 0, 0);
  vntest::LogCapture log;
  EXPECT_FALSE(a.TestAgainstObject(b));
  EXPECT_TRUE(log.Contains("Doing bounding box test.\n"));
  EXPECT_TRUE(log.Contains("Doing per node test against "));
  log.Clear();
  b.m_Placement.position.Set(0.51f, 0, 0);
  EXPECT_FALSE(a.TestAgainstObject(b));
  EXPECT_FALSE(log.Contains("per node"));
  CFootprint empty;
  EXPECT_FALSE(a.TestAgainstObject(empty));
  EXPECT_FALSE(empty.TestAgainstObject(a));
}

TEST(Footprint, WorldTestColoursBlockedCellsByLayer) {
  CGameGrid grid;
  grid.m_Origin.Set(100, 200, 0);
  grid.m_Unbuildable.Create(8, 8);
  grid.m_Obstacles.Create(8, 8);
  grid.m_Unbuildable.SetBit(1, 0, true);
  grid.m_Unbuildable.SetBit(2, 0, true);
  grid.m_Obstacles.SetBit(2, 0, true);
  grid.m_Obstacles.SetBit(3, 0, true);

  // Cell centres sit at origin + (x + 0.5, 0.5): cell x tests grid column x.
  struct Case {
    float offsetX, offsetY;  // of the cell centre from the grid origin
    bool secondLayer;
    bool blocked;
    uint32_t colour;
  } cases[] = {
      {0.5f, 0.5f, true, false, kGreen},  // free
      {1.5f, 0.5f, true, true, kRed},     // first layer
      {2.5f, 0.5f, true, true, kOrange},  // both layers: orange wins
      {2.5f, 0.5f, false, true, kRed},
      {3.5f, 0.5f, true, true, kOrange},  // second layer only
      {3.5f, 0.5f, false, false, kGreen},
      {-0.5f, 0.5f, true, false, kGreen},  // truncates to 0: tested normally
      {-1.0f, 0.5f, false, true, kRed},    // column -1: beyond the mask
      {-1.0f, 0.5f, true, true, kOrange},
      {8.5f, 0.5f, false, true, kRed},   // not below the width
      {0.5f, 1e30f, false, true, kRed},  // far beyond any int
  };
  for (const Case& c : cases) {
    CFootprint f;
    f.AddCell(0, 0, 0, false);
    f.m_Placement.position.Set(100 + c.offsetX - 0.5f, 200 + c.offsetY - 0.5f, 0);
    vntest::LogCapture log;
    EXPECT_EQ(f.TestAgainstWorldFootprint(&grid, c.secondLayer), c.blocked)
        << c.offsetX << " " << c.secondLayer;
    EXPECT_EQ(f.FindCell(0, 0)->colour, c.colour) << c.offsetX << " " << c.secondLayer;
    EXPECT_TRUE(log.Contains("Doing test against world footprint.\n"));
  }

  CFootprint f;
  EXPECT_FALSE(f.TestAgainstWorldFootprint(&grid, true)) << "an empty footprint never blocks";
  f.AddCell(0, 0, 0, false);
  f.m_Placement.position.Set(-50, -50, 0);
  EXPECT_FALSE(f.TestAgainstWorldFootprint(nullptr, true));
  // Colours persist until reset.
  EXPECT_TRUE(f.TestAgainstWorldFootprint(&grid, false));
  f.ResetCellColours();
  EXPECT_EQ(f.FindCell(0, 0)->colour, kGreen);
  f.SetCellColours(0x80FF0000u);
  EXPECT_EQ(f.FindCell(0, 0)->colour, 0x80FF0000u);
}

TEST(PathBitMask, BitsOutsideTheMaskOrItsBytesGiveTheOutsideAnswer) {
  PathBitMask mask;
  mask.Create(10, 3);
  mask.SetBit(9, 2, true);
  EXPECT_TRUE(PathBitMaskTestBit(mask, 9, 2, false));
  EXPECT_FALSE(PathBitMaskTestBit(mask, 8, 2, true));
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {10, 0}, {0, 3}}) {
    EXPECT_TRUE(PathBitMaskTestBit(mask, x, y, true));
    EXPECT_FALSE(PathBitMaskTestBit(mask, x, y, false));
  }
  mask.bytes.resize(3);  // rows the bytes do not reach
  EXPECT_TRUE(PathBitMaskTestBit(mask, 9, 2, true));
}

TEST(Footprint, NearbyPathFootprintsComeFromTheLevelIndex) {
  COctree tree;
  tree.Init(CBox(C3DVector(0, 0, 0), C3DVector(256, 256, 256)));
  // The footprint is the owner's; a graph without an owner has none.
  CStructurePath nearOwner, farOwner;
  CConnectable3DPath nearPath, farPath, ownerless;
  nearPath.m_Owner = &nearOwner;
  farPath.m_Owner = &farOwner;
  nearPath.m_Bounds = CBox(C3DVector(11, 10, 0), C3DVector(13, 12, 2));
  ownerless.m_Bounds = nearPath.m_Bounds;
  farPath.m_Bounds = CBox(C3DVector(100, 100, 0), C3DVector(102, 102, 2));
  CBoundedObject tagged;  // carries the mask but is no path
  tagged.m_Flags = CConnectable3DPath::kQueryMask;
  tagged.m_Bounds = nearPath.m_Bounds;
  tree.Add(&nearPath, false);
  tree.Add(&farPath, false);
  tree.Add(&ownerless, false);
  tree.Add(&tagged, true);

  CFootprint f;
  f.AddCell(0, 0, 0, false);
  f.m_Placement.position.Set(9.5f, 9.5f, 50);  // within 1 unit across, 100 up and down
  std::vector<CFootprint*> found;
  f.CollectNearbyFootprints(found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &nearOwner.m_FootPrint);
}

TEST(Footprint, RenderDrawsOneGroundQuadPerCell) {
  CFootprint f;
  for (int i = 0; i < 5; ++i) f.AddCell(i, 0, 0, false);
  // Seen from above so that the cells do not lie edge on.
  CRecordingScene scene(C3DVector(2.0f, 0.0f, 50.0f));
  scene.context.m_Camera.m_Orientation.RotateY(-1.5707964f);
  scene.context.SetCamera(scene.context.m_Camera, nullptr);
  ASSERT_GT(scene.context.GetViewDirection().Dot(C3DVector(0, 0, -1)), 0.99f);
  scene.rasterizer.Reset();
  CPatchNode terrain;
  f.Render(scene.context, &terrain);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 5u);
  for (const CRecordingRasterizer::Batch& quad : scene.rasterizer.m_Batches) {
    EXPECT_EQ(quad.triangles, 4u);  // both sides
    EXPECT_EQ(quad.vertices[0].diffuse, quad.vertices[3].diffuse);
  }
  // Drawn over the ground without depth writes, then the states come back.
  EXPECT_EQ(*scene.rasterizer.m_Calls, (std::vector<std::string>{"EnableBufferWrites 0", "SetZCompareFunction 8",
                                                                  "EnableBufferWrites 1", "SetZCompareFunction 4"}));
}

}  // namespace
