/*
 * Fires and looks after the sounds tied to points in a mesh instance's animations. The group sorts
 * its entries by whether their animation is on the node's operand stack, redoing that when the
 * node's change count moves, then updates them with the listener's position. An entry first tends
 * the sounds it already plays, then tests the key sequences for a crossed trigger time, and last
 * stops sounds bound to an animation that is gone or weighs nothing. Entries keep handles rather
 * than sounds, so a sound is looked up in the manager again on each update.
 */
#include "framework/attach/SoundTriggerGroup.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "framework/world/GameWorld.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/KeySequenceXForm.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/XFormAutoBlendOperation.h"
#include "sound/SoundMan.h"

namespace {

CSoundMan* WorldSoundMan() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetSoundMan() : nullptr;
}

// When the walk has found the sequence's time going the other way by more
// than this, the animation has wrapped.
constexpr float kWrapTolerance = 0.1f;

// Play modes that run backwards.
constexpr uint32_t kPlayLoopBackwards = 3;
constexpr uint32_t kPlayOnceBackwards = 4;

// The record a key-sequence entry plays, or null for other entries.
const AnimSequenceRecord* PlayedRecord(const CXFormControlOp* op) {
  if (op->m_Type != kXFormOpKeySequence) return nullptr;
  return static_cast<const CKeySequenceXForm*>(op)->m_pRecord;
}

// The comparison is held to the size of the record's name array. A name as long as that array or
// longer is refused, as it could otherwise match on its leading characters alone. A null record is
// no match, so the result of PlayedRecord can be passed in untested.
bool IsAnimation(const AnimSequenceRecord* record, const char* name) {
  return record != nullptr && std::strncmp(record->m_Name, name, sizeof(record->m_Name)) == 0 &&
         std::strlen(name) < sizeof(record->m_Name);
}

// Whether one of the key sequences on the stack plays the named animation.
bool IsPlayed(const CXFormOperandStack& stack, const char* name) {
  for (int32_t i = stack.GetTopIndex(); i >= 0; --i) {
    if (IsAnimation(PlayedRecord(stack.m_Operands[static_cast<size_t>(i)].m_pOp), name)) return true;
  }
  return false;
}

}  // namespace

// Walks down from the top, where a blend comes before its two inputs, and multiplies the shares on
// the way to the first entry playing the animation. With blends of 0.25 and 0.5 above A, B and C,
// both A and B get 0.25 x 0.5 = 0.125; B then closes the inner blend, so C is the older input of
// the outer one and gets 0.75. The list of levels is static, so calls must not overlap.
float GetEffectiveAnimationWeight(const CXFormOperandStack& stack, const char* animation) {
  struct Level {
    float weight;
    int finished;
  };
  // The open blends, innermost last: scratch storage of the main thread's
  // ticks, kept between calls.
  static std::vector<Level> levels;
  levels.clear();
  const char* name = animation != nullptr ? animation : "";
  for (int32_t i = stack.GetTopIndex(); i >= 0; --i) {
    const CXFormControlOp* op = stack.m_Operands[static_cast<size_t>(i)].m_pOp;
    if (op->m_Type == kXFormOpAutoBlend) {
      // A blend is one input of the blend above it and opens its own level:
      // its newer input (the nearer one below it) takes its weight, the
      // older one the complement.
      levels.push_back({static_cast<const CXFormAutoBlendOperation*>(op)->GetBlendWeight(), 0});
      continue;
    }
    const AnimSequenceRecord* record = PlayedRecord(op);
    if (record == nullptr) continue;
    if (IsAnimation(record, name)) {
      float weight = 1.0f;
      for (const Level& level : levels) weight *= level.finished == 0 ? level.weight : 1.0f - level.weight;
      return weight;
    }
    // Another animation finishes one input of the innermost blend; a blend
    // with both inputs finished is done and counts as one input of the
    // blend below it.
    if (!levels.empty()) {
      ++levels.back().finished;
      while (!levels.empty() && levels.back().finished >= 2) {
        levels.pop_back();
        if (!levels.empty()) ++levels.back().finished;
      }
    }
  }
  return -1.0f;
}

SoundTriggerEntry::~SoundTriggerEntry() {
  if (m_Record != nullptr && (m_Record->m_bLooping || m_Record->m_bEndWithAnimation)) StopAllSounds();
}

// The index is cached for one table: a different table registers the file anew, while a null one
// gives -1 and leaves the cache as it is.
int32_t SoundTriggerEntry::SoundIdIn(CResourceTable* resources) {
  if (resources == nullptr) return -1;
  if (resources != m_SoundTable) {
    m_SoundTable = resources;
    m_SoundId = resources->Register(m_Record->m_WavFilename.c_str());
  }
  return m_SoundId;
}

// A handle the manager does not know as active is dropped, so a play that failed does not make
// HasSounds true.
void SoundTriggerEntry::AddHandle(int32_t handle) {
  CSoundMan* sounds = WorldSoundMan();
  if (sounds != nullptr && sounds->GetActiveSound(handle) != nullptr) m_Handles.push_back(handle);
}

