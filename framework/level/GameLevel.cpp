#include "framework/level/GameLevel.h"

#include "physics/TerrainCollisionSet.h"

#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "framework/body/Body.h"
#include "framework/body/BodyGDI.h"
#include "framework/camera/GenericCam.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/triggers/ObjectiveController.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "physics/PhysicsWorld.h"
#include "render/effects/ContactParticles.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "framework/level/LevelReflections.h"
#include "render/device/Texture.h"
#include "render/effects/particles/ParticleSystemManager.h"
#include "render/scene/MeshSection.h"
#include "render/scene/RenderContext.h"
#include "render/scene/VisibilityNetwork.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainInstance.h"

CTriggerManager* FindLevelTriggerManager(const CGameLevel* level) {
  // The level holds its one manager; effects and cut scenes read that one.
  return level != nullptr ? const_cast<CGameLevel*>(level)->GetTriggerManager() : nullptr;
}

CGameLevel::CGameLevel() {
  m_WorldOffset.Set(0.0f, 0.0f, 0.0f);
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (context != nullptr) context->SetEnvironment(this);

  m_OwnedOctree = std::make_unique<COctree>();
  m_pOctree = m_OwnedOctree.get();
  // Objects may arrive before the terrain load sizes the tree; an empty root
  // takes them until DeleteSkeleton rebuilds it around the world box.
  m_pOctree->Init(CBox());
  if (m_pLights != nullptr) m_pLights->m_Occluders = m_pOctree;
  m_OwnedShadowSet = std::make_unique<CShadowSet>();
  m_pShadowSet = m_OwnedShadowSet.get();
  m_OwnedReflectionManager = std::make_unique<CReflectionManager>();
  m_pReflections = m_OwnedReflectionManager.get();
  // The weather belongs to the game's fire and weather code; the world makes it.
  if (world != nullptr) m_LevelWeather = world->CreateLevelWeather();
  m_pWind = m_LevelWeather != nullptr ? m_LevelWeather->GetWindController() : nullptr;
  m_ContactParticles = std::make_unique<CContactParticles>();
  m_OwnedLightmapRegistry = std::make_unique<CLightmapRegistry>();
  m_pLightmaps = m_OwnedLightmapRegistry.get();

  CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
  void* glow = resources != nullptr ? resources->Load("data/textures/glow.tga") : nullptr;
  m_pReflections->Init(context, m_pOctree, static_cast<CTexture*>(glow));
  m_pReflections->SetLevel(std::make_unique<CLevelReflections>(*this));

  // Replicated and announced: a joining client learns from it which level
  // to load.
  SetFlags(true, true, false, false, false, false, false);
}

void CGameLevel::RemoveFromOctree(CGameObject* object) {
  auto* bounded = dynamic_cast<CBoundedObject*>(object);
  if (bounded != nullptr && (bounded->GetFlags() & kBoundedRegistered) != 0 && m_pOctree != nullptr) {
    m_pOctree->Remove(bounded);
  }
  auto* body = dynamic_cast<CBody*>(object);
  if (body != nullptr && body->GetGroundDrawInterface() != nullptr && m_PatchGrid != nullptr)
    m_PatchGrid->RemoveGroundDrawInterface(body->GetGroundDrawInterface());
}

