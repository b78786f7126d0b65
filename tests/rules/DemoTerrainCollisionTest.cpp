// The demo level's static faces in its octree, headless: the site mesh's
// sections answer rays where its faces are, and stand on the ground or above
// it where the ground query puts it; a ray down through a unit meets the
// ground where the unit stands; the granite outcrop, a mesh made of terrain
// patches, answers rays and a unit's sweep patch by patch; a unit's own
// picture moves and gets no static faces unless forced, and then they name
// the unit; faces of a node drawn in part mark themselves for the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/materials/MaterialType.h"
#include "core/math/BeamInfo.h"
#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "framework/level/GameLevel.h"
#include "physics/SectionCacheSlot.h"
#include "physics/TerrainCollisionSection.h"
#include "physics/TerrainCollisionSet.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"
#include "units/VNBaseObject.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// A unit of the type standing at the point, handed to the world.
CVNUnit* PlaceUnit(CVarnholtWorld& world, const C3DVector& at, uint32_t type) {
  auto unit = std::make_unique<CVNUnit>();
  COrientation o;
  o.SetIdentity();
  o.position = at;
  unit->Init(o, GetUnitType(*world.GetConstants(), type));
  CVNUnit* placed = unit.get();
  world.NotifyNewObject(unit.release(), kNoObjectId);
  return placed;
}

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
    units.push_back(PlaceUnit(*world, ground, kCrewType));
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

// The environment instance whose mesh's name holds the text.
CMeshInstance* EnvironmentMesh(CGameLevel& level, const char* name) {
  for (CMeshInstance* instance : level.GetEnvironmentMeshes())
    if (std::string(instance->GetSourceMeshName()).find(name) != std::string::npos) return instance;
  return nullptr;
}

// The granite outcrop of the level, an instance of a mesh made of patches
// that keeps its patch level of detail, and its patch surface.
bool FindRock(CGameLevel& level, CMeshInstance*& rock, const CPatchLodData*& surface) {
  rock = EnvironmentMesh(level, "demorock");
  surface = rock != nullptr ? rock->m_pSourceMesh->m_PatchData.get() : nullptr;
  return surface != nullptr && rock->m_pPatchLod != nullptr;
}

TEST_F(DemoTerrainCollision, TheGraniteOutcropAnswersRaysWithItsPatchesSurface) {
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  COctree* octree = world->GetOctree();
  CMeshInstance* rock = nullptr;
  const CPatchLodData* surface = nullptr;
  ASSERT_TRUE(FindRock(*level, rock, surface));

  // One patch object per patch, with the granite of the rock's texture.
  const CTerrainCollisionSet* collision = level->GetTerrainCollision();
  ASSERT_NE(collision, nullptr);
  ASSERT_EQ(collision->GetPatchCount(), surface->m_Patches.size());
  int patches = 0;
  collision->ForEachPatch([&](const CTerrainPatch& patch) {
    EXPECT_EQ(patch.GetNode(), static_cast<CXFormNode*>(rock));
    EXPECT_EQ(patch.GetMaterialIndex(), FindMaterialType("GRANITE"));
    EXPECT_NE(patch.GetFlags() & kTerrainPatchClass, 0u);
    EXPECT_NE(patch.GetFlags() & kBoundedRegistered, 0u) << "in the octree";
    ++patches;
  });
  EXPECT_EQ(patches, 4);

  // A ray down through a point of the surface meets a patch there, above the
  // ground; the rock stands over the ground's objects where it is.
  const COrientation& place = rock->GetWorldTransform();
  CRenderablePatchGrid* grid = level->GetPatchGrid();
  for (size_t p = 0; p < surface->m_Patches.size(); ++p) {
    for (float u : {0.25f, 0.5f, 0.875f}) {
      for (float v : {0.125f, 0.5f, 0.75f}) {
        const C3DVector at = place.TransformPoint(surface->Evaluate(p, u, v));
        RayInfo ray(at + C3DVector(0, 0, 30.0f), at - C3DVector(0, 0, 30.0f));
        CBoundedObject* hit = nullptr;
        ASSERT_TRUE(octree->RayPick(ray, &hit, kTerrainPatchClass, false, 0)) << p << " " << u << " " << v;
        ASSERT_NE(dynamic_cast<CTerrainPatch*>(hit), nullptr);
        EXPECT_NEAR(ray.hit.point.z, at.z, 0.05f) << p << " " << u << " " << v;
        EXPECT_GT(ray.hit.normal.z, 0.0f) << "the surface faces up";
      }
    }
  }
  const C3DVector top = place.TransformPoint(surface->Evaluate(0, 1.0f, 1.0f));
  C3DVector ground, normal;
  ASSERT_TRUE(grid->GetGroundPointAndNormal(top.x, top.y, ground, normal, -1));
  EXPECT_GT(top.z, ground.z + 3.0f) << "the outcrop's crown stands over the hillside";
  CBoundedObject* hit = nullptr;
  // A ray from below, against the surface's side, passes through.
  RayInfo up(top - C3DVector(0, 0, 3.0f), top + C3DVector(0, 0, 30.0f));
  EXPECT_FALSE(octree->RayPick(up, &hit, kTerrainPatchClass, false, 0));
  // Beside the rock no patch is met.
  RayInfo beside(top + C3DVector(30.0f, 0, 30.0f), top + C3DVector(30.0f, 0, -30.0f));
  EXPECT_FALSE(octree->RayPick(beside, &hit, kTerrainPatchClass, false, 0));
}

