#pragma once
// What both back ends' buffers keep the same way: the description they were
// made from, their bytes in memory (locked and written by the game), and the
// volume, pan and frequency last set, each checked against the buffer's
// controls.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Event.h"

namespace plat::audio {

// kOk for a description a device makes a buffer from: a playable format, a
// length of whole sample blocks (4 bytes at least), 3D control only for one
// channel and never with pan, no primary buffer.
Result CheckBufferDesc(const BufferDesc& desc);

// Every operation holds the device's lock, so that a buffer may be used from
// two threads.
class BufferBase : public Buffer, public Notify, protected NotifySource {
 public:
  BufferBase(const BufferDesc& desc, std::recursive_mutex& lock);
  ~BufferBase() override;
  uint32_t GetFlags() const override { return m_Flags; }
  uint32_t GetSize() const override { return static_cast<uint32_t>(m_Data.size()); }
  Result Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override;
  Result GetVolume(int32_t* volume) override;
  Result GetPan(int32_t* pan) override;
  Result GetFrequency(uint32_t* hertz) override;
  Notify* GetNotify() override { return (m_Flags & kCapsPositionNotify) != 0 ? this : nullptr; }
  Result SetNotificationPositions(uint32_t count, const PositionNotify* positions) override;

 protected:
  // Answers once for each part of the buffer the play cursor enters.
  bool PollNotification(const void* event) override;
  // The first thing a derived destructor does: until then a waiting thread
  // may ask the buffer for its cursor.
  void DetachNotifications();
  // With the lock held: the play cursor and whether the buffer plays.
  virtual void ReadCursor(uint32_t* play, bool* playing) = 0;
  // After the cursor was moved by hand, the part it stands in counts as
  // newly entered when the buffer plays.
  void ForgetNotifiedPart() { m_NotifiedPart = -1; }

  // Each stores the value when the buffer has the control and the value is
  // in range.
  Result StoreVolume(int32_t volume);
  Result StorePan(int32_t pan);
  Result StoreFrequency(uint32_t hertz);

  uint32_t m_Flags;
  WaveFormat m_Format;
  std::vector<uint8_t> m_Data;
  int32_t m_Volume = 0;
  int32_t m_Pan = 0;
  uint32_t m_Frequency;
  std::recursive_mutex& m_Lock;

 private:
  struct Position {
    uint32_t offset;
    std::shared_ptr<EventCore> core;
  };
  std::vector<Position> m_Positions;
  int32_t m_NotifiedPart = -1;
};

}  // namespace plat::audio
