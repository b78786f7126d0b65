// The listener that follows the camera, and each sound's volume, pitch, pan
// and 3D parameters.

#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/math/Camera.h"
#include "core/math/Geometry.h"
#include "sound/SoundMan.h"

using plat::audio::Apply;

namespace {

constexpr uint32_t kSoundProfileMask = 0x4000;

// The device's y axis points the other way; FromDevice undoes this with the same flip.
plat::audio::Vector3 ToDevice(const C3DVector& v) {
  return {v.x, -v.y, v.z};
}

C3DVector FromDevice(const plat::audio::Vector3& v) {
  return C3DVector(v.x, -v.y, v.z);
}

}  // namespace

int32_t SoundVolumeCurve(float volume) {
  // The fire's ambience asks for more than full volume; the curve turns down
  // again above 1, so more than 1 counts as 1.
  if (volume > 1.0f) volume = 1.0f;
  // Written as a negated test so that a NaN is silent too.
  if (!(volume > 0.0f)) return plat::audio::kVolumeMin;
  const float quiet = 1.0f - volume;
  // Half volume gives 5000 * (1 - 0.25) - 5000 = -1250. Just above 0 the curve is near -5000, so a
  // fade ends in a step down.
  return static_cast<int32_t>(5000.0f * (1.0f - quiet * quiet) - 5000.0f);
}

int32_t SoundPanOfRatio(float p) {
  if (p < -1.0f) return -8192;
  if (p > 1.0f) return 8192;
  // Negated first because the shift needs a non-negative count: -0.5 gives 6.5, cut to 6, so the
  // pan is -64. A ratio of 0 gives 1, not 0.
  if (p < 0.0f) return -(1 << static_cast<int>(-13.0f * p));
  return 1 << static_cast<int>(13.0f * p);
}

// Leaves the listener's place in m_PreviousPosition, from which ModifySound measures distances on
// 3D buffers, so this has to run before the sounds are updated.
void CSoundMan::UpdateListener(const CCamera* camera, double gameTime, bool deferred) {
  if (camera == nullptr) return;
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection("SoundMan_UpdateListener", kSoundProfileMask);
  m_PanDistanceScale = camera->m_TanHalfFov;
  m_Listener = camera->m_Orientation;
  m_ListenerOrthographic = camera->m_Orthographic != 0;

  if (camera != m_LastCamera) {
    // A new camera is not heard as a jump.
    m_LastUpdateTime = gameTime;
    m_ListenerVelocity = C3DVector();
    m_PreviousPosition = m_Listener.position;
    m_LastCamera = camera;
  } else {
    const double dt = gameTime - m_LastUpdateTime;
    // A step too short to divide by leaves time and position alone, so the next velocity is
    // measured over the whole stretch.
    if (std::fabs(dt) > 0.0001) {
      m_LastUpdateTime = gameTime;
      const auto inv = static_cast<float>(1.0 / dt);
      const C3DVector v = (m_Listener.position - m_PreviousPosition) * inv;
      // A velocity is accepted when it is close to the one in use or to the last one measured. A
      // single jump fails both tests, while a new speed that lasts passes at its second
      // measurement. At dt 0.1 a change of 10 gives 100, squared 10000, below the default 22000; a
      // change of 20 gives 40000 and is refused.
      if (((v - m_ListenerVelocity) * inv).LengthSquared() < m_MaxAccelerationSquared ||
          ((v - m_MeasuredVelocity) * inv).LengthSquared() < m_MaxAccelerationSquared)
        m_ListenerVelocity = v;
      m_MeasuredVelocity = v;
      m_PreviousPosition = m_Listener.position;
    }
  }

  if (m_ListenerInterface != nullptr) {
    m_ListenerInterface->SetOrientation(ToDevice(m_Listener.rows[0]), ToDevice(m_Listener.rows[2]),
                                        Apply::Deferred);
    m_ListenerInterface->SetVelocity(ToDevice(m_ListenerVelocity), Apply::Deferred);
    m_ListenerInterface->SetPosition(ToDevice(m_Listener.position), Apply::Deferred);
    if (!deferred) m_ListenerInterface->CommitDeferredSettings();
  }
  profiler.EndSection("SoundMan_UpdateListener", kSoundProfileMask);
}

