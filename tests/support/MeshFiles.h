#pragma once
// Mesh files for fixtures that load meshes by name.

#include <string>

namespace vntest {

// A mesh file of one empty node of the current version, whole tree in the
// file: what a fixture writes where a level or a body loads a mesh by name.
// The trailer follows the record (readers ignore it): files of different
// contents for the same mesh.
void WriteEmptyMeshFile(const std::string& path, const std::string& trailer = "");

}  // namespace vntest
