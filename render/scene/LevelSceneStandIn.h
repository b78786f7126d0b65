#pragma once
// What the level and its bodies ask of source meshes, mesh instances and
// the visibility network, until the mesh code
// stands. A source mesh from the resource table carries its file name and
// its joint records; the rest of what the level reads of it (bounds, radius,
// attached child meshes) lives in a side record here that stays empty until
// meshes load their files, and that tests fill. The side record's joint
// table is the mesh's own, so there is one copy of every joint.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/scene/MeshInstance.h"

class CShadedMesh;
class CMeshInstance;
class COctree;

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

struct CMeshChild {
  CShadedMesh* m_Mesh = nullptr;
  int32_t m_JointIndex = -1;  // the joint of the parent mesh it hangs on
};

struct CShadedMeshData {
  explicit CShadedMeshData(std::vector<CMeshJoint>& joints) : m_Joints(joints) {}
  CBox m_Bounds;
  float m_Radius = 0.0f;
  // The mesh's joint records (CShadedMesh::m_JointRecords).
  std::vector<CMeshJoint>& m_Joints;
  std::vector<CMeshChild> m_Children;
};

// The side record of a mesh (made empty on first use).
CShadedMeshData& GetShadedMeshData(const CShadedMesh* mesh);
void ForgetShadedMeshData(const CShadedMesh* mesh);
// Moves the mesh's geometry (bounds and joints) by the orientation.
void TransformShadedMesh(const CShadedMesh* mesh, const COrientation& transform);
// The index of the first joint of the type, or -1.
int32_t FindJointIndex(const CShadedMesh* mesh, uint32_t type);

class CVisibilityNetwork {
 public:
  void Build(COctree* octree, const std::vector<CMeshInstance*>& instances);
  bool m_Built = false;
  uint32_t m_NumInstances = 0;
};