TEST_F(DemoTerrainCollision, AUnitSweptAtTheOutcropMeetsItsPatchesAndItsOwnPictureIsNoStaticGround) {
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  COctree* octree = world->GetOctree();
  CMeshInstance* rock = nullptr;
  const CPatchLodData* surface = nullptr;
  ASSERT_TRUE(FindRock(*level, rock, surface));
  const C3DVector crown = rock->GetWorldTransform().TransformPoint(surface->Evaluate(0, 1.0f, 1.0f));
  CRenderablePatchGrid* grid = level->GetPatchGrid();

  // A crew stands on the ground 20 m east of the outcrop's crown.
  C3DVector ground, normal;
  ASSERT_TRUE(grid->GetGroundPointAndNormal(crown.x + 20.0f, crown.y, ground, normal, -1));
  CVNUnit* unit = PlaceUnit(*world, ground, 0);
  for (int i = 0; i < 3; ++i) world->Tick(0.1f);
  const C3DVector at = unit->GetPosition();
  const float radius = std::max(unit->GetRadius(), 0.3f);

  // Swept from a metre over the ground to the crown, the unit meets the
  // outcrop's flank before the crown; swept east, away from it, nothing.
  const C3DVector lift(0, 0, 1.0f + radius);
  BeamInfo west(at + lift, crown, radius);
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(octree->RayPick(west, &hit, kTerrainPatchClass, false, 0));
  ASSERT_NE(dynamic_cast<CTerrainPatch*>(hit), nullptr);
  EXPECT_GT(west.hit.point.x, crown.x + 1.0f) << "stopped on the flank";
  EXPECT_LT(west.hit.t, 0.95f);
  EXPECT_LT(west.hit.point.x, at.x);
  BeamInfo east(at + lift, at + lift + C3DVector(20.0f, 0, 0), radius);
  EXPECT_FALSE(octree->RayPick(east, &hit, kTerrainPatchClass, false, 0));

  // The unit's picture moves with it: no static faces for it unless forced,
  // and forced ones name the unit as the object that stands for them.
  CMeshInstance* picture = unit->GetSceneNode();
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture->m_bDynamic, 0);
  LogCapture log;
  CTerrainCollisionSet own;
  BoundedObjectList faces;
  BuildTerrainCollisionFromNode(own, nullptr, picture, &faces, nullptr, true, false, false);
  EXPECT_TRUE(faces.empty());
  EXPECT_TRUE(log.Contains("Terrain: No Collision Geometry added for node"));
  BuildTerrainCollisionFromNode(own, nullptr, picture, &faces, nullptr, true, false, true);
  ASSERT_FALSE(faces.empty());
  for (CBoundedObject* object : faces) {
    auto* polygon = dynamic_cast<CTerrainPolygon*>(object);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetOwner(), static_cast<CBoundedObject*>(unit));
  }
  // No object stands for the level's own meshes.
  for (const auto& section : level->GetTerrainCollision()->GetSections())
    EXPECT_EQ(section->Acquire().m_Polygons[0].GetOwner(), nullptr);
}

TEST_F(DemoTerrainCollision, FacesOfANodeDrawnInPartMarkThemselvesOncePerGroup) {
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  CMeshInstance* tank = EnvironmentMesh(*level, "demotank");
  ASSERT_NE(tank, nullptr);
  ASSERT_EQ(tank->m_pPartialRender, nullptr) << "the level's meshes draw whole";
  LogCapture log;
  CTerrainCollisionSet whole;
  BoundedObjectList faces;
  BuildTerrainCollisionFromNode(whole, nullptr, tank, &faces, nullptr, true, false, false);
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(faces.front()->GetFlags() & kBoundedRenderable, 0u) << "no partial rendering: nothing to mark";
  faces.front()->Render(nullptr);
  EXPECT_TRUE(log.Contains("Error! Trying to partial render a non-partial render mesh!"));

  // Drawn in part, every face is renderable and marks itself in its group;
  // a group takes no more faces than it has.
  tank->EnablePartialRender();
  ASSERT_NE(tank->m_pPartialRender, nullptr);
  CTerrainCollisionSet partial;
  BoundedObjectList marked;
  BuildTerrainCollisionFromNode(partial, nullptr, tank, &marked, nullptr, true, false, false);
  ASSERT_EQ(marked.size(), faces.size());
  for (CBoundedObject* object : marked) {
    EXPECT_NE(object->GetFlags() & kBoundedRenderable, 0u);
    object->Render(nullptr);
  }
  const CPartialRenderRecord& record = *tank->m_pPartialRender;
  uint32_t counted = 0;
  for (const CPartialRenderRecord::Group& group : record.GetGroups()) {
    EXPECT_EQ(group.m_Count, group.m_Faces.size());
    counted += group.m_Count;
  }
  EXPECT_EQ(counted, marked.size());
  auto* first = dynamic_cast<CTerrainPolygon*>(marked.front());
  ASSERT_NE(first, nullptr);
  const int32_t group = record.GetGroupOfFace(uint32_t(first->GetFaceIndex()));
  ASSERT_GE(group, 0);
  const auto& faceList = record.GetGroups()[size_t(group)].m_Faces;
  EXPECT_NE(std::find(faceList.begin(), faceList.end(), uint32_t(first->GetFaceIndex())), faceList.end());
  EXPECT_FALSE(log.Contains("Error - Adding active face twice in partial render!"));
  first->Render(nullptr);
  EXPECT_TRUE(log.Contains("Error - Adding active face twice in partial render!"));
  EXPECT_EQ(record.GetGroups()[size_t(group)].m_Count, record.GetGroups()[size_t(group)].m_Faces.size());
  // A new frame marks afresh.
  tank->m_pPartialRender->Clear();
  first->Render(nullptr);
  EXPECT_EQ(record.GetGroups()[size_t(group)].m_Count, 1u);
  tank->m_pPartialRender.reset();
}

}  // namespace
