#pragma once
// What both back ends' buffers keep the same way: the description they were
// made from, their bytes in memory (locked and written by the game), and the
// volume, pan and frequency last set, each checked against the buffer's
// controls.

#include <cstdint>
#include <vector>

#include "platform/audio/Audio.h"

namespace plat::audio {

// kOk for a description a device makes a buffer from: a playable format, a
// length of whole sample blocks (4 bytes at least), 3D control only for one
// channel and never with pan, no primary buffer.
Result CheckBufferDesc(const BufferDesc& desc);

class BufferBase : public Buffer {
 public:
  explicit BufferBase(const BufferDesc& desc);
  uint32_t GetFlags() const override { return m_Flags; }
  uint32_t GetSize() const override { return static_cast<uint32_t>(m_Data.size()); }
  Result Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override;
  Result GetVolume(int32_t* volume) override;
  Result GetPan(int32_t* pan) override;
  Result GetFrequency(uint32_t* hertz) override;

 protected:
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
};

}  // namespace plat::audio