CGameLevel::~CGameLevel() {
  for (std::list<std::unique_ptr<CGameObject>>* list : {&m_TickedObjects, &m_StaticObjects}) {
    std::list<std::unique_ptr<CGameObject>> objects;
    objects.swap(*list);
    for (std::unique_ptr<CGameObject>& object : objects) {
      RemoveFromOctree(object.get());
      object.reset();
    }
  }
  DeleteRegisteredObjects();
  for (std::unique_ptr<CBoundedObject>& object : m_MarkerObjects) {
    if ((object->GetFlags() & kBoundedRegistered) != 0 && m_pOctree != nullptr)
      m_pOctree->Remove(object.get());
    object.reset();
  }
  m_MarkerObjects.clear();

  // The terrain's shadow imposters name their lights: they go first.
  if (m_PatchGrid != nullptr) m_PatchGrid->ClearShadowImposters();
  // The lights leave the octree while it still stands.
  if (m_pLights != nullptr) m_pLights->Clear();

  // The faces of the environment leave the octree while it still stands.
  m_TerrainCollision.reset();

  // What the octree still indexes belongs to it (the terrain's entry, glow
  // emitters), unless flagged as owned elsewhere; mesh sections
  // belong to their instances.
  BoundedObjectList left;
  if (m_pOctree != nullptr) m_pOctree->CollectAll(&left, 0, true);
  m_pOctree = nullptr;
  m_OwnedOctree.reset();
  for (CBoundedObject* object : left) {
    if ((object->GetFlags() & 0x80000) == 0 && dynamic_cast<CMeshSection*>(object) == nullptr) delete object;
  }

  // The terrain's static body goes with the world, which keeps nothing.
  m_TerrainCollisionBody = 0;

  // Triggers hold the environment instances their markers sit on; they go
  // before the instances.
  m_TriggerManager.DeleteAllTriggers();

  for (CMeshInstance* instance : m_EnvironmentMeshes) delete instance;
  m_EnvironmentMeshes.clear();
  delete m_SkyInstance;
  m_SkyInstance = nullptr;
  if (m_PatchGrid != nullptr) m_PatchGrid->SetImposterSet(nullptr);
  m_ImposterSet.reset();
  m_TerrainInstance.reset();
  m_PatchGrid.reset();

  DeleteCameras();

  m_ContactParticles.reset();
  m_pWind = nullptr;
  m_LevelWeather.reset();
  m_pShadowSet = nullptr;
  m_OwnedShadowSet.reset();
  m_pReflections = nullptr;
  m_OwnedReflectionManager.reset();
  DeleteSkyFog();

  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (context != nullptr && context->GetEnvironment() == this) context->SetEnvironment(nullptr);

  m_ObjectiveController.reset();
  m_VisibilityNetwork.reset();
  m_pLightmaps = nullptr;
  m_OwnedLightmapRegistry.reset();
  // The physics world is process-wide: only the level that still owns it
  // destroys it.
  if (m_PhysicsWorld != nullptr && m_PhysicsWorld == ::GetPhysicsWorld()) DestroyPhysicsWorld(m_PhysicsWorld);
  m_PhysicsWorld = nullptr;
}

CRenderWindLayer CGameLevel::GetWindLayer(int32_t index) const {
  return m_LevelWeather != nullptr ? m_LevelWeather->GetWindLayer(index) : CRenderWindLayer();
}

double CGameLevel::GetGameTime() const {
  const CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetTotalGameTime() : 0.0;
}

float CGameLevel::GetGameWorldTriggerValue(int32_t id) {
  if (id == kGameWorldTriggerWind && m_LevelWeather != nullptr)
    return m_LevelWeather->GetNormalisedWindStrength();
  return 0.0f;
}

void CGameLevel::CreateGameWorldTriggers() {
  // Counted wide, so that a last id at the top of the range still ends.
  const int64_t last = GetLastGameWorldTriggerId();
  for (int64_t id = kGameWorldTriggerWind; id <= last; ++id) {
    m_TriggerManager.CreateGameWorldTrigger(static_cast<int32_t>(id));
  }
}

void CGameLevel::StepCursor() {
  ++m_CursorSteps;
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Update();
}

