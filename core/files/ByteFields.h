#pragma once
// Fields of binary records: 32-bit words and floats read from and appended to
// byte buffers in the files' byte order, without alignment requirements.
// Callers check that the bytes are there before they read.

#include <cstddef>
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

inline uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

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

inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  std::memcpy(out.data() + at, &v, 2);
}

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  if (size == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

inline void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

inline void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

// A reader over a byte range that checks every field against the bytes left:
// a read past the end answers zero, leaves the position at the end and marks
// the cursor failed, so a caller may read a whole record and test once.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size, size_t position = 0)
      : m_Data(data), m_Size(size), m_Position(position <= size ? position : size), m_Ok(position <= size) {}

  bool Ok() const { return m_Ok; }
  size_t Position() const { return m_Position; }
  size_t Left() const { return m_Size - m_Position; }
  size_t Size() const { return m_Size; }
  const uint8_t* Data() const { return m_Data; }
  const uint8_t* Here() const { return m_Data + m_Position; }

  // True when n more bytes are there (without moving).
  bool Has(size_t n) const { return m_Ok && n <= Left(); }
  // Moves n bytes on; false (and failed) when they are not there.
  bool Skip(size_t n) {
    if (!Has(n)) return Fail();
    m_Position += n;
    return true;
  }
  bool Seek(size_t position) {
    if (!m_Ok || position > m_Size) return Fail();
    m_Position = position;
    return true;
  }
  uint32_t U32() {
    if (!Has(4)) return Fail(), 0u;
    uint32_t v = bytefields::U32(Here());
    m_Position += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  uint16_t U16() {
    if (!Has(2)) return Fail(), uint16_t(0);
    uint16_t v = bytefields::U16(Here());
    m_Position += 2;
    return v;
  }
  uint8_t U8() {
    if (!Has(1)) return Fail(), uint8_t(0);
    return m_Data[m_Position++];
  }
  // Copies n bytes out; false (out untouched) when they are not there.
  bool Bytes(void* out, size_t n) {
    if (!Has(n)) return Fail();
    if (n != 0) std::memcpy(out, Here(), n);
    m_Position += n;
    return true;
  }

 private:
  bool Fail() {
    m_Ok = false;
    m_Position = m_Size;
    return false;
  }

  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position;
  bool m_Ok;
};

}  // namespace bytefields
