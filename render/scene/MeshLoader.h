#pragma once
// What the resource table asks of the scene code's source meshes: a mesh
// loaded from its file (no parent, the mip levels to drop as the detail
// level, read through the last-file cache, textures loaded), and deletion.

#include <cstdint>

class CShadedMesh;

// A new mesh loaded from the path, or null (the failed mesh is deleted).
CShadedMesh* LoadShadedMesh(const char* path, int32_t mipLevelsToDrop);
void DeleteShadedMesh(CShadedMesh* mesh);

// The file a mesh was loaded from (for diagnostics and tests).
const char* GetShadedMeshFileName(const CShadedMesh* mesh);
