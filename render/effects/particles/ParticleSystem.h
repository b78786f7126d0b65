#pragma once
// One running particle emitter: a loaded ".psys" definition bound to a place
// in the world. It owns fixed-size particle records (recycled through an
// index free list), runs the definition's modules over them each tick and
// hands them to its renderer modules each frame.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"

class CCamera;
class CMeshInstance;
class CSpacialHeirarchy;
class CParticleModule;
class CRenderContext;
class CTexture;
class CXFormNode;
struct ParticleStateRecord;
struct ParticleSystemRecord;
struct VolumeGeneratorRecord;

// The node by which a particle sits in its tag object's particle list (the
// list head is a CParticleTagSlot* field of that object). Unlinked:
// {null, null, -1}. The tagged object's drawing stamps the frame number.
struct CParticleTagSlot {
  CParticleTagSlot* next = nullptr;
  CParticleTagSlot** prevNext = nullptr;
  int32_t frameStamp = -1;

  void Unlink();
};

// Largest particle count a definition may ask for, and largest frame list
// its texture animation may build: both size allocations from file values.
inline constexpr uint32_t kMostParticlesPerSystem = 65536;
inline constexpr uint32_t kMostTextureFrames = 4096;

class CParticleSystem {
 public:
  CParticleSystem();
  ~CParticleSystem();
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // Registers the path with the resource table and creates from it; false
  // (with a log line when the file is absent) when there is no usable
  // definition.
  bool CreateByName(const char* path, CXFormNode* sceneNode, const COrientation& localTransform, float scale,
                    bool registerSystem);
  void Create(int32_t definitionIndex, CXFormNode* sceneNode, const COrientation& localTransform, float scale,
              bool registerSystem);
  void Release();
  // For an owner that places and emits every particle itself and draws them
  // with its own containers (the fire): the definition is marked for tagged
  // drawing and separately ticked generators now and at every later Create,
  // so a definition read again (ReloadSystems) keeps the marks.
  void SetPlacedByOwner();
  void ResetSlots();
  void AllocateSlots(float detail);

  void Tick(float dt);
  void Render(CRenderContext* context);
  // Index of the new particle, or -1.
  int32_t Emit(const COrientation& transform, const C3DVector& velocity, float scalar,
               CParticleTagSlot** tagObject, CColor color);
  void KillParticle(uint8_t* record);

  // The first "VolumeGenerator" module's parameters, null without one.
  VolumeGeneratorRecord* GetGeneratorParams() const;
  // A random offset inside the first generator's envelope, stretched over
  // its emit box and moved by its boundary variance, for an owner that
  // places particles itself; (0, 0, 0) without a generator.
  C3DVector RandomOffsetInEmitBox() const;
  void GetWorldTransform(COrientation& out) const;
  void ComputeParticleBounds(CBox& out) const;

  ParticleSystemRecord* GetDefinition() const { return m_Definition; }
  int32_t GetDefinitionIndex() const { return m_DefinitionIndex; }
  CXFormNode* GetSceneNode() const { return m_SceneNode; }
  CMeshInstance* GetMeshInstance() const { return m_MeshInstance; }
  COrientation GetLocalTransform() const;
  void SetLocalPosition(const C3DVector& position) { m_LocalPosition = position; }
  const C3DVector& GetEmitterWorldPosition() const { return m_EmitterWorldPosition; }
  const C3DVector& GetEmitterVelocity() const { return m_EmitterVelocity; }
  uint32_t GetParticleStateSize() const;
  uint32_t GetLiveCount() const { return m_LiveCount; }
  uint32_t GetMaxCount() const { return m_MaxCount; }
  float GetEmissionRate() const { return m_EmissionRate; }
  int32_t GetLiveHead() const { return m_LiveHead; }
  int32_t GetFreeHead() const { return m_FreeHead; }
  // The record at an index; null outside the records.
  uint8_t* GetRecord(int32_t index);
  const std::vector<CTexture*>& GetFrames() const { return m_Frames; }
  const std::vector<CParticleTagSlot>& GetTagSlots() const { return m_TagSlots; }
  size_t GetNumModules() const { return m_Modules.size(); }
  CParticleModule* GetModule(size_t position) const { return m_Modules[position]; }

