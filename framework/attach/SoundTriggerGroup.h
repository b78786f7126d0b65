#pragma once
// The animation sound triggers of a mesh instance: every tick the group looks
// at the key sequences on the operand stack of the instance's node, fires the
// records whose animation has just passed their time, keeps positional
// sounds at their joint and stops looping sounds once their animation is
// gone or blended out.

#include <cstdint>
#include <list>
#include <vector>

#include "core/math/3DVector.h"
#include "framework/attach/AttachObject.h"

class CResourceTable;
class CXFormNode;
class CXFormOperandStack;
struct AnimSequenceRecord;
class CSoundTriggerGroup;
struct SoundTrigger;

class SoundTriggerEntry {
 public:
  // Sounds of one entry playing at a time before its list grows.
  static constexpr size_t kHandleRoom = 2;

  explicit SoundTriggerEntry(const SoundTrigger* record) : m_Record(record) { m_Handles.reserve(kHandleRoom); }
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
  // The sounds it plays; the list keeps its room between plays.
  std::vector<int32_t> m_Handles;

 private:
  float GetVolumeFactor() const;
  // The record's sound in the table, registered on the first play and kept
  // (the table's indices stay while it exists).
  int32_t SoundIdIn(CResourceTable* resources);

  CResourceTable* m_SoundTable = nullptr;
  int32_t m_SoundId = -1;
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
  const std::vector<SoundTriggerEntry*>& GetActiveEntries() const { return m_Active; }
  const std::vector<SoundTriggerEntry*>& GetFadingEntries() const { return m_Fading; }

 private:
  // Rebuilt from the entries whenever the node's animations change, in
  // room taken when the entries are added.
  std::vector<SoundTriggerEntry*> m_Active;
  std::vector<SoundTriggerEntry*> m_Fading;
  std::list<SoundTriggerEntry*> m_Entries;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  uint32_t m_StackStamp = 0;
};
