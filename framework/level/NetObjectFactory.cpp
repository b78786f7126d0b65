/*
 * Builds replicated objects from a class id: four ids belonging to the framework are handled by a
 * switch, and the rest go through a table of maker functions that RegisterNetObjectMaker fills.
 */
#include "framework/level/NetObjectFactory.h"

#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"

namespace {
constexpr uint32_t kMaxRegisteredClass = 32;
NetObjectMaker s_Makers[kMaxRegisteredClass] = {};
}  // namespace

void RegisterNetObjectMaker(uint32_t classId, NetObjectMaker maker) {
  // An id of 32 or more is ignored without a report.
  if (classId < kMaxRegisteredClass) s_Makers[classId] = maker;
}

NetObjectMaker FindNetObjectMaker(uint32_t classId) {
  return classId < kMaxRegisteredClass ? s_Makers[classId] : nullptr;
}

CGameObject* CreateNetObject(uint32_t classId) {
  // The switch comes first, so a maker registered under one of these four ids is stored but not
  // called here.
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
      return classId < kMaxRegisteredClass && s_Makers[classId] != nullptr ? s_Makers[classId]() : nullptr;
  }
}
