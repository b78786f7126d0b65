#pragma once
// Fields of binary records: 32-bit words and floats read from and appended to
// byte buffers in the files' byte order, without alignment requirements.
// Callers check that the bytes are there before they read.

#include <cstdint>
#include <cstring>
#include <vector>

namespace bytefields {

inline uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

inline float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

inline void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

inline void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

}  // namespace bytefields
