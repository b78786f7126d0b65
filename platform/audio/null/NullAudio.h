#pragma once
// The null sound device: buffers live in memory with their format, contents,
// volume, pan, frequency, 3D parameters and play position; nothing is heard.
// Play positions move only when the owner steps the device's clock, so a test
// decides when a sound ends. Every call that changes something is recorded.

#include <cstdint>
#include <vector>

#include "platform/audio/Audio.h"

namespace plat::audio {

class NullBuffer;
struct NullDeviceState;

// What a recorded call did; the fields a kind does not use stay zero.
struct AudioCall {
  enum Kind : uint32_t {
    CreateBuffer,
    ReleaseBuffer,
    Lock,
    Unlock,
    Play,
    Stop,
    SetCurrentPosition,
    SetVolume,
    SetPan,
    SetFrequency,
    Restore,
    SetPosition,
    SetVelocity,
    SetConeAngles,
    SetConeOrientation,
    SetConeOutsideVolume,
    SetMinDistance,
    SetMaxDistance,
    SetMode,
    SetAllParameters,
    ListenerOrientation,
    ListenerPosition,
    ListenerVelocity,
    ListenerDoppler,
    Commit,
  };
  AudioCall() = default;
  AudioCall(Kind k, uint32_t b = 0, Apply a = Apply::Immediate, int32_t v = 0, uint32_t f = 0,
            Vector3 vec = {})
      : kind(k), buffer(b), apply(a), value(v), flags(f), vector(vec) {}

  Kind kind = CreateBuffer;
  // 0 for the listener and the device.
  uint32_t buffer = 0;
  Apply apply = Apply::Immediate;
  int32_t value = 0;
  uint32_t flags = 0;
  Vector3 vector;
};

class NullDevice : public Device {
 public:
  NullDevice();
  ~NullDevice() override;
  Result CreateBuffer(const BufferDesc& desc, std::unique_ptr<Buffer>* buffer) override;
  Result CreateListener(std::unique_ptr<Listener>* listener) override;

  // Moves every playing buffer on by the time at its frequency: a looping
  // buffer wraps, any other stops at its end.
  void AdvanceClock(double seconds);
  // As when the system takes a buffer's memory: it stops, reports lost, and
  // plays or locks again only after Restore.
  static void MarkLost(Buffer* buffer);
  // The buffer's id in the recorded calls (from 1, in creation order).
  static uint32_t GetId(const Buffer* buffer);

  const std::vector<AudioCall>& GetCalls() const;
  // Keeps the storage, so that recording the same calls again allocates
  // nothing.
  void ClearCalls();
  size_t CountCalls(AudioCall::Kind kind) const;
  // Buffers alive.
  uint32_t GetBufferCount() const;
  // The listener's applied settings.
  Vector3 GetListenerPosition() const;
  Vector3 GetListenerVelocity() const;

 private:
  // Shared with the buffers and the listener, so that they may outlive the
  // device object.
  std::shared_ptr<NullDeviceState> m_State;
};

// Reads of a null buffer's state for tests.
struct NullBufferState {
  uint32_t id = 0;
  uint32_t flags = 0;
  WaveFormat format;
  uint32_t playCursor = 0;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  Buffer3DParams params;  // applied (deferred settings after the commit)
  const std::vector<uint8_t>* data = nullptr;
};
// False when the buffer does not come from a null device.
bool GetNullBufferState(const Buffer* buffer, NullBufferState* state);

}  // namespace plat::audio
