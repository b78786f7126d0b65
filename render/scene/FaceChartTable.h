#pragma once
// The face charts of a source mesh: connected regions of faces that share
// seamless edges, kept for lightmap unwrapping and saved with the mesh. This
// holds the table and its stored form; building charts from the mesh's
// connectivity comes with the connectivity code.

#include <cstddef>
#include <cstdint>
#include <vector>

class CFaceChartTable {
 public:
  uint32_t m_FaceCount = 0;
  std::vector<uint32_t> m_FaceCharts;               // chart of each face
  std::vector<std::vector<uint32_t>> m_ChartFaces;  // faces of each chart, in joining order

  uint32_t GetChartCount() const { return static_cast<uint32_t>(m_ChartFaces.size()); }
  void Release();

  // Stored form: u32 face count F, u32 chart count K, F u32 charts, K u32
  // chart sizes, then the faces of every chart (F in all).
  size_t GetSerializedSize() const;
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the table left empty) when the stored
  // form does not fit or contradicts itself (a chart number at or beyond K,
  // sizes that do not add up to F, a face number at or beyond F).
  size_t Read(const uint8_t* data, size_t size);
};
