/*
 * Gives the resource table a load and unload pair for shaded meshes; the mip drop is read at each
 * load.
 */
#include "render/scene/MeshResources.h"

#include "core/resources/ResourceTable.h"
#include "render/scene/MeshLoader.h"

namespace {

void* LoadMesh(const char* path) {
  return LoadShadedMesh(path, GetMipLevelsToDrop());
}

void UnloadMesh(void* object) {
  DeleteShadedMesh(static_cast<CShadedMesh*>(object));
}

}  // namespace

void RegisterMeshResources() {
  RegisterResourceLoader(kResourceMesh, {LoadMesh, UnloadMesh});
}
