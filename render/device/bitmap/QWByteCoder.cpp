/*
 * Packs bytes by predicting each one from the byte before it. Compression counts which bytes
 * follow which, keeps the most frequent followers of each context in g_Model, writes that model to
 * the stream and then codes the data. Decompression reads the model back into a local copy and
 * mirrors the same steps, so both loops must change together. A non-empty compression overwrites
 * g_Model, so two of them must not overlap.
 */
#include "render/device/bitmap/QWByteCoder.h"

#include <algorithm>
#include <array>

namespace qwcoder {

namespace {

// Starts a new zero byte whenever the bit count is a multiple of 8, then sets bits from the lowest
// up: Put(5, 3) on an empty writer leaves the byte 0x05. A width of 0 writes nothing.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++m_Bits) {
      if ((m_Bits & 7) == 0) m_Bytes.push_back(0);
      if ((value >> i) & 1) m_Bytes.back() |= static_cast<uint8_t>(1 << (m_Bits & 7));
    }
  }
  uint32_t Bits() const { return m_Bits; }
  std::vector<uint8_t> Take() { return std::move(m_Bytes); }

 private:
  std::vector<uint8_t> m_Bytes;
  uint32_t m_Bits = 0;
};

class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
  // Bits past the stream's bytes read as 0.
  uint32_t Get(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++m_Pos) {
      const uint64_t byte = m_Pos >> 3;
      if (byte < m_Size && ((m_Bytes[byte] >> (m_Pos & 7)) & 1) != 0) value |= 1u << i;
    }
    return value;
  }
  uint64_t Pos() const { return m_Pos; }

 private:
  const uint8_t* m_Bytes;
  size_t m_Size;
  uint64_t m_Pos = 0;
};

// The model: per context, its width and successors in rank order. Program-
// wide like the coder (main thread only).
struct Model {
  // Widths run from 0 to 4, so a context uses at most 2^4 - 1 = 15 successors.
  std::array<uint8_t, 256> width{};
  std::array<std::array<uint8_t, 15>, 256> successor{};
};
Model g_Model;

int RunOf(const uint8_t* bytes, size_t size, size_t at) {
  int n = 0;
  while (at + n < size && bytes[at + n] == bytes[at - 1] && n < kLongestRun) ++n;
  return n;
}

void BuildModel(const uint8_t* bytes, size_t size) {
  // Static because 256 KiB is a lot for a stack frame; it therefore has to be cleared on each
  // call.
  static std::array<std::array<uint32_t, 256>, 256> counts;
  for (auto& row : counts) row.fill(0);
  // A byte repeating its predecessor is coded once per run, so the count of
  // c after c is the number of places where c follows a different byte.
  std::array<uint32_t, 256> runStarts{};
  for (size_t i = 1; i < size; ++i) {
    if (bytes[i] == bytes[i - 1]) continue;
    ++counts[bytes[i - 1]][bytes[i]];
    ++runStarts[bytes[i]];
  }
  for (int c = 0; c < 256; ++c) counts[c][c] = runStarts[c];
  for (int c = 0; c < 256; ++c) {
    // A context that never occurs ranks its bytes by value and costs least
    // at width 0.
    if (std::all_of(counts[c].begin(), counts[c].end(), [](uint32_t n) { return n == 0; })) {
      g_Model.width[c] = 0;
      for (int r = 0; r < 15; ++r) g_Model.successor[c][r] = static_cast<uint8_t>(r);
      continue;
    }
    std::array<int, 256> rank;
    for (int b = 0; b < 256; ++b) rank[b] = b;
    // The stable sort keeps equally frequent bytes in value order, so equal input gives an equal
    // stream.
    std::stable_sort(rank.begin(), rank.end(), [&](int a, int b) { return counts[c][a] > counts[c][b]; });
    uint64_t best = UINT64_MAX;
    int bestWidth = 0;
    // Weighs the table against the codes it shortens. For a context with one successor seen 100
    // times, width 0 costs 8 + 800, width 1 costs 16 + 100 and width 2 costs 32 + 200, so width 1
    // wins. On a tie the smaller width stays.
    for (int w = 0; w <= 4; ++w) {
      const int coded = (1 << w) - 1;
      uint64_t cost = 8ull << w;
      for (int r = 0; r < 256; ++r) cost += static_cast<uint64_t>(counts[c][rank[r]]) * (r < coded ? w : 8);
      if (cost < best) {
        best = cost;
        bestWidth = w;
      }
    }
    g_Model.width[c] = static_cast<uint8_t>(bestWidth);
    for (int r = 0; r < 15; ++r) g_Model.successor[c][r] = static_cast<uint8_t>(rank[r]);
  }
}

