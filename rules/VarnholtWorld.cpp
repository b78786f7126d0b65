#include "rules/VarnholtWorld.h"

#include "fire/FireLevelWeather.h"
#include "framework/session/NetObjectFactory.h"
#include "rules/VarnholtLevel.h"
#include "ui/StringTable.h"
#include "units/AIManager.h"

CVarnholtWorld::CVarnholtWorld(HWND window, HINSTANCE instance, CGameSettings* settings)
    : CGameWorld(window, instance, settings, true) {
  m_StringTable = std::make_unique<CStringTable>();
}

CVarnholtWorld::~CVarnholtWorld() {
  CloseLevel(true);
}

CGameObject* CVarnholtWorld::CreateObjectByType(uint32_t classId) {
  if (classId == kClassLevel) return new CVarnholtLevel();
  return CreateNetObject(classId);
}

std::unique_ptr<CAIManagerInterface> CVarnholtWorld::CreateAIManager() {
  return std::make_unique<CAIManager>();
}

std::unique_ptr<CLevelWeather> CVarnholtWorld::CreateLevelWeather() {
  return std::make_unique<CFireLevelWeather>();
}
