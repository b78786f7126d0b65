// What a mesh instance does for the renderer's shared buffers: at Init it
// has the renderer build buffers for its source tree and device copies of
// the source's textures, and while a buffered source is drawn it answers the
// renderer's per-section questions (texture, texture transform, material).

#include "render/device/RasterizerInterface.h"
#include "render/scene/MeshInstance.h"

namespace {

// The mesh and every mesh below it that has triangles for the renderer's
// buffers, parents before children. The buffers hold one frame of geometry
// (skinned by the shader's bone palette, texture coordinates moved by the
// shader's texture transform); the drawing path rewrites them when a mesh
// with vertex-animation frames shows another frame.
void CollectBufferedMeshes(CShadedMesh* mesh, std::vector<CRenderableSource*>& out) {
  if (mesh == nullptr) return;
  if (mesh->m_TriangleCount != 0) {
    // The shader is chosen from the palette record, so it must be there
    // before the renderer sees the mesh.
    mesh->UpdateSkinPaletteRecord();
    out.push_back(mesh);
  }
  for (CShadedMesh* child : mesh->m_Children) CollectBufferedMeshes(child, out);
}

}  // namespace

void CMeshInstance::PreloadBuffers() {
  CRasterizerInterface* renderer = GetRasterizer();
  if (renderer == nullptr || m_pSourceMesh == nullptr) return;
  // A mesh left out (no section table, so no triangles for the buffers)
  // stays unbuffered and draws through the render context's own pipeline. The
  // renderer ignores a list whose first source it has seen already, so
  // later instances of the mesh cost nothing here.
  // One list per thread, reused: a level makes thousands of instances.
  thread_local std::vector<CRenderableSource*> sources;
  sources.clear();
  CollectBufferedMeshes(m_pSourceMesh, sources);
  if (!sources.empty()) renderer->PrepareSources(sources);
}

void CMeshInstance::PreloadTextures() {
  CRasterizerInterface* renderer = GetRasterizer();
  if (renderer == nullptr || m_pSourceMesh == nullptr || m_pSourceMesh->m_Root != m_pSourceMesh) return;
  for (uint32_t slot = 0; slot < m_pSourceMesh->GetTextureCount(); ++slot)
    if (CTexture* texture = m_pSourceMesh->GetTexture(slot)) renderer->PrepareTexture(texture);
}

int64_t CMeshInstance::GetSectionMaterialNumber(uint32_t section) const {
  if (m_pSourceMesh == nullptr || !m_pSourceMesh->m_SectionTable) return -1;
  const CVertexSectionTable& table = *m_pSourceMesh->m_SectionTable;
  if (section >= table.GetSectionCount()) return -1;
  const uint32_t face = table.m_FirstFaces[section];
  if (face >= m_pSourceMesh->m_Faces.size()) return -1;
  const uint32_t material = m_pSourceMesh->m_Faces[face].m_Material;
  return material == 0xFFFFFFFFu ? -1 : int64_t(material);
}

const COrientation* CMeshInstance::GetSectionTextureTransform(uint32_t section) const {
  const int64_t material = GetSectionMaterialNumber(section);
  return material >= 0 ? GetTextureTransform(uint32_t(material)) : nullptr;
}

const COrientation* CMeshInstance::GetJointSkinningTransform(int32_t joint) {
  CSkeletonNodeInstance* bone = GetSkeletonBone(joint);
  return bone != nullptr ? &bone->GetSkinMatrix() : nullptr;
}

CMaterial* CMeshInstance::GetSectionMaterial(uint32_t section) const {
  m_SectionMaterial.SetTexture(GetSectionTexture(section));
  m_SectionMaterial.m_TextureTransform = GetSectionTextureTransform(section);
  return &m_SectionMaterial;
}
