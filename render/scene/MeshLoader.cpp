#include "render/scene/MeshLoader.h"

#include <string>

#include "core/files/FileUtils.h"
#include "render/scene/LevelSceneStandIn.h"
#include "render/scene/MeshInstance.h"

CShadedMesh* LoadShadedMesh(const char* path, int32_t mipLevelsToDrop) {
  if (path == nullptr) return nullptr;
  uint32_t size = 0;
  uint8_t* bytes = ReadFileRange(path, &size, 0);
  if (bytes == nullptr) return nullptr;
  ReleaseFileBuffer(bytes);
  auto* mesh = new CShadedMesh();
  mesh->m_FileName = path;
  mesh->m_MipLevelsToDrop = mipLevelsToDrop;
  return mesh;
}

void DeleteShadedMesh(CShadedMesh* mesh) {
  // A later mesh at the same address must not inherit this one's record.
  ForgetShadedMeshData(mesh);
  delete mesh;
}

const char* GetShadedMeshFileName(const CShadedMesh* mesh) {
  return mesh != nullptr ? mesh->m_FileName.c_str() : "";
}
