/*
 * Keeps one maximum per block of indices so that a draw's range can be checked without reading
 * each index. Reset sizes the table for a buffer, Update must follow every change of the buffer's
 * bytes, and AllBelow relies on the maxima being current. The class stores no indices, so the
 * caller passes the whole buffer each time.
 */
#include "platform/gfx/IndexBlockMaxima.h"

#include <algorithm>
#include <cstring>

namespace plat::gfx {

uint32_t IndexBlockMaxima::Read(const uint8_t* data, uint32_t index, uint32_t indexSize) {
  if (indexSize == 2) {
    uint16_t v;
    std::memcpy(&v, data + static_cast<size_t>(index) * 2, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, data + static_cast<size_t>(index) * 4, 4);
  return v;
}

void IndexBlockMaxima::Reset(uint32_t bytes, uint32_t indexSize) {
  m_IndexSize = indexSize == 4 ? 4 : 2;
  m_Count = bytes / m_IndexSize;
  // Rounds up so that a partial last block has an entry: 600 indices give 3 blocks.
  m_Max.assign((m_Count + kBlockIndices - 1) / kBlockIndices, 0);
}

void IndexBlockMaxima::Update(const uint8_t* data, uint32_t byteOffset, uint32_t byteCount) {
  if (byteCount == 0 || m_Count == 0) return;
  const uint32_t firstIndex = byteOffset / m_IndexSize;
  const uint64_t endByte = static_cast<uint64_t>(byteOffset) + byteCount;
  // Rounds up so that a partly written index counts: with 2-byte indices, bytes 3 and 4 touch
  // indices 1 and 2.
  const uint32_t endIndex =
      static_cast<uint32_t>(std::min<uint64_t>((endByte + m_IndexSize - 1) / m_IndexSize, m_Count));
  if (firstIndex >= endIndex) return;
  const uint32_t firstBlock = firstIndex / kBlockIndices;
  const uint32_t lastBlock = (endIndex - 1) / kBlockIndices;
  // Rescans whole blocks, since overwriting the old maximum may lower it.
  for (uint32_t b = firstBlock; b <= lastBlock; ++b) {
    const uint32_t begin = b * kBlockIndices, end = std::min(begin + kBlockIndices, m_Count);
    uint32_t top = 0;
    for (uint32_t i = begin; i < end; ++i) top = std::max(top, Read(data, i, m_IndexSize));
    m_Max[b] = top;
  }
}

bool IndexBlockMaxima::AllBelow(const uint8_t* data, uint32_t first, uint32_t count, uint64_t limit,
                                uint32_t* bad) const {
  if (count == 0) return true;
  const uint32_t end = first + count;
  for (uint32_t b = first / kBlockIndices; b <= (end - 1) / kBlockIndices; ++b) {
    if (m_Max[b] < limit) continue;
    // The block holds an index too large; it is an error only where the
    // draw's range covers it.
    const uint32_t begin = std::max(first, b * kBlockIndices);
    const uint32_t stop = std::min(end, (b + 1) * kBlockIndices);
    for (uint32_t i = begin; i < stop; ++i) {
      const uint32_t v = Read(data, i, m_IndexSize);
      if (v >= limit) {
        if (bad) *bad = v;
        return false;
      }
    }
  }
  return true;
}

}  // namespace plat::gfx
