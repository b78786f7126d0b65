#pragma once
// Mesh files for fixtures that load meshes by name.

#include <string>
#include <vector>

#include "core/math/Box.h"

namespace vntest {

// A mesh file of one empty node of the current version, whole tree in the
// file: what a fixture writes where a level or a body loads a mesh by name.
// The trailer follows the record (readers ignore it): files of different
// contents for the same mesh.
void WriteEmptyMeshFile(const std::string& path, const std::string& trailer = "");

// The same node carrying a patch level-of-detail block (its stored bytes as
// given), as a terrain mesh of loose patches is stored.
void WritePatchMeshFile(const std::string& path, const std::vector<unsigned char>& patchBlock);

// A closed box of the extents (BuildBoxMesh) saved as a current-version
// file, as the tools write meshes: its header carries the box's bounds and
// radius. False when the file cannot be written.
bool WriteBoxMeshFile(const std::string& path, const CBox& box);

}  // namespace vntest
