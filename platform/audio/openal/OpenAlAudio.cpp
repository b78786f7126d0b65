#include "platform/audio/openal/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/audio/BufferBase.h"
#include "platform/debug/Debug.h"

namespace plat::audio {

namespace {

// The game's sound space is left-handed (z forward), OpenAL's right-handed
// (z toward the listener): every vector crosses over here and nowhere else.
void ToAl(const Vector3& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

constexpr float kPi = 3.14159265358979f;

class AlBuffer;

// The device and context; buffers and the listener keep it alive, so it closes
// when the last of them goes.
struct AlState {
  ~AlState() {
    alcMakeContextCurrent(nullptr);
    if (context != nullptr) alcDestroyContext(context);
    if (device != nullptr) alcCloseDevice(device);
  }
  // Deferred settings wait until the next commit (or immediate setting).
  void Defer() {
    if (deferring) return;
    if (deferUpdates != nullptr) deferUpdates();
    deferring = true;
  }
  void Process();

  // Taken by every call of the device, its buffers and its listener: a
  // streaming thread and the main thread use one buffer at once.
  std::recursive_mutex mutex;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  void(AL_APIENTRY* deferUpdates)() = nullptr;
  void(AL_APIENTRY* processUpdates)() = nullptr;
  bool stereoAngles = false;
  bool deferring = false;
  bool hasListener = false;
  ALfloat listener[3] = {0, 0, 0};
  std::vector<AlBuffer*> buffers;
};

ALenum AlFormat(const WaveFormat& format) {
  if (format.channels == 1) return format.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return format.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

Result AlResult() {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return kOk;
  if (error == AL_OUT_OF_MEMORY) return kErrOutOfMemory;
  if (error == AL_INVALID_VALUE || error == AL_INVALID_ENUM) return kErrInvalidParam;
  return kErrGeneric;
}

class AlBuffer3D : public Buffer3D {
 public:
  explicit AlBuffer3D(AlBuffer* owner) : m_Owner(owner) {}
  Result SetPosition(float x, float y, float z, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.position = {x, y, z}; });
  }
  Result SetVelocity(float x, float y, float z, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.velocity = {x, y, z}; });
  }
  Result SetConeAngles(uint32_t inside, uint32_t outside, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) {
      p.insideConeAngle = inside;
      p.outsideConeAngle = outside;
    });
  }
  Result SetConeOrientation(float x, float y, float z, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.coneOrientation = {x, y, z}; });
  }
  Result SetConeOutsideVolume(int32_t volume, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.coneOutsideVolume = volume; });
  }
  Result SetMinDistance(float distance, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.minDistance = distance; });
  }
  Result SetMaxDistance(float distance, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.maxDistance = distance; });
  }
  Result SetMode(uint32_t mode, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p.mode = mode; });
  }
  Result SetAllParameters(const Buffer3DParams& params, Apply apply) override {
    return Change(apply, [&](Buffer3DParams& p) { p = params; });
  }
  Result GetAllParameters(Buffer3DParams* params) override;

 private:
  template <typename F>
  Result Change(Apply apply, F change);
  AlBuffer* m_Owner;
};

