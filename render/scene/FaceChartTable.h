#pragma once
// The face charts of a source mesh: connected regions of faces that share
// seamless edges, kept for lightmap unwrapping and saved with the mesh.

#include <cstddef>
#include <cstdint>
#include <vector>

class CShadedMesh;

class CFaceChartTable {
 public:
  uint32_t m_FaceCount = 0;
  std::vector<uint32_t> m_FaceCharts;               // chart of each face
  std::vector<std::vector<uint32_t>> m_ChartFaces;  // faces of each chart, in joining order

  uint32_t GetChartCount() const { return static_cast<uint32_t>(m_ChartFaces.size()); }
  void Release();

  // Grows charts across seamless edges, face by face, from the mesh's
  // half-edges (built when absent); charts are numbered by the material of
  // their first face.
  void Build(CShadedMesh& mesh);
  // True when a face of the chart around the corner's vertex uses a corner
  // there that could not share a vertex with this one.
  bool CornerConflictsWithChart(const CShadedMesh& mesh, uint32_t face, uint32_t corner,
                                uint32_t chart) const;
  // Two corners may share one section vertex: same position, texture
  // coordinate, normal, colour and element of every data layer.
  static bool CornersMatch(const CShadedMesh& mesh, uint32_t face1, uint32_t corner1, uint32_t face2,
                           uint32_t corner2);

  // Stored form: u32 face count F, u32 chart count K, F u32 charts, K u32
  // chart sizes, then the faces of every chart (F in all).
  size_t GetSerializedSize() const;
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the table left empty) when the stored
  // form does not fit or contradicts itself (a chart number at or beyond K,
  // sizes that do not add up to F, a face number at or beyond F).
  size_t Read(const uint8_t* data, size_t size);
};
