/*
 * Loads, ticks, draws and frees one screen mesh together with its attached instances and their
 * effects. LoadMesh clears first, which drops the previous mesh; Tick and Render then visit the
 * main mesh, the extra meshes and the attach objects in that order. An instance with no source
 * mesh is still ticked but not drawn.
 */
#include "editors/ui3d/UIMeshCarrier.h"

#include <strings.h>

#include "core/ui3d/JointProperty.h"
#include "framework/attach/AttachObject.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"

CUIMeshCarrier::CUIMeshCarrier() = default;

CUIMeshCarrier::~CUIMeshCarrier() {
  Clear();
}

void CUIMeshCarrier::LoadMesh(const char* path) {
  Clear();
  m_MeshPath = path != nullptr ? path : "";
  m_Mesh = std::make_unique<CMeshInstance>();
  m_Mesh->InitFromMeshName(m_MeshPath.c_str(), nullptr, nullptr);
  std::vector<CMeshInstance*> made;
  m_Mesh->CreateAttachments(made, true);
  for (CMeshInstance* instance : made) {
    // CreateAttachments hands back plain pointers; the carrier owns the instances from here on.
    m_ExtraMeshes.emplace_back(instance);
    LoadAttachEffects(instance);
  }
  LoadAttachEffects(m_Mesh.get());
  // 600 x 0.033 gives 19.8 seconds of effect time. Only the attach objects advance here; the
  // meshes' own operations do not move on.
  for (int32_t i = 0; i < kPreRollTicks; ++i) TickAttachObjects(kPreRollTick);
}

void CUIMeshCarrier::Clear() {
  DeleteAttachObjects();
  // Attached instances before the mesh they hang on.
  for (auto& extra : m_ExtraMeshes) extra->Detach();
  m_ExtraMeshes.clear();
  if (m_Mesh != nullptr) m_Mesh->Detach();
  m_Mesh.reset();
}

void CUIMeshCarrier::Tick(float dt) {
  if (m_Mesh != nullptr) m_Mesh->AdvanceOperations(dt);
  for (auto& extra : m_ExtraMeshes) extra->AdvanceOperations(dt);
  TickAttachObjects(dt);
}

void CUIMeshCarrier::Render(CRenderContext* context) {
  if (context == nullptr) return;
  if (m_Mesh != nullptr && m_Mesh->m_pSourceMesh != nullptr) context->DrawMesh(m_Mesh.get());
  for (auto& extra : m_ExtraMeshes)
    if (extra->m_pSourceMesh != nullptr) context->DrawMesh(extra.get());
  for (CAttachObject* object : m_AttachObjects) object->Render(context);
}

const char* CUIMeshCarrier::GetAttachLocation() {
  if (!m_LocationName.empty()) return m_LocationName.c_str();
  const CShadedMesh* mesh = m_Mesh != nullptr ? m_Mesh->m_pSourceMesh : nullptr;
  if (mesh == nullptr) return nullptr;
  std::string type;
  for (uint32_t j = 0; j < mesh->GetNumJoints(); ++j) {
    // Here an underscore is not read as a space.
    if (!GetJointProperty(mesh->GetJointData(j), "type", &type) || strcasecmp(type.c_str(), "attach to") != 0)
      continue;
    // Filled in only by this search: until it has found the joint, GetLocationTransform gives the
    // default-constructed value.
    m_LocationTransform = mesh->m_Joints[j].GetOrientation();
    GetJointProperty(mesh->GetJointData(j), "location", &m_LocationName);
    return m_LocationName.c_str();
  }
  return nullptr;
}
