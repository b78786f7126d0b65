/*
 * Simulates a sound device in memory: calls that change something are logged, and time passes only
 * when AdvanceClock is called. The device, its buffers and its listener share one NullDeviceState
 * and its mutex, each through a shared pointer. Buffers enter the state's list when built and
 * leave it when destroyed, which is how clock steps and commits reach them. Listener and 3D
 * settings are written to pending copies, and Commit copies those over the applied values that the
 * getters report.
 */
#include "platform/audio/null/NullAudio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/audio/BufferBase.h"

namespace plat::audio {

struct NullDeviceState {
  // Bounded so that a headless run of many frames does not grow without end:
  // the oldest half goes when it is full. Its storage is taken once, so
  // recording allocates nothing per call.
  void Record(const AudioCall& call) {
    constexpr size_t kMaxCalls = 1u << 16;
    if (calls.capacity() < kMaxCalls) calls.reserve(kMaxCalls);
    // With 65536 entries in place the oldest 32768 go before the new one is added, which leaves
    // 32769.
    if (calls.size() >= kMaxCalls) calls.erase(calls.begin(), calls.begin() + kMaxCalls / 2);
    calls.push_back(call);
  }
  void Commit();

  // Taken by every call of the device, its buffers and its listener: a
  // streaming thread and the main thread use one buffer at once.
  std::recursive_mutex mutex;
  std::vector<AudioCall> calls;
  // Not owned. A buffer adds itself when built and erases itself when destroyed, so Commit and
  // AdvanceClock can follow these pointers while they hold the mutex.
  std::vector<NullBuffer*> buffers;
  uint32_t nextId = 1;
  Vector3 listenerPosition, listenerVelocity, listenerFront{0, 0, 1}, listenerTop{0, 1, 0};
  // Starts equal to the applied values above, so a first commit leaves unchanged whatever was not
  // set.
  Vector3 pendingPosition, pendingVelocity, pendingFront{0, 0, 1}, pendingTop{0, 1, 0};
  float doppler = 1.0f, pendingDoppler = 1.0f;
  bool hasListener = false;
};

class NullBuffer3D : public Buffer3D {
 public:
  explicit NullBuffer3D(NullBuffer* owner) : m_Owner(owner) {}
  Result SetPosition(float x, float y, float z, Apply apply) override;
  Result SetVelocity(float x, float y, float z, Apply apply) override;
  Result SetConeAngles(uint32_t inside, uint32_t outside, Apply apply) override;
  Result SetConeOrientation(float x, float y, float z, Apply apply) override;
  Result SetConeOutsideVolume(int32_t volume, Apply apply) override;
  Result SetMinDistance(float distance, Apply apply) override;
  Result SetMaxDistance(float distance, Apply apply) override;
  Result SetMode(uint32_t mode, Apply apply) override;
  Result SetAllParameters(const Buffer3DParams& params, Apply apply) override;
  Result GetAllParameters(Buffer3DParams* params) override;

