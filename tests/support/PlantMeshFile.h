#pragma once
// A plant mesh file for fixtures, fuzz targets and benchmarks that place
// plants: one face, 2 units wide and 4 tall (or the height given), standing
// on its origin.

#include <string>

#include "render/scene/ShadedMesh.h"

namespace vntest {

inline bool WritePlantMeshFile(const std::string& path, float height = 4.0f, const char* name = "plant") {
  CShadedMesh mesh;
  mesh.Init(name, 3, 1, 0, 1, 0, 1);
  mesh.m_AllPositions[0] = C3DVector(-1, -1, 0);
  mesh.m_AllPositions[1] = C3DVector(1, -1, 0);
  mesh.m_AllPositions[2] = C3DVector(0, 1, height);
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  return mesh.Save(path.c_str());
}

}  // namespace vntest
