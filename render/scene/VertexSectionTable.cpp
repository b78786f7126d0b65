/*
 * Sizes, writes and reads the stored form of the section table; the three must agree on four
 * counts followed by four lists. Read accepts a block when its sizes, bounds and references agree,
 * and empties the table on failure, so a caller does not see a half-read one.
 */
#include "render/scene/VertexSectionTable.h"

#include "core/files/ByteFields.h"

// One section of two faces and four vertices takes 16 + 4 x (2 + 2 + 4) + 2 x 6 = 60 bytes.
size_t CVertexSectionTable::GetSerializedSize() const {
  return 16 + 4 * (m_FirstFaces.size() + m_FirstVertices.size() + m_Vertices.size()) + 2 * m_Indices.size();
}

void CVertexSectionTable::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, uint32_t(m_FirstFaces.size()));
  bytefields::PutU32(out, uint32_t(m_FirstVertices.size()));
  bytefields::PutU32(out, uint32_t(m_Vertices.size()));
  bytefields::PutU32(out, uint32_t(m_Indices.size()));
  for (uint32_t v : m_FirstFaces) bytefields::PutU32(out, v);
  for (uint32_t v : m_FirstVertices) bytefields::PutU32(out, v);
  for (uint32_t v : m_Vertices) bytefields::PutU32(out, v);
  for (uint16_t v : m_Indices) bytefields::PutU16(out, v);
}

namespace {

// Section bounds: non-decreasing, starting at 0 (or empty).
bool Ascending(const std::vector<uint32_t>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0 ? list[i] != 0 : list[i] < list[i - 1]) return false;
  }
  return true;
}

}  // namespace

size_t CVertexSectionTable::Read(const uint8_t* data, size_t size, uint32_t meshFaceCount) {
  *this = CVertexSectionTable();
  bytefields::Cursor in(data, size);
  const uint32_t a = in.U32(), b = in.U32(), c = in.U32(), d = in.U32();
  const auto fail = [this]() {
    *this = CVertexSectionTable();
    return size_t(0);
  };
  if (!in.Ok()) return fail();
  const size_t need = 4 * (size_t(a) + b + c) + 2 * size_t(d);
  // Each count is held to the bytes left before any list is resized, so a huge count neither asks
  // for memory nor slips through in a wrapped sum.
  if (a > in.Left() / 4 || b > in.Left() / 4 || c > in.Left() / 4 || d > in.Left() / 2 || need > in.Left()) {
    return fail();
  }
  const auto readList = [&in](std::vector<uint32_t>& list, uint32_t count) {
    list.resize(count);
    for (uint32_t& v : list) v = in.U32();
  };
  readList(m_FirstFaces, a);
  readList(m_FirstVertices, b);
  readList(m_Vertices, c);
  m_Indices.resize(d);
  for (uint16_t& v : m_Indices) v = in.U16();
  if (!in.Ok()) return fail();

  // The renderer walks these lists without checks of its own.
  if (a != b || !Ascending(m_FirstFaces) || !Ascending(m_FirstVertices)) return fail();
  // The last entries are closing bounds and must meet the real ends of the lists.
  if (a != 0 && (m_FirstFaces.back() != meshFaceCount || m_FirstVertices.back() != c)) return fail();
  if (d != 3 * size_t(a != 0 ? meshFaceCount : 0)) return fail();
  for (uint32_t v : m_Vertices) {
    // A reference of 7 is corner 1 of face 2.
    if (v / 3 >= meshFaceCount) return fail();
  }
  // The bounds checked above keep i within m_Indices, so this loop must follow them. Written as s
  // + 1 < a, it does not wrap for an empty table.
  for (uint32_t s = 0; s + 1 < a; ++s) {
    for (size_t i = 3 * size_t(m_FirstFaces[s]); i < 3 * size_t(m_FirstFaces[s + 1]); ++i) {
      if (m_Indices[i] < m_FirstVertices[s] || m_Indices[i] >= m_FirstVertices[s + 1]) return fail();
    }
  }
  return in.Position();
}