void PutCode(BitWriter& out, uint8_t context, uint8_t byte) {
  const int w = g_Model.width[context];
  const int coded = (1 << w) - 1;
  for (int r = 0; r < coded; ++r) {
    if (g_Model.successor[context][r] == byte) {
      out.Put(static_cast<uint32_t>(r), w);
      return;
    }
  }
  // No rank equals the all-ones value, so it can mark a literal. At width 0 the mark takes no
  // bits.
  out.Put(static_cast<uint32_t>(coded), w);
  out.Put(byte, 8);
}

void PutRun(BitWriter& out, int n) {
  // A run is at least 1 long, which leaves 0 free to announce the next longer form: 20 goes out as
  // 0, 0, 2.
  if (n <= 3) {
    out.Put(static_cast<uint32_t>(n), 2);
  } else if (n <= 18) {
    out.Put(0, 2);
    out.Put(static_cast<uint32_t>(n - 3), 4);
  } else {
    out.Put(0, 2);
    out.Put(0, 4);
    out.Put(static_cast<uint32_t>(n - 18), 8);
  }
}

}  // namespace

std::vector<uint8_t> CompressBytes(const uint8_t* bytes, size_t size, uint32_t* bitCount) {
  BitWriter out;
  if (size > 0) {
    BuildModel(bytes, size);
    for (int c = 0; c < 256; ++c) {
      out.Put(g_Model.width[c], 3);
      for (int r = 0; r < (1 << g_Model.width[c]) - 1; ++r) out.Put(g_Model.successor[c][r], 8);
    }
    out.Put(bytes[0], 8);
    size_t i = 1;
    while (i < size) {
      const uint8_t prev = bytes[i - 1];
      PutCode(out, prev, bytes[i]);
      if (bytes[i] != prev) {
        ++i;
        continue;
      }
      // At least 1, as bytes[i] equals prev here. A run beyond kLongestRun carries on in the next
      // pass with a fresh code and length.
      const int n = RunOf(bytes, size, i);
      PutRun(out, n);
      i += static_cast<size_t>(n);
    }
  }
  if (bitCount != nullptr) *bitCount = out.Bits();
  return out.Take();
}

size_t DecompressBytes(const uint8_t* stream, size_t streamBytes, uint32_t bitCount, uint8_t* out,
                       size_t outSize) {
  if (stream == nullptr || out == nullptr || bitCount == 0) return 0;
  BitReader in(stream, streamBytes);
  Model model;
  for (int c = 0; c < 256; ++c) {
    // Three bits can hold up to 7; the cap keeps the successor loop inside its 15 entries.
    model.width[c] = static_cast<uint8_t>(std::min<uint32_t>(in.Get(3), 4));
    for (int r = 0; r < (1 << model.width[c]) - 1; ++r)
      model.successor[c][r] = static_cast<uint8_t>(in.Get(8));
  }
  if (in.Pos() >= bitCount || outSize == 0) return 0;
  uint8_t prev = static_cast<uint8_t>(in.Get(8));
  size_t written = 0;
  out[written++] = prev;
  while (in.Pos() < bitCount && written < outSize) {
    const int w = model.width[prev];
    const uint32_t code = in.Get(w);
    const uint8_t byte = code == static_cast<uint32_t>((1 << w) - 1) ? static_cast<uint8_t>(in.Get(8))
                                                                     : model.successor[prev][code];
    if (byte != prev) {
      out[written++] = byte;
      prev = byte;
      continue;
    }
    uint32_t n = in.Get(2);
    if (n == 0) {
      n = in.Get(4);
      n = n != 0 ? n + 3 : in.Get(8) + 18;
    }
    const size_t copies = std::min<size_t>(n, outSize - written);
    std::fill(out + written, out + written + copies, prev);
    written += copies;
  }
  return written;
}

}  // namespace qwcoder