// A static buffer is one AL buffer that plays looping or once. A buffer with
// position notifications is a ring instead: its bytes live in memory, and its
// three parts go into three AL buffers queued on the source, each filled from
// the ring when the game has written that part (at its unlock) and queued
// again once it has played; the play cursor is the queue head's part and the
// byte offset within it.
class AlBuffer : public BufferBase {
 public:
  AlBuffer(std::shared_ptr<AlState> state, const BufferDesc& desc)
      : BufferBase(desc, state->mutex), m_State(std::move(state)) {
    m_Ring = (m_Flags & kCapsPositionNotify) != 0;
    alGenSources(1, &m_Source);
    alGenBuffers(m_Ring ? kParts : 1, m_Buffers);
    if ((m_Flags & kCaps3D) != 0) {
      m_3D = std::make_unique<AlBuffer3D>(this);
      alSourcei(m_Source, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED);
      Apply3D();
    } else {
      // Plain buffers are placed by pan alone, beside the listener's head.
      alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
      ApplyPan();
    }
    if (m_Ring) {
      const uint32_t block = std::max<uint32_t>(1, m_Format.blockAlign);
      m_PartBytes = uint32_t(m_Data.size()) / kParts / block * block;
    } else {
      Upload();
    }
    m_State->buffers.push_back(this);
  }
  ~AlBuffer() override {
    DetachNotifications();
    std::lock_guard lock(m_Lock);
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    alDeleteBuffers(m_Ring ? kParts : 1, m_Buffers);
    std::erase(m_State->buffers, this);
  }
  bool Valid() const {
    for (int i = 0; i < (m_Ring ? kParts : 1); ++i)
      if (m_Buffers[i] == 0) return false;
    return m_Source != 0;
  }
  Result Unlock(void* first, uint32_t, void*, uint32_t) override {
    std::lock_guard lock(m_Lock);
    if (!m_Ring) return Upload();
    if (first == nullptr || m_PartBytes == 0) return kOk;
    const auto offset = uint32_t(static_cast<uint8_t*>(first) - m_Data.data());
    const uint32_t part = std::min<uint32_t>(offset / m_PartBytes, kParts - 1);
    ServiceRing();
    // The part written next in ring order joins the queue; a part already
    // queued cannot change any more.
    if (m_Queued < kParts && part == (m_Head + m_Queued) % kParts) QueuePart(part);
    return AlResult();
  }
  Result Play(uint32_t, uint32_t flags) override {
    std::lock_guard lock(m_Lock);
    m_Looping = (flags & kPlayLooping) != 0;
    ALint state = 0;
    if (m_Ring) {
      m_Playing = true;
      ServiceRing();
      if (m_Queued == 0) {
        QueuePart(m_Head);
        if (m_StartOffset != 0) alSourcei(m_Source, AL_BYTE_OFFSET, ALint(m_StartOffset));
      }
      alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(m_Source);
      return AlResult();
    }
    alSourcei(m_Source, AL_LOOPING, m_Looping ? AL_TRUE : AL_FALSE);
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    // Playing again continues; a paused or new source starts at its cursor.
    if (state != AL_PLAYING) alSourcePlay(m_Source);
    return AlResult();
  }
  Result Stop() override {
    std::lock_guard lock(m_Lock);
    m_Playing = false;
    // Paused, not stopped: the play cursor stays where it was.
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(m_Source);
    return AlResult();
  }
  Result SetCurrentPosition(uint32_t offset) override {
    std::lock_guard lock(m_Lock);
    if (offset >= m_Data.size()) return kErrInvalidParam;
    offset -= offset % std::max<uint32_t>(1, m_Format.blockAlign);
    if (m_Ring) {
      // The queue starts again from the part that holds the offset.
      const bool playing = m_Playing;
      alSourceStop(m_Source);
      alSourcei(m_Source, AL_BUFFER, 0);
      m_Queued = 0;
      m_Head = m_PartBytes != 0 ? std::min<uint32_t>(offset / m_PartBytes, kParts - 1) : 0;
      m_StartOffset = offset - m_Head * m_PartBytes;
      ForgetNotifiedPart();
      if (playing) {
        QueuePart(m_Head);
        if (m_StartOffset != 0) alSourcei(m_Source, AL_BYTE_OFFSET, ALint(m_StartOffset));
        alSourcePlay(m_Source);
      }
      return AlResult();
    }
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) alSourceRewind(m_Source);
    alSourcei(m_Source, AL_BYTE_OFFSET, ALint(offset));
    return AlResult();
  }
  Result GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    std::lock_guard lock(m_Lock);
    uint32_t cursor = 0;
    bool playing = false;
    ReadCursor(&cursor, &playing);
    if (play != nullptr) *play = cursor;
    if (write != nullptr) *write = cursor;
    return AlResult();
  }
  Result GetStatus(uint32_t* status) override {
    if (status == nullptr) return kErrInvalidParam;
    std::lock_guard lock(m_Lock);
    bool playing = false;
    if (m_Ring) {
      uint32_t cursor = 0;
      ReadCursor(&cursor, &playing);
    } else {
      ALint state = 0;
      alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
      playing = state == AL_PLAYING;
    }
    *status = (playing ? kStatusPlaying : 0) | (playing && m_Looping ? kStatusLooping : 0);
    return kOk;
  }
  Result SetVolume(int32_t volume) override {
    std::lock_guard lock(m_Lock);
    const Result result = StoreVolume(volume);
    if (!Failed(result)) ApplyGain();
    return result;
  }
  Result SetPan(int32_t pan) override {
    std::lock_guard lock(m_Lock);
    const Result result = StorePan(pan);
    if (!Failed(result)) ApplyPan();
    return result;
  }
  Result SetFrequency(uint32_t hertz) override {
    std::lock_guard lock(m_Lock);
    const Result result = StoreFrequency(hertz);
    if (Failed(result)) return result;
    alSourcef(m_Source, AL_PITCH, float(m_Frequency) / float(m_Format.samplesPerSec));
    return AlResult();
  }
  // OpenAL never takes a buffer's memory away.
  Result Restore() override { return kOk; }
  Buffer3D* Get3D() override { return m_3D.get(); }

  void ReadCursor(uint32_t* play, bool* playing) override {
    ALint offset = 0;
    if (!m_Ring) {
      ALint state = 0;
      alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
      alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
      *play = uint32_t(offset);
      *playing = state == AL_PLAYING;
      return;
    }
    ServiceRing();
    if (m_Queued > 0) {
      alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
    } else {
      offset = ALint(m_StartOffset);
    }
    const uint32_t size = m_PartBytes * kParts;
    *play = size != 0 ? (m_Head * m_PartBytes + uint32_t(std::max<ALint>(offset, 0))) % size : 0;
    // A ring that ran dry while the game wants it playing still plays: it
    // goes on when the next part is written.
    *playing = m_Playing;
  }

  // The gain of the volume; a 3D buffer that mutes at its maximum distance
  // is silent beyond it.
  void ApplyGain() {
    float gain = GainOfVolume(m_Volume);
    if (m_3D != nullptr && (m_Flags & kCapsMute3DAtMaxDistance) != 0 && m_Params.mode == kMode3DNormal) {
      ALfloat p[3];
      ToAl(m_Params.position, p);
      const float dx = p[0] - m_State->listener[0], dy = p[1] - m_State->listener[1],
                  dz = p[2] - m_State->listener[2];
      if (dx * dx + dy * dy + dz * dz > m_Params.maxDistance * m_Params.maxDistance) gain = 0.0f;
    }
    alSourcef(m_Source, AL_GAIN, gain);
  }
  void Apply3D() {
    const Buffer3DParams& p = m_Params;
    ALfloat v[3];
    if (p.mode == kMode3DDisable) {
      alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
      alSourcei(m_Source, AL_SOURCE_RELATIVE, p.mode == kMode3DHeadRelative ? AL_TRUE : AL_FALSE);
      ToAl(p.position, v);
      alSourcefv(m_Source, AL_POSITION, v);
    }
    ToAl(p.velocity, v);
    alSourcefv(m_Source, AL_VELOCITY, v);
    ToAl(p.coneOrientation, v);
    alSourcefv(m_Source, AL_DIRECTION, v);
    alSourcef(m_Source, AL_CONE_INNER_ANGLE, float(p.insideConeAngle));
    alSourcef(m_Source, AL_CONE_OUTER_ANGLE, float(p.outsideConeAngle));
    alSourcef(m_Source, AL_CONE_OUTER_GAIN, GainOfVolume(p.coneOutsideVolume));
    alSourcef(m_Source, AL_REFERENCE_DISTANCE, std::max(p.minDistance, 0.0f));
    alSourcef(m_Source, AL_MAX_DISTANCE, std::max(p.maxDistance, 0.0f));
    ApplyGain();
  }
  // A mono buffer stands beside the head at the angle where the quieter ear
  // is pan/100 dB below the louder one (equal-power law); a stereo buffer's
  // two channels turn together by that angle.
  void ApplyPan() {
    const float ratio = GainOfVolume(-std::abs(m_Pan));
    const float turn = 2.0f * (kPi / 4.0f - std::atan(ratio));  // 0 centre, pi/2 fully aside
    const float side = m_Pan < 0 ? -1.0f : 1.0f;
    if (m_Format.channels == 2) {
      if (!m_State->stereoAngles) return;
      const ALfloat angles[2] = {kPi / 6.0f - side * turn, -kPi / 6.0f - side * turn};
      alSourcefv(m_Source, AL_STEREO_ANGLES, angles);
    } else {
      alSource3f(m_Source, AL_POSITION, side * std::sin(turn), 0.0f, -std::cos(turn));
    }
  }
  Result Upload() {
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alBufferData(m_Buffers[0], AlFormat(m_Format), m_Data.data(), ALsizei(m_Data.size()),
                 ALsizei(m_Format.samplesPerSec));
    alSourcei(m_Source, AL_BUFFER, ALint(m_Buffers[0]));
    return AlResult();
  }

  std::shared_ptr<AlState> m_State;
  ALuint m_Source = 0;
  bool m_Looping = false;
  Buffer3DParams m_Params;
  std::unique_ptr<AlBuffer3D> m_3D;

 private:
  static constexpr int kParts = 3;

  // Takes the parts that have played off the queue; the head moves on.
  void ServiceRing() {
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && m_Queued > 0; --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(m_Source, 1, &done);
      m_Head = (m_Head + 1) % kParts;
      --m_Queued;
      m_StartOffset = 0;
    }
    // A ring that ran dry plays on once a part is queued again.
    if (m_Playing && m_Queued > 0) {
      ALint state = 0;
      alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
      if (state == AL_STOPPED) alSourcePlay(m_Source);
    }
  }
  void QueuePart(uint32_t part) {
    // A ring played once stops after its last part.
    if (!m_Looping && m_Queued > 0 && part == 0) return;
    const ALuint buffer = m_Buffers[part];
    alBufferData(buffer, AlFormat(m_Format), m_Data.data() + part * m_PartBytes, ALsizei(m_PartBytes),
                 ALsizei(m_Format.samplesPerSec));
    alSourceQueueBuffers(m_Source, 1, &buffer);
    ++m_Queued;
  }

  ALuint m_Buffers[kParts] = {0, 0, 0};
  bool m_Ring = false;
  bool m_Playing = false;
  uint32_t m_PartBytes = 0;
  // The part at the queue's head, the number of parts queued, and where in
  // the head part a start from a set position begins.
  uint32_t m_Head = 0;
  uint32_t m_Queued = 0;
  uint32_t m_StartOffset = 0;
};

