#pragma once
// What the level and its bodies ask of the environment context and the
// visibility network until those stand, and the joint types the level reads
// of its meshes.

#include <cstdint>
#include <string>
#include <vector>

#include "render/scene/MeshInstance.h"

class CShadedMesh;
class CMeshInstance;
class COctree;
class CLightList;
class CFogState;
class CShadowSet;
class CReflectionManager;
class CWindController;
class CLightmapRegistry;

// Joint types of level meshes.
inline constexpr uint32_t kJointTrigger = 61;
inline constexpr uint32_t kJointAttachEffect = 62;
inline constexpr uint32_t kJointStartPosition = 1001;
inline constexpr uint32_t kJointPathGraph = 1013;
inline constexpr uint32_t kJointSpline = 1014;
inline constexpr uint32_t kJointWorldBounds = 1019;
inline constexpr uint32_t kJointCrossReference = 1020;
inline constexpr uint32_t kJointLight = 10000;
inline constexpr uint32_t kJointGlow = 50000;
inline constexpr uint32_t kJointEnvironmentMaps = 50002;

// A joint record of the mesh's own table.
using CMeshJoint = MeshJointRecord;

// The base of levels: the system pointers the render context and other
// subsystems reach through the current environment. It owns none of them:
// the level that fills them in does.
class CEnvironmentContext {
 public:
  CEnvironmentContext();
  virtual ~CEnvironmentContext();
  CEnvironmentContext(const CEnvironmentContext&) = delete;
  CEnvironmentContext& operator=(const CEnvironmentContext&) = delete;

  CLightList* m_LightList = nullptr;
  CFogState* m_FogState = nullptr;
  COctree* m_Octree = nullptr;
  CShadowSet* m_ShadowSet = nullptr;
  CReflectionManager* m_ReflectionManager = nullptr;
  CWindController* m_Weather = nullptr;
  CLightmapRegistry* m_LightmapRegistry = nullptr;
};

class CVisibilityNetwork {
 public:
  void Build(COctree* octree, const std::vector<CMeshInstance*>& instances);
  bool m_Built = false;
  uint32_t m_NumInstances = 0;
};