void CSoundMan::ModifySound(ActiveSoundDesc& request, bool deferred) {
  plat::audio::Buffer* buffer = request.m_Buffer;
  if (buffer == nullptr) return;
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection("SoundMan_ModifySound", kSoundProfileMask);
  const float v = GetCategoryVolume(request.m_Category) * request.m_Volume;
  int32_t target = SoundVolumeCurve(v);

  if (request.m_FrequencyControl && request.m_Frequency > 0) {
    const double hertz = std::floor(double(request.m_Frequency) * double(request.m_FrequencyScale));
    // Limited while still a double, since converting an out-of-range value to uint32_t is
    // undefined.
    const double held = hertz < plat::audio::kFrequencyMin   ? plat::audio::kFrequencyMin
                        : hertz > plat::audio::kFrequencyMax ? plat::audio::kFrequencyMax
                                                             : hertz;
    buffer->SetFrequency(static_cast<uint32_t>(held));
  }

  const float minimum = request.m_3D.minDistance;
  const float maximum = request.m_3D.maxDistance;
  if (plat::audio::Buffer3D* buffer3D = buffer->Get3D()) {
    if (request.m_PositionSource != nullptr) {
      request.m_3D.position = ToDevice(*request.m_PositionSource);
      request.m_ChangeMask |= kSoundChangePosition;
    }
    // A segment sounds from its point nearest the listener, which replaces a position taken from
    // m_PositionSource.
    if (request.m_Shape == kSoundShapeSegment) {
      request.m_3D.position =
          ToDevice(ClosestPointOnSegment3D(request.m_SegmentStart, request.m_SegmentEnd, m_PreviousPosition));
      request.m_ChangeMask |= kSoundChangePosition;
    }
    const float d2 = (FromDevice(request.m_3D.position) - m_PreviousPosition).LengthSquared();
    if (d2 >= maximum * maximum) {
      buffer->Stop();
      target = plat::audio::kVolumeMin;
    } else if (minimum * minimum < d2 && minimum < maximum) {
      // With minimum 10, maximum 50 and a distance of 30, t is 0.5 and the volume is scaled by
      // 0.75; from full volume that gives -312.
      const float t = (std::sqrt(d2) - minimum) / (maximum - minimum);
      target = SoundVolumeCurve(v * (1.0f - t * t));
    }
    if (m_ListenerOrthographic && request.m_3D.position.x != 0.0f) {
      request.m_3D.position.x = 0.0f;
      request.m_ChangeMask |= kSoundChangePosition;
    }
    if (request.m_VelocitySource != nullptr) {
      request.m_3D.velocity = ToDevice(*request.m_VelocitySource);
      request.m_ChangeMask |= kSoundChangeVelocity;
    }
    if (request.m_ConeSource != nullptr) {
      request.m_3D.coneOrientation = ToDevice(*request.m_ConeSource);
      request.m_Shape = kSoundShapeCone;
      request.m_ChangeMask |= kSoundChangeCone;
    }
    request.Commit3D(buffer3D, deferred);
  } else if (request.m_Positional && (buffer->GetFlags() & plat::audio::kCapsPan) != 0) {
    if (request.m_Shape == kSoundShapeSegment) {
      request.m_3D.position =
          ToDevice(ClosestPointOnSegment3D(request.m_SegmentStart, request.m_SegmentEnd, m_PreviousPosition));
      request.m_ChangeMask |= kSoundChangePosition;
    }
    // In the listener's frame y points left, hence the minus sign in the pan ratio below.
    C3DVector local = m_Listener.InverseTransformPoint(request.GetPosition());
    if (m_ListenerOrthographic) local.x = 0.0f;
    const float d2 = local.LengthSquared();
    if (d2 > maximum * maximum || request.m_Volume == 0.0f) {
      buffer->Stop();
      target = plat::audio::kVolumeMin;
    } else {
      const float d = std::sqrt(d2);
      if (request.m_Category != kMusicCategory) {
        int32_t pan = 1;
        // Within one unit on both axes the pan stays practically centred, so a sound at the
        // listener does not swing between the sides.
        if (std::fabs(local.x) > 1.0f || std::fabs(local.y) > 1.0f) {
          const float near = d != 0.0f ? d : 0.1f;
          // A narrower view spreads sounds wider. At (8, -6, 0) with scale 1 the ratio is 0.6 and
          // the pan 128; scale 0.5 makes the ratio 1.2 and the pan 8192.
          const float scaled = std::fabs(m_PanDistanceScale) > 0.0001f ? near * m_PanDistanceScale : near;
          pan = SoundPanOfRatio(-local.y / scaled);
        }
        buffer->SetPan(pan);
      }
      if (minimum * minimum < d2 && minimum < maximum) {
        const float t = (d - minimum) / (maximum - minimum);
        // The extra minimum / d, held at 0.1 or more, fades faster than the 3D branch: for 10, 50
        // and 30 the factor is 0.25, about -2812 from full volume.
        target = SoundVolumeCurve(v * std::max(minimum / d, 0.1f) * (1.0f - t * t));
      }
    }
  }

  int32_t current = plat::audio::kVolumeMin;
  if (plat::audio::Failed(buffer->GetVolume(&current))) current = plat::audio::kVolumeMin;
  // Differences of up to 5 hundredths of a decibel are not worth a device call.
  if (std::abs(current - target) > 5) {
    const plat::audio::Result result = buffer->SetVolume(target);
    if (plat::audio::Failed(result)) DebugPrintf("Error In Modify Sound: %s", DirectSoundErrorText(result));
  }
  profiler.EndSection("SoundMan_ModifySound", kSoundProfileMask);
}
