/*
 * Reads a grid of voxel cells from a byte buffer. The grid header gives the version and
 * dimensions, and each cell follows in sequence with its own header, two kinds of fixed-size
 * records and a set of word lists. A single cursor runs through it all, so fields must be read in
 * file order, and each count is checked against the bytes left before storage is made for it.
 */
#include "render/scene/VoxelGrid.h"

#include <cstring>

#include "core/files/ByteFields.h"

namespace {

using bytefields::Cursor;
using bytefields::U16;
using bytefields::U32;

constexpr size_t kGridHeaderBytes = 28;
constexpr size_t kCellHeaderBytes = 24;

// Does no bounds check; the caller must have made sure that four bytes are left.
uint32_t TakeU32(Cursor& in) {
  const uint32_t value = U32(in.Here());
  in.Skip(4);
  return value;
}

bool ReadCell(Cursor& in, uint32_t version, CVoxelCell& cell) {
  if (!in.Has(kCellHeaderBytes)) return false;
  for (uint32_t& word : cell.m_Words) word = TakeU32(in);
  // Held in 64 bits so that the size products below cannot wrap.
  const uint64_t a = TakeU32(in), b = TakeU32(in), c = TakeU32(in);
  // Version 1 keeps four u16 a record: a, b, c and the end d, kept as the
  // length n = d - c.
  const uint64_t recordBytes = version == 1 ? 8 : 16;
  if (a * recordBytes > in.Left()) return false;
  cell.m_Records16.resize(size_t(a));
  for (VoxelRecord16& record : cell.m_Records16) {
    if (version == 1) {
      const uint8_t* p = in.Here();
      record.a = U16(p);
      record.b = U16(p + 2);
      record.c = U16(p + 4);
      // With c = 10 and d = 25 the stored length is 15.
      record.n = uint16_t(U16(p + 6) - U16(p + 4));
    } else {
      std::memcpy(&record, in.Here(), sizeof(record));
    }
    in.Skip(size_t(recordBytes));
  }
  if (b * 32 > in.Left()) return false;
  cell.m_Records32.resize(size_t(b));
  for (VoxelRecord32& record : cell.m_Records32) {
    std::memcpy(record.data(), in.Here(), record.size());
    in.Skip(record.size());
  }
  if (c * 12 > in.Left()) return false;
  cell.m_ListRecords.resize(size_t(c));
  uint64_t lists = 0, words = 0;
  for (VoxelListRecord& record : cell.m_ListRecords) {
    record.m_ListNumber = TakeU32(in);
    record.m_ListCount = TakeU32(in);
    record.m_ListLength = TakeU32(in);
    // Three lists of five words make 15; the product is formed in 64 bits before it is limited.
    const uint64_t listWords = uint64_t(record.m_ListCount) * record.m_ListLength;
    if (listWords > UINT32_MAX) return false;
    lists += record.m_ListCount;
    words += listWords;
  }
  // The lists' words and then one byte per list must be in the file before
  // anything is made for them.
  if (words > in.Left() / 4 || lists > in.Left() - words * 4) return false;
  for (const VoxelListRecord& record : cell.m_ListRecords) {
    if (record.m_ListNumber >= lists) return false;
  }
  // Sized once here, because pointers to these elements are kept below and a later resize could
  // invalidate them.
  cell.m_Lists.resize(size_t(lists));
  size_t list = 0;
  // Lists are filled in record order, whereas m_ListNumber selects which one a record refers to.
  for (const VoxelListRecord& record : cell.m_ListRecords) {
    for (uint32_t i = 0; i < record.m_ListCount; ++i, ++list) {
      std::vector<uint32_t>& values = cell.m_Lists[list];
      values.resize(record.m_ListLength);
      if (!values.empty()) std::memcpy(values.data(), in.Here(), values.size() * 4);
      in.Skip(values.size() * 4);
    }
  }
  cell.m_ListBytes.assign(in.Here(), in.Here() + lists);
  in.Skip(size_t(lists));
  for (const VoxelListRecord& record : cell.m_ListRecords) {
    cell.m_ListData.push_back(&cell.m_Lists[record.m_ListNumber]);
    cell.m_ListFlags.push_back(cell.m_ListBytes[record.m_ListNumber]);
  }
  return true;
}

}  // namespace

// The old cells go first, so a failed read leaves no cells. One bad cell discards those already
// read.
bool CVoxelGrid::Read(const uint8_t* data, size_t size, CShadedMesh* owner) {
  m_Cells.clear();
  if (data == nullptr || size < kGridHeaderBytes) return false;
  Cursor in(data, size);
  m_Version = TakeU32(in);
  m_Columns = TakeU32(in);
  m_Rows = TakeU32(in);
  for (uint32_t& word : m_Words) word = TakeU32(in);
  const uint64_t cells = uint64_t(m_Columns) * m_Rows;
  // Every cell takes at least its header: a count the file cannot hold is
  // refused before any cell is made.
  if (cells > UINT32_MAX || cells > in.Left() / kCellHeaderBytes) {
    m_Columns = m_Rows = 0;
    return false;
  }
  m_Cells.reserve(size_t(cells));
  for (uint64_t i = 0; i < cells; ++i) {
    auto cell = std::make_unique<CVoxelCell>();
    cell->m_pOwner = owner;
    if (!ReadCell(in, m_Version, *cell)) {
      m_Cells.clear();
      return false;
    }
    m_Cells.push_back(std::move(cell));
  }
  return true;
}
