/*
 * Forwards path loads to the world's AI manager, answering null without one, and gives a null path
 * a printable name.
 */
#include "units/AIPathLoader.h"

#include "units/3DPath.h"
#include "units/AIManager.h"

CAIManager* GetAIPathManager() {
  return GetWorldAIManager();
}

C3DPath* LoadAIPath(const char* text) {
  CAIManager* manager = GetAIPathManager();
  return manager != nullptr ? manager->LoadPath(text) : nullptr;
}

const char* GetAIPathName(const C3DPath* path) {
  return path == nullptr ? "NULL" : path->m_Name.c_str();
}
