#include "render/device/KeyTrack.h"

#include <cstring>

#include "core/files/ByteFields.h"

namespace {

// Keys are plain runs of little-endian floats: copied field by field.
template <typename Key>
void PutKeys(std::vector<uint8_t>& out, const std::vector<Key>& keys) {
  bytefields::PutU32(out, uint32_t(keys.size()));
  for (const Key& k : keys) {
    float fields[sizeof(Key) / 4];
    std::memcpy(fields, &k, sizeof(Key));
    for (float f : fields) bytefields::PutF32(out, f);
  }
}

template <typename Key>
bool ReadKeys(bytefields::Cursor& in, std::vector<Key>& keys) {
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Has(size_t(count) * sizeof(Key))) return false;
  keys.resize(count);
  for (Key& k : keys) {
    float fields[sizeof(Key) / 4];
    for (float& f : fields) f = in.F32();
    std::memcpy(&k, fields, sizeof(Key));
  }
  return true;
}

}  // namespace

CKeyTrack::CKeyTrack() {
  std::memset(m_Name, 0, sizeof(m_Name));
}

size_t CKeyTrack::GetSerializedSize() const {
  return kHeadBytes + (4 + 20 * m_PositionKeys.size()) + (4 + 24 * m_RotationKeys.size()) +
         (4 + 44 * m_ScaleKeys.size()) + (4 + 16 * m_FadeKeys.size());
}

void CKeyTrack::Write(std::vector<uint8_t>& out) const {
  bytefields::PutBytes(out, m_Name, kNameLength);
  bytefields::PutU32(out, m_Id);
  bytefields::PutF32(out, m_Length);
  bytefields::PutF32(out, m_FramesPerSecond);
  bytefields::PutF32(out, m_SecondsPerFrame);
  PutKeys(out, m_PositionKeys);
  PutKeys(out, m_RotationKeys);
  PutKeys(out, m_ScaleKeys);
  PutKeys(out, m_FadeKeys);
}

size_t CKeyTrack::Read(const uint8_t* data, size_t size) {
  *this = CKeyTrack();
  bytefields::Cursor in(data, size);
  in.Bytes(m_Name, kNameLength);
  m_Name[kNameLength - 1] = '\0';
  m_Id = in.U32();
  m_Length = in.F32();
  m_FramesPerSecond = in.F32();
  m_SecondsPerFrame = in.F32();
  if (!in.Ok() || !ReadKeys(in, m_PositionKeys) || !ReadKeys(in, m_RotationKeys) ||
      !ReadKeys(in, m_ScaleKeys) || !ReadKeys(in, m_FadeKeys)) {
    *this = CKeyTrack();
    return 0;
  }
  m_HasKeys = (!m_PositionKeys.empty() || !m_RotationKeys.empty() || !m_ScaleKeys.empty()) ? 1 : 0;
  return in.Position();
}
