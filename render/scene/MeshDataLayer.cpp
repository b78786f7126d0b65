/*
 * Builds a mesh's per-corner layer with unshared elements and moves it to and from its stored
 * bytes. Write and Read must agree field for field: seven 32-bit words, the element bytes, then
 * the face records. Read measures the counts against the bytes left before it sizes either table.
 */
#include "render/scene/MeshDataLayer.h"

#include "core/files/ByteFields.h"

CMeshDataLayer::CMeshDataLayer(uint32_t kind, uint32_t components, uint32_t faceCount)
    : m_CornerCount(3 * faceCount),
      m_FaceCount(faceCount),
      m_Kind(kind == kKindByte ? kKindByte : kKindFloat) {
  m_ElementSize = m_Kind == kKindByte ? components : 4 * components;
  m_Data.assign(size_t(m_CornerCount) * m_ElementSize, 0);
  m_Faces.resize(faceCount);
  // Face 2 gets elements 6, 7 and 8: no two corners share an element until the layer is welded.
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (uint32_t c = 0; c < 3; ++c) m_Faces[f].m_Elements[c] = uint16_t(3 * f + c);
  }
}

void CMeshDataLayer::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, m_CornerCount);
  bytefields::PutU32(out, uint32_t(m_Faces.size()));
  bytefields::PutU32(out, m_Kind);
  bytefields::PutU32(out, m_ElementSize);
  bytefields::PutF32(out, m_Range);
  bytefields::PutF32(out, m_InverseRange);
  bytefields::PutU32(out, m_LightmapCount);
  bytefields::PutBytes(out, m_Data.data(), m_Data.size());
  bytefields::PutBytes(out, m_Faces.data(), 8 * m_Faces.size());
}

size_t CMeshDataLayer::Read(const uint8_t* data, size_t size) {
  *this = CMeshDataLayer();
  bytefields::Cursor in(data, size);
  const uint32_t corners = in.U32();
  const uint32_t faces = in.U32();
  const uint32_t kind = in.U32();
  const uint32_t elementSize = in.U32();
  const float range = in.F32();
  const float inverseRange = in.F32();
  const uint32_t reserved = in.U32();
  const auto fail = [this]() {
    *this = CMeshDataLayer();
    return size_t(0);
  };
  if (!in.Ok()) return fail();
  // The counts are tested by division, so that a huge one cannot overflow a product. With 100
  // bytes left, 6 elements of 8 bytes take 48, and the other 52 hold at most 6 faces.
  if (elementSize != 0 && corners > in.Left() / elementSize) return fail();
  const size_t dataBytes = size_t(corners) * elementSize;
  if (faces > (in.Left() - dataBytes) / 8) return fail();
  m_CornerCount = corners;
  m_FaceCount = faces;
  m_Kind = kind;
  m_ElementSize = elementSize;
  m_Range = range;
  m_InverseRange = inverseRange;
  m_LightmapCount = reserved;
  m_Data.resize(dataBytes);
  in.Bytes(m_Data.data(), dataBytes);
  m_Faces.resize(faces);
  in.Bytes(m_Faces.data(), 8 * size_t(faces));
  // Faces index the element table directly, so a single index past its end empties the whole
  // layer.
  for (const MeshLayerFace& face : m_Faces) {
    for (uint16_t element : face.m_Elements) {
      if (element >= corners) return fail();
    }
  }
  if (!in.Ok()) return fail();
  return in.Position();
}
