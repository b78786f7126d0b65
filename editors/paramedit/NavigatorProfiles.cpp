#include "editors/paramedit/NavigatorProfiles.h"

#include <strings.h>

#include <vector>

#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "editors/paramedit/ParamEditor.h"
#include "framework/body/Body.h"
#include "framework/level/GameLevel.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "physics/CollisionBody.h"
#include "physics/CreatureBody.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemManager.h"
#include "units/AIManager.h"
#include "units/Creature.h"

namespace {

// The file the parameter editor has open; null without an editor.
const char* EditedFileName() {
  CParamManager* manager = GetParamManager();
  auto* editor = manager != nullptr ? dynamic_cast<CParamEditor*>(manager->GetEditor()) : nullptr;
  return editor != nullptr ? editor->GetFileName().c_str() : nullptr;
}

// The constants record an object holds (the resource object of its
// constants file): a creature's through its creature body, a vehicle's
// through its vehicle body. Null for every other object.
const void* BodyConstants(CGameObject* object, bool vehicle) {
  auto* body = dynamic_cast<CBody*>(object);
  if (body == nullptr) return nullptr;
  CCollisionBody* collision = body->GetCollisionBody();
  if (vehicle) {
    auto* wheels = dynamic_cast<CVehicleBody*>(collision);
    return wheels != nullptr ? wheels->GetConstants() : nullptr;
  }
  auto* creature = dynamic_cast<CCreature*>(object);
  if (creature == nullptr) return nullptr;
  const CCreatureBody* walker = creature->GetCreatureBody();
  if (walker == nullptr) walker = dynamic_cast<CCreatureBody*>(collision);
  // Without a body (the physics world makes none) the creature still holds
  // the constants its mesh names.
  return walker != nullptr ? walker->GetConstants() : creature->GetConstants();
}

CGameLevel::Registry* LevelRegistry() {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  return level != nullptr ? level->GetRegistry() : nullptr;
}

void ApplyBodyConstants(const char* fileName, bool vehicle) {
  CResourceTable* table = GetResourceTable();
  if (table == nullptr || fileName == nullptr) return;
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CPlayer* player = session != nullptr ? session->GetLocalPlayer() : nullptr;
  const ObjectId avatarId = player != nullptr ? player->GetAvatarId() : kInvalidObjectId;
  const int32_t index = table->Register(fileName);
  const void* resource = index >= 0 ? table->Get(index) : nullptr;
  bool avatarGone = false;
  int32_t avatarMesh = -1;
  CGameLevel::Registry* registry = LevelRegistry();
  if (resource != nullptr && registry != nullptr) {
    for (auto& [id, object] : *registry) {
      if (object == nullptr || object->IsDead() || BodyConstants(object.get(), vehicle) != resource) continue;
      object->MarkDead();
      if (id != avatarId || avatarId == 0) continue;
      avatarGone = true;
      // The new avatar wears the old one's mesh; its body reads the saved file.
      CMeshInstance* node = dynamic_cast<CBody*>(object.get())->GetSceneNode();
      if (node != nullptr) avatarMesh = table->Register(node->GetSourceMeshName());
    }
  }
  if (index >= 0) table->Unload(index);
  if (!avatarGone || player == nullptr) return;
  player->ReleaseAvatar(avatarId);
  player->RequestAvatar(static_cast<uint32_t>(avatarMesh), kClassCreature);
}

// The placement of the first living body (lowest id) made from the edited
// file; the frame is left alone when there is none.
void BodyEditFrame(COrientation& frame, bool vehicle) {
  CResourceTable* table = GetResourceTable();
  const char* fileName = EditedFileName();
  CGameLevel::Registry* registry = LevelRegistry();
  if (table == nullptr || fileName == nullptr || registry == nullptr) return;
  // Nothing is made from a file that is not loaded; looking must not load it.
  const int32_t index = table->Register(fileName);
  if (index < 0 || !table->IsLoaded(index)) return;
  const void* resource = table->Get(index);
  CBody* first = nullptr;
  for (auto& [id, object] : *registry) {
    if (object == nullptr || object->IsDead() || BodyConstants(object.get(), vehicle) != resource) continue;
    auto* body = dynamic_cast<CBody*>(object.get());
    if (body->GetSceneNode() == nullptr) continue;
    if (first == nullptr || id < first->GetId()) first = body;
  }
  if (first != nullptr) frame = first->GetWorldTransform();
}

}  // namespace

void CScriptEditProfile::Apply(const char* fileName) {
  CGameWorld* world = GetGameWorld();
  auto* ai = world != nullptr ? dynamic_cast<CAIManager*>(world->GetAIManager()) : nullptr;
  if (ai == nullptr || fileName == nullptr) return;
  if (strcasecmp(fileName, ai->GetScriptFileName().c_str()) != 0) return;
  // The manager's own copy: clearing may touch the name it holds.
  const std::string name = ai->GetScriptFileName();
  ai->ClearScripts();
  ai->LoadScriptFile(name.c_str());
}

void CParticleEditProfile::Apply(const char*) {
  GetParticleSystemManager()->ReloadSystems();
}

void CParticleEditProfile::GetEditFrame(COrientation& frame) {
  CResourceTable* table = GetResourceTable();
  const char* fileName = EditedFileName();
  if (table == nullptr || fileName == nullptr) return;
  if (m_ResourceFile != fileName) {
    m_ResourceFile = fileName;
    m_Resource = table->Register(fileName);
  }
  const int32_t resource = m_Resource;
  if (resource < 0) return;
  // Tab pressed since the last look moves on to the next system.
  if ((plat::input::GetAsyncKeyState(plat::input::VK_TAB) & 1) != 0) ++m_Cycle;
  m_Found.clear();
  for (CParticleSystem* system : GetParticleSystemManager()->GetSystems())
    if (system != nullptr && system->GetDefinitionIndex() == resource) m_Found.push_back(system);
  if (m_Found.empty()) return;
  m_Found[m_Cycle % m_Found.size()]->GetWorldTransform(frame);
}

void CCreatureEditProfile::Apply(const char* fileName) {
  ApplyBodyConstants(fileName, false);
}

void CCreatureEditProfile::GetEditFrame(COrientation& frame) {
  BodyEditFrame(frame, false);
}

void CVehicleEditProfile::Apply(const char* fileName) {
  ApplyBodyConstants(fileName, true);
}

void CVehicleEditProfile::GetEditFrame(COrientation& frame) {
  BodyEditFrame(frame, true);
}
