#pragma once
// The part of an owner (a body, a cut scene, a 3D interface mesh, a piece of
// level terrain) that carries the effects of its mesh's effect markers and
// animation sound triggers. The owner ticks and renders them every frame.

#include <cstddef>
#include <cstdint>
#include <vector>

class CAttachObject;
class CMeshInstance;

// Joint type of an effect marker.
inline constexpr uint32_t kAttachEffectJointType = 62;
inline constexpr uint32_t kAttachEffectMarkerVersion = 1000;

class CAttachObjectCarrier {
 public:
  CAttachObjectCarrier() = default;
  virtual ~CAttachObjectCarrier();
  CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
  CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;

  // 1.0 for id 0, 0.0 for any other id.
  virtual float GetLocalTriggerValue(int32_t id) { return id == 0 ? 1.0f : 0.0f; }
  // Opaque white.
  virtual void GetTintColor(uint32_t& out) { out = 0xFFFFFFFFu; }

  // Every effect of the instance and of the instances attached to it.
  void LoadAttachEffects(CMeshInstance* instance);
  void LoadAttachEffectsFromJoint(CMeshInstance* instance, int32_t joint);
  // The same for a marker block the caller holds (a level that keeps its
  // joints' data itself); the block must outlive the effects.
  void LoadAttachEffectsFromBlock(CMeshInstance* instance, int32_t joint, const uint8_t* data, size_t size);
  void LoadSoundTriggers(CMeshInstance* instance);
  void DeleteAttachObjects();

  void TickAttachObjects(float seconds);
  const std::vector<CAttachObject*>& GetAttachObjects() const { return m_AttachObjects; }

 protected:
  void LoadAttachEffectsRecursive(CMeshInstance* instance, uint32_t depth);

  std::vector<CAttachObject*> m_AttachObjects;
};

// The effect kind of that name ("text", "sound", "sprite", "particlesystem",
// any letter case), or null.
CAttachObject* CreateAttachObject(const char* name);

// Walks an effect marker block within its bytes: the version, then each
// entry's kind name with the bytes from its record to the end of the block.
// A block too short for its header or its offset table, an entry offset
// outside the block, or a name without a terminator stops the walk with a
// log line. A version other than 1000 is logged and nothing is visited. The
// visitor returns false to stop early (an unknown kind).
struct EffectMarkerEntry {
  const char* m_Name = nullptr;
  const uint8_t* m_Record = nullptr;
  size_t m_RecordSize = 0;
};
template <typename Visitor>
bool ReadEffectMarkerBlock(const uint8_t* data, size_t size, const char* meshName, Visitor&& visit);
bool ReadEffectMarkerEntry(const uint8_t* data, size_t size, uint32_t index, const char* meshName,
                           EffectMarkerEntry& entry);
bool CheckEffectMarkerHeader(const uint8_t* data, size_t size, const char* meshName, uint32_t& count);

template <typename Visitor>
bool ReadEffectMarkerBlock(const uint8_t* data, size_t size, const char* meshName, Visitor&& visit) {
  uint32_t count = 0;
  if (!CheckEffectMarkerHeader(data, size, meshName, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    EffectMarkerEntry entry;
    if (!ReadEffectMarkerEntry(data, size, i, meshName, entry)) return false;
    if (!visit(entry)) return true;
  }
  return true;
}
