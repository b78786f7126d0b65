#pragma once
// A flat terrain with the level objects a path grid is built from: marker
// boxes in a level mesh, trees placed on the terrain's patches, and a folder
// for the collision cache.

#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "PlacedPlant.h"
#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/GameGrid.h"

namespace vntest {

class PathGridFixture {
 public:
  // A flat terrain of 16-unit patches from the origin.
  PathGridFixture(int patchesX, int patchesY)
      : terrain(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, uint32_t(patchesX),
                                                       uint32_t(patchesY))) {
    level.m_pSourceMesh = &levelMesh;
  }

  // A level object's marker box (joint type 50003) from lo to hi.
  void AddMarkerBox(const char* name, const C3DVector& lo, const C3DVector& hi) {
    MeshJointRecord joint;
    joint.m_Type = 50003;
    joint.m_Name = name;
    for (float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) bytefields::PutF32(joint.m_Data, v);
    levelMesh.m_JointRecords.push_back(joint);
  }

  // A tree with a trunk of radius scale (its kind's trunk is 1 unit).
  CTerrainDecoration* AddTree(float x, float y, float scale = 1.0f) {
    return PlacePlant(*terrain, &treeKind, C3DVector(x, y, 0), scale);
  }

  // A grid over the terrain with this fixture's objects and folder.
  std::unique_ptr<CGameGrid> MakeGrid() {
    auto grid = std::make_unique<CGameGrid>();
    grid->m_Terrain = terrain.get();
    grid->m_LevelObjects = {&level};
    grid->m_LevelFolder = dir.Path();
    return grid;
  }

  ScopedTempDir dir;
  // Before the terrain: its plants point at their kind to the end.
  CTerrainDecorationInfo treeKind = MakePlantKind(1.0f, 1.0f);
  std::unique_ptr<CRenderablePatchGrid> terrain;
  CShadedMesh levelMesh;
  CMeshInstance level;
};

}  // namespace vntest