void SoundTriggerEntry::StopAllSounds() {
  CSoundMan* sounds = WorldSoundMan();
  if (sounds != nullptr) {
    for (int32_t handle : m_Handles) sounds->StopSound(handle);
  }
  m_Handles.clear();
}

// A missing group or carrier gives 1.0, so the record's own volume applies unchanged.
float SoundTriggerEntry::GetVolumeFactor() const {
  CAttachObjectCarrier* carrier = m_Group != nullptr ? m_Group->GetCarrier() : nullptr;
  if (m_Group == nullptr) return 1.0f;
  return carrier != nullptr ? carrier->GetLocalTriggerValue(m_Record->m_EventID) : 1.0f;
}

// Fires when the trigger time lies between m_LastTime and t. Forwards the span leaves out the old
// time and takes in the new one, so a step from 0.48 to 0.52 fires a trigger at 0.5 and the step
// after it does not. The start value of -1.0 lets a trigger at 0.0 fire on the first forward call.
bool SoundTriggerEntry::CheckFire(const AnimSequenceRecord* sequence, float t, uint32_t mode) {
  if (m_Record == nullptr || !IsAnimation(sequence, m_Record->m_AnimationName.c_str())) return false;
  // While a sound that may not overlap itself is held, the time is followed without firing, so a
  // crossing in that span is not made up for once the sound ends.
  if ((!m_Record->m_bStackablePlayedSound || m_Record->m_bLooping) && HasSounds()) {
    m_LastTime = t;
    return false;
  }
  const float trigger = m_Record->m_LocalAnimationTriggerTime;
  if (mode == kPlayLoopBackwards || mode == kPlayOnceBackwards) {
    // Backwards, a jump up means a wrap, and the large value puts the last time above ordinary
    // trigger times. The start value of -1.0 leads here too, so a first backward call from time 0
    // on just arms the test.
    if (t > m_LastTime + kWrapTolerance) {
      m_LastTime = 10000000.0f;
      return false;
    }
    if (t <= trigger && trigger < m_LastTime) {
      m_LastTime = t;
      return true;
    }
  } else {
    // After 1.9, a time of 0.05 lies below 1.8 and counts as a wrap. This call does not fire, but
    // -1.0 lets the next one, at 0.1 say, fire a trigger at 0.02.
    if (t < m_LastTime - kWrapTolerance) {
      m_LastTime = -1.0f;
      return false;
    }
    if (m_LastTime < trigger && trigger <= t) {
      m_LastTime = t;
      return true;
    }
  }
  m_LastTime = t;
  return false;
}

void SoundTriggerEntry::UpdatePlayingSounds(CMeshInstance* instance, float volumeFactor,
                                            const C3DVector& listener) {
  CSoundMan* sounds = WorldSoundMan();
  if (sounds == nullptr || m_Record == nullptr) return;
  COrientation joint;
  if (instance != nullptr) instance->GetJointTransform(int32_t(m_Record->m_JointIndex), joint);
  for (auto it = m_Handles.begin(); it != m_Handles.end();) {
    CActiveSound* sound = sounds->GetActiveSound(*it);
    if (sound == nullptr || !sound->IsActive()) {
      sounds->StopSound(*it);
      it = m_Handles.erase(it);
      continue;
    }
    const float volume = m_Record->m_VolumeScalar * volumeFactor;
    sound->m_Desc.m_Volume = volume;
    if (m_Record->m_bPositionalSound) {
      sound->m_Desc.SetPosition(joint.position);
      const float maxDistance = sound->m_Desc.m_3D.maxDistance;
      // A looping sound out of range is kept, since once stopped it would wait for the next
      // crossing to start again.
      if ((joint.position - listener).LengthSquared() > maxDistance * maxDistance && !m_Record->m_bLooping) {
        sounds->StopSound(*it);
        it = m_Handles.erase(it);
        continue;
      }
    }
    if (!(volume > 0.0f)) {
      sounds->StopSound(*it);
      it = m_Handles.erase(it);
      continue;
    }
    ++it;
  }
}

