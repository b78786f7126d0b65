#pragma once
// Puts a plant on a terrain the way placement does (header only, for tests
// and benchmarks): a slot of the patch under the plant takes its instance,
// kind and size, and its ground-draw part is registered over its box.

#include <memory>

#include "render/scene/MeshInstance.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationInfo.h"

namespace vntest {

// A plant kind whose walk (trunk) and placement circles are centred on the
// plant's origin.
inline CTerrainDecorationInfo MakePlantKind(float walkRadius, float placementRadius,
                                            uint32_t colour = 0xFF00FF00u) {
  CTerrainDecorationInfo info;
  info.m_WalkRadius = walkRadius;
  info.m_PlacementRadius = placementRadius;
  info.m_Color = CColor(colour);
  info.m_CastsShadow = false;
  return info;
}

// The plant on the patch under (x, y): an instance on the mesh (a bare
// instance without one), upright at that point and the given height, of the
// size. Null when no patch is there.
inline CTerrainDecoration* PlacePlant(CRenderablePatchGrid& grid, const CTerrainDecorationInfo* kind,
                                      const C3DVector& at, float size = 1.0f, CShadedMesh* mesh = nullptr) {
  std::vector<CRenderablePatchSquare*> under;
  grid.GetPatchesInBox(CBox(at, at), under, true);
  if (under.empty()) return nullptr;
  COrientation place;
  place.SetIdentity();
  place.position = at;
  auto instance = std::make_unique<CMeshInstance>();
  if (mesh != nullptr)
    instance->Init(mesh, &place, nullptr);
  else
    instance->SetLocalTransform(place);
  CTerrainDecoration* plant = under.front()->AddDecoration(std::move(instance), kind, 5);
  if (plant == nullptr) return nullptr;
  plant->m_Size = size;
  // A bare instance has no box to draw into the ground.
  if (mesh != nullptr) grid.ModifyTerrain(plant->GetGDI(), plant->GetBounds(), false, false);
  return plant;
}

}  // namespace vntest
