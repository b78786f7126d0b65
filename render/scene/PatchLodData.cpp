/*
 * Turns the patch surface data into a flat byte form and back. The form is a head with four table
 * counts, three tables of fixed-size records, then the extra records, each followed by its own
 * sub-records. GetSerializedSize, Write and Read each spell out this layout, so a change to one
 * has to be made in the others. Read also checks the indices between the tables, because
 * evaluation and tessellation rely on them.
 */
#include "render/scene/PatchLodData.h"

#include "core/files/ByteFields.h"

namespace {

// The header word, six words and four counts: 4 + 24 + 16 = 44.
constexpr size_t kHeadBytes = 44;
// Ten words of fields and three for the sub-records' extent: 13 * 4 = 52. The sub-records come on
// top.
constexpr size_t kExtraBytes = 52;

}  // namespace

size_t CPatchLodData::GetSerializedSize() const {
  size_t size = kHeadBytes + sizeof(PatchLodControlPoint) * m_ControlPoints.size() +
                sizeof(PatchRecord) * m_Patches.size() + sizeof(PatchMaterialRecord) * m_Materials.size();
  for (const PatchExtraRecord& extra : m_Extras) {
    size += kExtraBytes + sizeof(PatchExtraSubRecord) * extra.m_SubRecords.size();
  }
  return size;
}

void CPatchLodData::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, m_Header);
  for (uint32_t word : m_Words) bytefields::PutU32(out, word);
  bytefields::PutU32(out, uint32_t(m_ControlPoints.size()));
  bytefields::PutU32(out, uint32_t(m_Patches.size()));
  bytefields::PutU32(out, uint32_t(m_Materials.size()));
  bytefields::PutU32(out, uint32_t(m_Extras.size()));
  bytefields::PutBytes(out, m_ControlPoints.data(), sizeof(PatchLodControlPoint) * m_ControlPoints.size());
  bytefields::PutBytes(out, m_Patches.data(), sizeof(PatchRecord) * m_Patches.size());
  bytefields::PutBytes(out, m_Materials.data(), sizeof(PatchMaterialRecord) * m_Materials.size());
  for (const PatchExtraRecord& extra : m_Extras) {
    for (uint32_t word : extra.m_Words) bytefields::PutU32(out, word);
    bytefields::PutU32(out, extra.m_FirstFace);
    bytefields::PutU32(out, extra.m_EndFace);
    bytefields::PutU32(out, extra.m_MoreWords[0]);
    bytefields::PutU32(out, extra.m_MoreWords[1]);
    // The sub-records' extent, as a start and an end offset, and a word no
    // reader uses.
    const uint32_t extent = uint32_t(sizeof(PatchExtraSubRecord) * extra.m_SubRecords.size());
    bytefields::PutU32(out, 0);
    bytefields::PutU32(out, extent);
    bytefields::PutU32(out, extent);
    bytefields::PutBytes(out, extra.m_SubRecords.data(), extent);
  }
}

size_t CPatchLodData::Read(const uint8_t* data, size_t size) {
  *this = CPatchLodData();
  bytefields::Cursor in(data, size);
  // A failure empties the object again, so tables filled before it do not survive.
  const auto fail = [this]() {
    *this = CPatchLodData();
    return size_t(0);
  };
  m_Header = in.U32();
  for (uint32_t& word : m_Words) word = in.U32();
  const uint32_t points = in.U32(), patches = in.U32(), materials = in.U32(), extras = in.U32();
  if (!in.Ok()) return fail();
  // The counts are held against the bytes left before a table is resized, so a damaged count
  // cannot ask for a huge allocation. Sub-records are not in this sum; each extra record checks
  // its own.
  const size_t fixedBytes = sizeof(PatchLodControlPoint) * size_t(points) +
                            sizeof(PatchRecord) * size_t(patches) +
                            sizeof(PatchMaterialRecord) * size_t(materials) + kExtraBytes * size_t(extras);
  if (fixedBytes > in.Left()) return fail();
  m_ControlPoints.resize(points);
  in.Bytes(m_ControlPoints.data(), sizeof(PatchLodControlPoint) * points);
  m_Patches.resize(patches);
  in.Bytes(m_Patches.data(), sizeof(PatchRecord) * patches);
  m_Materials.resize(materials);
  in.Bytes(m_Materials.data(), sizeof(PatchMaterialRecord) * materials);
  m_Extras.resize(extras);
  for (PatchExtraRecord& extra : m_Extras) {
    for (uint32_t& word : extra.m_Words) word = in.U32();
    extra.m_FirstFace = in.U32();
    extra.m_EndFace = in.U32();
    extra.m_MoreWords[0] = in.U32();
    extra.m_MoreWords[1] = in.U32();
    const uint32_t start = in.U32();
    const uint32_t end = in.U32();
    in.U32();
    // The offsets matter only by their difference: 0 and 72 give two sub-records of 36 bytes,
    // while 0 and 70 fail.
    if (!in.Ok() || end < start || (end - start) % sizeof(PatchExtraSubRecord) != 0) return fail();
    const size_t count = (end - start) / sizeof(PatchExtraSubRecord);
    if (count > in.Left() / sizeof(PatchExtraSubRecord)) return fail();
    extra.m_SubRecords.resize(count);
    in.Bytes(extra.m_SubRecords.data(), sizeof(PatchExtraSubRecord) * count);
  }
  if (!in.Ok()) return fail();

  // Evaluation reads a patch's 16 control points and the tessellation walks
  // its neighbours without further checks.
  for (const PatchRecord& patch : m_Patches) {
    // The highest point index the patch uses: first point 10 and stride 4 give 10 + 12 + 3 = 25,
    // so the table needs 26 points. The 64-bit sum keeps a large first point from wrapping round.
    const uint64_t last = uint64_t(patch.m_FirstControlPoint) + 3 * uint64_t(patch.m_RowStride) + 3;
    if (last >= points) return fail();
    for (uint16_t neighbour : patch.m_Neighbours) {
      if (neighbour != kPatchNoNeighbour && neighbour != kPatchFixedEdge && neighbour >= patches)
        return fail();
    }
    if (patch.m_Material != -1 && (patch.m_Material < 0 || uint32_t(patch.m_Material) >= materials))
      return fail();
  }
  // Bytes behind the last record are no error; the answer tells the caller where they begin.
  return in.Position();
}
