// The spawner (feeds child particles into a second system from every live
// particle) and the collision module (keeps its target system and finds
// what lies where its particles are; it tests nothing). Both own the target they created, tick it from their Update and
// draw it from their Render.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/text/Tokenizer.h"
#include "core/params/FunctionTypes.h"
#include "core/resources/ResourceTable.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace particles {
namespace {

// The definitions whose spawn targets are being bound, outermost first: a
// target already on the chain would create itself again without end.
std::vector<int32_t>& BindingChain() {
  static std::vector<int32_t> chain;
  return chain;
}

bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && EqualNoCase(a, b);
}

// A target of its own for the module: a new system from the definition
// index, whose generators only run when the module emits into it.
struct OwnedTarget {
  std::unique_ptr<CParticleSystem> system;
  CParticleSystem* target = nullptr;

  void Reset() {
    system.reset();
    target = nullptr;
  }

  // True when the name named a definition that could be created.
  bool CreateFor(CParticleSystem* parent, int32_t index) {
    std::vector<int32_t>& chain = BindingChain();
    if (std::find(chain.begin(), chain.end(), index) != chain.end()) return false;
    chain.push_back(parent->GetDefinitionIndex());
    system = std::make_unique<CParticleSystem>();
    system->Create(index, parent->GetSceneNode(), parent->GetLocalTransform(), 1.0f, false);
    chain.pop_back();
    if (ParticleSystemRecord* definition = system->GetDefinition())
      definition->EmitterReference.TickGeneratorsSeparate = 1;
    target = system.get();
    return true;
  }
};

void NotFound(const char* name) {
  DebugPrintf("Spawn System %s not found!\n", name != nullptr ? name : "");
}

