#pragma once
// The particle systems as the attached effects drive them, until the
// particle code stands: a system set up by definition name, with the
// intensity, tint and age its owner writes, counting its ticks and draws.
// The manager keeps the definitions known by name (the particle code fills
// it from its files; tests add their own).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CRenderContext;
class CMeshInstance;
struct MeshJointRecord;

struct CParticleSystemDefinition {
  std::string m_Name;
  // The system takes its colour from its owner.
  bool m_UsesOwnerTint = false;
};

class CParticleSystemManager {
 public:
  // Names compare without regard to letter case.
  void AddDefinition(const char* name, bool usesOwnerTint);
  const CParticleSystemDefinition* FindDefinition(const char* name) const;
  void RemoveAllDefinitions() { m_Definitions.clear(); }

 private:
  std::map<std::string, std::unique_ptr<CParticleSystemDefinition>> m_Definitions;
};

// The one particle-system manager.
CParticleSystemManager* GetParticleSystemManager();

class CParticleSystem {
 public:
  // Sets the system up from the definition of that name; without one it logs
  // "Particle System '%s' not found! -- Current Directory: %s" and keeps none.
  bool CreateByName(const char* name, CMeshInstance* skeletonNode, const MeshJointRecord* joint,
                    float intensity, int flags);
  void Tick(float seconds);
  // Draws nothing while the system has no definition.
  void Render(CRenderContext* context);

  float m_Intensity = 0.0f;
  uint32_t m_TintColor = 0xFFFFFFFFu;
  float m_Age = 0.0f;
  const CParticleSystemDefinition* m_Definition = nullptr;
  CMeshInstance* m_SkeletonNode = nullptr;
  uint32_t m_TickCount = 0;
  uint32_t m_RenderCount = 0;
};
