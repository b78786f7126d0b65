/*
 * Collects a sound's settings and sends the changed 3D ones to the device. The setters write into
 * m_3D, converting world vectors to device space, and mark a bit in m_ChangeMask; Commit3D later
 * turns those bits into as few device calls as it can and clears them. Code that writes m_3D
 * directly must mark the bit itself, or Commit3D may not send the change.
 */
#include "sound/ActiveSoundDesc.h"

#include <bit>

#include "sound/SoundMan.h"

using plat::audio::Apply;

namespace {

// World (1, 2, 3) becomes (1, -2, 3). Negating y twice gives the first value back, which is how
// GetPosition returns to world coordinates.
plat::audio::Vector3 ToDevice(const C3DVector& v) {
  return {v.x, -v.y, v.z};
}

}  // namespace

ActiveSoundDesc::ActiveSoundDesc()
    : ActiveSoundDesc(nullptr, nullptr, false, kDefaultSoundMaxDistance, 0, 1.0f, 0, false, false) {}

ActiveSoundDesc::ActiveSoundDesc(const C3DVector* position, const C3DVector* velocity, bool loop,
                                 float maxDistance, uint32_t frequency, float volume, uint32_t category,
                                 bool frequencyControl, bool persistentLoop) {
  // Has to come first: it clears m_Positional and resets m_3D, which would undo the position and
  // velocity set below.
  Reset3D();
  m_Frequency = frequency;
  m_Loop = loop;
  m_PersistentLoop = persistentLoop;
  m_FrequencyControl = frequencyControl;
  m_Priority = 0;
  m_ConeSource = nullptr;
  m_FrequencyScale = 1.0f;
  m_PositionSource = position;
  m_VelocitySource = velocity;
  m_Volume = volume;
  m_Category = category;
  m_Paused = false;
  if (position != nullptr) {
    m_3D.position = ToDevice(*position);
    m_3D.mode = plat::audio::kMode3DNormal;
    m_ChangeMask |= kSoundChangePosition;
    m_Positional = true;
  }
  if (velocity != nullptr) {
    m_3D.velocity = ToDevice(*velocity);
    m_3D.mode = plat::audio::kMode3DNormal;
    m_ChangeMask |= kSoundChangeVelocity;
    m_Positional = true;
  }
  // Runs after the sources because they set the mode to normal, and a maximum of 0 or less must
  // still end with 3D processing disabled. The minimum of -1 asks for a tenth of the maximum, so
  // the default 50 gives 5.
  SetDistanceRange(maxDistance, -1.0f);
  if (GetSoundMan() == nullptr) {
    m_Positional = false;
    m_FrequencyControl = false;
  }
}

void ActiveSoundDesc::Reset() {
  m_Shape = kSoundShapePoint;
  m_Positional = m_FrequencyControl = false;
  m_SegmentStart = m_SegmentEnd = C3DVector();
  m_ChangeMask = 0;
  m_Buffer = nullptr;
  m_Frequency = 0;
  m_FrequencyScale = 0.0f;
  m_Loop = m_PersistentLoop = false;
  m_Priority = 0;
  m_PositionSource = m_VelocitySource = m_ConeSource = nullptr;
  m_Category = 0;
  m_SoundId = 0;
  m_Variant = 0;
  m_Paused = m_OnScreenOnly = false;
  m_Volume = 1.0f;
  // Runs last, so the mask ends as kSoundChangeAll and not the 0 set above, and the next Commit3D
  // sends the full set.
  Reset3D();
}

void ActiveSoundDesc::Reset3D() {
  m_3D = plat::audio::Buffer3DParams();
  m_3D.insideConeAngle = 360;
  m_3D.outsideConeAngle = 360;
  m_3D.coneOrientation = {1.0f, 0.0f, 0.0f};
  m_3D.coneOutsideVolume = 0;
  m_3D.minDistance = kDefaultSoundMinDistance;
  m_3D.maxDistance = kDefaultSoundMaxDistance;
  m_3D.mode = plat::audio::kMode3DNormal;
  m_Shape = kSoundShapePoint;
  m_Positional = false;
  m_ChangeMask = kSoundChangeAll;
}

