#pragma once
// A particle system as far as the fire drives it until the particle code
// stands: creation from a particle-system file index, the definition settings
// the fire reads and sets, the first generator's emit box, emission, ticking
// and drawing. Without the particle code nothing is simulated or drawn; the
// system counts what it was asked to emit.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"

class CBoundedObject;
class CMeshInstance;
class CXFormNode;
class CRenderContext;
struct CParticleSystemDefinition;
struct MeshJointRecord;

// The settings of a particle-system definition that game code reads or sets.
struct CParticleSystemDefSettings {
  bool TagRender = false;
  bool TickGeneratorsSeparate = false;
  bool AddEmitterVelocity = false;
  float EmitScalarReference = 0.0f;
  float LifeSpan = 1.0f;
  float LifeVariance = 0.0f;
};

// The first generator's emit box, its geometry type and radius.
struct CParticleGeneratorParams {
  CBox m_EmitBox;
  int32_t m_GeometryType = 0;
  float m_Radius = 0.0f;
};

class CParticleSystem {
 public:
  // A system built from the particle-system file with that resource index.
  static std::unique_ptr<CParticleSystem> Create(int32_t fileIndex, const COrientation& transform,
                                                 float scale);

  void Tick(float dt);
  void Render(CRenderContext* context);
  // Drops every particle.
  void ResetSlots();
  // False when the system has no generator with an emit box.
  bool GetGeneratorParams(CParticleGeneratorParams& out) const;
  void Emit(const COrientation& orientation, const C3DVector& velocity, float intensity,
            CBoundedObject* owner, CColor colour);

  CParticleSystemDefSettings& GetDefinition() { return m_Definition; }
  uint32_t GetCapacity() const { return m_Capacity; }
  // Capacity / (LifeSpan x (1 + LifeVariance x 0.5)); 0 without a lifetime.
  float GetSustainableEmissionRate() const;

  int32_t GetFileIndex() const { return m_FileIndex; }
  uint64_t GetNumEmitted() const { return m_NumEmitted; }
  uint32_t GetNumLive() const { return m_NumLive; }

  // What the file would give; set by tools and tests until files are read.
  void SetCapacity(uint32_t capacity) { m_Capacity = capacity; }
  void SetGenerator(const CParticleGeneratorParams& params) {
    m_Generator = params;
    m_HasGenerator = true;
  }

  // Attached effects set a system up by definition name; without one it logs
  // "Particle System '%s' not found! -- Current Directory: %s" and keeps none.
  bool CreateByName(const char* name, CXFormNode* skeletonNode, const MeshJointRecord* joint, float intensity,
                    int flags);

  // What the owner writes each tick, and what the system counts of its ticks
  // and draws (until the particle code simulates and draws).
  float m_Intensity = 0.0f;
  // Where the system emits (the wind controller keeps its precipitation
  // around the camera).
  C3DVector m_EmitterPosition;
  uint32_t m_TintColor = 0xFFFFFFFFu;
  float m_Age = 0.0f;
  const CParticleSystemDefinition* m_NamedDefinition = nullptr;
  CXFormNode* m_SkeletonNode = nullptr;
  uint32_t m_TickCount = 0;
  uint32_t m_RenderCount = 0;

 private:
  int32_t m_FileIndex = -1;
  CParticleSystemDefSettings m_Definition;
  CParticleGeneratorParams m_Generator;
  bool m_HasGenerator = false;
  uint32_t m_Capacity = 0;
  uint32_t m_NumLive = 0;
  uint64_t m_NumEmitted = 0;
};

// A random point in the unit volume of a generator geometry (0: box), drawn
// from the game's generator.
C3DVector RandomPointInGeometry(int32_t geometryType);
// A random direction of unit length, drawn from the game's generator.
C3DVector RandomUnitDirection();
