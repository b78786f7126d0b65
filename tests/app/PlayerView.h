// What the player's camera showed in the program's last frame, as the
// whole-program tests aim the mouse at the world.

#pragma once

#include <cmath>

#include "core/math/3DVector.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "render/scene/RenderContext.h"

namespace vntest {

// The window point where the last frame showed a world point; false behind
// the camera or outside the window.
inline bool WorldPointOnScreen(const C3DVector& point, int& x, int& y) {
  CGameWorld* world = GetAppWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (context == nullptr) return false;
  const C3DVector view = context->GetCamera().m_Orientation.InverseTransformPoint(point);
  ViewVertex vertex;
  context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
  if (vertex.IsBehindNear()) return false;
  x = int(std::lround(vertex.sx));
  y = int(std::lround(vertex.sy));
  return x >= 0 && y >= 0 && x < world->GetScreenWidth() && y < world->GetScreenHeight();
}

}  // namespace vntest
