#pragma once
// Reading a baked lightmap back in tests: the colour a side of a mesh got.

#include <cstdint>
#include <cstring>

#include "core/math/3DVector.h"
#include "render/device/Texture.h"
#include "render/scene/ShadedMesh.h"

namespace vntest {

// The lightmap colour at the middle of the lightmap corners of the mesh's
// first face facing the normal; 0 when no face does.
inline uint32_t FaceLightmapColour(const CShadedMesh& mesh, CTexture& map, const C3DVector& normal) {
  const CMeshDataLayer* set = mesh.GetLightmapSet();
  const C3DVector* positions = mesh.GetPositions();
  for (uint32_t f = 0; set != nullptr && f < mesh.m_FaceCount; ++f) {
    const auto& v = mesh.m_FaceIndices[f].m_Vertices;
    if (CSimpleMesh::FaceNormal(positions[v[0]], positions[v[1]], positions[v[2]]).Dot(normal) < 0.99f) continue;
    float u = 0, w = 0;
    for (int c = 0; c < 3; ++c) {
      float uv[2];
      std::memcpy(uv, set->m_Data.data() + size_t(set->m_Faces[f].m_Elements[c]) * set->m_ElementSize, 8);
      u += uv[0] / 3.0f;
      w += uv[1] / 3.0f;
    }
    uint32_t colour = 0;
    map.SamplePixel(colour, u, w);
    return colour;
  }
  return 0u;
}

}  // namespace vntest
