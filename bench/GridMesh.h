#pragma once
// A 2,000-triangle receiver: a 32 x 32 grid of quads less a few, 1 unit
// apart, centred on the origin in the plane z = 0, its faces looking up.

#include <cstdint>

#include "render/scene/ShadedMesh.h"

namespace vnbench {

inline constexpr uint32_t kGridSide = 32;
inline constexpr uint32_t kGridFaces = 2000;

inline void BuildGridMesh(CShadedMesh& mesh) {
  const uint32_t vertices = (kGridSide + 1) * (kGridSide + 1);
  mesh.Init("grid", vertices, kGridFaces, 0, 0, vertices, 1);
  mesh.SetFilePath("grid");
  for (uint32_t y = 0; y <= kGridSide; ++y)
    for (uint32_t x = 0; x <= kGridSide; ++x)
      mesh.m_AllPositions[y * (kGridSide + 1) + x].Set(float(x) - 16.0f, float(y) - 16.0f, 0.0f);
  uint32_t face = 0;
  for (uint32_t y = 0; y < kGridSide && face < kGridFaces; ++y) {
    for (uint32_t x = 0; x < kGridSide && face < kGridFaces; ++x) {
      const uint16_t v0 = uint16_t(y * (kGridSide + 1) + x), v1 = uint16_t(v0 + 1),
                     v2 = uint16_t(v0 + kGridSide + 1), v3 = uint16_t(v2 + 1);
      // Corners clockwise seen from above: the faces look up.
      const uint16_t tris[2][3] = {{v0, v2, v1}, {v1, v2, v3}};
      for (int t = 0; t < 2 && face < kGridFaces; ++t, ++face)
        for (int c = 0; c < 3; ++c) mesh.m_FaceIndices[face].m_Vertices[c] = tris[t][c];
    }
  }
  mesh.UpdateBounds();
}

}  // namespace vnbench
