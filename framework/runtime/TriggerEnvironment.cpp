/*
 * Answers questions about the running game by asking the current world afresh, so a changed level
 * or camera shows at the next call. A missing world, level, camera or avatar gives false, null or
 * 0 rather than an error. One shared instance, reached through GetWorldTriggerEnvironment, serves
 * all callers.
 */
#include "framework/triggers/TriggerEnvironment.h"

#include "core/math/Camera.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/Octree.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"

// On false, out keeps whatever the caller had in it.
bool CTriggerEnvironment::GetCameraPosition(C3DVector& out) {
  CGameWorld* world = GetGameWorld();
  CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  if (camera == nullptr) return false;
  out = camera->m_Orientation.position;
  return true;
}

bool CTriggerEnvironment::GetLocalAvatarPoint(C3DVector& out) {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CPlayer* player = session != nullptr ? session->GetLocalPlayer() : nullptr;
  CGameObject* avatar = player != nullptr ? player->GetAvatar() : nullptr;
  auto* bounded = dynamic_cast<CBoundedObject*>(avatar);
  if (bounded == nullptr) return false;
  const CBox& box = bounded->GetBounds();
  // The middle of the bounds, not the object's origin: corners (0,0,0) and (2,4,2) give (1,2,1).
  out = (box.min + box.max) * 0.5f;
  return true;
}

CSpacialHeirarchy* CTriggerEnvironment::GetOctree() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetOctree() : nullptr;
}

float CTriggerEnvironment::GetGameWorldTriggerValue(int32_t id) {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  return level != nullptr ? level->GetGameWorldTriggerValue(id) : 0.0f;
}

CScriptCam* CTriggerEnvironment::FindScriptCameraById(int32_t id) {
  (void)id;
  return nullptr;
}

// Built on the first call and owned here; callers must not delete it.
CTriggerEnvironment* GetWorldTriggerEnvironment() {
  static CTriggerEnvironment environment;
  return &environment;
}