template <typename F>
Result AlBuffer3D::Change(Apply apply, F change) {
  std::lock_guard lock(m_Owner->m_State->mutex);
  change(m_Owner->m_Params);
  if (apply == Apply::Deferred) m_Owner->m_State->Defer();
  m_Owner->Apply3D();
  if (apply == Apply::Immediate) m_Owner->m_State->Process();
  return AlResult();
}

Result AlBuffer3D::GetAllParameters(Buffer3DParams* params) {
  if (params == nullptr) return kErrInvalidParam;
  *params = m_Owner->m_Params;
  return kOk;
}

void AlState::Process() {
  // Silence beyond the maximum distance follows the listener as well.
  for (AlBuffer* buffer : buffers) {
    if (buffer->Get3D() != nullptr) buffer->ApplyGain();
  }
  if (processUpdates != nullptr) processUpdates();
  deferring = false;
}

class AlListener : public Listener {
 public:
  explicit AlListener(std::shared_ptr<AlState> state) : m_State(std::move(state)) {
    m_State->hasListener = true;
  }
  ~AlListener() override { m_State->hasListener = false; }
  Result SetOrientation(const Vector3& front, const Vector3& top, Apply apply) override {
    ALfloat v[6];
    ToAl(front, v);
    ToAl(top, v + 3);
    return Set(apply, [&] { alListenerfv(AL_ORIENTATION, v); });
  }
  Result SetPosition(const Vector3& position, Apply apply) override {
    std::lock_guard lock(m_State->mutex);
    ToAl(position, m_State->listener);
    return Set(apply, [&] { alListenerfv(AL_POSITION, m_State->listener); });
  }
  Result SetVelocity(const Vector3& velocity, Apply apply) override {
    ALfloat v[3];
    ToAl(velocity, v);
    return Set(apply, [&] { alListenerfv(AL_VELOCITY, v); });
  }
  Result SetDopplerFactor(float factor, Apply apply) override {
    return Set(apply, [&] { alDopplerFactor(factor); });
  }
  Result CommitDeferredSettings() override {
    std::lock_guard lock(m_State->mutex);
    m_State->Process();
    return AlResult();
  }

