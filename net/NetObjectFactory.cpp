/*
 * Turns a class id into a newly allocated game object, returned as a raw pointer; an id not listed
 * here gives null.
 */
#include "net/NetObjectFactory.h"

#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "net/Player.h"
#include "net/SessionManager.h"
#include "net/Team.h"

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
