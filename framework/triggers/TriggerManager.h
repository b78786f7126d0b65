#pragma once
// The level's triggers and the one query through which effects and cut
// scenes read them: GetTriggerValue answers, for an id, the largest value of
// the enabled triggers carrying it in the last update (1.0 for id -1, 0.0
// for an id no enabled trigger carries).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/Box.h"
#include "framework/world/GameObject.h"

class CGameLevel;
class CMeshInstance;
class CTrigger;
class CGameWorldTrigger;
class CTriggerEnvironment;

// Joint type of a trigger marker on a level mesh.
inline constexpr uint32_t kTriggerMarkerJointType = 61;
// Size of the trigger marker block's header: box, radius, text count.
inline constexpr size_t kTriggerMarkerHeaderSize = 32;
// Kinds of manual triggers.
inline constexpr uint32_t kManualProximityTrigger = 0;
inline constexpr uint32_t kManualTriggerPlain = 1;

// The header of a trigger marker block: the marker box relative to the
// joint, its radius and the number of texts.
struct TriggerMarkerHeader {
  CBox m_Box;
  float m_Radius = 0.0f;
  uint32_t m_TextCount = 0;
};

class CTriggerManager : public CGameObject {
 public:
  // The level that owns the manager (null for a manager of its own).
  explicit CTriggerManager(CGameLevel* level = nullptr);
  ~CTriggerManager() override;

  void Update();
  float GetTriggerValue(int32_t id) const;

  // The triggers of one trigger marker joint of the instance's source mesh;
  // each is also appended to the list when one is given.
  void CreateTriggersFromMarker(CMeshInstance* instance, int32_t joint, std::vector<CTrigger*>* list);
  // The same for a marker block the caller holds (a level that keeps its
  // joints' data itself).
  void CreateTriggersFromBlock(CMeshInstance* instance, int32_t joint, const uint8_t* data, size_t size,
                               std::vector<CTrigger*>* list);
  // The factory for one marker text (null for no or an unknown type).
  CTrigger* CreateTrigger(CMeshInstance* instance, int32_t joint, const char* text);
  CTrigger* CreateManualTrigger(uint32_t kind, int32_t id, const CBox& box);
  CGameWorldTrigger* CreateGameWorldTrigger(int32_t id);
  void DeleteAllTriggers();

  // The level trigger file ("<level>_triggers.bin"): every record of kind 0
  // becomes a manual proximity trigger. A missing file is reported in the
  // file-error form; false then. A truncated file keeps the records read
  // before the cut and is logged.
  bool Load(const char* path);
  // The same from bytes in memory; the number of triggers made.
  uint32_t LoadFromMemory(const uint8_t* data, size_t size);

  const std::vector<CTrigger*>& GetTriggers() const { return m_Triggers; }
  CGameLevel* GetLevel() const { return m_Level; }
  // Null selects the world's current level.
  void SetEnvironment(CTriggerEnvironment* environment) { m_Environment = environment; }
  CTriggerEnvironment* GetEnvironment() const;

  // The update counter shared by every trigger manager.
  static uint32_t GetUpdateCounter();
  static void SetUpdateCounter(uint32_t value);

 private:
  CTrigger* Adopt(CTrigger* trigger);
  CTrigger* CreateTriggerWithMarker(CMeshInstance* instance, int32_t joint, const char* text,
                                    const TriggerMarkerHeader* header);

  std::vector<CTrigger*> m_Triggers;
  // Each enabled id's largest value, sorted by id; rebuilt in place every
  // update, so an update allocates nothing once the list has grown.
  std::vector<std::pair<int32_t, float>> m_Values;
  CGameLevel* m_Level = nullptr;
  CTriggerEnvironment* m_Environment = nullptr;
};

// The trigger manager the level owns (null without a level).
CTriggerManager* FindLevelTriggerManager(const CGameLevel* level);

// Reads a trigger marker block within its bytes: the box, the radius and each
// zero-terminated text, handed to the visitor in order. A block shorter than
// its header, or a text that runs past the end, stops the walk with a log
// line; false then. The mesh name is for the message.
template <typename Visitor>
bool ReadTriggerMarkerBlock(const uint8_t* data, size_t size, const char* meshName,
                            TriggerMarkerHeader& header, Visitor&& visit);
bool ReadTriggerMarkerHeader(const uint8_t* data, size_t size, TriggerMarkerHeader& header);
// The length of the zero-terminated text at offset inside the block, or -1
// when it has no terminator before the end.
ptrdiff_t FindTextEnd(const uint8_t* data, size_t size, size_t offset);
void LogTruncatedTriggerMarker(const char* meshName, uint32_t index, uint32_t count);

template <typename Visitor>
bool ReadTriggerMarkerBlock(const uint8_t* data, size_t size, const char* meshName,
                            TriggerMarkerHeader& header, Visitor&& visit) {
  if (!ReadTriggerMarkerHeader(data, size, header)) {
    LogTruncatedTriggerMarker(meshName, 0, 0);
    return false;
  }
  size_t offset = kTriggerMarkerHeaderSize;
  for (uint32_t i = 0; i < header.m_TextCount; ++i) {
    const ptrdiff_t length = FindTextEnd(data, size, offset);
    if (length < 0) {
      LogTruncatedTriggerMarker(meshName, i, header.m_TextCount);
      return false;
    }
    visit(reinterpret_cast<const char*>(data + offset));
    offset += static_cast<size_t>(length) + 1;
  }
  return true;
}
