#pragma once
// The bit-level order-1 code of compressed "QW" bodies. Bits are stored least
// significant first. The stream holds a model (for each context byte 0..255
// a 3-bit width w and 2^w - 1 successor bytes), the first byte in 8 bits,
// then for each further byte its successor number in the previous byte's
// context (w bits; the all-ones value escapes to an 8-bit literal). A byte
// equal to the previous one is followed by a run length: 2 bits n (1..3), or
// 0 and 4 bits m (n = m + 3), or 0, 4 zero bits and 8 bits m (n = m + 18).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qwcoder {

inline constexpr int kLongestRun = 273;

// The stream of the bytes; bitCount receives its length in bits.
std::vector<uint8_t> CompressBytes(const uint8_t* bytes, size_t size, uint32_t* bitCount);
// Decodes bitCount bits of the stream (streamBytes long) into at most
// outSize bytes; the number of bytes written.
size_t DecompressBytes(const uint8_t* stream, size_t streamBytes, uint32_t bitCount, uint8_t* out,
                       size_t outSize);

}  // namespace qwcoder
