// Finding the terrain's placed plants in a box (what the path grid, the fire
// and the units read) and removing those under a footprint.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "MeshFixtures.h"
#include "PlacedPlant.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The part is only compared by address and never dereferenced, so the pointer of a plant that is
// already gone can still be asked about.
bool Listed(CRenderablePatchGrid& grid, const CGroundDrawInterface* gdi) {
  for (CRenderablePatchSquare* patch : grid.GetPatchList()) {
    const auto& list = patch->GetGDIs();
    if (std::find(list.begin(), list.end(), gdi) != list.end()) return true;
  }
  return false;
}

// A 4 x 4 grid of 16-unit patches at height 0; the plants' kind has a trunk
// (walk circle) of radius 1.5 centred on the plant's origin.
class PatchDecorationQueryTest : public ::testing::Test {
 protected:
  PatchDecorationQueryTest() { vntest::BuildBoxMesh(m_Mesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 4))); }

  // Works on the grid m_Grid holds at the time of the call, so a test that swaps the grid has to
  // place its plants afterwards. Without a kind the fixture's own is used.
  CTerrainDecoration* Place(const C3DVector& at, float size = 1.0f,
                            const CTerrainDecorationInfo* kind = nullptr) {
    return vntest::PlacePlant(*m_Grid, kind != nullptr ? kind : &m_Kind, at, size, &m_Mesh);
  }
  // Starts from an empty list, so the returned number is the plants of this call alone.
  int32_t CountInBox(const CBox& box, bool twoD, bool grow) {
    std::vector<CTerrainDecoration*> out;
    return m_Grid->GetPatchSectionsInBox(box, out, twoD, grow);
  }

  CShadedMesh m_Mesh;
  CTerrainDecorationInfo m_Kind = vntest::MakePlantKind(1.5f, 3.0f);
  // Declared last and so destroyed first, while the mesh and the kind handed to its plants by
  // address still exist.
  std::unique_ptr<CRenderablePatchGrid> m_Grid =
      std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 4, 4);
};

TEST_F(PatchDecorationQueryTest, APlantCountsByItsWalkCentreOrWithGrowByItsTrunk) {
  // The box is x 10..14, y 10..14, z 0..1.
  const CBox box(C3DVector(10, 10, 0), C3DVector(14, 14, 1));
  CTerrainDecorationInfo offCentre = vntest::MakePlantKind(1.5f, 3.0f);
  offCentre.m_WalkCentre = C3DVector(-3, 0, 0);
  // The box ends at x 14. With radius 1.5 a plant at 15 reaches back to 13.5 and is found when
  // grown, one at 15.6 reaches only 14.1 and is not. Size 2 doubles the radius, so the plant at
  // 16.5 reaches 16.5 - 3 = 13.5. The off-centre kind at 15 has its walk centre at 15 - 3 = 12,
  // inside even without growing.
  const struct {
    const char* what;
    C3DVector at;
    float size;
    const CTerrainDecorationInfo* kind;
    bool twoD;
    int32_t plain, grown;
  } cases[] = {
      {"standing inside", C3DVector(12, 12, 0), 1.0f, nullptr, true, 1, 1},
      {"trunk reaching in from 1 unit off", C3DVector(15, 12, 0), 1.0f, nullptr, true, 0, 1},
      {"trunk ending short of the box", C3DVector(15.6f, 12, 0), 1.0f, nullptr, true, 0, 0},
      // The neighbouring patch starts at 16: only the grown walk enters it.
      {"a larger plant's trunk reaches across the patch border", C3DVector(16.5f, 12, 0), 2.0f, nullptr, true,
       0, 1},
      {"walk centre moved into the box", C3DVector(15, 12, 0), 1.0f, &offCentre, true, 1, 1},
      {"above the box, in 2D", C3DVector(12, 12, 5), 1.0f, nullptr, true, 1, 1},
      {"above the box, in 3D", C3DVector(12, 12, 5), 1.0f, nullptr, false, 0, 0},
  };
  for (const auto& c : cases) {
    // A new grid for each case, since plants left from the case before would be counted too.
    m_Grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 4, 4);
    ASSERT_NE(Place(c.at, c.size, c.kind), nullptr) << c.what;
    EXPECT_EQ(CountInBox(box, c.twoD, false), c.plain) << c.what;
    EXPECT_EQ(CountInBox(box, c.twoD, true), c.grown) << c.what << " (grow)";
  }
}

