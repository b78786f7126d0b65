#pragma once
// The current level. So far it is the object registry the world falls back
// to (objects that do not live in the world's own table), its ticked and
// static lists, and a load that remembers its name; terrain, cameras, lights
// and the rest arrive with the level issues.

#include <map>
#include <string>
#include <vector>

#include "framework/world/GameObject.h"

class CCamera;
class COctree;
class CLightList;
class CFogState;
class CReflectionManager;
class CWindController;

class CGameLevel : public CGameObject {
 public:
  CGameLevel() = default;
  ~CGameLevel() override;
  const char* GetName() override { return "<Game Level>"; }

  virtual bool Load(const char* name, const char* argument, bool showLoadScreen);
  void Tick(float seconds) override;

  // A networked object takes the id and enters the registry (result the id);
  // any other enters the ticked or static list and is told it was added
  // (result 0).
  int32_t RegisterObject(CGameObject* object, ObjectId id);
  void UnregisterObject(ObjectId id);
  CGameObject* FindRegisteredObject(ObjectId id) const;
  void DeleteRegisteredObjects();

  CCamera* GetCurrentCamera() const { return nullptr; }
  COctree* GetOctree() const { return nullptr; }
  CLightList* GetLightList() const { return nullptr; }
  CFogState* GetFogState() const { return nullptr; }
  CReflectionManager* GetReflectionManager() const { return nullptr; }
  CWindController* GetWeather() const { return nullptr; }
  std::map<ObjectId, CGameObject*>* GetRegistry() { return &m_Registry; }
  const std::string& GetLevelName() const { return m_LevelName; }

 protected:
  std::map<ObjectId, CGameObject*> m_Registry;
  std::vector<CGameObject*> m_TickedObjects;
  std::vector<CGameObject*> m_StaticObjects;
  std::string m_LevelName;
};
