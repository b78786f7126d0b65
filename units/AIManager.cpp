/*
 * Keeps the registered script and predicate types, the loaded path graphs and the level's spawn
 * points. Types are addressed by their index in the registry, which is what script and predicate
 * references carry. The spawn list is a raw parameter value filled from the script file; a
 * parallel list of states points into it and remembers what each point has done. Tick goes through
 * the states, evaluates each condition through the predicate registry and makes one spawn attempt.
 * The list must be cleared or loaded before its states are rebuilt, because the states hold
 * pointers to its records.
 */
#include "units/AIManager.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "render/scene/DebugDraw.h"
#include "units/3DPath.h"
#include "units/ActionList.h"
#include "units/GenericPredicates.h"

namespace {

constexpr float kSpawnCheckSeconds = 0.25f;
constexpr uint32_t kNoObject = UINT32_MAX;

// Serves both registries. The first match in list order wins, ignoring letter case, and the
// position found is the index that references use.
template <typename List>
int32_t FindByName(const List& list, const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (EqualNoCase(list[i]->GetName(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// The fallback must take as much room as the wanted type, because the record laid over the value
// has a fixed int32_t in that place.
CParamDef* TypeOr(const char* name, const char* fallback) {
  CParamDef* type = FindParamType(name);
  return type != nullptr ? type : FindParamType(fallback);
}

}  // namespace

// ---------------------------------------------------------------------------
// "SpawnPoint"

CSpawnParamDef::CSpawnParamDef() : CMultiParamDef("SpawnPoint") {
  // The order of these calls must match the fields of SpawnPointRecord, which is laid over the
  // value: Character at 0, Team at 4, Alias at 8. A new parameter needs a field at the same place
  // in the record.
  AddParam(TypeOr("Characters", "Integer"), "Character");
  AddParam(TypeOr("Teams", "Integer"), "Team");
  AddParam(FindParamType("String"), "Alias");
  AddParam(FindParamType("Orientation"), "SpawnPoint");
  AddParam(FindParamType("Path"), "DefaultPath");
  AddParam(FindParamType("Predicate"), "Condition");
  AddParam(FindParamType("Script"), "Behavior");
  AddParam(FindParamType("Integer"), "Skin");
  CheckParamRecordSize(this, sizeof(SpawnPointRecord), "SpawnPointRecord");
}

void CSpawnParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  // The base fills in the defaults first; the fields set below would otherwise be overwritten.
  CMultiParamDef::InitValue(value);
  // With a different size the record would read and write past the value or miss its fields, so
  // the base defaults stay.
  if (GetValueSize() != sizeof(SpawnPointRecord)) return;
  SpawnPointRecord record = LoadBlock<SpawnPointRecord>(value);
  record.Team = 2;
  record.DefaultPath = nullptr;
  if (CAIManager* manager = GetWorldAIManager()) {
    int32_t most = 0;
    for (int32_t i = 0; i < manager->GetNumPaths(); ++i) {
      C3DPath* path = manager->GetPath(i);
      // Starting from 0 with a strict comparison passes over empty graphs and keeps the earlier of
      // equals: 4, 9 and 9 nodes choose the second path.
      if (path->GetNumNodes() > most) {
        most = path->GetNumNodes();
        record.DefaultPath = path;
      }
    }
  }
  StoreBlock(value, record);
}

// Appends to the text rather than replacing it. A character kind named Guard with the alias Bob
// adds AI.Guard.'Bob'.
void CSpawnParamDef::GetDisplayText(void* value, std::string& out) {
  out += "AI";
  if (value == nullptr || GetValueSize() != sizeof(SpawnPointRecord)) return;
  SpawnPointRecord record = LoadBlock<SpawnPointRecord>(value);
  // The cast gives null both when the type is missing and when it is not an enumeration, and the
  // kind is then left out.
  if (auto* kinds = dynamic_cast<CEnumParamDef*>(FindParamType("Characters"))) {
    out += ".";
    out += kinds->GetItemName(record.Character);
  }
  if (record.Alias != nullptr && record.Alias[0] != '\0') {
    out += ".'";
    out += record.Alias;
    out += "'";
  }
}

// ---------------------------------------------------------------------------
// CAIManager

CAIManager::CAIManager() {
  // The order of registration sets the indices: as long as the names differ, the predicates get 0
  // to 4 and the two scripts 0 and 1.
  RegisterPredicateType(std::make_unique<CNeverPredicate>());
  RegisterPredicateType(std::make_unique<CAlwaysPredicate>());
  RegisterPredicateType(std::make_unique<CNotPredicate>());
  RegisterPredicateType(std::make_unique<CAnyPredicate>());
  RegisterPredicateType(std::make_unique<CAllPredicate>());
  RegisterScriptType(std::make_unique<CActionList>());
  RegisterScriptType(std::make_unique<CPriorityList>());

  // A type that is already registered is used again, so a second manager does not register it
  // twice.
  m_SpawnListType = FindParamType("SpawnPointVector");
  if (m_SpawnListType == nullptr) {
    if (CParamManager* params = GetParamManager()) {
      CParamDef* spawn = FindParamType("SpawnPoint");
      if (spawn == nullptr) {
        auto def = std::make_unique<CSpawnParamDef>();
        // Ownership is given up only after registration succeeds; otherwise the definition is
        // freed here. A definition whose size does not match the record is not registered at all.
        if (def->GetValueSize() == sizeof(SpawnPointRecord) && params->Register(def.get()))
          spawn = def.release();
      }
      if (spawn != nullptr) {
        auto vector = std::make_unique<CVectorParamDef>(spawn);
        // If this fails, m_SpawnListType stays null, and the spawn point methods then behave as if
        // the list were empty.
        if (params->Register(vector.get())) m_SpawnListType = vector.release();
      }
    }
  }
  // The buffer holds only the vector's header; the zeroes keep it readable even when there is no
  // type to initialise it.
  m_SpawnList.assign(sizeof(ParamVectorValue), 0);
  if (m_SpawnListType != nullptr) m_SpawnListType->InitValue(m_SpawnList.data());
}

CAIManager::~CAIManager() {
  ClearPaths();
  // The byte buffer does not know about the elements its value refers to, so they have to be
  // released through the type before the members go.
  ClearScripts();
}

// A prototype whose name is already known is destroyed on return and the earlier index is
// answered. Entries are only ever appended, so an index stays valid for the manager's lifetime.
int32_t CAIManager::RegisterScriptType(std::unique_ptr<CAIActionScript> prototype) {
  if (prototype == nullptr) return -1;
  int32_t known = FindScriptType(prototype->GetName());
  if (known >= 0) return known;
  prototype->m_ParamDef = prototype->GetParamDef();
  prototype->m_Manager = this;
  m_Scripts.push_back(std::move(prototype));
  return GetNumScriptTypes() - 1;
}

// Follows the same rules as RegisterScriptType, with a separate numbering.
int32_t CAIManager::RegisterPredicateType(std::unique_ptr<CAIPredicate> prototype) {
  if (prototype == nullptr) return -1;
  int32_t known = FindPredicateType(prototype->GetName());
  if (known >= 0) return known;
  prototype->m_ParamDef = prototype->GetParamDef();
  prototype->m_Manager = this;
  m_Predicates.push_back(std::move(prototype));
  return GetNumPredicateTypes() - 1;
}

int32_t CAIManager::FindScriptType(const char* name) const {
  return FindByName(m_Scripts, name);
}

int32_t CAIManager::FindPredicateType(const char* name) const {
  return FindByName(m_Predicates, name);
}

CAIActionScript* CAIManager::GetScriptType(int32_t index) const {
  // References can carry any index, negative ones included, so both ends are checked here and the
  // callers need only test for null.
  return index >= 0 && index < GetNumScriptTypes() ? m_Scripts[size_t(index)].get() : nullptr;
}

CAIPredicate* CAIManager::GetPredicateType(int32_t index) const {
  return index >= 0 && index < GetNumPredicateTypes() ? m_Predicates[size_t(index)].get() : nullptr;
}

const char* CAIManager::GetPredicateName(int32_t kind) const {
  CAIPredicate* predicate = GetPredicateType(kind);
  return predicate != nullptr ? predicate->GetName() : nullptr;
}

CParamDef* CAIManager::GetPredicateDef(int32_t kind) const {
  CAIPredicate* predicate = GetPredicateType(kind);
  return predicate != nullptr ? predicate->GetRegisteredDef() : nullptr;
}

bool CAIManager::AdoptIntoPredicate(int32_t kind, void* newData, ParamReferenceValue* old) {
  CAIPredicate* predicate = GetPredicateType(kind);
  return predicate != nullptr && predicate->AdoptPrevious(newData, old);
}

const char* CAIManager::GetScriptName(int32_t kind) const {
  CAIActionScript* script = GetScriptType(kind);
  return script != nullptr ? script->GetName() : nullptr;
}

CParamDef* CAIManager::GetScriptDef(int32_t kind) const {
  CAIActionScript* script = GetScriptType(kind);
  return script != nullptr ? script->GetRegisteredDef() : nullptr;
}

bool CAIManager::AdoptIntoScript(int32_t kind, void* newData, ParamReferenceValue* old) {
  CAIActionScript* script = GetScriptType(kind);
  return script != nullptr && script->AddToParams(newData, old);
}

std::unique_ptr<CAIActionScript> CAIManager::CreateScript(const ScriptRef& ref) {
  CAIActionScript* prototype = GetScriptType(ref.m_Kind);
  if (prototype == nullptr) return nullptr;
  std::unique_ptr<CAIActionScript> script = prototype->Create();
  if (script == nullptr) return nullptr;
  // The definition and manager come from the registered prototype and are set before SetParams,
  // which can then rely on them.
  script->m_ParamDef = prototype->m_ParamDef;
  script->m_Manager = this;
  script->SetParams(ref.m_Data);
  return script;
}

float CAIManager::EvaluatePredicate(const PredicateRef& ref, void* context) {
  CAIPredicate* predicate = GetPredicateType(ref.m_Kind);
  if (predicate == nullptr) {
    DebugPrintf("CAIManager: no predicate type %d, evaluated as 0\n", ref.m_Kind);
    // Tick spawns only on a value above zero, so an unknown predicate holds its spawn point back.
    return 0.0f;
  }
  return predicate->Evaluate(context, ref.m_Data);
}

// --- paths ---

std::string CAIManager::GetPathFileName(const std::string& name) const {
  // Without a level the folder is empty and the name is relative. No separator is added, so the
  // folder must end in one: levels/a/ and main give levels/a/main.path.
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  std::string file = level != nullptr ? level->GetLevelFolder() : std::string();
  return file + name + ".path";
}

// Several references to one name share a single graph, because the list is searched before the
// disk. The manager keeps ownership of the result.
C3DPath* CAIManager::LoadPath(const char* text) {
  if (text == nullptr) return nullptr;
  // Splitting at the point drops an extension, so main.path and main name the same graph.
  CTokenizer tokens(text, ".", kTextCommentMarker, kTextMaxTokenLength);
  const char* first = tokens.NextToken();
  std::string name = first != nullptr ? first : "";
  if (name.empty() || EqualNoCase(name.c_str(), "NULL")) return nullptr;
  for (const auto& path : m_Paths) {
    if (EqualNoCase(path->m_Name.c_str(), name.c_str())) return path.get();
  }
  auto path = std::make_unique<C3DPath>();
  path->m_Name = name;
  const std::string file = GetPathFileName(name);
  // A missing or unreadable file still leaves an empty graph under that name, so the reference
  // resolves and SavePath can write it later.
  if (FileExists(file.c_str())) {
    uint32_t size = 0;
    uint8_t* data = ReadFileRange(file.c_str(), &size, 0);
    if (data == nullptr) {
      ReportLoadError(file.c_str());
    } else {
      path->Deserialize(data, size);
      ReleaseFileBuffer(data);
    }
  }
  m_Paths.push_back(std::move(path));
  // The list holds pointers to the graphs, so the returned address stays good when the list grows.
  return m_Paths.back().get();
}

bool CAIManager::SavePath(C3DPath* path) {
  if (path == nullptr) return false;
  std::vector<uint8_t> image;
  path->Serialize(image);
  // The folder is that of the current level, whatever level was current when the graph was loaded.
  const std::string file = GetPathFileName(path->m_Name);
  return WriteFileChecked(file.c_str(), image.data(), static_cast<uint32_t>(image.size()), 0, true, true);
}

int32_t CAIManager::FindPath(const C3DPath* path) const {
  if (path == nullptr) return -1;
  for (size_t i = 0; i < m_Paths.size(); ++i) {
    // Compares addresses, so an equal graph held elsewhere is not found.
    if (m_Paths[i].get() == path) return static_cast<int32_t>(i);
  }
  return -1;
}

C3DPath* CAIManager::GetPath(int32_t index) const {
  return index >= 0 && index < GetNumPaths() ? m_Paths[size_t(index)].get() : nullptr;
}

void CAIManager::ClearPaths() {
  // Destroys the graphs; pointers handed out by LoadPath or GetPath must not be used afterwards.
  m_Paths.clear();
}

// --- spawn points ---

uint32_t CAIManager::GetNumSpawnPoints() const {
  // The other spawn methods rely on this count being 0 whenever there is no type or no element
  // storage, since they index the elements without a further test.
  if (m_SpawnListType == nullptr || CVectorParamDef::GetElements(m_SpawnList.data()) == nullptr) return 0;
  return CVectorParamDef::GetCount(m_SpawnList.data());
}

void CAIManager::LoadScriptFile(const char* fileName) {
  // Clearing comes before the test of the name, so passing null simply unloads the current spawn
  // points.
  ClearScripts();
  if (fileName == nullptr) return;
  m_ScriptFile = fileName;
  uint32_t size = 0;
  uint8_t* bytes = ReadFileRange(fileName, &size, 0);
  if (bytes == nullptr) {
    ReportLoadError(fileName);
  } else {
    // The copy gains a terminating zero, which the parser's C string needs and the raw bytes need
    // not have.
    std::string text(reinterpret_cast<const char*>(bytes), size);
    ReleaseFileBuffer(bytes);
    // Cuts the text at the first zero byte, if the file contains one.
    text.resize(std::char_traits<char>::length(text.c_str()));
    CParamManager* params = GetParamManager();
    if (params != nullptr && m_SpawnListType != nullptr)
      params->ParseParamBlock(m_SpawnListType, m_SpawnList.data(), text.c_str());
  }
  // Runs after a failed read as well, so the states always match the list, even an empty one.
  BuildSpawnStates();
}

// Where the placement lies in a spawn point record (character, team, alias
// before it).
constexpr size_t kSpawnPointPlacementOffset = 2 * sizeof(int32_t) + sizeof(char*);

bool CAIManager::FindFreeSpawnPoint(uint32_t group, COrientation& out) const {
  CGameWorld* world = GetGameWorld();
  const uint32_t count = GetNumSpawnPoints();
  const auto* records =
      count != 0 ? reinterpret_cast<const SpawnPointRecord*>(CVectorParamDef::GetElements(m_SpawnList.data()))
                 : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const SpawnPointRecord& record = records[i];
    // A negative team is refused before the cast, which would turn -1 into 4294967295 and let it
    // match that group.
    if (record.Team < 0 || uint32_t(record.Team) != group) continue;
    // In use while what it made still stands.
    bool used = false;
    for (const SpawnState& state : m_SpawnStates) {
      // States are matched to records by address, so this depends on the states pointing into the
      // present list.
      if (state.record == &record && state.objectId != kNoObject && world != nullptr &&
          world->FindObject(state.objectId) != nullptr)
        used = true;
    }
    if (used) continue;
    // The record is packed, so the placement is copied as bytes: with 8-byte pointers it starts at
    // 4 + 4 + 8 = 16.
    std::memcpy(static_cast<void*>(&out), reinterpret_cast<const uint8_t*>(&record) + kSpawnPointPlacementOffset,
                sizeof(COrientation));
    return true;
  }
  return false;
}

void CAIManager::ClearScripts() {
  CGameWorld* world = GetGameWorld();
  for (SpawnState& state : m_SpawnStates) {
    CGameObject* object =
        world != nullptr && state.objectId != kNoObject ? world->FindObject(state.objectId) : nullptr;
    if (object != nullptr) object->MarkDead();
    state = SpawnState{state.record};
  }
  // The states point into the list and have to go before its elements are released.
  m_SpawnStates.clear();
  m_StatesBuilt = false;
  if (m_SpawnListType != nullptr) {
    m_SpawnListType->ReleaseValue(m_SpawnList.data());
    // Initialising again after the release leaves a valid empty value for the next parse or the
    // next release.
    m_SpawnListType->InitValue(m_SpawnList.data());
  }
}

void CAIManager::BuildSpawnStates() {
  // Rebuilding forgets the old counts and object ids, so each point may spawn again and objects
  // made earlier are no longer tracked.
  m_SpawnStates.clear();
  const uint32_t count = GetNumSpawnPoints();
  uint8_t* elements = CVectorParamDef::GetElements(m_SpawnList.data());
  for (uint32_t i = 0; i < count; ++i) {
    SpawnState state;
    state.record = reinterpret_cast<SpawnPointRecord*>(elements + size_t(i) * sizeof(SpawnPointRecord));
    m_SpawnStates.push_back(state);
  }
  m_StatesBuilt = true;
}

bool CAIManager::IsEditingSpawnList() const {
  CParamManager* params = GetParamManager();
  return params != nullptr && m_SpawnListType != nullptr && params->GetEditorSelection() == m_SpawnListType;
}

uint32_t CAIManager::Spawn(const SpawnPointRecord&) {
  return kNoObject;
}

void CAIManager::Tick(float seconds) {
  // Editing stops the clock as well as the spawning, so no time builds up meanwhile.
  if (IsEditingSpawnList()) return;
  m_SpawnClock += seconds;
  if (m_SpawnClock < kSpawnCheckSeconds) return;
  // Subtracting keeps the remainder: 0.3 leaves 0.05. One call makes at most one check, so a tick
  // of 1.0 leaves 0.75 for the calls that follow.
  m_SpawnClock -= kSpawnCheckSeconds;
  // A changed count shows that the list was edited; an edit that keeps the count is covered by
  // fetching the record again below.
  if (!m_StatesBuilt || m_SpawnStates.size() != GetNumSpawnPoints()) BuildSpawnStates();
  CGameWorld* world = GetGameWorld();
  for (size_t i = 0; i < m_SpawnStates.size(); ++i) {
    SpawnState& state = m_SpawnStates[i];
    if (state.active == 0) continue;
    // A point makes one attempt per build of the states. After that only the id is kept up to
    // date, and it is dropped once the object is gone.
    if (state.spawnCount != 0) {
      if (state.objectId != kNoObject && (world == nullptr || world->FindObject(state.objectId) == nullptr))
        state.objectId = kNoObject;
      continue;
    }
    // The list may have been edited since the states were built: the record
    // is taken from the list itself.
    uint8_t* elements = CVectorParamDef::GetElements(m_SpawnList.data());
    state.record = reinterpret_cast<SpawnPointRecord*>(elements + i * sizeof(SpawnPointRecord));
    SpawnPointRecord record = LoadBlock<SpawnPointRecord>(state.record);
    // A condition already marked as met skips the predicate. The negated comparison treats NaN as
    // not met.
    if (state.conditionMet == 0 && !(EvaluatePredicate(record.Condition, nullptr) > 0.0f)) continue;
    state.conditionMet = 0;
    // Counted before the attempt, so a failed spawn is not repeated at each check.
    ++state.spawnCount;
    uint32_t id = Spawn(record);
    if (id != kNoObject) {
      state.objectId = id;
    } else {
      DebugPrintf("CAIManager: Spawn Failure on Script %d\n", static_cast<int>(i));
    }
  }
}

uint32_t CAIManager::GetDebugColor(int32_t character) {
  uint32_t x = 0xFFFFFFFFu;
  // Steps a number sequence once per index, with unsigned wraparound intended. Indices of 0 or
  // less stay white; 1 gives 0x3C558D52, which the line below turns into 0xFF558D52.
  for (int32_t i = 0; i < character; ++i) x = x * 1664525u + 1013904223u;
  return x | 0xFF000000u;
}

void CAIManager::RenderDebug(CRenderContext* context) {
  if (context == nullptr || !IsEditingSpawnList()) return;
  const uint32_t count = GetNumSpawnPoints();
  const uint8_t* elements = CVectorParamDef::GetElements(m_SpawnList.data());
  for (uint32_t i = 0; i < count; ++i) {
    SpawnPointRecord record = LoadBlock<SpawnPointRecord>(elements + size_t(i) * sizeof(SpawnPointRecord));
    // A point without a character gets no marker.
    if (record.Character == -1) continue;
    COrientation frame;
    // Only the position is taken over; a sphere looks the same in any rotation.
    frame.position = record.SpawnPoint.position;
    DrawWireSphere(*context, frame, 0.5f, GetDebugColor(record.Character));
  }
}

CAIManager* GetWorldAIManager() {
  CGameWorld* world = GetGameWorld();
  // The cast also answers null when the world's manager is of another class.
  return world != nullptr ? dynamic_cast<CAIManager*>(world->GetAIManager()) : nullptr;
}