void ActiveSoundDesc::SetDistanceRange(float maximum, float minimum) {
  if (maximum <= 0.0f) {
    m_3D.mode = plat::audio::kMode3DDisable;
    m_3D.maxDistance = kDefaultSoundMaxDistance;
    m_3D.minDistance = 3.0f;
    m_ChangeMask |= kSoundChangeDistance | kSoundChangeMode;
    return;
  }
  // The mode stays as it is, so a positive maximum does not turn 3D processing back on after an
  // earlier call disabled it.
  m_3D.maxDistance = maximum;
  m_3D.minDistance = minimum > 0.0f ? minimum : maximum * 0.1f;
  m_ChangeMask |= kSoundChangeDistance;
}

void ActiveSoundDesc::SetConeOrientation(const C3DVector& direction) {
  m_3D.coneOrientation = ToDevice(direction);
  m_Shape = kSoundShapeCone;
  m_ChangeMask |= kSoundChangeCone;
}

void ActiveSoundDesc::SetPosition(const C3DVector& position) {
  m_3D.position = ToDevice(position);
  m_Positional = true;
  m_ChangeMask |= kSoundChangePosition;
}

// Leaves m_Positional alone; only SetPosition and the constructor turn it on.
void ActiveSoundDesc::SetVelocity(const C3DVector& velocity) {
  m_3D.velocity = ToDevice(velocity);
  m_ChangeMask |= kSoundChangeVelocity;
}

C3DVector ActiveSoundDesc::GetPosition() const {
  return C3DVector(m_3D.position.x, -m_3D.position.y, m_3D.position.z);
}

bool ActiveSoundDesc::Commit3D(plat::audio::Buffer3D* buffer3D, bool deferred) {
  const uint8_t mask = m_ChangeMask;
  // Cleared before the null check and whatever the calls return, so changes that could not be sent
  // are not tried again by the next commit.
  m_ChangeMask = 0;
  if (buffer3D == nullptr) return false;
  const Apply apply = deferred ? Apply::Deferred : Apply::Immediate;
  const plat::audio::Buffer3DParams& p = m_3D;
  bool ok = true;
  // The device call is evaluated before the lambda runs, so a failure does not skip the calls
  // after it; it only keeps ok false.
  auto call = [&ok](plat::audio::Result r) { ok = ok && !plat::audio::Failed(r); };
  // Position and cone together give mask 5, two bits, and go as one full set. kSoundChangeAll also
  // lands here. An empty mask matches no branch and returns true without a call.
  if (std::popcount(mask) >= 2) {
    call(buffer3D->SetAllParameters(p, apply));
  } else if (mask == kSoundChangePosition) {
    call(buffer3D->SetPosition(p.position.x, p.position.y, p.position.z, apply));
  } else if (mask == kSoundChangeVelocity) {
    call(buffer3D->SetVelocity(p.velocity.x, p.velocity.y, p.velocity.z, apply));
  } else if (mask == kSoundChangeCone) {
    if (deferred) {
      call(buffer3D->SetConeAngles(p.insideConeAngle, p.outsideConeAngle, apply));
      call(
          buffer3D->SetConeOrientation(p.coneOrientation.x, p.coneOrientation.y, p.coneOrientation.z, apply));
      call(buffer3D->SetConeOutsideVolume(p.coneOutsideVolume, apply));
    } else {
      // Three immediate calls would let the buffer play for a moment with new angles and the old
      // direction; the full set changes them at once.
      call(buffer3D->SetAllParameters(p, apply));
    }
  } else if (mask == kSoundChangeDistance) {
    call(buffer3D->SetMinDistance(p.minDistance, apply));
    call(buffer3D->SetMaxDistance(p.maxDistance, apply));
  } else if (mask == kSoundChangeMode) {
    call(buffer3D->SetMode(p.mode, apply));
  }
  return ok;
}
