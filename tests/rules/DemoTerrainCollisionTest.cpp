// The demo level's static faces in its octree, headless: the site mesh's
// sections answer rays where its faces are, and stand on the ground or above
// it where the ground query puts it.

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
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtWorld.h"

using namespace vntest;

namespace {

TEST(DemoTerrainCollision, RaysDownMeetTheSiteFacesStandingOnTheGround) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel("data/levels/demo/demo.ini", nullptr);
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

}  // namespace
