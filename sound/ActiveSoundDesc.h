#pragma once
// A play request of the sound manager and a playing sound, as the game's
// attached sounds fill and read them. The manager's mixing arrives with the
// sound issue; these records already carry every setting a request can make.

#include <cstdint>

#include "core/math/3DVector.h"

// Source shapes of a positional request.
inline constexpr int32_t kSoundShapePoint = 0;
inline constexpr int32_t kSoundShapeCone = 1;
inline constexpr int32_t kSoundShapeSegment = 2;

// The range a request gets when it asks for none of its own.
inline constexpr float kDefaultSoundMaxDistance = 50.0f;
inline constexpr float kDefaultSoundMinDistance = 5.0f;

struct ActiveSoundDesc {
  int32_t m_Category = 0;
  float m_Volume = 1.0f;
  bool m_Loop = false;
  bool m_LoopBuffer = false;
  bool m_Second3DFlag = false;
  bool m_OnScreenOnly = false;
  // A request with a position source plays through a 3D buffer.
  bool m_HasPosition = false;
  C3DVector m_Position;
  bool m_PositionChanged = false;
  C3DVector m_Velocity;
  bool m_VelocityChanged = false;
  int32_t m_SourceShape = kSoundShapePoint;
  C3DVector m_SegmentEnd;
  C3DVector m_ConeOrientation{1.0f, 0.0f, 0.0f};
  int32_t m_InnerConeAngle = 360;
  int32_t m_OuterConeAngle = 360;
  int32_t m_OutsideConeVolume = 0;
  float m_MinDistance = kDefaultSoundMinDistance;
  float m_MaxDistance = kDefaultSoundMaxDistance;

  void SetPosition(const C3DVector& position) {
    m_HasPosition = true;
    m_Position = position;
    m_PositionChanged = true;
  }
  void SetVelocity(const C3DVector& velocity) {
    m_Velocity = velocity;
    m_VelocityChanged = true;
  }
  void SetConeOrientation(const C3DVector& direction) {
    m_ConeOrientation = direction;
    m_SourceShape = kSoundShapeCone;
  }
  // max <= 0: the manager's default range; else as given (min <= 0: a tenth
  // of max).
  void SetDistanceRange(float maxDistance, float minDistance) {
    if (maxDistance <= 0.0f) {
      m_MaxDistance = kDefaultSoundMaxDistance;
      m_MinDistance = kDefaultSoundMinDistance;
      return;
    }
    m_MaxDistance = maxDistance;
    m_MinDistance = minDistance <= 0.0f ? maxDistance * 0.1f : minDistance;
  }
};

class CActiveSound {
 public:
  ActiveSoundDesc m_Desc;
  int32_t m_SoundId = -1;
  bool m_Is3D = false;
  bool m_Active = true;
  // Settings applied through the manager since the sound started.
  uint32_t m_ModifyCount = 0;

  bool IsActive() const { return m_Active; }
  bool Is3D() const { return m_Is3D; }
};
