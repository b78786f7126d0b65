#include "render/scene/MeshInstance.h"

void CShadedMesh::GetJointsOfType(uint32_t type, std::vector<int32_t>& out) const {
  out.clear();
  for (size_t i = 0; i < m_Joints.size(); ++i) {
    if (m_Joints[i].type == type) out.push_back(static_cast<int32_t>(i));
  }
}

void CMeshInstance::Init(CShadedMesh* mesh, const COrientation* parent, int) {
  m_SourceMesh = mesh;
  if (parent != nullptr) m_WorldTransform = *parent;
  m_Attached.clear();
  if (mesh == nullptr) return;
  for (CShadedMesh* child : mesh->m_Children) {
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(child, &m_WorldTransform, 0);
    m_Attached.push_back(std::move(instance));
  }
}

void CMeshInstance::CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive) {
  m_Attachments.clear();
  if (m_SourceMesh != nullptr) {
    for (CShadedMesh* mesh : m_SourceMesh->m_AttachmentMeshes) {
      auto instance = std::make_unique<CMeshInstance>();
      instance->Init(mesh, &m_WorldTransform, 0);
      out.push_back(instance.get());
      m_Attachments.push_back(std::move(instance));
    }
  }
  if (!recursive) return;
  for (auto& attached : m_Attached) attached->CreateAttachments(out, true);
}

void CMeshInstance::GetJointTransform(int32_t joint, COrientation& out) const {
  if (m_SourceMesh == nullptr || joint < 0 || joint >= static_cast<int32_t>(m_SourceMesh->m_Joints.size())) {
    out = COrientation();
    return;
  }
  out = m_WorldTransform.Compose(m_SourceMesh->m_Joints[static_cast<size_t>(joint)].transform);
}

void CMeshInstance::AdvanceControlOps(float seconds) {
  m_OpStack.Advance(seconds);
}

void CMeshInstance::AddKeySequence(const CKeySequenceXForm* sequence, int, int) {
  m_OpStack.AddKeySequence(sequence);
}

void CMeshInstance::SetSourceFlagRecursive(int flag, bool recursive) {
  m_SourceFlag = flag;
  if (!recursive) return;
  for (auto& attached : m_Attached) attached->SetSourceFlagRecursive(flag, true);
}