 private:
  // Changes the pending set, and the applied one unless deferred.
  template <typename F>
  Result Change(AudioCall call, Apply apply, F change);
  // Not owned: the owner holds this object in m_3D and so outlives it.
  NullBuffer* m_Owner;
};

class NullBuffer : public BufferBase {
 public:
  friend bool GetNullBufferState(const Buffer* buffer, NullBufferState* state);
  // The base is initialised before m_Device, so device->mutex is read while the pointer is still
  // filled; the move comes after.
  NullBuffer(std::shared_ptr<NullDeviceState> device, const BufferDesc& desc, uint32_t id)
      : BufferBase(desc, device->mutex), m_Device(std::move(device)), m_Id(id) {
    std::fill(m_Data.begin(), m_Data.end(), uint8_t(0));
    if ((m_Flags & kCaps3D) != 0) m_3D = std::make_unique<NullBuffer3D>(this);
    // Takes no lock here, since CreateBuffer holds the mutex around the construction.
    m_Device->buffers.push_back(this);
  }
  ~NullBuffer() override {
    DetachNotifications();
    // m_Device is released only after this body, so the mutex still exists when the guard lets go,
    // even if this buffer held the last reference to the state.
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::ReleaseBuffer, m_Id});
    std::erase(m_Device->buffers, this);
  }
  Result Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
    std::lock_guard lock(m_Lock);
    // A lost buffer is refused before recording, so such a lock leaves no entry. Play does it the
    // other way round and logs the refused call too.
    if (m_Lost) return kErrBufferLost;
    m_Device->Record({AudioCall::Lock, m_Id, Apply::Immediate, int32_t(offset), bytes});
    return BufferBase::Lock(offset, bytes, first, firstBytes, second, secondBytes);
  }
  Result Unlock(void*, uint32_t firstBytes, void*, uint32_t secondBytes) override {
    std::lock_guard lock(m_Lock);
    // Logs the sum of both pieces in flags: 3000 and 1000 bytes give 4000.
    m_Device->Record({AudioCall::Unlock, m_Id, Apply::Immediate, 0, firstBytes + secondBytes});
    return kOk;
  }
  Result Play(uint32_t, uint32_t flags) override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::Play, m_Id, Apply::Immediate, 0, flags});
    if (m_Lost) return kErrBufferLost;
    // The cursor is left alone, so playing after Stop goes on from where it stood.
    m_Playing = true;
    m_Looping = (flags & kPlayLooping) != 0;
    return kOk;
  }
  Result Stop() override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::Stop, m_Id});
    m_Playing = false;
    return kOk;
  }
  Result SetCurrentPosition(uint32_t offset) override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::SetCurrentPosition, m_Id, Apply::Immediate, 0, offset});
    // An offset equal to the size is already out of range. The entry above stays in the log even
    // when the call is refused here.
    if (offset >= m_Data.size()) return kErrInvalidParam;
    m_Cursor = offset;
    ForgetNotifiedPart();
    return kOk;
  }
  Result GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    std::lock_guard lock(m_Lock);
    const auto cursor = static_cast<uint32_t>(m_Cursor);
    if (play != nullptr) *play = cursor;
    if (write != nullptr) *write = cursor;
    return kOk;
  }
  // Looping is reported only together with playing, although m_Looping keeps its value after Stop.
  Result GetStatus(uint32_t* status) override {
    std::lock_guard lock(m_Lock);
    if (status == nullptr) return kErrInvalidParam;
    *status = (m_Playing ? kStatusPlaying : 0) | (m_Playing && m_Looping ? kStatusLooping : 0) |
              (m_Lost ? kStatusBufferLost : 0);
    return kOk;
  }
  Result SetVolume(int32_t volume) override {
    std::lock_guard lock(m_Lock);
    // Logs the value as it was asked for, whatever StoreVolume then answers. SetPan and
    // SetFrequency follow the same order.
    m_Device->Record({AudioCall::SetVolume, m_Id, Apply::Immediate, volume});
    return StoreVolume(volume);
  }
  Result SetPan(int32_t pan) override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::SetPan, m_Id, Apply::Immediate, pan});
    return StorePan(pan);
  }
  Result SetFrequency(uint32_t hertz) override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::SetFrequency, m_Id, Apply::Immediate, 0, hertz});
    return StoreFrequency(hertz);
  }
  Result Restore() override {
    std::lock_guard lock(m_Lock);
    m_Device->Record({AudioCall::Restore, m_Id});
    // Contents are zeroed only after a loss, so restoring a buffer that was not lost keeps its
    // data. Playback does not resume by itself, because MarkLost cleared m_Playing.
    if (m_Lost) std::fill(m_Data.begin(), m_Data.end(), uint8_t(0));
    m_Lost = false;
    return kOk;
  }
  Buffer3D* Get3D() override { return m_3D.get(); }
  void ReadCursor(uint32_t* play, bool* playing) override {
    *play = static_cast<uint32_t>(m_Cursor);
    *playing = m_Playing;
  }

  // Turns time into bytes: half a second at 44100 Hz with 4-byte blocks is 88200. From cursor 0 in
  // a looping buffer of 50000 bytes that wraps to 38200; without looping the cursor returns to 0
  // and playing ends. Landing exactly on the size counts as the end. The caller holds the mutex.
  void Advance(double seconds) {
    if (!m_Playing || m_Data.empty()) return;
    m_Cursor += seconds * double(m_Frequency) * double(m_Format.blockAlign);
    const auto size = double(m_Data.size());
    if (m_Cursor < size) return;
    if (m_Looping) {
      // A remainder rather than one subtraction, since a long step can pass the end several times.
      m_Cursor = std::fmod(m_Cursor, size);
    } else {
      m_Cursor = 0.0;
      m_Playing = false;
    }
  }

  std::shared_ptr<NullDeviceState> m_Device;
  uint32_t m_Id;
  // In bytes, with a fraction, so that many short steps add up without losing parts of a byte.
  // Readers get it truncated.
  double m_Cursor = 0.0;
  bool m_Playing = false;
  bool m_Looping = false;
  bool m_Lost = false;
  // The applied settings, and the set that the next commit will apply.
  Buffer3DParams m_Params, m_Pending;
  std::unique_ptr<NullBuffer3D> m_3D;
};

