/*
 * Keeps the sample bytes, the control values and the position notifications of a sound buffer
 * under the device's lock. CheckBufferDesc belongs before construction, since the constructor
 * reads the format without testing it. SetNotificationPositions sorts the places and attaches the
 * buffer to their events; PollNotification then tells, from the derived class's cursor, whether a
 * newly entered part belongs to the event that asks. The Store methods check the control flag and
 * the range before they change a value.
 */
#include "platform/audio/BufferBase.h"

#include <algorithm>

namespace plat::audio {

Result CheckBufferDesc(const BufferDesc& desc) {
  if (desc.format == nullptr || (desc.flags & kCapsPrimary) != 0) return kErrInvalidParam;
  if ((desc.flags & kCaps3D) != 0 && ((desc.flags & kCapsPan) != 0 || desc.format->channels != 1))
    return kErrInvalidParam;
  if (!IsPlayableFormat(*desc.format)) return kErrBadFormat;
  // The format check above must come first: it guarantees a block align of at least 1, so the
  // remainder never divides by zero.
  if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) return kErrInvalidParam;
  return kOk;
}

BufferBase::BufferBase(const BufferDesc& desc, std::recursive_mutex& lock)
    : m_Flags(desc.flags),
      m_Format(*desc.format),
      // Silence: 8-bit samples are unsigned around 128.
      m_Data(desc.bufferBytes, desc.format->bitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0)),
      m_Frequency(desc.format->samplesPerSec),
      m_Lock(lock) {}

BufferBase::~BufferBase() {
  // Finds an empty list when the derived destructor has already detached, so the second call does
  // nothing.
  DetachNotifications();
}

void BufferBase::DetachNotifications() {
  std::vector<Position> positions;
  {
    std::lock_guard lock(m_Lock);
    positions.swap(m_Positions);
  }
  // Without the buffer's lock: a wait holds the event's lock while it asks
  // the buffer, and takes the buffer's lock inside it.
  for (const Position& position : positions) DetachNotifySource(*position.core, this);
}

Result BufferBase::SetNotificationPositions(uint32_t count, const PositionNotify* positions) {
  if ((m_Flags & kCapsPositionNotify) == 0) return kErrControlUnavailable;
  if (count > 0 && positions == nullptr) return kErrInvalidParam;
  // All entries are checked before the old positions are touched, so a bad one leaves the current
  // notifications in place. A count of 0 just clears them.
  std::vector<Position> made;
  for (uint32_t i = 0; i < count; ++i) {
    if (positions[i].event == nullptr || positions[i].offset >= m_Data.size()) return kErrInvalidParam;
    made.push_back({positions[i].offset, positions[i].event->GetCore()});
  }
  // PollNotification stops at the first offset past the cursor, so it needs ascending order.
  std::sort(made.begin(), made.end(),
            [](const Position& a, const Position& b) { return a.offset < b.offset; });
  // Detaching empties m_Positions, so it must come before the new list is stored.
  DetachNotifications();
  {
    std::lock_guard lock(m_Lock);
    m_Positions = made;
    m_NotifiedPart = -1;
  }
  for (const Position& position : made) AttachNotifySource(*position.core, this);
  return kOk;
}

bool BufferBase::PollNotification(const void* event) {
  std::lock_guard lock(m_Lock);
  if (m_Positions.empty()) return false;
  uint32_t play = 0;
  bool playing = false;
  ReadCursor(&play, &playing);
  if (!playing) return false;
  // The part that begins at the last position at or before the cursor; in
  // front of the first position the cursor is still in the last part.
  int32_t part = int32_t(m_Positions.size()) - 1;
  // With positions at 1000 and 4000, a cursor at 2500 gives part 0, while 5000 or 500 gives part
  // 1.
  for (size_t i = 0; i < m_Positions.size() && m_Positions[i].offset <= play; ++i) part = int32_t(i);
  if (part == m_NotifiedPart) return false;
  m_NotifiedPart = part;
  return m_Positions[size_t(part)].core.get() == event;
}

Result BufferBase::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                        uint32_t* secondBytes) {
  std::lock_guard lock(m_Lock);
  if (first == nullptr || firstBytes == nullptr || offset >= m_Data.size()) return kErrInvalidParam;
  const uint32_t size = GetSize();
  // In a buffer of 1000 bytes, a lock of 300 from offset 800 gives a first region of 200 and a
  // second of 100 at the start.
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
  std::lock_guard lock(m_Lock);
  if (volume == nullptr) return kErrInvalidParam;
  if ((m_Flags & kCapsVolume) == 0) return kErrControlUnavailable;
  *volume = m_Volume;
  return kOk;
}

Result BufferBase::GetPan(int32_t* pan) {
  std::lock_guard lock(m_Lock);
  if (pan == nullptr) return kErrInvalidParam;
  if ((m_Flags & kCapsPan) == 0) return kErrControlUnavailable;
  *pan = m_Pan;
  return kOk;
}

Result BufferBase::GetFrequency(uint32_t* hertz) {
  std::lock_guard lock(m_Lock);
  if (hertz == nullptr) return kErrInvalidParam;
  *hertz = m_Frequency;
  return kOk;
}

Result BufferBase::StoreVolume(int32_t volume) {
  std::lock_guard lock(m_Lock);
  if ((m_Flags & kCapsVolume) == 0) return kErrControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax) return kErrInvalidParam;
  m_Volume = volume;
  return kOk;
}

Result BufferBase::StorePan(int32_t pan) {
  std::lock_guard lock(m_Lock);
  if ((m_Flags & kCapsPan) == 0) return kErrControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return kErrInvalidParam;
  m_Pan = pan;
  return kOk;
}

Result BufferBase::StoreFrequency(uint32_t hertz) {
  std::lock_guard lock(m_Lock);
  if ((m_Flags & kCapsFrequency) == 0) return kErrControlUnavailable;
  if (hertz != 0 && (hertz < kFrequencyMin || hertz > kFrequencyMax)) return kErrInvalidParam;
  // A frequency of 0 restores the format's own rate; m_Frequency itself doesn't become 0.
  m_Frequency = hertz != 0 ? hertz : m_Format.samplesPerSec;
  return kOk;
}

}  // namespace plat::audio