  // The manager's bookkeeping.
  bool IsRegistered() const { return m_Registered; }
  std::list<CParticleSystem*>::iterator GetRegistration() const { return m_ManagerNode; }
  void SetRegistration(std::list<CParticleSystem*>::iterator node);
  void ForgetRegistration() { m_Registered = false; }
  bool IsGlobalNamed(const char* name) const;

  // What the owners set between ticks.
  float emissionScale = 1.0f;
  float emitScalar = 1.0f;
  CColor emitterColor{0xFFFFFFFFu};
  CParticleTagSlot** tagObject = nullptr;
  float elapsedTime = 0.0f;

 private:
  void MarkPlacedByOwner();
  void* ModuleParams(size_t position) const;
  void BuildFrames();
  void ApplyRange();
  C3DVector ComputeEmitterWorldPosition() const;

  ParticleSystemRecord* m_Definition = nullptr;
  int32_t m_DefinitionIndex = -1;
  bool m_PlacedByOwner = false;
  std::vector<CTexture*> m_Frames;
  bool m_Registered = false;
  std::list<CParticleSystem*>::iterator m_ManagerNode;
  COrientation m_LocalRotation;
  C3DVector m_LocalPosition;
  C3DVector m_EmitterVelocity;
  C3DVector m_EmitterWorldPosition;
  CMeshInstance* m_MeshInstance = nullptr;
  CXFormNode* m_SceneNode = nullptr;
  std::vector<uint8_t> m_Particles;
  std::vector<CParticleTagSlot> m_TagSlots;
  int32_t m_FreeHead = -1;
  int32_t m_LiveHead = -1;
  uint32_t m_LiveCount = 0;
  uint32_t m_MaxCount = 0;
  float m_EmissionRate = 0.0f;
  // One per definition module, in the definition's (sorted) order: the
  // prototype, or the system's own instance of a per-system kind.
  std::vector<CParticleModule*> m_Modules;
  std::vector<void*> m_ModuleParams;
  std::vector<std::unique_ptr<CParticleModule>> m_OwnInstances;
  std::vector<uint32_t> m_InitModules;
  std::vector<uint32_t> m_UpdateModules;
  std::vector<uint32_t> m_RenderModules;
  std::vector<uint32_t> m_GeneratorModules;
};

// Hooks from above: the world's tick rate for the emitter's velocity, and
// what a new particle needs of the camera and the lights. Unset hooks mean
// no camera and no lights.
struct ParticleWorldHooks {
  // Ticks per second of the world (the inverse of its fixed tick length).
  float (*ticksPerSecond)() = nullptr;
  // False when a particle of the size at the point would not be seen.
  bool (*isVisibleForEmit)(const C3DVector& point, float size, float extraRange) = nullptr;
  // The light at the point as three factors; false without lights.
  bool (*lightAt)(const C3DVector& point, float rgb[3]) = nullptr;
  // The projected size in pixels of a particle of the size at the point
  // through the level's camera; unset, every emitter counts as near.
  float (*projectedSize)(const C3DVector& point, float size) = nullptr;
  // The current wind of the level's weather (its horizontal components
  // matter); false without a weather.
  bool (*wind)(C3DVector& out) = nullptr;
  // The level's current camera orientation; false without a camera.
  bool (*cameraOrientation)(COrientation& out) = nullptr;
  // The current camera and the render context's perspective scale (pixels
  // per unit of size at a depth of one); false without a perspective view.
  bool (*perspectiveView)(const CCamera*& camera, float& scale) = nullptr;
  // The level's spatial index; null without a level.
  CSpacialHeirarchy* (*spatialIndex)() = nullptr;
};
ParticleWorldHooks& GetParticleWorldHooks();

// A random direction of unit length from the unit-normal table.
C3DVector RandomUnitDirection();
// A random point in the unit volume of an envelope shape.
C3DVector RandomPointInGeometry(int32_t geometryType);
