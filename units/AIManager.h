#pragma once
// The AI manager: the world's registry of script and predicate types, the
// owner of the path graphs that parameter values refer to, and the keeper
// of the level's spawn points. Parameter files name scripts and predicates
// by keyword; the manager turns a reference into a live script or into a
// predicate's value.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "core/params/AIKindRegistry.h"
#include "framework/body/AIActionScript.h"
#include "framework/world/AIManagerInterface.h"

class C3DPath;
class CParamDef;
class CRenderContext;

// The record laid over a "SpawnPoint" value.
#pragma pack(push, 1)
struct SpawnPointRecord {
  int32_t Character;
  int32_t Team;
  char* Alias;
  COrientation SpawnPoint;
  C3DPath* DefaultPath;
  PredicateRef Condition;
  ScriptRef Behavior;
  int32_t Skin;
};
#pragma pack(pop)
static_assert(sizeof(SpawnPointRecord) ==
                  4 + 4 + sizeof(char*) + 48 + sizeof(C3DPath*) + 2 * sizeof(ParamReferenceValue) + 4,
              "spawn point has no gaps");

class CSpawnParamDef : public CMultiParamDef {
 public:
  CSpawnParamDef();
  // Team 2, no character, and the loaded path with the most nodes.
  void InitValue(void* value) override;
  // "AI", ".<character kind>" when the kind type exists, ".'<alias>'".
  void GetDisplayText(void* value, std::string& out) override;
};

class CAIManager : public CAIManagerInterface, public CAIKindRegistry {
 public:
  CAIManager();
  ~CAIManager() override;
  CAIManager(const CAIManager&) = delete;
  CAIManager& operator=(const CAIManager&) = delete;

  // --- registry ---
  // Takes the prototype; a keyword already registered (any letter case)
  // keeps its first prototype and index. Answers the index, -1 for null.
  int32_t RegisterScriptType(std::unique_ptr<CAIActionScript> prototype);
  int32_t RegisterPredicateType(std::unique_ptr<CAIPredicate> prototype);
  int32_t FindScriptType(const char* name) const override;
  int32_t FindPredicateType(const char* name) const override;
  int32_t GetNumScriptTypes() const override { return static_cast<int32_t>(m_Scripts.size()); }
  int32_t GetNumPredicateTypes() const override { return static_cast<int32_t>(m_Predicates.size()); }
  // Null out of range.
  CAIActionScript* GetScriptType(int32_t index) const;
  CAIPredicate* GetPredicateType(int32_t index) const;
  // A new script of the reference's type with its parameter value; null
  // when the index names no type. The caller owns and starts it.
  std::unique_ptr<CAIActionScript> CreateScript(const ScriptRef& ref);
  // The predicate's value; 0.0 (logged) when the index names no predicate.
  float EvaluatePredicate(const PredicateRef& ref, void* context);

  // --- the kinds as the "Predicate" and "Script" parameter types see them ---
  const char* GetPredicateName(int32_t kind) const override;
  CParamDef* GetPredicateDef(int32_t kind) const override;
  // Asks the predicate whether its new data took over the old reference.
  bool AdoptIntoPredicate(int32_t kind, void* newData, ParamReferenceValue* old) override;
  const char* GetScriptName(int32_t kind) const override;
  CParamDef* GetScriptDef(int32_t kind) const override;
  // The list scripts put the old script reference at the front of the new
  // list's value.
  bool AdoptIntoScript(int32_t kind, void* newData, ParamReferenceValue* old) override;
  CAIKindRegistry* GetKindRegistry() override { return this; }

  // --- paths ---
  // Null for "NULL" (any case) and an empty text. The name is the text up
  // to its first "."; a path of that name in the list (any case) is
  // answered, else a new one is read from "<level folder><name>.path" (empty
  // when there is no such file) and appended to the list.
  C3DPath* LoadPath(const char* text);
  // Writes the graph to "<level folder><name>.path", creating the folder
  // when missing; false (and the create error reported) when it cannot.
  bool SavePath(C3DPath* path);
  int32_t FindPath(const C3DPath* path) const;
  int32_t GetNumPaths() const { return static_cast<int32_t>(m_Paths.size()); }
  C3DPath* GetPath(int32_t index) const;
  void ClearPaths() override;

  // --- spawn points ---
  // Clears, then (for a name) reads the file as one "SpawnPointVector".
  void LoadScriptFile(const char* fileName) override;
  // Kills what the spawn points made and frees the list.
  void ClearScripts() override;
  // A spawn point of that team whose character is not standing.
  bool FindFreeSpawnPoint(uint32_t group, COrientation& out) const override;
  // Every 0.25 s of accumulated time, one spawn check.
  void Tick(float seconds) override;
  // While the spawn list is being edited: a marker per spawn point.
  void RenderDebug(CRenderContext* context) override;

  struct SpawnState {
    SpawnPointRecord* record = nullptr;
    float unused = 0.0f;
    uint8_t conditionMet = 0;
    uint8_t active = 1;
    uint32_t spawnCount = 0;
    uint32_t objectId = UINT32_MAX;
  };
  const std::string& GetScriptFileName() const { return m_ScriptFile; }
  CParamDef* GetSpawnListType() const { return m_SpawnListType; }
  void* GetSpawnList() { return m_SpawnList.data(); }
  uint32_t GetNumSpawnPoints() const;
  const std::vector<SpawnState>& GetSpawnStates() const { return m_SpawnStates; }
  // The colour of a spawn point's marker for a character kind.
  static uint32_t GetDebugColor(int32_t character);

 private:
  bool IsEditingSpawnList() const;
  void BuildSpawnStates();
  // The world's spawn operation; this game makes no characters for spawn
  // points, so it answers none.
  uint32_t Spawn(const SpawnPointRecord& record);
  std::string GetPathFileName(const std::string& name) const;

  std::vector<std::unique_ptr<CAIActionScript>> m_Scripts;
  std::vector<std::unique_ptr<CAIPredicate>> m_Predicates;
  std::vector<std::unique_ptr<C3DPath>> m_Paths;
  std::string m_ScriptFile;
  CParamDef* m_SpawnListType = nullptr;
  std::vector<uint8_t> m_SpawnList;
  std::vector<SpawnState> m_SpawnStates;
  bool m_StatesBuilt = false;
  float m_SpawnClock = 0.0f;
};

// The world's AI manager; null without a world or before its first tick.
CAIManager* GetWorldAIManager();
