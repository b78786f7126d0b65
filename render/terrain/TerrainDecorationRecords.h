#pragma once
// Field helpers shared by the foliage records of the ground cache: the
// saveable header byte, three-float vectors and length-prefixed strings.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/3DVector.h"

// Records carry no reference word: the header is the byte 0x80. A byte 0
// followed by a reference word is read as well.
inline void PutSaveableHeader(std::vector<uint8_t>& out) {
  out.push_back(0x80);
}
inline bool ReadSaveableHeader(bytefields::Cursor& in) {
  const uint8_t header = in.U8();
  if (header == 0) in.U32();
  return in.Ok() && (header == 0 || header == 0x80);
}

inline void PutVector(std::vector<uint8_t>& out, const C3DVector& v) {
  bytefields::PutF32(out, v.x);
  bytefields::PutF32(out, v.y);
  bytefields::PutF32(out, v.z);
}
inline C3DVector ReadVector(bytefields::Cursor& in) {
  const float x = in.F32(), y = in.F32(), z = in.F32();
  return {x, y, z};
}

// A u32 length and the bytes, no terminator.
inline void PutString(std::vector<uint8_t>& out, const std::string& text) {
  bytefields::PutU32(out, uint32_t(text.size()));
  bytefields::PutBytes(out, text.data(), text.size());
}
// False, the string untouched, when the length runs past the record.
inline bool ReadString(bytefields::Cursor& in, std::string& text) {
  const uint32_t length = in.U32();
  if (!in.Has(length)) return (void)in.Skip(length), false;
  text.assign(reinterpret_cast<const char*>(in.Here()), length);
  return in.Skip(length);
}

// A list of owned records: a u32 count, then per record a present byte (1/0)
// and, when present, the record.
template <class T>
void PutRecordList(std::vector<uint8_t>& out, const std::vector<std::unique_ptr<T>>& list) {
  bytefields::PutU32(out, uint32_t(list.size()));
  for (const auto& item : list) {
    out.push_back(item ? 1 : 0);
    if (item) item->Serialize(out);
  }
}

// Reads such a list, handing each record read to take. False when the count
// is above maxCount or above the bytes left (each record takes at least its
// present byte), or when a record fails.
template <class T, class Take>
bool ReadRecordList(bytefields::Cursor& in, uint32_t maxCount, Take take) {
  const uint32_t count = in.U32();
  if (!in.Ok() || count > maxCount || count > in.Left()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t present = in.U8();
    if (!in.Ok()) return false;
    if (present == 0) continue;
    auto item = std::make_unique<T>();
    if (!item->Deserialize(in)) return false;
    take(std::move(item));
  }
  return true;
}