void SoundTriggerEntry::Update(float, CMeshInstance* instance, const CXFormOperandStack* stack,
                               const C3DVector& listener) {
  if (m_Record == nullptr || stack == nullptr) return;
  bool factorSet = false;
  float factor = 0.0f;
  // Sounds already playing are tended before the stack is tested: ended ones must leave the list
  // first, or they would hold back CheckFire in this tick.
  if (HasSounds()) {
    factor = GetVolumeFactor();
    factorSet = true;
    UpdatePlayingSounds(instance, factor, listener);
  }
  CSoundMan* sounds = WorldSoundMan();
  for (int32_t i = stack->GetTopIndex(); i >= 0; --i) {
    const CXFormControlOp* op = stack->m_Operands[static_cast<size_t>(i)].m_pOp;
    const AnimSequenceRecord* sequence = PlayedRecord(op);
    if (sequence == nullptr) continue;
    const float t = MapSequenceTime(*sequence, static_cast<const CKeySequenceXForm*>(op)->m_Time);
    if (!CheckFire(sequence, t, sequence->m_PlayMode)) continue;
    if (!factorSet) {
      factor = GetVolumeFactor();
      factorSet = true;
    }
    ActiveSoundDesc request;
    request.m_Loop = m_Record->m_bLooping;
    request.m_PersistentLoop = m_Record->m_bLooping;
    if (m_Record->m_bPositionalSound) {
      COrientation joint;
      if (instance != nullptr) instance->GetJointTransform(int32_t(m_Record->m_JointIndex), joint);
      request.SetPosition(joint.position);
      request.m_OnScreenOnly = m_Record->m_bOnScreenOnly;
      if (m_Record->m_bFadesWithDistance) {
        CGameWorld* world = GetGameWorld();
        CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
        if (camera != nullptr && camera->m_Orthographic != 0)
          request.SetDistanceRange(m_Record->m_OrthoRadius, m_Record->m_MinOrthoRadius);
        else
          request.SetDistanceRange(m_Record->m_PerspectiveRadius, m_Record->m_MinPerspectiveRadius);
      } else {
        request.SetDistanceRange(1000000.0f, 1000000.0f);
      }
    }
    request.m_Volume = m_Record->m_VolumeScalar * factor;
    // CheckFire has already moved the last time on, so a crossing met at zero volume is used up
    // and does not sound later when the volume rises.
    if (request.m_Volume > 0.0f && sounds != nullptr) {
      CGameWorld* world = GetGameWorld();
      CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
      AddHandle(sounds->Play(SoundIdIn(resources), request, -1));
    }
  }
  // A weight of -1.0 means the animation has left the stack, 0.0 that the blends hide it. Sounds
  // with neither flag play on to their end.
  if (HasSounds() && (m_Record->m_bLooping || m_Record->m_bEndWithAnimation)) {
    const float weight = GetEffectiveAnimationWeight(*stack, m_Record->m_AnimationName.c_str());
    if (weight < 0.0f || weight == 0.0f) StopAllSounds();
  }
}

CSoundTriggerGroup::~CSoundTriggerGroup() {
  for (SoundTriggerEntry* entry : m_Entries) delete entry;
}

void CSoundTriggerGroup::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t,
                                const uint8_t*, size_t) {
  m_Carrier = carrier;
  m_Instance = instance;
}

// Takes ownership; the destructor deletes the entry. The zero stamp makes Tick sort again once the
// change count is non-zero. An entry goes into at most one of the two lists, so the room reserved
// here spares Tick from allocating.
void CSoundTriggerGroup::AddEntry(SoundTriggerEntry* entry) {
  if (entry == nullptr) return;
  entry->m_Group = this;
  m_StackStamp = 0;
  m_Entries.push_back(entry);
  m_Active.reserve(m_Entries.size());
  m_Fading.reserve(m_Entries.size());
}

void CSoundTriggerGroup::CollectLocalTriggerIds(std::set<uint32_t>& ids) {
  for (const SoundTriggerEntry* entry : m_Entries) {
    if (entry->m_Record != nullptr && entry->m_Record->m_EventID != 0)
      ids.insert(static_cast<uint32_t>(entry->m_Record->m_EventID));
  }
}

void CSoundTriggerGroup::Tick(float seconds) {
  CSoundMan* sounds = WorldSoundMan();
  if (m_Instance == nullptr || sounds == nullptr) return;
  CXFormNode* node = m_Instance;
  const CXFormOperandStack* stack = &node->m_OpStack;
  // The sort reads the record untested, so an entry needs one before the group ticks. Entries
  // neither played nor sounding land in no list.
  if (node->m_ChangeCount != m_StackStamp) {
    m_StackStamp = node->m_ChangeCount;
    m_Active.clear();
    m_Fading.clear();
    for (SoundTriggerEntry* entry : m_Entries) {
      if (IsPlayed(*stack, entry->m_Record->m_AnimationName.c_str()))
        m_Active.push_back(entry);
      else if (entry->HasSounds())
        m_Fading.push_back(entry);
    }
  }
  const C3DVector listener = sounds->GetListenerFrame().position;
  for (SoundTriggerEntry* entry : m_Active) entry->Update(seconds, m_Instance, stack, listener);
  for (auto it = m_Fading.begin(); it != m_Fading.end();) {
    (*it)->Update(seconds, m_Instance, stack, listener);
    // Once silent, a fading entry leaves the list with its last time reset, so the next run of its
    // animation starts afresh.
    if (!(*it)->HasSounds()) {
      (*it)->m_LastTime = -1.0f;
      it = m_Fading.erase(it);
    } else {
      ++it;
    }
  }
}