// Runs the change on the pending set in either case. Commit copies that whole set, so an immediate
// change missing from it would be undone by the next commit. If a minimum distance of 5 is
// deferred and a mode is then set immediately, the mode applies now and the 5 still waits. The
// change may run twice, so it must only assign.
template <typename F>
Result NullBuffer3D::Change(AudioCall call, Apply apply, F change) {
  std::lock_guard lock(m_Owner->m_Device->mutex);
  call.buffer = m_Owner->m_Id;
  call.apply = apply;
  m_Owner->m_Device->Record(call);
  change(m_Owner->m_Pending);
  if (apply == Apply::Immediate) change(m_Owner->m_Params);
  return kOk;
}

Result NullBuffer3D::SetPosition(float x, float y, float z, Apply apply) {
  return Change({AudioCall::SetPosition, 0, apply, 0, 0, {x, y, z}}, apply, [&](Buffer3DParams& p) {
    p.position = {x, y, z};
  });
}
Result NullBuffer3D::SetVelocity(float x, float y, float z, Apply apply) {
  return Change({AudioCall::SetVelocity, 0, apply, 0, 0, {x, y, z}}, apply, [&](Buffer3DParams& p) {
    p.velocity = {x, y, z};
  });
}
Result NullBuffer3D::SetConeAngles(uint32_t inside, uint32_t outside, Apply apply) {
  // The inside angle is logged in value and the outside one in flags.
  return Change({AudioCall::SetConeAngles, 0, apply, int32_t(inside), outside}, apply,
                [&](Buffer3DParams& p) {
                  p.insideConeAngle = inside;
                  p.outsideConeAngle = outside;
                });
}
Result NullBuffer3D::SetConeOrientation(float x, float y, float z, Apply apply) {
  return Change({AudioCall::SetConeOrientation, 0, apply, 0, 0, {x, y, z}}, apply, [&](Buffer3DParams& p) {
    p.coneOrientation = {x, y, z};
  });
}
Result NullBuffer3D::SetConeOutsideVolume(int32_t volume, Apply apply) {
  return Change({AudioCall::SetConeOutsideVolume, 0, apply, volume}, apply,
                [&](Buffer3DParams& p) { p.coneOutsideVolume = volume; });
}
Result NullBuffer3D::SetMinDistance(float distance, Apply apply) {
  // The distance is logged as the x of the vector, as SetMaxDistance and the listener's Doppler
  // factor do.
  return Change({AudioCall::SetMinDistance, 0, apply, 0, 0, {distance, 0, 0}}, apply,
                [&](Buffer3DParams& p) { p.minDistance = distance; });
}
Result NullBuffer3D::SetMaxDistance(float distance, Apply apply) {
  return Change({AudioCall::SetMaxDistance, 0, apply, 0, 0, {distance, 0, 0}}, apply,
                [&](Buffer3DParams& p) { p.maxDistance = distance; });
}
Result NullBuffer3D::SetMode(uint32_t mode, Apply apply) {
  return Change({AudioCall::SetMode, 0, apply, 0, mode}, apply, [&](Buffer3DParams& p) { p.mode = mode; });
}
Result NullBuffer3D::SetAllParameters(const Buffer3DParams& params, Apply apply) {
  // Only the position is logged, though the whole set is stored.
  return Change({AudioCall::SetAllParameters, 0, apply, 0, 0, params.position}, apply,
                [&](Buffer3DParams& p) { p = params; });
}
Result NullBuffer3D::GetAllParameters(Buffer3DParams* params) {
  if (params == nullptr) return kErrInvalidParam;
  // Answers with the applied set, so a deferred change does not show until a commit.
  std::lock_guard lock(m_Owner->m_Device->mutex);
  *params = m_Owner->m_Params;
  return kOk;
}

