// The demo level's static faces in its octree, headless: the site mesh's
// sections answer rays where its faces are, and stand on the ground or above
// it where the ground query puts it; a ray down through a unit meets the
// ground where the unit stands.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "framework/level/GameLevel.h"
#include "physics/SectionCacheSlot.h"
#include "physics/TerrainCollisionSection.h"
#include "physics/TerrainCollisionSet.h"
#include "physics/TerrainPolygon.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"
#include "units/VNBaseObject.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// The demo level loaded through the world from a scratch copy of the data.
class DemoTerrainCollision : public ::testing::Test {
 protected:
  DemoTerrainCollision() {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    world->LoadLevel("data/levels/demo/demo.ini", nullptr);
  }
  ~DemoTerrainCollision() override {
    world->CloseLevel(true);
    world.reset();
  }

  ScopedTempDir dir;
  std::unique_ptr<CVarnholtWorld> world;
};

TEST_F(DemoTerrainCollision, RaysDownMeetTheSiteFacesStandingOnTheGround) {
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  COctree* octree = world->GetOctree();
  ASSERT_NE(octree, nullptr);

  // The level enables the cache: the site mesh is cut into sections.
  const CTerrainCollisionSet* collision = level->GetTerrainCollision();
  ASSERT_NE(collision, nullptr);
  ASSERT_FALSE(collision->GetSections().empty());
  EXPECT_EQ(collision->GetPolygonCount(), 0u);

  CRenderablePatchGrid* grid = level->GetPatchGrid();
  ASSERT_NE(grid, nullptr);

  // Every upward face of the site is met by a ray down through its middle,
  // at its own height.
  int upward = 0;
  for (const auto& section : collision->GetSections()) {
    for (uint32_t i = 0; i < section->GetFaceCount(); ++i) {
      const CTerrainPolygon& polygon = section->Acquire().m_Polygons[i];
      if (polygon.GetNormal().z < 0.9f) continue;
      const C3DVector middle =
          (polygon.GetCorner(0) + polygon.GetCorner(1) + polygon.GetCorner(2)) * (1.0f / 3.0f);
      RayInfo ray(middle + C3DVector(0, 0, 0.25f), middle - C3DVector(0, 0, 0.25f));
      CBoundedObject* hit = nullptr;
      ASSERT_TRUE(octree->RayPick(ray, &hit, kTerrainPolygonClass, false, 0)) << section->GetFirstFace() + i;
      ASSERT_NE(dynamic_cast<CTerrainPolygon*>(hit), nullptr);
      EXPECT_NEAR(ray.hit.point.z, middle.z, 0.01f);
      C3DVector ground, normal;
      ASSERT_TRUE(grid->GetGroundPointAndNormal(middle.x, middle.y, ground, normal, -1));
      EXPECT_GE(ray.hit.point.z, ground.z - 0.5f) << middle.x << ", " << middle.y;
      ++upward;
    }
  }
  EXPECT_GT(upward, 0);

  // Away from the site the faces answer nothing: a ray down over open
  // ground meets no polygon.
  const CBox site = collision->GetSections().front()->GetBounds();
  for (float x = 100.0f; x < 1000.0f; x += 150.0f) {
    for (float y = 100.0f; y < 1000.0f; y += 150.0f) {
      if (x > site.min.x - 5 && x < site.max.x + 5 && y > site.min.y - 5 && y < site.max.y + 5) continue;
      RayInfo ray(C3DVector(x, y, 400.0f), C3DVector(x, y, -50.0f));
      CBoundedObject* hit = nullptr;
      EXPECT_FALSE(octree->RayPick(ray, &hit, kTerrainPolygonClass, false, 0)) << x << ", " << y;
    }
  }
}

// A ray down through a unit, cast through the level's octree as the cameras
// cast theirs at the ground, meets the terrain's entry there, on the surface
// where the ground query puts it and the unit stands: on the valley floor, on
// the meadow, on a slope and on the far hills. The octree's rays meet the
// terrain's coarse surface (each patch as its two corner triangles), so they
// agree with the exact surface within the patches' bend.
TEST_F(DemoTerrainCollision, ARayDownThroughAUnitMeetsTheGroundWhereTheGroundQueryPutsIt) {
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  COctree* octree = world->GetOctree();
  ASSERT_NE(octree, nullptr);
  CRenderablePatchGrid* grid = level->GetPatchGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->m_GridBO, nullptr);
  const CBox box = GetPatchGridRootBox(grid);

  constexpr uint32_t kCrewType = 0;
  constexpr uint32_t kGroundObjects = 0x100000;
  const C3DVector places[] = {{680.0f, 544.0f, 0.0f}, {565.0f, 521.0f, 0.0f}, {400.0f, 300.0f, 0.0f},
                              {150.0f, 850.0f, 0.0f}, {900.0f, 120.0f, 0.0f}};
  std::vector<CVNUnit*> units;
  for (const C3DVector& at : places) {
    C3DVector ground, normal;
    ASSERT_TRUE(grid->GetGroundPointAndNormal(at.x, at.y, ground, normal, -1)) << at.x << ", " << at.y;
    auto unit = std::make_unique<CVNUnit>();
    COrientation o;
    o.SetIdentity();
    o.position = ground;
    unit->Init(o, GetUnitType(*world->GetConstants(), kCrewType));
    units.push_back(unit.get());
    world->NotifyNewObject(unit.release(), kNoObjectId);
  }
  for (int i = 0; i < 5; ++i) world->Tick(0.1f);

  for (CVNUnit* unit : units) {
    const C3DVector at = unit->GetPosition();
    C3DVector ground, normal;
    ASSERT_TRUE(grid->GetGroundPointAndNormal(at.x, at.y, ground, normal, -1));
    EXPECT_NEAR(at.z, ground.z, 0.05f) << "the unit stands on the ground at " << at.x << ", " << at.y;
    for (bool coarse : {false, true}) {
      RayInfo ray(C3DVector(at.x, at.y, box.max.z + 10.0f), C3DVector(at.x, at.y, box.min.z - 10.0f));
      if (coarse) ray.flags |= 0x2;
      CBoundedObject* hit = nullptr;
      ASSERT_TRUE(octree->RayPick(ray, &hit, kGroundObjects, false, 0)) << at.x << ", " << at.y;
      EXPECT_EQ(hit, grid->m_GridBO);
      EXPECT_NEAR(ray.hit.point.x, at.x, 0.01f);
      EXPECT_NEAR(ray.hit.point.y, at.y, 0.01f);
      EXPECT_NEAR(ray.hit.point.z, ground.z, 1.0f) << at.x << ", " << at.y;
    }
  }
  // A ray that ends above the ground meets nothing.
  const C3DVector at = units.front()->GetPosition();
  RayInfo shortRay(C3DVector(at.x, at.y, box.max.z + 10.0f), C3DVector(at.x, at.y, at.z + 1.0f));
  CBoundedObject* hit = nullptr;
  EXPECT_FALSE(octree->RayPick(shortRay, &hit, kGroundObjects, false, 0));
}

}  // namespace
