/*
 * Forwards ground and redraw requests to the current terrain. The grid is looked up anew on each
 * call through a replaceable function pointer, so a level change needs no notice here. The point,
 * normal and dirty-marking calls cope with a missing grid or root, while the patch tree query
 * works on the root it is given, which must not be null.
 */
#include "render/terrain/TerrainAccess.h"

#include <vector>

#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"

CRenderablePatchGrid* GetCurrentPatchGrid() {
  const CurrentPatchGridSource source = GetCurrentPatchGridSource();
  // Two things can be absent: the source itself, or the grid it returns.
  return source != nullptr ? source() : nullptr;
}

C3DVector& GetTerrainGroundPoint(C3DVector& out, const float* xy) {
  C3DVector normal;
  CRenderablePatchGrid* grid = GetCurrentPatchGrid();
  if (grid == nullptr || grid->GetRoot() == nullptr) {
    out.Set(xy[0], xy[1], 0.0f);
    return out;
  }
  return grid->GetRoot()->GetGroundPoint(out, xy, -1);
}

C3DVector& GetTerrainGroundNormal(C3DVector& out, const float* xy) {
  CRenderablePatchGrid* grid = GetCurrentPatchGrid();
  if (grid == nullptr || grid->GetRoot() == nullptr) {
    out.Set(0.0f, 0.0f, 1.0f);
    return out;
  }
  return grid->GetRoot()->GetGroundNormal(out, xy, -1);
}

void MarkPatchesDirtyUnderObject(CGroundDrawInterface* gdi) {
  CRenderablePatchGrid* grid = GetCurrentPatchGrid();
  if (gdi == nullptr || grid == nullptr || grid->GetRoot() == nullptr) return;
  const std::vector<CBox> bounds{gdi->m_Box};
  grid->MarkPatchesDirty(bounds, true);
}

bool PatchTreeGroundPoint(const CPatchChild* root, float x, float y, C3DVector& point, C3DVector& normal) {
  const float xy[2] = {x, y};
  return root->GetGroundPointAndNormal(xy, point, normal, -1);
}
