#include "units/AIPathLoader.h"

#include "framework/world/GameWorld.h"
#include "units/3DPath.h"
#include "units/AIManager.h"

CAIManager* GetAIPathManager() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? dynamic_cast<CAIManager*>(world->GetAIManager()) : nullptr;
}

C3DPath* LoadAIPath(const char* text) {
  CAIManager* manager = GetAIPathManager();
  return manager != nullptr ? manager->LoadPath(text) : nullptr;
}

const char* GetAIPathName(const C3DPath* path) {
  return path == nullptr ? "NULL" : path->m_Name.c_str();
}
