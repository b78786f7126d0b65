#include "rules/VarnholtWorld.h"

#include "net/NetObjectFactory.h"
#include "rules/VarnholtLevel.h"
#include "ui/StringTable.h"

CVarnholtWorld::CVarnholtWorld(HWND window, HINSTANCE instance, CGameSettings* settings)
    : CGameWorld(window, instance, settings, true) {
  m_StringTable = new CStringTable();
}

CVarnholtWorld::~CVarnholtWorld() {
  CloseLevel(true);
  delete m_StringTable;
  m_StringTable = nullptr;
}

CGameObject* CVarnholtWorld::CreateObjectByType(uint32_t classId) {
  if (classId == kClassLevel) return new CVarnholtLevel();
  return CreateNetObject(classId);
}
