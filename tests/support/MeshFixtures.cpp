/*
 * Fills meshes with simple geometry directly in memory. Both builders set the positions first,
 * then the face corners, and call UpdateBounds last so that it sees the finished shape. Corner
 * order decides which way a face looks, so it must be kept when the tables are edited.
 */
#include "MeshFixtures.h"

#include <cstdint>

#include "render/scene/ShadedMesh.h"

namespace vntest {

void BuildBoxMesh(CShadedMesh& mesh, const CBox& box) {
  mesh.m_VertexCount = 8;
  mesh.m_FaceCount = 12;
  mesh.m_FrameCount = 1;
  mesh.m_CurrentFrame = 0;
  mesh.m_AllPositions.assign(8, C3DVector());
  // Normals left from an earlier shape would not belong to the new faces.
  mesh.m_AllFaceNormals.clear();
  mesh.m_FaceIndices.assign(12, MeshFaceIndices());
  mesh.m_Faces.assign(12, MeshFace());
  for (uint32_t v = 0; v < 8; ++v) {
    // The bits of the index pick the corner: vertex 5 (binary 101) is max x, min y, max z.
    mesh.m_AllPositions[v].Set((v & 1) != 0 ? box.max.x : box.min.x, (v & 2) != 0 ? box.max.y : box.min.y,
                               (v & 4) != 0 ? box.max.z : box.min.z);
  }
  // Two triangles per side, corners in the order whose normal (third minus
  // first crossed with second minus first) points out of the box.
  const uint16_t faces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                                 {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
  for (uint32_t f = 0; f < 12; ++f)
    for (uint32_t c = 0; c < 3; ++c) mesh.m_FaceIndices[f].m_Vertices[c] = faces[f][c];
  mesh.UpdateBounds();
}

std::unique_ptr<CShadedMesh> MakeGroundMesh(float half, float z, bool flipped) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->Init("ground", 4, 2, 0, 0, 4, 1);
  mesh->SetFilePath("ground");
  mesh->m_AllPositions[0].Set(-half, -half, z);
  mesh->m_AllPositions[1].Set(half, -half, z);
  mesh->m_AllPositions[2].Set(-half, half, z);
  mesh->m_AllPositions[3].Set(half, half, z);
  const uint16_t up[2][3] = {{0, 2, 1}, {1, 2, 3}};
  for (int f = 0; f < 2; ++f) {
    // Reversing the corners turns the normal over: 0, 2, 1 faces up, 1, 2, 0 faces down.
    for (int c = 0; c < 3; ++c) mesh->m_FaceIndices[f].m_Vertices[c] = up[f][flipped ? 2 - c : c];
    mesh->m_Faces[f].m_Material = 0;
  }
  mesh->UpdateBounds();
  return mesh;
}

}  // namespace vntest
