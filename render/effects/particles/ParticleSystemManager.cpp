/*
 * Holds one prototype of each module kind and a list of the systems that registered, without
 * owning those systems. A definition's module entry names its kind by position in the prototype
 * table, so the lookups turn such an index, or a name, into a prototype. Registering hands the
 * system its own list iterator, which unregistering uses to erase it without a search. Reloading
 * works in strict phases over all systems: release, unload the definitions, create again.
 */
#include "render/effects/particles/ParticleSystemManager.h"

#include "core/diag/DebugSwitches.h"
#include "core/resources/ResourceTable.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/effects/particles/ParticleModuleTable.h"
#include "render/effects/particles/ParticleSystem.h"

CParticleSystemManager::CParticleSystemManager() {
  CreateParticleModulePrototypes(m_Prototypes);
}

CParticleSystemManager::~CParticleSystemManager() {
  ForgetParticleModuleRegistry(this);
  // The systems belong to their owners; only the list goes.
  for (CParticleSystem* system : m_LiveSystems) system->ForgetRegistration();
}

CParticleModule* CParticleSystemManager::GetModulePrototype(uint32_t index) const {
  return index < m_Prototypes.size() ? m_Prototypes[index].get() : nullptr;
}

// A system must not be registered twice, as it holds a single iterator and only the newer entry
// could be erased. List iterators stay valid while other systems come and go.
void CParticleSystemManager::RegisterSystem(CParticleSystem* system) {
  if (system == nullptr) return;
  m_LiveSystems.push_front(system);
  system->SetRegistration(m_LiveSystems.begin());
}

void CParticleSystemManager::UnregisterSystem(CParticleSystem* system) {
  if (system == nullptr || !system->IsRegistered()) return;
  m_LiveSystems.erase(system->GetRegistration());
  system->ForgetRegistration();
}

CParticleSystem* CParticleSystemManager::FindGlobalSystem(const char* name) const {
  if (name == nullptr) return nullptr;
  for (CParticleSystem* system : m_LiveSystems) {
    if (system->IsGlobalNamed(name)) return system;
  }
  return nullptr;
}

// Works on a copied list because Create is asked to register again, which changes the list.
// Systems without a definition are left alone.
void CParticleSystemManager::ReloadSystems() {
  std::vector<CParticleSystem*> systems;
  for (CParticleSystem* system : m_LiveSystems) {
    if (system->GetDefinitionIndex() != -1) systems.push_back(system);
  }
  struct Setup {
    int32_t index;
    CXFormNode* node;
    COrientation local;
    float scale;
  };
  std::vector<Setup> setups;
  setups.reserve(systems.size());
  // The arguments for Create are saved before Release, and every system is released before the
  // first Unload, so none still holds a definition being dropped.
  for (CParticleSystem* system : systems) {
    setups.push_back({system->GetDefinitionIndex(), system->GetSceneNode(), system->GetLocalTransform(),
                      system->emitScalar});
    system->Release();
  }
  CResourceTable* resources = GetResourceTable();
  if (resources != nullptr) {
    for (const Setup& setup : setups) resources->Unload(setup.index);
  }
  for (size_t i = 0; i < systems.size(); ++i) {
    systems[i]->Create(setups[i].index, setups[i].node, setups[i].local, setups[i].scale, true);
  }
}

const char* CParticleSystemManager::GetModuleName(int32_t index) const {
  CParticleModule* module = GetModulePrototype(static_cast<uint32_t>(index));
  return module != nullptr ? module->GetName() : nullptr;
}

CParamDef* CParticleSystemManager::GetModuleParamDef(int32_t index) const {
  CParticleModule* module = GetModulePrototype(static_cast<uint32_t>(index));
  return module != nullptr ? module->paramDef : nullptr;
}

bool CParticleSystemManager::IsModuleSingleValue(int32_t index) const {
  CParticleModule* module = GetModulePrototype(static_cast<uint32_t>(index));
  return module != nullptr && module->HasSingleParamValue();
}

// The -1 for an unknown name can go straight into the index lookups: cast to unsigned it is
// 4294967295, beyond the table.
int32_t CParticleSystemManager::FindModuleByName(const char* name) const {
  for (size_t i = 0; i < m_Prototypes.size(); ++i) {
    if (ModuleNamesMatch(m_Prototypes[i]->GetName(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

CParticleSystemManager* GetParticleSystemManager() {
  static CParticleSystemManager manager;
  return &manager;
}

void CheckParticleReloadHotkey() {
  // A debug key: no edge detection, holding the keys reloads every tick.
  if (!DebugSwitches::EngineDiagnostics) return;
  using namespace plat::input;
  if (IsKeyHeld(VK_CONTROL) && IsKeyHeld(VK_SHIFT) && IsKeyHeld('R'))
    GetParticleSystemManager()->ReloadSystems();
}