class CParticleSpawner : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  std::unique_ptr<CParticleModule> CreateSystemInstance() override {
    return std::make_unique<CParticleSpawner>(GetParticleModuleInfo(14));
  }
  void Bind(void* params, CParticleSystem* system) override {
    m_Target.Reset();
    ParticleSpawnerRecord p;
    if (!ReadParams(params, p)) return;
    // The file's name may be anything: read it through the pointer once.
    const char* name = p.SpawnSystemName != nullptr ? p.SpawnSystemName : "";
    CResourceTable* resources = GetResourceTable();
    const int32_t index = resources != nullptr && name[0] != 0 ? resources->Register(name) : -1;
    const ParticleSystemRecord* own = system->GetDefinition();
    if ((index >= 0 && index == system->GetDefinitionIndex()) || (own != nullptr && SameName(own->Name, name))) {
      m_Target.target = system;
      m_Self = true;
      return;
    }
    if (index < 0 || !m_Target.CreateFor(system, index)) NotFound(name);
  }
  void InitParticle(CParticleSystem*, void*, uint8_t*, int32_t index, const COrientation&, const C3DVector&,
                    CParticleTagSlot**) override {
    if (index < 0) return;
    if (size_t(index) >= m_Counters.size()) m_Counters.resize(size_t(index) + 1, 0.0f);
    m_Counters[size_t(index)] = 0.0f;
  }
  void Update(CParticleSystem* system, void* params, float dt) override {
    if (m_Target.system != nullptr) m_Target.system->Tick(dt);
    ParticleSpawnerRecord p;
    if (!ReadParams(params, p)) return;
    float base = system->emissionScale * p.SpawnRate * dt;
    if (p.TimingFunctionRelativeToLife == 0) base *= EvaluateFunction(&p.SpawnRateModifier, system->elapsedTime);
    const uint32_t size = system->GetParticleStateSize();
    CParticleSystem* target = m_Target.target;
    const bool tags = target != nullptr && !system->GetTagSlots().empty() && !target->GetTagSlots().empty();
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (size_t(index) >= m_Counters.size()) return;
      const ParticleStateRecord head = ReadHead(record);
      float& counter = m_Counters[size_t(index)];
      // Both ends are held to the most a particle spawns, so that the spawn
      // at death still happens once the counter has run past that.
      const float most = float(p.MaxSpawnCount);
      const float before = std::min(std::trunc(counter), most);
      counter += p.TimingFunctionRelativeToLife != 0
                     ? base * EvaluateFunction(&p.SpawnRateModifier, 1.0f - head.life)
                     : base;
      float after = std::min(std::trunc(counter), most);
      if (p.SpawnOnDeath != 0 && head.life - dt * head.agingRate <= 0.0f) after += 1.0f;
      if (!(before < after) || target == nullptr) return;
      const float inherited = counter;
      COrientation birth;
      birth.SetIdentity();
      const C3DVector position = HeadPosition(head);
      if (size >= 108 && p.SpawnRelativeTo3DOrientation != 0) {
        float m[3][3];
        std::memcpy(m, record + kParticleMatrixOffset, sizeof(m));
        birth.rows[0] = C3DVector(m[0][2], m[1][2], m[2][2]);
        birth.rows[1] = C3DVector(m[0][1], m[1][1], m[2][1]);
        birth.rows[2] = C3DVector(-m[0][0], -m[1][0], -m[2][0]);
      }
      birth.position = position;
      C3DVector velocity;
      if (p.RelativeToVelocity != 0 && size >= 44) {
        velocity = ReadVector(record, kParticleVelocityOffset);
        if (velocity.LengthSquared() != 0.0f) birth.LookAt(position + velocity, true);
      }
      // The file's counts are bounded by what the target can hold.
      const double wanted = double(after - before) * double(std::max(int32_t(p.NumSpawnedAtOnce), 0));
      const auto count = int64_t(std::min(wanted, double(kMostParticlesPerSystem)));
      for (int64_t i = 0; i < count; ++i) {
        const int32_t child = target->Emit(birth, velocity, 1.0f, nullptr, CColor(0xFFFFFFFFu));
        if (child < 0) continue;
        // The records may have grown: the parent is reached by index again.
        if (tags) LinkBehind(system, index, target, child);
        if (m_Self && p.InheritSpawnCounter != 0 && size_t(child) < m_Counters.size())
          m_Counters[size_t(child)] = inherited;
      }
    });
  }
  void Render(CParticleSystem*, void*, CRenderContext* context) override {
    if (m_Target.system != nullptr) m_Target.system->Render(context);
  }

 private:
  static void LinkBehind(CParticleSystem* parent, int32_t parentIndex, CParticleSystem* target, int32_t child) {
    auto& parentSlots = const_cast<std::vector<CParticleTagSlot>&>(parent->GetTagSlots());
    auto& childSlots = const_cast<std::vector<CParticleTagSlot>&>(target->GetTagSlots());
    if (size_t(parentIndex) >= parentSlots.size() || size_t(child) >= childSlots.size()) return;
    CParticleTagSlot& after = parentSlots[size_t(parentIndex)];
    CParticleTagSlot& slot = childSlots[size_t(child)];
    if (&after == &slot || after.prevNext == nullptr) return;
    slot.Unlink();
    slot.next = after.next;
    if (slot.next != nullptr) slot.next->prevNext = &slot.next;
    slot.prevNext = &after.next;
    after.next = &slot;
  }

  OwnedTarget m_Target;
  bool m_Self = false;
  std::vector<float> m_Counters;
};

