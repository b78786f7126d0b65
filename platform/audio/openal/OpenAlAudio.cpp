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

class AlBuffer : public BufferBase {
 public:
  AlBuffer(std::shared_ptr<AlState> state, const BufferDesc& desc) : BufferBase(desc), m_State(std::move(state)) {
    alGenSources(1, &m_Source);
    alGenBuffers(1, &m_Buffer);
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
    Upload();
    m_State->buffers.push_back(this);
  }
  ~AlBuffer() override {
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    alDeleteBuffers(1, &m_Buffer);
    std::erase(m_State->buffers, this);
  }
  bool Valid() const { return m_Source != 0 && m_Buffer != 0; }
  Result Unlock(void*, uint32_t, void*, uint32_t) override { return Upload(); }
  Result Play(uint32_t, uint32_t flags) override {
    m_Looping = (flags & kPlayLooping) != 0;
    alSourcei(m_Source, AL_LOOPING, m_Looping ? AL_TRUE : AL_FALSE);
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    // Playing again continues; a paused or new source starts at its cursor.
    if (state != AL_PLAYING) alSourcePlay(m_Source);
    return AlResult();
  }
  Result Stop() override {
    // Paused, not stopped: the play cursor stays where it was.
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(m_Source);
    return AlResult();
  }
  Result SetCurrentPosition(uint32_t offset) override {
    if (offset >= m_Data.size()) return kErrInvalidParam;
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) alSourceRewind(m_Source);
    alSourcei(m_Source, AL_BYTE_OFFSET, ALint(offset - offset % std::max<uint32_t>(1, m_Format.blockAlign)));
    return AlResult();
  }
  Result GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    ALint offset = 0;
    alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
    if (play != nullptr) *play = uint32_t(offset);
    if (write != nullptr) *write = uint32_t(offset);
    return AlResult();
  }
  Result GetStatus(uint32_t* status) override {
    if (status == nullptr) return kErrInvalidParam;
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    const bool playing = state == AL_PLAYING;
    *status = (playing ? kStatusPlaying : 0) | (playing && m_Looping ? kStatusLooping : 0);
    return kOk;
  }
  Result SetVolume(int32_t volume) override {
    const Result result = StoreVolume(volume);
    if (!Failed(result)) ApplyGain();
    return result;
  }
  Result SetPan(int32_t pan) override {
    const Result result = StorePan(pan);
    if (!Failed(result)) ApplyPan();
    return result;
  }
  Result SetFrequency(uint32_t hertz) override {
    const Result result = StoreFrequency(hertz);
    if (Failed(result)) return result;
    alSourcef(m_Source, AL_PITCH, float(m_Frequency) / float(m_Format.samplesPerSec));
    return AlResult();
  }
  // OpenAL never takes a buffer's memory away.
  Result Restore() override { return kOk; }
  Buffer3D* Get3D() override { return m_3D.get(); }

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
    alBufferData(m_Buffer, AlFormat(m_Format), m_Data.data(), ALsizei(m_Data.size()),
                 ALsizei(m_Format.samplesPerSec));
    alSourcei(m_Source, AL_BUFFER, ALint(m_Buffer));
    return AlResult();
  }

  std::shared_ptr<AlState> m_State;
  ALuint m_Source = 0;
  ALuint m_Buffer = 0;
  bool m_Looping = false;
  Buffer3DParams m_Params;
  std::unique_ptr<AlBuffer3D> m_3D;
};

template <typename F>
Result AlBuffer3D::Change(Apply apply, F change) {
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
    m_State->Process();
    return AlResult();
  }

 private:
  template <typename F>
  Result Set(Apply apply, F set) {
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
    alGetError();
    auto made = std::make_unique<AlBuffer>(m_State, desc);
    const Result result = AlResult();
    if (!made->Valid() || Failed(result)) return Failed(result) ? result : kErrOutOfMemory;
    *buffer = std::move(made);
    return kOk;
  }
  Result CreateListener(std::unique_ptr<Listener>* listener) override {
    if (listener == nullptr) return kErrInvalidParam;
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

std::unique_ptr<Device> OpenOpenAlDevice() {
  ChooseDriverOnce();
  auto state = std::make_shared<AlState>();
  state->device = alcOpenDevice(nullptr);
  if (state->device == nullptr) {
    plat::debug::OutputDebugString("Audio: OpenAL could not open an output device\n");
    return nullptr;
  }
  state->context = alcCreateContext(state->device, nullptr);
  if (state->context == nullptr || alcMakeContextCurrent(state->context) == ALC_FALSE) {
    plat::debug::OutputDebugString("Audio: OpenAL could not create a context\n");
    return nullptr;
  }
  if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
    state->deferUpdates = reinterpret_cast<void(AL_APIENTRY*)()>(alGetProcAddress("alDeferUpdatesSOFT"));
    state->processUpdates = reinterpret_cast<void(AL_APIENTRY*)()>(alGetProcAddress("alProcessUpdatesSOFT"));
  }
  state->stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
  if (alIsExtensionPresent("AL_EXT_source_distance_model") == AL_TRUE) alEnable(AL_SOURCE_DISTANCE_MODEL);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return std::make_unique<AlDevice>(std::move(state));
}

}  // namespace plat::audio
