/*
 * Turns trigger marker texts and trigger file records into trigger objects, runs them and keeps
 * the table of values by id that queries read. Each creation path that succeeds ends in Adopt,
 * after which the manager owns the trigger until DeleteAllTriggers. Update runs the triggers first
 * and then rebuilds the table, whose sorted order the binary search in GetTriggerValue relies on.
 * A trigger created between updates therefore adds nothing to a query until the next one.
 */
#include "framework/triggers/TriggerManager.h"

#include <algorithm>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/files/FileUtils.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerEnvironment.h"
#include "render/scene/MeshInstance.h"

namespace {

// Shared by all managers, so two managers updating once per tick advance it by two.
uint32_t g_UpdateCounter = 0;

using bytefields::F32;
using bytefields::U32;

// Takes 24 bytes, the min corner and then the max; the caller must have checked that they are
// there.
CBox ReadBox(const uint8_t* p) {
  CBox box;
  for (int i = 0; i < 3; ++i) box.min[i] = F32(p + 4 * i);
  for (int i = 0; i < 3; ++i) box.max[i] = F32(p + 12 + 4 * i);
  return box;
}

}  // namespace

// The box fills bytes 0 to 23, the radius 24 to 27 and the text count 28 to 31. On false the
// header is left untouched.
bool ReadTriggerMarkerHeader(const uint8_t* data, size_t size, TriggerMarkerHeader& header) {
  if (data == nullptr || size < kTriggerMarkerHeaderSize) return false;
  header.m_Box = ReadBox(data);
  header.m_Radius = F32(data + 24);
  header.m_TextCount = U32(data + 28);
  return true;
}

// The terminator is not counted: "ab" with its zero at offset 0 gives 2, so the next text starts
// at offset 3. An offset equal to the size gives -1.
ptrdiff_t FindTextEnd(const uint8_t* data, size_t size, size_t offset) {
  if (data == nullptr || offset >= size) return -1;
  const void* end = std::memchr(data + offset, 0, size - offset);
  if (end == nullptr) return -1;
  return static_cast<const uint8_t*>(end) - (data + offset);
}

void LogTruncatedTriggerMarker(const char* meshName, uint32_t index, uint32_t count) {
  DebugPrintf("CTriggerManager: trigger marker in %s is cut short (text %u of %u)\n",
              meshName != nullptr ? meshName : "", index, count);
}

CTriggerManager::CTriggerManager(CGameLevel* level) : m_Level(level) {}

CTriggerManager::~CTriggerManager() {
  DeleteAllTriggers();
}

uint32_t CTriggerManager::GetUpdateCounter() {
  return g_UpdateCounter;
}

void CTriggerManager::SetUpdateCounter(uint32_t value) {
  g_UpdateCounter = value;
}

// The fallback is looked up on each call and not stored, so clearing the environment takes effect
// at once.
CTriggerEnvironment* CTriggerManager::GetEnvironment() const {
  return m_Environment != nullptr ? m_Environment : GetWorldTriggerEnvironment();
}

