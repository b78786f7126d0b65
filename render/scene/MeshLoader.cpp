#include "render/scene/MeshLoader.h"

#include <memory>

#include "render/scene/ShadedMesh.h"

CShadedMesh* LoadShadedMesh(const char* path, int32_t mipLevelsToDrop) {
  if (path == nullptr) return nullptr;
  auto mesh = std::make_unique<CShadedMesh>();
  // The textures are decoded as they load: the renderer makes its device
  // copies from their texels and does not go back to the file for them.
  if (!mesh->Load(path, nullptr, uint32_t(mipLevelsToDrop), false, true, true)) return nullptr;
  mesh->m_MipLevelsToDrop = mipLevelsToDrop;
  return mesh.release();
}

void DeleteShadedMesh(CShadedMesh* mesh) {
  delete mesh;
}

const char* GetShadedMeshFileName(const CShadedMesh* mesh) {
  return mesh != nullptr ? mesh->m_FileName.c_str() : "";
}
