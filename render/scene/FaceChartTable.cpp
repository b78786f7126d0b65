#include "render/scene/FaceChartTable.h"

#include "core/files/ByteFields.h"

void CFaceChartTable::Release() {
  *this = CFaceChartTable();
}

size_t CFaceChartTable::GetSerializedSize() const {
  size_t faces = 0;
  for (const std::vector<uint32_t>& chart : m_ChartFaces) faces += chart.size();
  return 8 + 4 * size_t(m_FaceCount) + 4 * m_ChartFaces.size() + 4 * faces;
}

void CFaceChartTable::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, m_FaceCount);
  bytefields::PutU32(out, GetChartCount());
  for (uint32_t f = 0; f < m_FaceCount; ++f) {
    bytefields::PutU32(out, f < m_FaceCharts.size() ? m_FaceCharts[f] : 0xFFFFFFFFu);
  }
  for (const std::vector<uint32_t>& chart : m_ChartFaces) bytefields::PutU32(out, uint32_t(chart.size()));
  for (const std::vector<uint32_t>& chart : m_ChartFaces) {
    for (uint32_t face : chart) bytefields::PutU32(out, face);
  }
}

size_t CFaceChartTable::Read(const uint8_t* data, size_t size) {
  Release();
  bytefields::Cursor in(data, size);
  const uint32_t faces = in.U32();
  const uint32_t charts = in.U32();
  const auto fail = [this]() {
    Release();
    return size_t(0);
  };
  // F appears twice (charts of faces, faces of charts), K once.
  if (!in.Ok() || faces > in.Left() / 8 || charts > (in.Left() - 8 * size_t(faces)) / 4) return fail();
  m_FaceCount = faces;
  m_FaceCharts.resize(faces);
  for (uint32_t& chart : m_FaceCharts) {
    chart = in.U32();
    if (chart >= charts) return fail();
  }
  m_ChartFaces.resize(charts);
  std::vector<uint32_t> sizes(charts);
  size_t total = 0;
  for (uint32_t& count : sizes) {
    count = in.U32();
    total += count;
  }
  if (total != faces) return fail();
  for (uint32_t k = 0; k < charts; ++k) {
    m_ChartFaces[k].resize(sizes[k]);
    for (uint32_t& face : m_ChartFaces[k]) {
      face = in.U32();
      if (face >= faces) return fail();
    }
  }
  if (!in.Ok()) return fail();
  return in.Position();
}
