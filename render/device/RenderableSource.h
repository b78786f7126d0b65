#pragma once
// The part of a drawable source that the renderer reads and writes: its
// shader and where its vertices and triangles lie in the shared buffers.
// Meshes derive from it; the source owns these fields, the renderer fills
// them when it buffers the source.

#include <cstdint>

class CShaderInterface;

inline constexpr int32_t kSourceNotBuffered = -2;
inline constexpr int32_t kSourceWaitingForBuffer = -1;

class CRenderableSource {
 public:
  CRenderableSource() = default;
  CRenderableSource(const CRenderableSource&) = default;
  CRenderableSource& operator=(const CRenderableSource&) = default;
  // A buffered source asks the current renderer to forget it.
  virtual ~CRenderableSource();

  CShaderInterface* m_Shader = nullptr;
  int32_t m_VertexBufferEntry = kSourceNotBuffered;  // -1 waiting, else the entry
  int32_t m_IndexBufferEntry = kSourceNotBuffered;
  uint32_t m_FirstVertex = 0;
  uint32_t m_FirstTriangle = 0;
  uint32_t m_VertexCount = 0;
  uint32_t m_TriangleCount = 0;
  // bit 0 refraction candidate, bit 1 lightmap, bit 2 vertex colour, bit 6
  // wants default-pool buffers
  uint32_t m_SourceFlags = 0;
};