void CTriggerManager::Update() {
  ++g_UpdateCounter;
  for (CTrigger* trigger : m_Triggers) {
    if (!trigger->m_Enabled) continue;
    // A mask of 0x10 passes while the counter's low five bits are 16 to 31, which is 16 updates in
    // a row out of every 32.
    if (trigger->m_UpdateMask == 0 || (g_UpdateCounter & trigger->m_UpdateMask) != 0) trigger->Update();
  }
  // The values are rebuilt after every trigger has updated, so a trigger that
  // reads another id while updating sees the previous update's value.
  m_Values.clear();
  // A trigger skipped by its mask still contributes the value it holds; a disabled one contributes
  // nothing.
  for (CTrigger* trigger : m_Triggers)
    if (trigger->m_Enabled) m_Values.emplace_back(trigger->m_Id, trigger->GetValue());
  std::sort(m_Values.begin(), m_Values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Triggers sharing an id give the id their largest value.
  size_t kept = 0;
  // Sorting made equal ids neighbours, so one pass can merge them in place: (3, 0.2), (3, 0.9),
  // (7, 0.5) becomes (3, 0.9), (7, 0.5) with kept at 2. kept never passes i, so no unread entry is
  // overwritten.
  for (size_t i = 0; i < m_Values.size(); ++i) {
    if (kept > 0 && m_Values[kept - 1].first == m_Values[i].first)
      m_Values[kept - 1].second = std::max(m_Values[kept - 1].second, m_Values[i].second);
    else
      m_Values[kept++] = m_Values[i];
  }
  m_Values.resize(kept);
}

float CTriggerManager::GetTriggerValue(int32_t id) const {
  // Answered before the search, so a trigger carrying id -1 can't change it.
  if (id == -1) return 1.0f;
  const auto it =
      std::lower_bound(m_Values.begin(), m_Values.end(), id,
                       [](const std::pair<int32_t, float>& entry, int32_t key) { return entry.first < key; });
  return it != m_Values.end() && it->first == id ? it->second : 0.0f;
}

// Takes ownership: the pointer must come from new and must not be deleted elsewhere.
CTrigger* CTriggerManager::Adopt(CTrigger* trigger) {
  trigger->m_Manager = this;
  m_Triggers.push_back(trigger);
  return trigger;
}

void CTriggerManager::CreateTriggersFromMarker(CMeshInstance* instance, int32_t joint,
                                               std::vector<CTrigger*>* list) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return;
  const MeshJointRecord* record = instance->m_pSourceMesh->GetJointRecord(joint);
  if (record == nullptr) return;
  CreateTriggersFromBlock(instance, joint, record->m_Data.data(), record->m_Data.size(), list);
}

void CTriggerManager::CreateTriggersFromBlock(CMeshInstance* instance, int32_t joint, const uint8_t* data,
                                              size_t size, std::vector<CTrigger*>* list) {
  TriggerMarkerHeader header;
  // The header is filled before the first text is visited, and all texts of the block share its
  // box and radius. If the block is cut short, triggers made from the earlier texts stay.
  ReadTriggerMarkerBlock(data, size, instance != nullptr ? instance->GetSourceMeshName() : "", header,
                         [&](const char* text) {
                           CTrigger* trigger = CreateTriggerWithMarker(instance, joint, text, &header);
                           if (trigger != nullptr && list != nullptr) list->push_back(trigger);
                         });
}

CTrigger* CTriggerManager::CreateTrigger(CMeshInstance* instance, int32_t joint, const char* text) {
  // The marker's box and radius, read within the joint's block.
  TriggerMarkerHeader header;
  const MeshJointRecord* record = instance != nullptr && instance->m_pSourceMesh != nullptr
                                      ? instance->m_pSourceMesh->GetJointRecord(joint)
                                      : nullptr;
  const bool found =
      record != nullptr && ReadTriggerMarkerHeader(record->m_Data.data(), record->m_Data.size(), header);
  // Without a readable header the trigger is still created, with its marker box and radius at
  // their defaults.
  return CreateTriggerWithMarker(instance, joint, text, found ? &header : nullptr);
}

