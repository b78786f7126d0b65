#include "render/scene/LevelSceneStandIn.h"

#include <unordered_map>

#include "render/scene/MeshInstance.h"

namespace {
std::unordered_map<const CShadedMesh*, CShadedMeshData>& MeshTable() {
  static std::unordered_map<const CShadedMesh*, CShadedMeshData> table;
  return table;
}
std::unordered_map<const CMeshInstance*, CMeshInstanceState>& InstanceTable() {
  static std::unordered_map<const CMeshInstance*, CMeshInstanceState> table;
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

CMeshInstanceState& GetMeshInstanceState(const CMeshInstance* instance) {
  return InstanceTable()[instance];
}

CMeshInstance* CreateMeshInstance(CShadedMesh* mesh, CMeshInstance* parent) {
  auto* instance = new CMeshInstance();
  // The trigger and effect readers find the joint records through it.
  instance->m_SourceMesh = mesh;
  CMeshInstanceState& state = GetMeshInstanceState(instance);
  state.m_Mesh = mesh;
  state.m_Parent = parent;
  return instance;
}

void DeleteMeshInstance(CMeshInstance* instance) {
  if (instance == nullptr) return;
  auto found = InstanceTable().find(instance);
  if (found != InstanceTable().end()) {
    std::vector<std::pair<std::string, CMeshInstance*>> attached;
    attached.swap(found->second.m_Attached);
    InstanceTable().erase(found);
    for (auto& entry : attached) DeleteMeshInstance(entry.second);
  }
  delete instance;
}

COrientation GetMeshInstanceWorldTransform(const CMeshInstance* instance) {
  const CMeshInstanceState& state = GetMeshInstanceState(instance);
  if (state.m_Parent == nullptr) return state.m_Local;
  return GetMeshInstanceWorldTransform(state.m_Parent).Compose(state.m_Local);
}

CBox GetMeshInstanceBounds(const CMeshInstance* instance, bool includeAttached) {
  const CMeshInstanceState& state = GetMeshInstanceState(instance);
  CBox box;
  if (state.m_Mesh != nullptr) GetShadedMeshData(state.m_Mesh).m_Bounds.SetFromTransformedBox(box, GetMeshInstanceWorldTransform(instance));
  if (includeAttached) {
    for (const auto& entry : state.m_Attached) {
      if (entry.second != nullptr) box.Union(GetMeshInstanceBounds(entry.second, true));
    }
  }
  return box;
}

CMeshInstance* FindAttachedInstance(const CMeshInstance* instance, const char* jointName) {
  if (jointName == nullptr) return nullptr;
  for (const auto& entry : GetMeshInstanceState(instance).m_Attached) {
    if (entry.first == jointName) return entry.second;
  }
  return nullptr;
}

void SetMeshInstanceVisible(CMeshInstance* instance, bool visible, bool recursive) {
  CMeshInstanceState& state = GetMeshInstanceState(instance);
  state.m_Visible = visible;
  if (!recursive) return;
  for (auto& entry : state.m_Attached) {
    if (entry.second != nullptr) SetMeshInstanceVisible(entry.second, visible, true);
  }
}

uint32_t CountLightJoints(const CMeshInstance* instance) {
  const CMeshInstanceState& state = GetMeshInstanceState(instance);
  if (state.m_Mesh == nullptr) return 0;
  uint32_t count = 0;
  for (const CMeshJoint& joint : GetShadedMeshData(state.m_Mesh).m_Joints) count += joint.m_Type == kJointLight;
  return count;
}

void AdvanceMeshInstance(CMeshInstance* instance, float seconds) {
  GetMeshInstanceState(instance).m_AnimationTime += seconds;
}

CEnvironmentContext::CEnvironmentContext() = default;

CEnvironmentContext::~CEnvironmentContext() = default;

void CVisibilityNetwork::Build(COctree*, const std::vector<CMeshInstance*>& instances) {
  m_Built = true;
  m_NumInstances = static_cast<uint32_t>(instances.size());
}
