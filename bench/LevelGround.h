#pragma once
// Points on a loaded level's ground for the benchmarks that stage scenes on
// the demo: where a unit stands, where a line is dug, where the camera looks.

#include "core/math/3DVector.h"
#include "framework/level/GameLevel.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace vnbench {

// A vector laid flat on the map.
inline C3DVector Flat(C3DVector v) {
  v.z = 0.0f;
  return v;
}

// The ground under a map point; the point itself on a level without terrain.
inline C3DVector GroundUnder(const CGameLevel& level, const C3DVector& p) {
  C3DVector out = p;
  if (CRenderablePatchGrid* grid = level.GetPatchGrid()) grid->GetRoot()->GetGroundPointXY(out, p.x, p.y, -1);
  return out;
}

}  // namespace vnbench
