#include "render/scene/MeshInstance.h"

#include "core/text/Tokenizer.h"

void CMeshInstance::Init(CShadedMesh* mesh, const COrientation* parent, int) {
  m_SourceMesh = mesh;
  if (parent != nullptr) m_WorldTransform = *parent;
  m_AttachedInstances.clear();
  m_OwnedAttached.clear();
  if (mesh == nullptr) return;
  for (CShadedMesh* child : mesh->m_Children) {
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(child, &m_WorldTransform, 0);
    m_AttachedInstances.push_back(instance.get());
    m_OwnedAttached.push_back(std::move(instance));
  }
}

void CMeshInstance::CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive) {
  if (m_SourceMesh != nullptr) {
    for (CShadedMesh* mesh : m_SourceMesh->m_AttachmentMeshes) {
      auto* instance = new CMeshInstance();
      instance->Init(mesh, &m_WorldTransform, 0);
      out.push_back(instance);
    }
  }
  if (!recursive) return;
  for (CMeshInstance* attached : m_AttachedInstances) {
    if (attached != nullptr) attached->CreateAttachments(out, true);
  }
}

void CMeshInstance::AdvanceControlOps(float seconds) {
  for (XFormOp& op : m_OpStack.m_Ops) {
    if (op.m_Kind == kXFormOpKeySequence) op.m_Elapsed += seconds;
  }
}

void CMeshInstance::AddKeySequence(CKeySequenceXForm* sequence, int, int) {
  XFormOp op;
  op.m_Kind = kXFormOpKeySequence;
  op.m_Sequence = sequence;
  m_OpStack.Push(op);
}

void CMeshInstance::SetSourceFlagRecursive(int flag, bool recursive) {
  m_SourceFlag = flag;
  if (!recursive) return;
  for (CMeshInstance* attached : m_AttachedInstances) {
    if (attached != nullptr) attached->SetSourceFlagRecursive(flag, true);
  }
}

int32_t CMeshInstance::FindJoint(const char* name) const {
  if (m_SourceMesh == nullptr || name == nullptr) return -1;
  for (size_t i = 0; i < m_SourceMesh->m_JointRecords.size(); ++i) {
    if (EqualNoCase(m_SourceMesh->m_JointRecords[i].m_Name.c_str(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

float CMeshInstance::GetJointOpacity(int32_t joint) const {
  const MeshJointRecord* record = m_SourceMesh != nullptr ? m_SourceMesh->GetJointRecord(joint) : nullptr;
  return record != nullptr ? record->m_Opacity : 0.0f;
}

void CMeshInstance::SetColor(float red, float green, float blue, bool recursive) {
  m_Color[0] = red;
  m_Color[1] = green;
  m_Color[2] = blue;
  if (!recursive) return;
  for (CMeshInstance* attached : m_AttachedInstances) {
    if (attached != nullptr) attached->SetColor(red, green, blue, true);
  }
}