TEST_F(PatchDecorationQueryTest, PlantsInABoxAreAppendedAndFreedSlotsAreSkipped) {
  CTerrainDecoration* a = Place(C3DVector(4, 4, 0));
  Place(C3DVector(8, 4, 0));
  // 40 / 16 = 2.5 puts this plant on patch (2, 2), outside the box asked for below.
  Place(C3DVector(40, 40, 0));
  CRenderablePatchSquare* patch = m_Grid->GetPatch(0, 0);
  m_Grid->RemoveDecoration(patch, 1);
  ASSERT_EQ(patch->GetDecorations().size(), 5u) << "a free slot remains until compaction";
  // The list starts with one null entry to tell appending from overwriting. The call returns 2
  // although it finds one plant: the result is the length of the list after the call.
  std::vector<CTerrainDecoration*> out{nullptr};
  EXPECT_EQ(m_Grid->GetPatchSectionsInBox(CBox(C3DVector(0, 0, 0), C3DVector(16, 16, 0)), out, true, false),
            2);
  EXPECT_EQ(out, (std::vector<CTerrainDecoration*>{nullptr, a})) << "appended after what the list held";
}

TEST_F(PatchDecorationQueryTest, PlantsUnderAFootprintAreRemovedAndTheirPatchCompacted) {
  // The first three stand on patch (0, 0), the last at x 40 on patch (2, 0).
  CTerrainDecoration* placed[] = {Place(C3DVector(2, 8, 0)), Place(C3DVector(8, 8, 0)),
                                  Place(C3DVector(14, 8, 0)), Place(C3DVector(40, 8, 0))};
  CRenderablePatchSquare* patch = m_Grid->GetPatch(0, 0);
  const CGroundDrawInterface* parts[4];
  // The parts are noted before anything is removed, because compaction moves the slots and the
  // pointers in placed then no longer name the same plants.
  for (int i = 0; i < 4; ++i) parts[i] = placed[i]->GetGDI();

  // A footprint cell at x 9.5..10.5: the middle plant's trunk (to 9.5) meets
  // it only when grown.
  const std::vector<CBox> cell{CBox(C3DVector(9.5f, 7.5f, 0), C3DVector(10.5f, 8.5f, 1))};
  EXPECT_EQ(m_Grid->GetPatchesInComplexBounds(cell, true, false), 0);
  EXPECT_EQ(m_Grid->GetPatchesInComplexBounds({}, true, true), 0);
  // The trunk ends at 8 + 1.5 = 9.5, exactly where the cell begins, so touching counts as a hit.
  // The neighbours' trunks end at 3.5 and start at 12.5, clear of the cell.
  EXPECT_EQ(m_Grid->GetPatchesInComplexBounds(cell, true, true), 1);

  std::vector<CTerrainDecoration>& left = patch->GetDecorations();
  ASSERT_EQ(left.size(), 2u) << "compacted to the used slots";
  EXPECT_EQ(left[0].m_Instance->GetLocalTransform().position.x, 2.0f);
  EXPECT_EQ(left[1].m_Instance->GetLocalTransform().position.x, 14.0f) << "order kept";
  EXPECT_FALSE(Listed(*m_Grid, parts[1])) << "the removed plant no longer draws into the ground";
  EXPECT_TRUE(Listed(*m_Grid, left[1].GetGDI()));
  EXPECT_EQ(left[1].GetGDI()->GetDecoration(), &left[1]) << "the moved plant's part follows it";

  // Footprints over every plant of the patch leave it without an array; the
  // other patch keeps its plant.
  EXPECT_EQ(m_Grid->GetPatchesInComplexBounds({CBox(C3DVector(0, 0, 0), C3DVector(3, 16, 1)),
                                               CBox(C3DVector(13, 0, 0), C3DVector(15, 16, 1))},
                                              true, false),
            2);
  EXPECT_TRUE(patch->GetDecorations().empty());
  // Still five slots for one plant: a patch that loses nothing is not compacted.
  EXPECT_EQ(m_Grid->GetPatch(2, 0)->GetDecorations().size(), 5u);
  EXPECT_TRUE(Listed(*m_Grid, parts[3]));
}

}  // namespace
