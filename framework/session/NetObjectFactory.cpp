/*
 * Maps class ids to plain heap allocations: the caller owns the result and must still add it to
 * the world, which nothing here does.
 */
#include "framework/session/NetObjectFactory.h"

#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"

CGameObject* CreateNetObject(uint32_t classId) {
  switch (classId) {
    case kClassSessionManager:
      return new CSessionManager();
    case kClassLevel:
      return new CGameLevel();
    case kClassPlayer:
      return new CPlayer();
    case kClassTeam:
      return new CTeam();
    default:
      return nullptr;
  }
}