void CGameLevel::Tick(float seconds) {
  if (m_PhysicsWorld != nullptr && seconds > 0.0f) {
    // In double precision from the single-precision values: 0.008 s gives
    // 0.4999... and no step, where 62.5 would give one.
    double steps = std::floor(static_cast<double>(seconds) * static_cast<double>(kPhysicsStepRate) + 0.5);
    if (steps > 0.0) {
      int count = static_cast<int>(steps);
      float step = seconds / static_cast<float>(count);
      for (int i = 0; i < count; ++i) m_PhysicsWorld->Step(step);
    }
  }

  // Triggers before everything that reads them this tick.
  m_TriggerManager.Update();
  if (m_ObjectiveController != nullptr) m_ObjectiveController->Update(seconds);

  CGameWorld* world = GetGameWorld();
  uint32_t handled = 0;
  m_TickIds.clear();
  for (const auto& entry : m_Registry) m_TickIds.push_back(entry.first);
  for (ObjectId tickId : m_TickIds) {
    auto found = m_Registry.find(tickId);
    // Gone during this walk.
    if (found == m_Registry.end()) continue;
    CGameObject* object = found->second.get();
    ++handled;
    if (handled % kCursorStepInterval == 0) StepCursor();
    if (!object->IsDead()) {
      object->Tick(seconds);
      continue;
    }
    ObjectId id = object->GetId();
    if (world != nullptr && world->GetNetworkMode() == kNetworkHost &&
        object->HasFlags(ObjectFlags::ReplicateDestroy)) {
      ObjectMessage* message = world->AllocMessage(7);
      if (message != nullptr) {
        message->m_Size = 7;
        message->m_Target = id;
        message->m_Kind = kMsgDestroy;
        world->SendMessage(kTargetAllPeers, message, true, true);
      }
      DebugPrintf("GameWorld: Destroy Message Sent for Object ID=%d, %s\n", static_cast<int>(id),
                  object->GetName());
    }
    if (world != nullptr) {
      world->RemoveObject(id);
    } else {
      UnregisterObject(id);
    }
  }

  for (auto it = m_TickedObjects.begin(); it != m_TickedObjects.end();) {
    CGameObject* object = it->get();
    if (object->IsDead()) {
      std::unique_ptr<CGameObject> dead = std::move(*it);
      it = m_TickedObjects.erase(it);
      RemoveFromOctree(object);
      dead.reset();
      continue;
    }
    object->Tick(seconds);
    ++it;
  }

  // Ctrl, Shift and R with engine debugging reload the particle systems once
  // the particle code stands.

  if (m_SkyInstance != nullptr) m_SkyInstance->AdvanceControlOps(seconds);
  for (CMeshInstance* instance : m_EnvironmentMeshes) {
    if (instance != nullptr) instance->AdvanceControlOps(seconds);
  }
  if (m_ImposterSet != nullptr) m_ImposterSet->Tick(seconds);
  if (m_LevelWeather != nullptr) m_LevelWeather->Tick(seconds);
  CheckParticleReloadHotkey();
  if (m_ContactParticles != nullptr) m_ContactParticles->Tick(seconds);
}

int32_t CGameLevel::RegisterObject(CGameObject* object, ObjectId id) {
  if (object == nullptr) return 0;
  auto* bounded = dynamic_cast<CBoundedObject*>(object);
  if (object->HasFlags(ObjectFlags::Networked)) {
    object->SetId(id);
    auto found = m_Registry.find(id);
    if (found != m_Registry.end() && found->second.get() != object) {
      // A second object under a taken id would leave the first unreachable
      // and never deleted; the older one goes.
      DebugPrintf("CGameLevel: Object ID=%d registered twice, replacing %s\n", static_cast<int>(id),
                  found->second->GetName());
      std::unique_ptr<CGameObject> old = std::move(found->second);
      m_Registry.erase(found);
      RemoveFromOctree(old.get());
      old.reset();
      found = m_Registry.end();
    }
    // The same object registered again under its id stays where it is.
    if (found == m_Registry.end()) m_Registry.emplace(id, std::unique_ptr<CGameObject>(object));
    if (bounded != nullptr && m_pOctree != nullptr)
      m_pOctree->Add(bounded, (bounded->GetFlags() & kBoundedStatic) == 0);
    return static_cast<int32_t>(id);
  }
  if (object->HasFlags(ObjectFlags::LevelTicked)) {
    m_TickedObjects.emplace_back(object);
  } else {
    m_StaticObjects.emplace_back(object);
  }
  if (bounded != nullptr && m_pOctree != nullptr)
    m_pOctree->Add(bounded, (bounded->GetFlags() & kBoundedStatic) == 0);
  object->OnAddToWorld(true);
  return 0;
}

void CGameLevel::UnregisterObject(ObjectId id) {
  auto found = m_Registry.find(id);
  if (found == m_Registry.end()) return;
  std::unique_ptr<CGameObject> object = std::move(found->second);
  m_Registry.erase(found);
  RemoveFromOctree(object.get());
  object.reset();
}

CGameObject* CGameLevel::FindRegisteredObject(ObjectId id) const {
  auto found = m_Registry.find(id);
  if (found == m_Registry.end() || found->second->IsDead()) return nullptr;
  return found->second.get();
}

void CGameLevel::DeleteRegisteredObjects() {
  Registry objects;
  objects.swap(m_Registry);
  for (auto& entry : objects) {
    RemoveFromOctree(entry.second.get());
    entry.second.reset();
  }
}

uint32_t CGameLevel::GetNumStartPositions(uint32_t team) const {
  return team < m_StartPositions.size() ? m_StartPositions[team] : 0;
}