 private:
  template <typename F>
  Result Set(Apply apply, F set) {
    std::lock_guard lock(m_State->mutex);
    if (apply == Apply::Deferred) m_State->Defer();
    set();
    if (apply == Apply::Immediate) m_State->Process();
    return AlResult();
  }
  std::shared_ptr<AlState> m_State;
};

class AlDevice : public Device {
 public:
  explicit AlDevice(std::shared_ptr<AlState> state) : m_State(std::move(state)) {}
  Result CreateBuffer(const BufferDesc& desc, std::unique_ptr<Buffer>* buffer) override {
    if (buffer == nullptr || desc.format == nullptr || (desc.flags & kCapsPrimary) != 0)
      return kErrInvalidParam;
    if ((desc.flags & kCaps3D) != 0 && ((desc.flags & kCapsPan) != 0 || desc.format->channels != 1))
      return kErrInvalidParam;
    if (!IsPlayableFormat(*desc.format)) return kErrBadFormat;
    if (desc.bufferBytes < 4 || desc.bufferBytes % desc.format->blockAlign != 0) return kErrInvalidParam;
    std::lock_guard lock(m_State->mutex);
    alGetError();
    auto made = std::make_unique<AlBuffer>(m_State, desc);
    const Result result = AlResult();
    if (!made->Valid() || Failed(result)) return Failed(result) ? result : kErrOutOfMemory;
    *buffer = std::move(made);
    return kOk;
  }
  Result CreateListener(std::unique_ptr<Listener>* listener) override {
    if (listener == nullptr) return kErrInvalidParam;
    std::lock_guard lock(m_State->mutex);
    if (m_State->hasListener) return kErrAllocated;
    *listener = std::make_unique<AlListener>(m_State);
    return kOk;
  }

