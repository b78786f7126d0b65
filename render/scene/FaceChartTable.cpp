/*
 * Groups a mesh's faces into charts by flooding across seamless edges, and stores or reloads the
 * result. Build assigns a face when it leaves the queue, asking CornerConflictsWithChart whether
 * its corners agree with those the chart already has, and renumbers the charts at the end.
 * m_FaceCharts and m_ChartFaces describe the same grouping from both sides and must change
 * together.
 */
#include "render/scene/FaceChartTable.h"

#include <algorithm>
#include <deque>

#include "core/files/ByteFields.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr uint32_t kNoChart = 0xFFFFFFFF;

}  // namespace

void CFaceChartTable::Release() {
  *this = CFaceChartTable();
}

size_t CFaceChartTable::GetSerializedSize() const {
  size_t faces = 0;
  for (const std::vector<uint32_t>& chart : m_ChartFaces) faces += chart.size();
  // Two faces in one chart take 8 + 8 + 4 + 8 = 28 bytes: the header, a chart per face, a size per
  // chart and the face lists.
  return 8 + 4 * size_t(m_FaceCount) + 4 * m_ChartFaces.size() + 4 * faces;
}

void CFaceChartTable::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, m_FaceCount);
  bytefields::PutU32(out, GetChartCount());
  for (uint32_t f = 0; f < m_FaceCount; ++f) {
    // Pads with the no-chart value when the array is shorter than the face count, so the written
    // length still matches the header.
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
  // Both counts have been checked against the bytes left, so a corrupt header cannot cause a huge
  // allocation here.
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
  // This must precede the resizing below: once the sizes add up to the face count, they are
  // bounded by the data as well.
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

bool CFaceChartTable::CornersMatch(const CShadedMesh& mesh, uint32_t face1, uint32_t corner1, uint32_t face2,
                                   uint32_t corner2) {
  // Out-of-range faces or corners count as a mismatch, which keeps the lookups below within
  // bounds.
  if (face1 >= mesh.m_Faces.size() || face2 >= mesh.m_Faces.size() || face1 >= mesh.m_FaceIndices.size() ||
      face2 >= mesh.m_FaceIndices.size() || corner1 > 2 || corner2 > 2) {
    return false;
  }
  const MeshCorner& a = mesh.m_Faces[face1].m_Corners[corner1];
  const MeshCorner& b = mesh.m_Faces[face2].m_Corners[corner2];
  if (mesh.m_FaceIndices[face1].m_Vertices[corner1] != mesh.m_FaceIndices[face2].m_Vertices[corner2] ||
      a.m_TexCoord != b.m_TexCoord || a.m_Normal != b.m_Normal || a.m_Colour != b.m_Colour) {
    return false;
  }
  for (const auto& layer : mesh.m_DataLayers) {
    // Empty layer slots are skipped, but a layer too short to hold either face counts as a
    // mismatch.
    if (!layer) continue;
    if (face1 >= layer->m_Faces.size() || face2 >= layer->m_Faces.size()) return false;
    if (layer->m_Faces[face1].m_Elements[corner1] != layer->m_Faces[face2].m_Elements[corner2]) return false;
  }
  return true;
}

bool CFaceChartTable::CornerConflictsWithChart(const CShadedMesh& mesh, uint32_t face, uint32_t corner,
                                               uint32_t chart) const {
  std::vector<const MeshHalfEdge*> ring;
  mesh.CollectVertexRing(ring, mesh.GetCornerHalfEdge(face, corner));
  for (const MeshHalfEdge* h : ring) {
    // Ring faces outside the table or in other charts do not matter; a conflict needs a differing
    // corner in this very chart.
    if (h->m_Face >= m_FaceCharts.size() || m_FaceCharts[h->m_Face] != chart) continue;
    if (!CornersMatch(mesh, face, corner, h->m_Face, mesh.GetCornerOfHalfEdge(h))) return true;
  }
  return false;
}

void CFaceChartTable::Build(CShadedMesh& mesh) {
  Release();
  mesh.BuildMeshAdjacency();
  const uint32_t F = uint32_t(std::min<size_t>(mesh.m_FaceCount, mesh.m_FaceIndices.size()));
  m_FaceCount = F;
  m_FaceCharts.assign(F, kNoChart);
  std::vector<uint32_t> keys;
  std::deque<uint32_t> queue;
  for (uint32_t i = 0; i < F; ++i) {
    if (m_FaceCharts[i] != kNoChart) continue;
    // Each face still without a chart seeds a new flood, so by the end of this loop all F faces
    // have one.
    queue.assign(1, i);
    while (!queue.empty()) {
      const uint32_t f = queue.front();
      queue.pop_front();
      // Several neighbours may have queued the same face before it was handled.
      if (m_FaceCharts[f] != kNoChart) continue;
      // chosen is the chart the face will join; second remembers another candidate in case a seam
      // rules out the first.
      uint32_t chosen = kNoChart;
      uint32_t second = kNoChart;
      for (uint32_t c = 0; c < 3; ++c) {
        const MeshHalfEdge* h = mesh.GetCornerHalfEdge(f, c);
        const int32_t across = mesh.GetFaceAcross(f, c);
        if (h == nullptr || across < 0 || uint32_t(across) >= F) continue;
        const uint32_t n = uint32_t(across);
        const uint32_t g = m_FaceCharts[n];
        const bool seamless = mesh.IsSeamlessEdge(h);
        if (g == kNoChart) {
          // The neighbour is merely queued: its own turn decides whether it joins this chart.
          if (seamless) queue.push_back(n);
        } else if (seamless) {
          bool conflicts = false;
          // All three corners are tested, since the face may meet the chart at a vertex away from
          // the shared edge.
          for (uint32_t k = 0; k < 3 && !conflicts; ++k) conflicts = CornerConflictsWithChart(mesh, f, k, g);
          if (conflicts) continue;
          if (chosen == kNoChart) {
            chosen = g;
          } else if (g != chosen) {
            second = g;
          }
        } else {
          // A seam to that chart: the face must not join it.
          if (second == g) second = kNoChart;
          // If corners 0 and 1 offered charts 3 and 5 and corner 2 is a seam to 3, chosen moves on
          // to 5.
          if (chosen == g) {
            chosen = second;
            second = kNoChart;
          }
        }
      }
      if (chosen != kNoChart) {
        m_FaceCharts[f] = chosen;
        m_ChartFaces[chosen].push_back(f);
      } else {
        m_FaceCharts[f] = uint32_t(m_ChartFaces.size());
        m_ChartFaces.push_back({f});
        // keys runs parallel to m_ChartFaces. A face without a record gets the largest key, so its
        // chart sorts last.
        keys.push_back(f < mesh.m_Faces.size() ? mesh.m_Faces[f].m_Material : kNoChart);
      }
    }
  }
  // Charts in ascending order of the material of their first face; equal
  // materials keep no particular order, so a stable sort serves.
  std::vector<uint32_t> order(m_ChartFaces.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  std::vector<uint32_t> position(order.size());
  std::vector<std::vector<uint32_t>> sorted(order.size());
  for (uint32_t k = 0; k < order.size(); ++k) {
    // order maps new numbers to old ones and position does the reverse: keys 7, 2, 5 give order 1,
    // 2, 0 and position 2, 0, 1.
    position[order[k]] = k;
    sorted[k] = std::move(m_ChartFaces[order[k]]);
  }
  m_ChartFaces = std::move(sorted);
  // The faces still hold the old numbers and must follow the reordered lists.
  for (uint32_t& chart : m_FaceCharts) chart = position[chart];
}
