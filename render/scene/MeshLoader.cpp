#include "render/scene/MeshLoader.h"

#include <memory>

#include "render/scene/ShadedMesh.h"

CShadedMesh* LoadShadedMesh(const char* path, int32_t mipLevelsToDrop) {
  if (path == nullptr) return nullptr;
  auto mesh = std::make_unique<CShadedMesh>();
  if (!mesh->Load(path, nullptr, uint32_t(mipLevelsToDrop), false, true, false)) return nullptr;
  mesh->m_MipLevelsToDrop = mipLevelsToDrop;
  return mesh.release();
}

void DeleteShadedMesh(CShadedMesh* mesh) {
  delete mesh;
}

const char* GetShadedMeshFileName(const CShadedMesh* mesh) {
  return mesh != nullptr ? mesh->m_FileName.c_str() : "";
}