 private:
  std::shared_ptr<AlState> m_State;
};

// Whether the default output opens, asked of a child process: OpenAL Soft
// picks its output driver once per process, so the answer must be known
// before this process makes its first OpenAL call.
bool DefaultOutputOpens() {
  const pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    ALCdevice* device = alcOpenDevice(nullptr);
    _exit(device != nullptr ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return true;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChooseDriverOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (std::getenv("ALSOFT_DRIVERS") != nullptr || DefaultOutputOpens()) return;
    setenv("ALSOFT_DRIVERS", "null", 1);
    plat::debug::OutputDebugString(
        "Audio: no sound output device opens; playing on OpenAL Soft's null output\n");
  });
}

}  // namespace

namespace {

// The context on an opened device, made current, and the extensions the
// buffers use. False (after a log line) when it cannot be made.
bool StartContext(AlState& state, const ALCint* attributes) {
  state.context = alcCreateContext(state.device, attributes);
  if (state.context == nullptr || alcMakeContextCurrent(state.context) == ALC_FALSE) {
    plat::debug::OutputDebugString("Audio: OpenAL could not create a context\n");
    return false;
  }
  if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
    state.deferUpdates = reinterpret_cast<void(AL_APIENTRY*)()>(alGetProcAddress("alDeferUpdatesSOFT"));
    state.processUpdates = reinterpret_cast<void(AL_APIENTRY*)()>(alGetProcAddress("alProcessUpdatesSOFT"));
  }
  state.stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
  if (alIsExtensionPresent("AL_EXT_source_distance_model") == AL_TRUE) alEnable(AL_SOURCE_DISTANCE_MODEL);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return true;
}

class AlLoopbackDevice : public LoopbackDevice {
 public:
  AlLoopbackDevice(std::shared_ptr<AlState> state, LPALCRENDERSAMPLESSOFT render)
      : m_Device(state), m_State(std::move(state)), m_Render(render) {}
  Result CreateBuffer(const BufferDesc& desc, std::unique_ptr<Buffer>* buffer) override {
    return m_Device.CreateBuffer(desc, buffer);
  }
  Result CreateListener(std::unique_ptr<Listener>* listener) override {
    return m_Device.CreateListener(listener);
  }
  void Render(int16_t* stereo, uint32_t frames) override {
    std::lock_guard lock(m_State->mutex);
    m_Render(m_State->device, stereo, ALCsizei(frames));
  }

 private:
  AlDevice m_Device;
  std::shared_ptr<AlState> m_State;
  LPALCRENDERSAMPLESSOFT m_Render;
};

}  // namespace

std::unique_ptr<Device> OpenOpenAlDevice() {
  ChooseDriverOnce();
  auto state = std::make_shared<AlState>();
  state->device = alcOpenDevice(nullptr);
  if (state->device == nullptr) {
    plat::debug::OutputDebugString("Audio: OpenAL could not open an output device\n");
    return nullptr;
  }
  if (!StartContext(*state, nullptr)) return nullptr;
  return std::make_unique<AlDevice>(std::move(state));
}

std::unique_ptr<LoopbackDevice> OpenOpenAlLoopbackDevice(uint32_t rate) {
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    plat::debug::OutputDebugString("Audio: OpenAL has no loopback device\n");
    return nullptr;
  }
  const auto open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  const auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (open == nullptr || render == nullptr) return nullptr;
  auto state = std::make_shared<AlState>();
  state->device = open(nullptr);
  if (state->device == nullptr) {
    plat::debug::OutputDebugString("Audio: OpenAL could not open a loopback device\n");
    return nullptr;
  }
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               ALCint(rate),
                               0};
  if (!StartContext(*state, attributes)) return nullptr;
  return std::make_unique<AlLoopbackDevice>(std::move(state), render);
}

}  // namespace plat::audio
