#pragma once
// A particle module: one kind of behaviour a particle-system definition
// lists (emission, forces, appearance, drawing). Each kind exists once as a
// prototype in the manager's registry; kinds that keep state per system
// (usage flag 16) make an instance of their own for every system.

#include <cstdint>
#include <memory>

class C3DVector;
class COrientation;
class CParamDef;
class CParticleSystem;
class CRenderContext;
struct CParticleTagSlot;

// Usage flags: when the system calls a module.
inline constexpr uint32_t kModuleInitParticle = 1;  // InitParticle for every new particle
inline constexpr uint32_t kModuleUpdate = 2;        // Update once per tick
inline constexpr uint32_t kModuleRender = 4;        // Render once per frame
inline constexpr uint32_t kModuleGenerator = 8;     // Update first, only while emitting
inline constexpr uint32_t kModulePerSystem = 16;    // one instance per system

class CParticleModule {
 public:
  virtual ~CParticleModule() = default;
  virtual const char* GetName() const = 0;
  virtual uint32_t GetUsageFlags() const = 0;
  // The instance a system keeps of a kind with flag 16; null otherwise.
  virtual std::unique_ptr<CParticleModule> CreateSystemInstance() { return nullptr; }
  // The smallest particle record the module works on, in bytes.
  virtual uint32_t GetParticleStateSize() const = 0;
  virtual void Bind(void* moduleParams, CParticleSystem* system) { (void)moduleParams, (void)system; }
  virtual void InitParticle(CParticleSystem* system, void* moduleParams, uint8_t* record, int32_t index,
                            const COrientation& transform, const C3DVector& velocity,
                            CParticleTagSlot** tagObject) {
    (void)system, (void)moduleParams, (void)record, (void)index, (void)transform, (void)velocity,
        (void)tagObject;
  }
  virtual void Update(CParticleSystem* system, void* moduleParams, float dt) {
    (void)system, (void)moduleParams, (void)dt;
  }
  virtual void Render(CParticleSystem* system, void* moduleParams, CRenderContext* context) {
    (void)system, (void)moduleParams, (void)context;
  }
  virtual void RenderDebug(CRenderContext* context, CParticleSystem* system, void* moduleParams) {
    (void)context, (void)system, (void)moduleParams;
  }
  // The module's parameter type, built and registered under its name on the
  // first call; null for a module without parameters.
  virtual CParamDef* CreateParamDef() { return nullptr; }
  // True when the editor shows the whole parameter value as one value.
  virtual bool HasSingleParamValue() const { return false; }

  // Filled once by the schema registration.
  CParamDef* paramDef = nullptr;
};
