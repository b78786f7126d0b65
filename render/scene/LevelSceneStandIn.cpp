#include "render/scene/LevelSceneStandIn.h"

#include <unordered_map>

#include "render/scene/MeshInstance.h"

namespace {
std::unordered_map<const CShadedMesh*, CShadedMeshData>& MeshTable() {
  static std::unordered_map<const CShadedMesh*, CShadedMeshData> table;
  return table;
}
}  // namespace

CShadedMeshData& GetShadedMeshData(const CShadedMesh* mesh) {
  auto found = MeshTable().find(mesh);
  if (found != MeshTable().end()) return found->second;
  // The record of a null mesh gets an empty table of its own.
  static std::vector<CMeshJoint> s_NoJoints;
  std::vector<CMeshJoint>& joints =
      mesh != nullptr ? const_cast<CShadedMesh*>(mesh)->m_JointRecords : s_NoJoints;
  return MeshTable().try_emplace(mesh, joints).first->second;
}

void ForgetShadedMeshData(const CShadedMesh* mesh) {
  MeshTable().erase(mesh);
}

void TransformShadedMesh(const CShadedMesh* mesh, const COrientation& transform) {
  CShadedMeshData& data = GetShadedMeshData(mesh);
  CBox moved;
  data.m_Bounds.SetFromTransformedBox(moved, transform);
  data.m_Bounds = moved;
  for (CMeshJoint& joint : data.m_Joints) joint.m_Transform = transform.Compose(joint.m_Transform);
}

int32_t FindJointIndex(const CShadedMesh* mesh, uint32_t type) {
  const CShadedMeshData& data = GetShadedMeshData(mesh);
  for (size_t i = 0; i < data.m_Joints.size(); ++i) {
    if (data.m_Joints[i].m_Type == type) return static_cast<int32_t>(i);
  }
  return -1;
}

void CVisibilityNetwork::Build(COctree*, const std::vector<CMeshInstance*>& instances) {
  m_Built = true;
  m_NumInstances = static_cast<uint32_t>(instances.size());
}
