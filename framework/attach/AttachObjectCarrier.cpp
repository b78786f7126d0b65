/*
 * Turns the effect markers and sound triggers of a mesh instance into live effect objects and owns
 * them until they are deleted. Loading walks the instance and whatever is attached to it; a marker
 * joint's bytes go through the header check, then entry by entry through the factory and the new
 * effect's Attach. The effects share one list, and they tick in the order they were loaded.
 * Loading only appends, so loading again without DeleteAttachObjects first gives a second set.
 */
#include "framework/attach/AttachObjectCarrier.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/text/Tokenizer.h"
#include "framework/attach/AttachObject.h"
#include "framework/attach/AttachParticleSystem.h"
#include "framework/attach/AttachSprite.h"
#include "framework/attach/TriggeredText.h"
#include "framework/attach/SoundTriggerGroup.h"
#include "framework/attach/TriggeredSound.h"
#include "render/scene/MeshInstance.h"

namespace {
// Attachment trees are a few levels deep; a deeper chain can only be a loop.
constexpr uint32_t kMaxAttachmentDepth = 64;
}  // namespace

// The length test comes first because the words at bytes 0 and 4 are read without a further check.
// count may already be set when the table test fails, so it counts only after a true result.
bool CheckEffectMarkerHeader(const uint8_t* data, size_t size, const char* meshName, uint32_t& count) {
  const char* name = meshName != nullptr ? meshName : "";
  if (data == nullptr || size < 8) {
    DebugPrintf("Effect marker in %s is too short (%zu bytes)\n", name, size);
    return false;
  }
  if (attachbytes::U32(data) != kAttachEffectMarkerVersion) {
    DebugPrintf("Found old version of attach effects in %s! Re-export!\n", name);
    return false;
  }
  count = attachbytes::U32(data + 4);
  // Dividing the room instead of multiplying the count keeps a huge count from wrapping. A 20-byte
  // block has room for (20 - 8) / 4 = 3 offsets.
  if (count > (size - 8) / 4) {
    DebugPrintf("Effect marker in %s lists %u entries but has room for %zu\n", name, count, (size - 8) / 4);
    return false;
  }
  return true;
}

// Needs a block that passed CheckEffectMarkerHeader and an index below its count, since the offset
// table is read here unchecked.
bool ReadEffectMarkerEntry(const uint8_t* data, size_t size, uint32_t index, const char* meshName,
                           EffectMarkerEntry& entry) {
  const char* name = meshName != nullptr ? meshName : "";
  const uint32_t offset = attachbytes::U32(data + 8 + 4 * static_cast<size_t>(index));
  if (offset >= size) {
    DebugPrintf("Effect marker in %s: entry %u lies outside the block\n", name, index);
    return false;
  }
  const void* end = std::memchr(data + offset, 0, size - offset);
  if (end == nullptr) {
    DebugPrintf("Effect marker in %s: entry %u has no end to its name\n", name, index);
    return false;
  }
  // Both pointers lead into the block; nothing is copied. With a 100-byte block and "text" at
  // offset 12, the terminator is at 16, the record starts at 17 and its size is 83, later entries
  // included.
  entry.m_Name = reinterpret_cast<const char*>(data + offset);
  entry.m_Record = static_cast<const uint8_t*>(end) + 1;
  entry.m_RecordSize = static_cast<size_t>(data + size - entry.m_Record);
  return true;
}

// The caller owns the new object. Sound trigger groups have no name here; LoadSoundTriggers makes
// them.
CAttachObject* CreateAttachObject(const char* name) {
  if (name == nullptr) return nullptr;
  if (EqualNoCase(name, "text")) return new CTriggeredText();
  if (EqualNoCase(name, "sound")) return new CTriggeredSound();
  if (EqualNoCase(name, "sprite")) return new CAttachSprite();
  if (EqualNoCase(name, "particlesystem")) return new CAttachParticleSystem();
  return nullptr;
}

// The derived owner is already destroyed at this point, so an effect's destructor must not rely on
// the carrier's overrides.
CAttachObjectCarrier::~CAttachObjectCarrier() {
  DeleteAttachObjects();
}

void CAttachObjectCarrier::DeleteAttachObjects() {
  for (CAttachObject* object : m_AttachObjects) delete object;
  m_AttachObjects.clear();
}

void CAttachObjectCarrier::TickAttachObjects(float seconds) {
  // An effect's Tick must not load or delete effects on this carrier, as that would upset the loop
  // over the list.
  for (CAttachObject* object : m_AttachObjects) object->Tick(seconds);
}

void CAttachObjectCarrier::LoadAttachEffects(CMeshInstance* instance) {
  LoadAttachEffectsRecursive(instance, 0);
}

void CAttachObjectCarrier::LoadAttachEffectsRecursive(CMeshInstance* instance, uint32_t depth) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return;
  // The root has depth 0, so depths 0 to 63 load. Reaching 64 ends only this branch; its siblings
  // still load.
  if (depth >= kMaxAttachmentDepth) {
    DebugPrintf("CAttachObjectCarrier: attachments of %s nest too deep\n", instance->GetSourceMeshName());
    return;
  }
  std::vector<int32_t> joints;
  instance->m_pSourceMesh->GetJointsOfType(kAttachEffectJointType, joints);
  for (int32_t joint : joints) LoadAttachEffectsFromJoint(instance, joint);
  LoadSoundTriggers(instance);
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) {
    if (entry.m_pInstance != nullptr) LoadAttachEffectsRecursive(entry.m_pInstance, depth + 1);
  }
}

void CAttachObjectCarrier::LoadAttachEffectsFromJoint(CMeshInstance* instance, int32_t joint) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return;
  const MeshJointRecord* record = instance->m_pSourceMesh->GetJointRecord(joint);
  if (record == nullptr) return;
  LoadAttachEffectsFromBlock(instance, joint, record->m_Data.data(), record->m_Data.size());
}

void CAttachObjectCarrier::LoadAttachEffectsFromBlock(CMeshInstance* instance, int32_t joint,
                                                      const uint8_t* data, size_t size) {
  // The result is ignored: effects made before a malformed entry stay in the list.
  ReadEffectMarkerBlock(data, size, instance != nullptr ? instance->GetSourceMeshName() : "",
                        [&](const EffectMarkerEntry& entry) {
                          CAttachObject* object = CreateAttachObject(entry.m_Name);
                          // An unknown kind ends this marker: what follows it
                          // was written for a reader that knows that kind.
                          if (object == nullptr) return false;
                          // An effect joins the list even if Attach rejects its record; particle
                          // systems and sprites then stay idle.
                          object->Attach(this, instance, joint, entry.m_Record, entry.m_RecordSize);
                          m_AttachObjects.push_back(object);
                          return true;
                        });
}

void CAttachObjectCarrier::LoadSoundTriggers(CMeshInstance* instance) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return;
  const std::vector<std::unique_ptr<SoundTrigger>>& triggers = instance->m_pSourceMesh->m_SoundTriggers;
  if (triggers.empty()) return;
  auto* group = new CSoundTriggerGroup();
  // The group belongs to the whole instance, so it gets joint -1 and no record.
  group->Attach(this, instance, -1, nullptr, 0);
  for (const std::unique_ptr<SoundTrigger>& trigger : triggers)
    group->AddEntry(new SoundTriggerEntry(trigger.get()));
  m_AttachObjects.push_back(group);
}
