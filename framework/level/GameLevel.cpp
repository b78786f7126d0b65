#include "framework/level/GameLevel.h"

CGameLevel::~CGameLevel() {
  DeleteRegisteredObjects();
  for (CGameObject* object : m_TickedObjects) delete object;
  for (CGameObject* object : m_StaticObjects) delete object;
  DeleteCameras();
  DeleteSkyFog();
}

bool CGameLevel::Load(const char* name, const char*, bool) {
  m_LevelName = name != nullptr ? name : "";
  return true;
}

void CGameLevel::Tick(float seconds) {
  for (size_t i = 0; i < m_TickedObjects.size();) {
    CGameObject* object = m_TickedObjects[i];
    if (object->IsDead()) {
      m_TickedObjects.erase(m_TickedObjects.begin() + static_cast<std::ptrdiff_t>(i));
      delete object;
      continue;
    }
    object->Tick(seconds);
    ++i;
  }
}

int32_t CGameLevel::RegisterObject(CGameObject* object, ObjectId id) {
  if (object == nullptr) return 0;
  if (object->HasFlags(ObjectFlags::Networked)) {
    object->SetId(id);
    auto found = m_Registry.find(id);
    if (found != m_Registry.end() && found->second != object) delete found->second;
    m_Registry[id] = object;
    return static_cast<int32_t>(id);
  }
  if (object->HasFlags(ObjectFlags::LevelTicked)) {
    m_TickedObjects.push_back(object);
  } else {
    m_StaticObjects.push_back(object);
  }
  object->OnAddToWorld(true);
  return 0;
}

void CGameLevel::UnregisterObject(ObjectId id) {
  auto found = m_Registry.find(id);
  if (found == m_Registry.end()) return;
  CGameObject* object = found->second;
  m_Registry.erase(found);
  delete object;
}

CGameObject* CGameLevel::FindRegisteredObject(ObjectId id) const {
  auto found = m_Registry.find(id);
  if (found == m_Registry.end() || found->second->IsDead()) return nullptr;
  return found->second;
}

void CGameLevel::DeleteRegisteredObjects() {
  std::map<ObjectId, CGameObject*> objects;
  objects.swap(m_Registry);
  for (auto& entry : objects) delete entry.second;
}
