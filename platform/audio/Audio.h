#pragma once
// The sound device of the platform layer, shaped after the buffer calls the
// game's sound code makes: sound buffers created with capability flags, locked
// and filled, played, stopped, positioned, with volume in hundredths of a
// decibel, pan, frequency and restore; 3D buffers with their parameters and
// one listener, each setting immediate or deferred until the listener commits.
// Results are the classic result codes, so the game prints them as it always
// did.
//
// Two back ends: OpenAL Soft, and a null device that keeps every buffer in
// memory, advances play positions by a clock the caller steps and records
// every call (tests and VN_HEADLESS=1).
//
// A buffer may be used from two threads at once (a streaming thread writes
// and positions it while the main thread sets its volume or stops it).

#include <cstdint>
#include <memory>

namespace plat::audio {

using Result = uint32_t;
inline constexpr Result kOk = 0x00000000;
inline constexpr Result kErrNotImplemented = 0x80004001;
inline constexpr Result kErrNoInterface = 0x80004002;
inline constexpr Result kErrGeneric = 0x80004005;
inline constexpr Result kErrOutOfMemory = 0x8007000E;
inline constexpr Result kErrInvalidParam = 0x80070057;
inline constexpr Result kErrAllocated = 0x8878000A;
inline constexpr Result kErrControlUnavailable = 0x8878001E;
inline constexpr Result kErrInvalidCall = 0x88780032;
inline constexpr Result kErrBadFormat = 0x88780064;
inline constexpr Result kErrNoDriver = 0x88780078;
inline constexpr Result kErrBufferLost = 0x88780096;
inline constexpr bool Failed(Result r) {
  return (r & 0x80000000u) != 0;
}

// Buffer capability flags.
inline constexpr uint32_t kCapsPrimary = 0x1;
inline constexpr uint32_t kCapsStatic = 0x2;
inline constexpr uint32_t kCapsLocSoftware = 0x8;
inline constexpr uint32_t kCaps3D = 0x10;
inline constexpr uint32_t kCapsFrequency = 0x20;
inline constexpr uint32_t kCapsPan = 0x40;
inline constexpr uint32_t kCapsVolume = 0x80;
inline constexpr uint32_t kCapsPositionNotify = 0x100;
inline constexpr uint32_t kCapsCurrentPosition2 = 0x10000;
inline constexpr uint32_t kCapsMute3DAtMaxDistance = 0x20000;

// Play flags.
inline constexpr uint32_t kPlayLooping = 0x1;
inline constexpr uint32_t kPlayTerminateByDistance = 0x10;
inline constexpr uint32_t kPlayTerminateByPriority = 0x20;

// Status bits.
inline constexpr uint32_t kStatusPlaying = 0x1;
inline constexpr uint32_t kStatusBufferLost = 0x2;
inline constexpr uint32_t kStatusLooping = 0x4;
inline constexpr uint32_t kStatusTerminated = 0x20;

// Volume in hundredths of a decibel, pan likewise (negative: left).
inline constexpr int32_t kVolumeMin = -10000;
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;
inline constexpr uint32_t kFrequencyMin = 100;
inline constexpr uint32_t kFrequencyMax = 100000;

// When a setting of a 3D buffer or of the listener takes effect.
enum class Apply : uint32_t { Immediate = 0, Deferred = 1 };

// 3D processing of a buffer.
inline constexpr uint32_t kMode3DNormal = 0;
inline constexpr uint32_t kMode3DHeadRelative = 1;
inline constexpr uint32_t kMode3DDisable = 2;

// How a 3D buffer is rendered to headphones or speakers.
enum class Algorithm3D : uint32_t { Default = 0, HrtfFull = 1, NoVirtualization = 2 };

inline constexpr uint16_t kFormatPcm = 1;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

struct BufferDesc {
  uint32_t size = 36;
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const WaveFormat* format = nullptr;
  Algorithm3D algorithm = Algorithm3D::Default;
};

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const Vector3&) const = default;
};

// The parameters of a 3D buffer, in the left-handed space of the game's
// sound code (x right, y up, z forward).
struct Buffer3DParams {
  uint32_t size = 64;
  Vector3 position;
  Vector3 velocity;
  uint32_t insideConeAngle = 360;
  uint32_t outsideConeAngle = 360;
  Vector3 coneOrientation{1.0f, 0.0f, 0.0f};
  int32_t coneOutsideVolume = 0;
  float minDistance = 1.0f;
  float maxDistance = 1.0e9f;
  uint32_t mode = kMode3DNormal;
};
static_assert(sizeof(Buffer3DParams) == 64);

