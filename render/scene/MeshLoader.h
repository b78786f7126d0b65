#pragma once
// What the resource table asks of the scene code's source meshes:
// CShadedMesh::Create, CShadedMesh::Load (path, 0, mip levels to drop, false,
// true, false) and deletion through the mesh's destructor.
//
// Stand-in until source meshes exist: a mesh loads when its file can be read
// and keeps only its file name.

#include <cstdint>

class CShadedMesh;

// A new mesh loaded from the path, or null (the failed mesh is deleted).
CShadedMesh* LoadShadedMesh(const char* path, int32_t mipLevelsToDrop);
void DeleteShadedMesh(CShadedMesh* mesh);

// The file a mesh was loaded from (for diagnostics and tests).
const char* GetShadedMeshFileName(const CShadedMesh* mesh);
