#include "render/scene/MeshInstance.h"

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
