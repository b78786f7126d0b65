#pragma once
// A play request: what a caller asks of the sound manager (one built on the
// stack for CSoundMan::Play), and the settings a playing sound keeps (one is
// embedded in every CActiveSound, and callers change it there, marking what
// changed in the change mask, for the next update to apply).
//
// Positions, velocities and cone directions in the 3D parameters are kept in
// the sound device's space: world x, minus world y, world z.

#include <cstdint>

#include "core/math/3DVector.h"
#include "platform/audio/Audio.h"

// A sound resource's index in the resource table; -1 none.
using SoundId = int32_t;
// A playing sound's handle, from 1 on, never reused; -1 not started, which
// every stop and query takes as a no-op.
using SoundHandle = int32_t;

// Source shapes of a positional request.
inline constexpr uint32_t kSoundShapePoint = 0;
inline constexpr uint32_t kSoundShapeCone = 1;
inline constexpr uint32_t kSoundShapeSegment = 2;

// Change-mask bits.
inline constexpr uint8_t kSoundChangePosition = 1;
inline constexpr uint8_t kSoundChangeVelocity = 2;
inline constexpr uint8_t kSoundChangeCone = 4;
inline constexpr uint8_t kSoundChangeDistance = 8;
inline constexpr uint8_t kSoundChangeMode = 16;
inline constexpr uint8_t kSoundChangeAll = 0xFF;

// The range a request gets when it asks for none of its own.
inline constexpr float kDefaultSoundMaxDistance = 50.0f;
inline constexpr float kDefaultSoundMinDistance = 1.0f;

class ActiveSoundDesc {
 public:
  // No position or velocity, no loop, maximum distance 50, the file's
  // frequency, volume 1, category 0.
  ActiveSoundDesc();
  // A position or velocity source given makes the request positional (and
  // starts the position or velocity from it), unless no sound manager exists
  // yet; a maximum distance of 0 or less turns 3D processing off.
  ActiveSoundDesc(const C3DVector* position, const C3DVector* velocity, bool loop, float maxDistance,
                  uint32_t frequency, float volume, uint32_t category, bool frequencyControl,
                  bool persistentLoop);
  virtual ~ActiveSoundDesc() = default;
  ActiveSoundDesc(const ActiveSoundDesc&) = default;
  ActiveSoundDesc& operator=(const ActiveSoundDesc&) = default;

  // Every field zero, volume 1, then the 3D defaults.
  virtual void Reset();
  virtual void SetPositionSource(const C3DVector* source) { m_PositionSource = source; }
  // Cone 360/360 along +x, outside volume 0, distances 1 to 50, 3D mode
  // normal, a point source that is not positional, everything marked changed.
  void Reset3D();

  // maximum <= 0: 3D processing off, range 3 to 50; else the maximum and the
  // minimum (a tenth of the maximum when minimum <= 0).
  void SetDistanceRange(float maximum, float minimum);
  // Makes the source directional along the world direction.
  void SetConeOrientation(const C3DVector& direction);
  // The world position the sound is heard from; makes the request positional.
  void SetPosition(const C3DVector& position);
  void SetVelocity(const C3DVector& velocity);
  // The position in world coordinates.
  C3DVector GetPosition() const;
  // Both positional or both not, and both with frequency control or both
  // without: a parked buffer of the one can serve the other.
  bool HasSameBufferKind(const ActiveSoundDesc& other) const {
    return m_Positional == other.m_Positional && m_FrequencyControl == other.m_FrequencyControl;
  }
  // Sends what the change mask marks to the buffer's 3D part (two or more
  // parts in one call) and clears the mask; false when a call failed.
  bool Commit3D(plat::audio::Buffer3D* buffer3D, bool deferred);

  uint32_t m_Shape = kSoundShapePoint;
  bool m_Positional = false;
  bool m_FrequencyControl = false;
  // World coordinates, with shape 2.
  C3DVector m_SegmentStart;
  C3DVector m_SegmentEnd;
  uint8_t m_ChangeMask = kSoundChangeAll;
  plat::audio::Buffer3DParams m_3D;
  // The playing sound's buffer, owned by its CActiveSound.
  plat::audio::Buffer* m_Buffer = nullptr;
  // Linear, 0..1 (more counts as 1).
  float m_Volume = 1.0f;
  // Hertz; 0 the file's own rate.
  uint32_t m_Frequency = 0;
  float m_FrequencyScale = 1.0f;
  bool m_Loop = false;
  // A looping sound that stays in the table while out of range and starts
  // again when the listener comes back; never refused for distance.
  bool m_PersistentLoop = false;
  uint32_t m_Priority = 0;
  // Caller-owned vectors copied into a 3D buffer's parameters at every
  // update while set.
  const C3DVector* m_PositionSource = nullptr;
  const C3DVector* m_VelocitySource = nullptr;
  const C3DVector* m_ConeSource = nullptr;
  uint32_t m_Category = 0;
  SoundId m_SoundId = -1;
  int32_t m_Variant = -1;
  bool m_Paused = false;
  // Asked by the animation sound triggers; the manager plays such sounds
  // like any other.
  bool m_OnScreenOnly = false;
};