CTrigger* CTriggerManager::CreateTriggerWithMarker(CMeshInstance* instance, int32_t joint, const char* text,
                                                   const TriggerMarkerHeader* header) {
  if (text == nullptr) return nullptr;
  const int32_t id = ReadMarkerInt(text, "id");
  const char* type = GetKeyValueString(text, "type");
  if (type == nullptr) return nullptr;
  CAttachTrigger* trigger = nullptr;
  if (EqualNoCase(type, "script")) {
    trigger = new CScriptTrigger();
  } else if (EqualNoCase(type, "prox_cam")) {
    trigger = new CCameraProximityTrigger();
  } else if (EqualNoCase(type, "prox_avatar")) {
    trigger = new CLocalAvatarProximityTrigger();
  } else if (EqualNoCase(type, "prox_object")) {
    trigger = new CObjectProximityTrigger();
  } else if (EqualNoCase(type, "inverse")) {
    trigger = new CInverseTrigger();
  } else {
    return nullptr;
  }
  // The members are filled in before ReadProperties runs, so an override can already use the
  // joint, the owner and the marker box.
  trigger->m_Id = id;
  trigger->m_JointIndex = joint;
  trigger->m_Owner = instance;
  trigger->m_Manager = this;
  if (header != nullptr) {
    trigger->m_MarkerBox = header->m_Box;
    trigger->m_MarkerRadius = header->m_Radius;
  }
  // A rejected trigger was not adopted yet, so it has to be deleted here.
  if (!trigger->ReadProperties(text)) {
    delete trigger;
    return nullptr;
  }
  return Adopt(trigger);
}

CTrigger* CTriggerManager::CreateManualTrigger(uint32_t kind, int32_t id, const CBox& box) {
  CManualTrigger* trigger = nullptr;
  if (kind == kManualProximityTrigger) {
    trigger = new CManualProximityTrigger();
  } else if (kind == kManualTriggerPlain) {
    trigger = new CManualTrigger();
  } else {
    return nullptr;
  }
  trigger->m_Box = box;
  trigger->m_Id = id;
  return Adopt(trigger);
}

// The joint stays -1 and the owner null, since no marker stands behind this trigger. The manager
// keeps ownership of the returned object.
CGameWorldTrigger* CTriggerManager::CreateGameWorldTrigger(int32_t id) {
  auto* trigger = new CGameWorldTrigger();
  trigger->m_Id = id;
  Adopt(trigger);
  return trigger;
}

// Pointers handed out earlier, including those in callers' lists, dangle after this. The values go
// too, so ids other than -1 read 0.0.
void CTriggerManager::DeleteAllTriggers() {
  for (CTrigger* trigger : m_Triggers) delete trigger;
  m_Triggers.clear();
  m_Values.clear();
}

uint32_t CTriggerManager::LoadFromMemory(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 4) {
    DebugPrintf("CTriggerManager: trigger file too short for its record count (%zu bytes)\n", size);
    return 0;
  }
  const uint32_t count = U32(data);
  size_t offset = 4;
  uint32_t made = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each advance of offset follows a check of the bytes left, so offset never exceeds size and
    // the unsigned subtraction can't wrap.
    if (size - offset < 4) {
      DebugPrintf("CTriggerManager: trigger file ends inside record %u of %u\n", i, count);
      return made;
    }
    const uint32_t kind = U32(data + offset);
    offset += 4;
    if (kind != 0) continue;
    // After its kind word a record of kind 0 holds a 4-byte id and a 24-byte box, so a file with
    // one such record has 4 + 4 + 28 = 36 bytes.
    if (size - offset < 28) {
      DebugPrintf("CTriggerManager: trigger file ends inside record %u of %u\n", i, count);
      return made;
    }
    int32_t id;
    // Copied bytewise because the data need not be aligned for an integer.
    std::memcpy(&id, data + offset, 4);
    const CBox box = ReadBox(data + offset + 4);
    offset += 28;
    if (CreateManualTrigger(kManualProximityTrigger, id, box) != nullptr) ++made;
  }
  return made;
}

bool CTriggerManager::Load(const char* path) {
  uint32_t size = 0;
  uint8_t* data = path != nullptr ? ReadFileRange(path, &size, 0) : nullptr;
  if (data == nullptr) {
    // The read reports a missing file in the file-error form itself.
    if (path == nullptr) ReportLoadError("");
    return false;
  }
  // The count is dropped: a file that could be read gives true even when it is truncated or makes
  // no triggers.
  LoadFromMemory(data, size);
  // The triggers hold copies of their id and box, so nothing points into the buffer any more.
  ReleaseFileBuffer(data);
  return true;
}