class NullListener : public Listener {
 public:
  explicit NullListener(std::shared_ptr<NullDeviceState> device) : m_Device(std::move(device)) {
    // Makes CreateListener refuse a second listener until this one is destroyed. The listener
    // settings stay in the shared state and pass on to the next one.
    m_Device->hasListener = true;
  }
  ~NullListener() override { m_Device->hasListener = false; }
  Result SetOrientation(const Vector3& front, const Vector3& top, Apply apply) override {
    std::lock_guard lock(m_Device->mutex);
    // Only the front vector is logged, though both are stored.
    m_Device->Record({AudioCall::ListenerOrientation, 0, apply, 0, 0, front});
    m_Device->pendingFront = front;
    m_Device->pendingTop = top;
    // Commits the whole device, not just this setting: a buffer position deferred earlier takes
    // effect here too. The other listener setters do the same.
    if (apply == Apply::Immediate) m_Device->Commit();
    return kOk;
  }
  Result SetPosition(const Vector3& position, Apply apply) override {
    std::lock_guard lock(m_Device->mutex);
    m_Device->Record({AudioCall::ListenerPosition, 0, apply, 0, 0, position});
    m_Device->pendingPosition = position;
    if (apply == Apply::Immediate) m_Device->Commit();
    return kOk;
  }
  Result SetVelocity(const Vector3& velocity, Apply apply) override {
    std::lock_guard lock(m_Device->mutex);
    m_Device->Record({AudioCall::ListenerVelocity, 0, apply, 0, 0, velocity});
    m_Device->pendingVelocity = velocity;
    if (apply == Apply::Immediate) m_Device->Commit();
    return kOk;
  }
  Result SetDopplerFactor(float factor, Apply apply) override {
    std::lock_guard lock(m_Device->mutex);
    m_Device->Record({AudioCall::ListenerDoppler, 0, apply, 0, 0, {factor, 0, 0}});
    m_Device->pendingDoppler = factor;
    if (apply == Apply::Immediate) m_Device->Commit();
    return kOk;
  }
  Result CommitDeferredSettings() override {
    std::lock_guard lock(m_Device->mutex);
    m_Device->Record({AudioCall::Commit});
    m_Device->Commit();
    return kOk;
  }

 private:
  std::shared_ptr<NullDeviceState> m_Device;
};

NullDevice::NullDevice() : m_State(std::make_shared<NullDeviceState>()) {}
NullDevice::~NullDevice() = default;

Result NullDevice::CreateBuffer(const BufferDesc& desc, std::unique_ptr<Buffer>* buffer) {
  if (buffer == nullptr || desc.format == nullptr || (desc.flags & kCapsPrimary) != 0)
    return kErrInvalidParam;
  // A 3D buffer takes one channel only, and pan and 3D exclude each other.
  if ((desc.flags & kCaps3D) != 0 && ((desc.flags & kCapsPan) != 0 || desc.format->channels != 1))
    return kErrInvalidParam;
  if (!IsPlayableFormat(*desc.format)) return kErrBadFormat;
  // At least 4 bytes and a whole number of blocks: with a blockAlign of 4, 6 bytes are refused and
  // 8 accepted.
  if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) return kErrInvalidParam;
  std::lock_guard lock(m_State->mutex);
  // Taken once the checks have passed, so a refused call uses up no id and leaves no entry.
  const uint32_t id = m_State->nextId++;
  m_State->Record({AudioCall::CreateBuffer, id, Apply::Immediate, 0, desc.flags});
  *buffer = std::make_unique<NullBuffer>(m_State, desc, id);
  return kOk;
}