// True for a format buffers accept: PCM, 8 or 16 bits, 1 or 2 channels,
// block align = channels x bytes per sample, 100 to 100,000 Hz.
bool IsPlayableFormat(const WaveFormat& format);

// Linear gain of a volume in hundredths of a decibel (0 gives 1, -10000
// gives 0).
float GainOfVolume(int32_t volume);

class Buffer3D {
 public:
  virtual ~Buffer3D() = default;
  virtual Result SetPosition(float x, float y, float z, Apply apply) = 0;
  virtual Result SetVelocity(float x, float y, float z, Apply apply) = 0;
  virtual Result SetConeAngles(uint32_t inside, uint32_t outside, Apply apply) = 0;
  virtual Result SetConeOrientation(float x, float y, float z, Apply apply) = 0;
  virtual Result SetConeOutsideVolume(int32_t volume, Apply apply) = 0;
  virtual Result SetMinDistance(float distance, Apply apply) = 0;
  virtual Result SetMaxDistance(float distance, Apply apply) = 0;
  virtual Result SetMode(uint32_t mode, Apply apply) = 0;
  virtual Result SetAllParameters(const Buffer3DParams& params, Apply apply) = 0;
  virtual Result GetAllParameters(Buffer3DParams* params) = 0;
};

class Event;

// A place in a buffer whose reaching by the play cursor sets an event.
struct PositionNotify {
  uint32_t offset = 0;
  Event* event = nullptr;
};

// The position notifications of a buffer made with kCapsPositionNotify.
class Notify {
 public:
  virtual ~Notify() = default;
  // Replaces the positions; each notifies when the play cursor enters the
  // part of the buffer that starts there (also when a buffer starts to play
  // there). Not while the buffer plays.
  virtual Result SetNotificationPositions(uint32_t count, const PositionNotify* positions) = 0;
};

class Buffer {
 public:
  virtual ~Buffer() = default;
  virtual uint32_t GetFlags() const = 0;
  virtual uint32_t GetSize() const = 0;
  // Offset and length within the buffer; a length of 0 locks all of it. The
  // second region is for a lock that wraps past the end.
  virtual Result Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                      uint32_t* secondBytes) = 0;
  virtual Result Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
  virtual Result Play(uint32_t priority, uint32_t flags) = 0;
  virtual Result Stop() = 0;
  virtual Result SetCurrentPosition(uint32_t offset) = 0;
  virtual Result GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual Result GetStatus(uint32_t* status) = 0;
  virtual Result SetVolume(int32_t volume) = 0;
  virtual Result GetVolume(int32_t* volume) = 0;
  virtual Result SetPan(int32_t pan) = 0;
  virtual Result GetPan(int32_t* pan) = 0;
  virtual Result SetFrequency(uint32_t hertz) = 0;
  virtual Result GetFrequency(uint32_t* hertz) = 0;
  // Gives a lost buffer its memory back; its contents must be written again.
  virtual Result Restore() = 0;
  // The buffer's 3D part; null for a buffer made without 3D control. It lives
  // as long as the buffer.
  virtual Buffer3D* Get3D() = 0;
  // The buffer's notifications; null for a buffer made without
  // kCapsPositionNotify. It lives as long as the buffer.
  virtual Notify* GetNotify() = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  // Front and top vectors of the listener.
  virtual Result SetOrientation(const Vector3& front, const Vector3& top, Apply apply) = 0;
  virtual Result SetPosition(const Vector3& position, Apply apply) = 0;
  virtual Result SetVelocity(const Vector3& velocity, Apply apply) = 0;
  virtual Result SetDopplerFactor(float factor, Apply apply) = 0;
  // Applies every deferred setting of the listener and of the 3D buffers.
  virtual Result CommitDeferredSettings() = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual Result CreateBuffer(const BufferDesc& desc, std::unique_ptr<Buffer>* buffer) = 0;
  // The one listener of the device (the primary buffer's 3D part).
  virtual Result CreateListener(std::unique_ptr<Listener>* listener) = 0;
};

// The null device when VN_HEADLESS=1, else OpenAL Soft on the default output;
// when no output device opens, OpenAL Soft's null output (one log line). Null
// when OpenAL cannot start at all.
std::unique_ptr<Device> OpenDevice();

}  // namespace plat::audio
