#include "editors/paramedit/NavigatorProfiles.h"

#include <strings.h>

#include <vector>

#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "editors/paramedit/ParamEditor.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemManager.h"
#include "units/AIManager.h"

namespace {

// The file the parameter editor has open; null without an editor.
const char* EditedFileName() {
  CParamManager* manager = GetParamManager();
  auto* editor = manager != nullptr ? dynamic_cast<CParamEditor*>(manager->GetEditor()) : nullptr;
  return editor != nullptr ? editor->GetFileName().c_str() : nullptr;
}

// Drops the file's resource, so that the next reader reads the saved text.
void UnloadResource(const char* fileName) {
  CResourceTable* table = GetResourceTable();
  if (table == nullptr || fileName == nullptr) return;
  const int32_t index = table->Register(fileName);
  if (index >= 0) table->Unload(index);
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
  UnloadResource(fileName);
}

void CVehicleEditProfile::Apply(const char* fileName) {
  UnloadResource(fileName);
}
