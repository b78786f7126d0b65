#pragma once
// The vertex-buffer sections of a source mesh: which faces and which section
// vertices each section owns, every section vertex as a corner of a face, and
// three vertex positions per face. The optimiser builds it; this holds the
// table and its stored form.

#include <cstddef>
#include <cstdint>
#include <vector>

class CVertexSectionTable {
 public:
  std::vector<uint32_t> m_FirstFaces;     // one per section, then the face count
  std::vector<uint32_t> m_FirstVertices;  // one per section, then the vertex-list length
  std::vector<uint32_t> m_Vertices;       // face x 3 + corner
  std::vector<uint16_t> m_Indices;        // three per face, positions in m_Vertices

  uint32_t GetSectionCount() const {
    return m_FirstFaces.empty() ? 0 : static_cast<uint32_t>(m_FirstFaces.size() - 1);
  }

  // Stored form: u32 counts A, B, C, D, then the first faces (A u32), the
  // first vertices (B u32), the vertex list (C u32) and the index list (D u16).
  size_t GetSerializedSize() const;
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the table left empty) when the stored form
  // does not fit, or when the section lists disagree with each other or with
  // the mesh's face count (a vertex reference beyond it, an index beyond the
  // vertex list, a section's bounds going backwards or past the lists).
  size_t Read(const uint8_t* data, size_t size, uint32_t meshFaceCount);
};
