#pragma once
// The animation sound triggers of a mesh instance: every tick the group looks
// at the key sequences on the operand stack of the instance's node, fires the
// records whose animation has just passed their time, keeps positional
// sounds at their joint and stops looping sounds once their animation is
// gone or blended out.

#include <list>

#include "core/math/3DVector.h"
#include "framework/attach/AttachObject.h"

class CXFormNode;
class CXFormOperandStack;
struct AnimSequenceRecord;
class CSoundTriggerGroup;
struct SoundTrigger;

class SoundTriggerEntry {
 public:
  explicit SoundTriggerEntry(const SoundTrigger* record) : m_Record(record) {}
  // Looping sounds and sounds that end with their animation stop with it.
  ~SoundTriggerEntry();
  SoundTriggerEntry(const SoundTriggerEntry&) = delete;
  SoundTriggerEntry& operator=(const SoundTriggerEntry&) = delete;

  void AddHandle(int32_t handle);
  void StopAllSounds();
  // True when the time has crossed the trigger time in the direction of play
  // since the last call.
  bool CheckFire(const AnimSequenceRecord* sequence, float t, uint32_t mode);
  void UpdatePlayingSounds(CMeshInstance* instance, float volumeFactor, const C3DVector& listener);
  void Update(float seconds, CMeshInstance* instance, const CXFormOperandStack* stack,
              const C3DVector& listener);
  bool HasSounds() const { return !m_Handles.empty(); }

  CSoundTriggerGroup* m_Group = nullptr;
  float m_LastTime = -1.0f;
  const SoundTrigger* m_Record = nullptr;
  std::list<int32_t> m_Handles;

 private:
  float GetVolumeFactor() const;
};

// How much the named animation still shows in the pose through the blends
// above it: 0.0 when blended out completely, -1.0 when it is not on the
// stack; 1.0 under no blend.
float GetEffectiveAnimationWeight(const CXFormOperandStack& stack, const char* animation);

class CSoundTriggerGroup : public CAttachObject {
 public:
  ~CSoundTriggerGroup() override;

  void Tick(float seconds) override;
  void CollectLocalTriggerIds(std::set<uint32_t>& ids) override;
  void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint, const uint8_t* record,
              size_t size) override;
  bool Serialize(std::vector<uint8_t>&, const char*, const CShadedMesh*, const COrientation&) override {
    return false;
  }

  void AddEntry(SoundTriggerEntry* entry);
  CAttachObjectCarrier* GetCarrier() const { return m_Carrier; }
  const std::list<SoundTriggerEntry*>& GetEntries() const { return m_Entries; }
  const std::list<SoundTriggerEntry*>& GetActiveEntries() const { return m_Active; }
  const std::list<SoundTriggerEntry*>& GetFadingEntries() const { return m_Fading; }

 private:
  std::list<SoundTriggerEntry*> m_Active;
  std::list<SoundTriggerEntry*> m_Fading;
  std::list<SoundTriggerEntry*> m_Entries;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  uint32_t m_StackStamp = 0;
};