class CParticleCollision : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  std::unique_ptr<CParticleModule> CreateSystemInstance() override {
    return std::make_unique<CParticleCollision>(GetParticleModuleInfo(13));
  }
  void BindTarget(void* params, CParticleSystem* system) {
    m_Target.Reset();
    ParticleCollisionRecord p;
    if (!ReadParams(params, p) || p.SpawnCount == 0) return;
    const char* name = p.SpawnSystemName != nullptr ? p.SpawnSystemName : "";
    const ParticleSystemRecord* own = system->GetDefinition();
    if (own != nullptr && SameName(own->Name, name)) {
      m_Target.target = system;
      return;
    }
    if (p.SpawnIntoGlobalSystem != 0) {
      m_Target.target = GetParticleSystemManager()->FindGlobalSystem(name);
      return;
    }
    CResourceTable* resources = GetResourceTable();
    const int32_t index = resources != nullptr && name[0] != 0 ? resources->Register(name) : -1;
    if (index < 0 || !m_Target.CreateFor(system, index)) NotFound(name);
  }
  void Bind(void* params, CParticleSystem* system) override {
    BindTarget(params, system);
    m_Found.reserve(64);
  }
  void Update(CParticleSystem* system, void* params, float dt) override {
    if (m_Target.system != nullptr) m_Target.system->Tick(dt);
    ParticleCollisionRecord p;
    if (!ReadParams(params, p)) return;
    const uint32_t mask = p.CollideWithAllTerrain != 0 ? (p.CollideWithDynamics != 0 ? 4u : 0x100000u)
                                                       : (p.CollideWithDynamics != 0 ? 0x8000u : 0u);
    if (mask == 0) return;
    // The target follows the emitter.
    if (m_Target.system != nullptr) m_Target.system->SetLocalPosition(system->GetLocalTransform().position);
    // What lies where the particles are, or nothing when only what the
    // camera sees nearby counts and the particles are not there. Nothing
    // found is tested: the module bounces, slows, ages and spawns nothing.
    CBox box;
    system->ComputeParticleBounds(box);
    const ParticleWorldHooks& hooks = GetParticleWorldHooks();
    const ParticleSystemRecord* definition = system->GetDefinition();
    const CCamera* camera = nullptr;
    float scale = 0.0f;
    if (p.CollideOnlyNearbyVisible != 0 && definition != nullptr && hooks.perspectiveView != nullptr &&
        hooks.perspectiveView(camera, scale) && camera != nullptr) {
      const CBox near = NearbyViewBox(*camera, scale * definition->SpawnSettings.ParticleSize * 0.25f);
      if (!Overlap(near, box)) box = CBox(C3DVector(), C3DVector());
    }
    m_QueryBox = box;
    m_QueryMask = mask;
    m_Found.clear();
    if (CSpacialHeirarchy* index = hooks.spatialIndex != nullptr ? hooks.spatialIndex() : nullptr)
      index->QueryBox(box, &m_Found, mask, 0);
  }
  void Render(CParticleSystem*, void*, CRenderContext* context) override {
    if (m_Target.system != nullptr) m_Target.system->Render(context);
  }
  const CBox& GetQueryBox() const { return m_QueryBox; }
  uint32_t GetQueryMask() const { return m_QueryMask; }
  size_t GetFoundCount() const { return m_Found.size(); }
  CParticleSystem* GetTarget() const { return m_Target.target; }

 private:
  // The box spanning the camera's position and the four corners of its
  // view rectangle at the distance, in world space.
  static CBox NearbyViewBox(const CCamera& camera, float distance) {
    const COrientation& eye = camera.m_Orientation;
    CBox box(eye.position, eye.position);
    for (int corner = 0; corner < 4; ++corner)
      box.ExtendToPoint(eye.TransformPoint(camera.GetViewPlaneCorners(corner, distance)));
    return box;
  }
  static bool Overlap(const CBox& a, const CBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
  }

  OwnedTarget m_Target;
  CBox m_QueryBox;
  uint32_t m_QueryMask = 0;
  // What the last query found, kept between ticks so that it grows once.
  BoundedObjectList m_Found;
};

}  // namespace

bool GetCollisionQuery(const CParticleModule* module, CBox& box, uint32_t& mask, size_t& found) {
  const auto* collision = dynamic_cast<const CParticleCollision*>(module);
  if (collision == nullptr) return false;
  box = collision->GetQueryBox();
  mask = collision->GetQueryMask();
  found = collision->GetFoundCount();
  return true;
}

std::unique_ptr<CParticleModule> CreateSpawnerKind(uint32_t index) {
  const ParticleModuleInfo& info = GetParticleModuleInfo(index);
  if (index == 13) return std::make_unique<CParticleCollision>(info);
  if (index == 14) return std::make_unique<CParticleSpawner>(info);
  return nullptr;
}

}  // namespace particles
