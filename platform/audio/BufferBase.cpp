#include "platform/audio/BufferBase.h"

#include <algorithm>

namespace plat::audio {

Result CheckBufferDesc(const BufferDesc& desc) {
  if (desc.format == nullptr || (desc.flags & kCapsPrimary) != 0) return kErrInvalidParam;
  if ((desc.flags & kCaps3D) != 0 && ((desc.flags & kCapsPan) != 0 || desc.format->channels != 1))
    return kErrInvalidParam;
  if (!IsPlayableFormat(*desc.format)) return kErrBadFormat;
  if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) return kErrInvalidParam;
  return kOk;
}

BufferBase::BufferBase(const BufferDesc& desc)
    : m_Flags(desc.flags),
      m_Format(*desc.format),
      // Silence: 8-bit samples are unsigned around 128.
      m_Data(desc.bufferBytes, desc.format->bitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0)),
      m_Frequency(desc.format->samplesPerSec) {}

Result BufferBase::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                        uint32_t* secondBytes) {
  if (first == nullptr || firstBytes == nullptr || offset >= m_Data.size()) return kErrInvalidParam;
  const uint32_t size = GetSize();
  if (bytes == 0 || bytes > size) bytes = size;
  // A lock that runs past the end goes on from the start.
  const uint32_t head = std::min(bytes, size - offset);
  *first = m_Data.data() + offset;
  *firstBytes = head;
  if (second != nullptr) *second = head < bytes ? m_Data.data() : nullptr;
  if (secondBytes != nullptr) *secondBytes = bytes - head;
  return kOk;
}

Result BufferBase::GetVolume(int32_t* volume) {
  if (volume == nullptr) return kErrInvalidParam;
  if ((m_Flags & kCapsVolume) == 0) return kErrControlUnavailable;
  *volume = m_Volume;
  return kOk;
}

Result BufferBase::GetPan(int32_t* pan) {
  if (pan == nullptr) return kErrInvalidParam;
  if ((m_Flags & kCapsPan) == 0) return kErrControlUnavailable;
  *pan = m_Pan;
  return kOk;
}

Result BufferBase::GetFrequency(uint32_t* hertz) {
  if (hertz == nullptr) return kErrInvalidParam;
  *hertz = m_Frequency;
  return kOk;
}

Result BufferBase::StoreVolume(int32_t volume) {
  if ((m_Flags & kCapsVolume) == 0) return kErrControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax) return kErrInvalidParam;
  m_Volume = volume;
  return kOk;
}

Result BufferBase::StorePan(int32_t pan) {
  if ((m_Flags & kCapsPan) == 0) return kErrControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return kErrInvalidParam;
  m_Pan = pan;
  return kOk;
}

Result BufferBase::StoreFrequency(uint32_t hertz) {
  if ((m_Flags & kCapsFrequency) == 0) return kErrControlUnavailable;
  if (hertz != 0 && (hertz < kFrequencyMin || hertz > kFrequencyMax)) return kErrInvalidParam;
  m_Frequency = hertz != 0 ? hertz : m_Format.samplesPerSec;
  return kOk;
}

}  // namespace plat::audio