Result NullDevice::CreateListener(std::unique_ptr<Listener>* listener) {
  if (listener == nullptr) return kErrInvalidParam;
  std::lock_guard lock(m_State->mutex);
  if (m_State->hasListener) return kErrAllocated;
  *listener = std::make_unique<NullListener>(m_State);
  return kOk;
}

// Callers hold the mutex. Defined after NullBuffer because it needs the complete type.
void NullDeviceState::Commit() {
  listenerPosition = pendingPosition;
  listenerVelocity = pendingVelocity;
  listenerFront = pendingFront;
  listenerTop = pendingTop;
  doppler = pendingDoppler;
  for (NullBuffer* buffer : buffers) buffer->m_Params = buffer->m_Pending;
}

void NullDevice::AdvanceClock(double seconds) {
  // One lock covers the whole step, so no locked call sees some buffers moved and others not yet.
  // The step itself is not logged.
  std::lock_guard lock(m_State->mutex);
  for (NullBuffer* buffer : m_State->buffers) buffer->Advance(seconds);
}

const std::vector<AudioCall>& NullDevice::GetCalls() const {
  // This is the live log, not a copy: later calls add to it and ClearCalls empties it.
  return m_State->calls;
}
void NullDevice::ClearCalls() {
  std::lock_guard lock(m_State->mutex);
  m_State->calls.clear();
}
uint32_t NullDevice::GetBufferCount() const {
  std::lock_guard lock(m_State->mutex);
  return static_cast<uint32_t>(m_State->buffers.size());
}
Vector3 NullDevice::GetListenerPosition() const {
  return m_State->listenerPosition;
}
Vector3 NullDevice::GetListenerVelocity() const {
  return m_State->listenerVelocity;
}

void NullDevice::MarkLost(Buffer* buffer) {
  // A null pointer or a buffer of another device makes the cast null, and then nothing happens.
  if (auto* null = dynamic_cast<NullBuffer*>(buffer)) {
    std::lock_guard lock(null->m_Device->mutex);
    // The cursor and the contents stay as they are; Restore is what zeroes the data.
    null->m_Lost = true;
    null->m_Playing = false;
  }
}

uint32_t NullDevice::GetId(const Buffer* buffer) {
  const auto* null = dynamic_cast<const NullBuffer*>(buffer);
  // Ids are given out from 1, so 0 stands for no null buffer.
  return null != nullptr ? null->m_Id : 0;
}

size_t NullDevice::CountCalls(AudioCall::Kind kind) const {
  std::lock_guard lock(m_State->mutex);
  const auto& calls = m_State->calls;
  // Counts only what the log still holds, without entries that Record dropped or ClearCalls
  // removed.
  return size_t(
      std::count_if(calls.begin(), calls.end(), [&](const AudioCall& c) { return c.kind == kind; }));
}

bool GetNullBufferState(const Buffer* buffer, NullBufferState* state) {
  const auto* null = dynamic_cast<const NullBuffer*>(buffer);
  if (null == nullptr || state == nullptr) return false;
  std::lock_guard lock(null->m_Device->mutex);
  state->id = null->m_Id;
  state->flags = null->m_Flags;
  state->format = null->m_Format;
  state->playCursor = static_cast<uint32_t>(null->m_Cursor);
  state->playing = null->m_Playing;
  state->looping = null->m_Looping;
  state->lost = null->m_Lost;
  state->volume = null->m_Volume;
  state->pan = null->m_Pan;
  state->frequency = null->m_Frequency;
  state->params = null->m_Params;
  // Points at the buffer's own bytes while the other fields are copies, so later writes show
  // through and the pointer must not be used once the buffer is gone.
  state->data = &null->m_Data;
  return true;
}

}  // namespace plat::audio
