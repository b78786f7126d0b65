#pragma once
// Seeing a level as the game tests see it: the world's display opened at a
// size (on whichever graphics back end is set) and bound to its render
// context, and a camera looking down on a ground point from the south.

#include "core/math/3DVector.h"
#include "core/math/Camera.h"
#include "core/math/Orientation.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace vntest {

// False when the world's renderer does not start.
inline bool OpenDisplay(CGameWorld& world, int width, int height) {
  CD3DRasterizer* renderer = world.EnsureDeviceRasterizer();
  if (renderer == nullptr) return false;
  CSettingsData mode;
  mode.m_Width = width;
  mode.m_Height = height;
  mode.m_BitsPerPixel = 32;
  if (!renderer->Init(nullptr, mode, false)) return false;
  world.GetRenderContext()->Init(renderer, nullptr);
  return true;
}

// Pictures that need a view of the whole valley stand the level's current
// camera in the middle of the world's box, where a level's default observer
// camera is made, before the players' first start marker moves the level's
// cameras down to the base.
inline void StandInTheMiddle(CGameLevel& level) {
  CCamera* camera = level.GetCurrentCamera();
  COctree* octree = level.GetOctree();
  if (camera == nullptr || octree == nullptr || octree->GetRoot() == nullptr) return;
  const CBox& box = octree->GetRoot()->GetBox();
  camera->m_Orientation.position = (box.min + box.max) * 0.5f;
}

// The terrain paints a few section textures a frame and shows its coarse
// picture until then: after the frames that first draw the level, runs more
// of them (frame() runs one) until every section in view shows its own
// ground, at most `most`. Answers the frames run.
template <typename Frame>
int RunUntilGroundPainted(const CGameWorld& world, Frame frame, int most = 60) {
  int frames = 0;
  for (; frames < most; ++frames) {
    const CGameLevel* level = world.GetLevel();
    const CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
    if (grid == nullptr || grid->CountPendingSections() == 0) break;
    frame();
  }
  return frames;
}

// The camera at the eye, looking at the focus, level.
inline void AimAt(COrientation& o, const C3DVector& eye, const C3DVector& focus) {
  C3DVector forward = focus - eye;
  forward.Normalize();
  C3DVector left = CrossProduct(C3DVector(0.0f, 0.0f, 1.0f), forward);
  left.Normalize();
  o.rows[0] = forward;
  o.rows[1] = left;
  o.rows[2] = CrossProduct(forward, left);
  o.position = eye;
}

// The camera 50 south of and 70 above the focus, looking at it, level.
inline void AimDownAt(COrientation& o, const C3DVector& focus) {
  AimAt(o, focus + C3DVector(0.0f, -50.0f, 70.0f), focus);
}

}  // namespace vntest
