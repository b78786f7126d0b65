/*
 * Describes the challenge format to the parameter system and gives typed access to the values read
 * with it. The types are built from the inside out, from transition to stage to challenge, with a
 * list type wrapping each inner record. The getters return pointers into the loaded value after
 * checking the index against its counts. LoadChallengeDef hands its caller a value that
 * FreeChallengeDef releases.
 */
#include "rules/ChallengeTypes.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "rules/VarnholtLevel.h"

namespace {

class CChallengeDef : public CMultiParamDef {
 public:
  // Members stand in the order of ChallengeRecord, since the stored value is read through that
  // struct. The size check notices a wrong total but not two swapped members of equal size.
  explicit CChallengeDef(CParamDef* stages) : CMultiParamDef("ChallengeLogic") {
    CParamDef* text = FindParamType("StringTableID");
    CParamDef* string = FindParamType("String");
    AddParam(text, "ChallengeName", "Name of Challenge.");
    AddParam(text, "Description", "Description.");
    AddParam(string, "ScenarioFile", "Scenerio File (terrain settings)");
    AddParam(string, "DefaultSavegame", "If this is specified, loads a specific savegame");
    AddParam(stages, "Stages", "Stages of the challenge.");
    AddParam(FindParamType("Integer"), "SimVersion",
             "Simulation version - increment to indicate a rerun of the simulation.");
    CheckParamRecordSize(this, sizeof(ChallengeRecord), "ChallengeRecord");
  }
  void InitValue(void* value) override {
    if (value == nullptr) return;
    CMultiParamDef::InitValue(value);
    // The offset below holds only while the type has the record's size; otherwise the write could
    // land in another member.
    if (GetValueSize() != sizeof(ChallengeRecord)) return;
    StoreBlock<int32_t>(static_cast<uint8_t*>(value) + offsetof(ChallengeRecord, SimVersion), 1);
  }
};

// The stride is sizeof(T), so T must be the record that matches the list's element type. The
// pointer is borrowed and lasts no longer than the list's storage.
template <typename T>
const T* Element(const ParamVectorValue& list, uint32_t index) {
  const uint8_t* elements = CVectorParamDef::GetElements(&list);
  if (elements == nullptr || index >= CVectorParamDef::GetCount(&list)) return nullptr;
  return reinterpret_cast<const T*>(elements + size_t(index) * sizeof(T));
}

// Agrees with Element: a list without storage counts as 0, so a loop up to this count asks for no
// missing element.
uint32_t Count(const ParamVectorValue& list) {
  return CVectorParamDef::GetElements(&list) != nullptr ? CVectorParamDef::GetCount(&list) : 0;
}

}  // namespace

// Serves as a lookup too: once the challenge type is known it is returned and nothing is built.
CParamDef* RegisterChallengeTypes() {
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("ChallengeLogic")) return known;
  // Hands the type to the manager or, if that refuses it, returns the one known by that name and
  // lets the new one be freed. release() comes only after success, so the type has one owner at a
  // time.
  auto add = [manager](std::unique_ptr<CParamDef> type) -> CParamDef* {
    CParamDef* raw = type.get();
    if (!manager->Register(raw)) return manager->Find(raw->GetTypeName());
    type.release();
    return raw;
  };
  auto transition = std::make_unique<CMultiParamDef>("StageTransition");
  transition->AddParam(FindParamType("Integer"), "TargetStage",
                       "Stage index to transition to if the condition succeeds.");
  transition->AddParam(FindParamType("Predicate"), "Condition", "Test that must pass to cause a transtion.");
  CheckParamRecordSize(transition.get(), sizeof(StageTransitionRecord), "StageTransitionRecord");
  CParamDef* transitionType = add(std::move(transition));
  CParamDef* transitions = add(std::make_unique<CVectorParamDef>(transitionType));

  auto stage = std::make_unique<CMultiParamDef>("Stage");
  stage->AddParam(FindParamType("String"), "Name", "Name of Stage.");
  stage->AddParam(FindParamType("Script"), "Action", "Action that happens at the beginning of the stage.");
  stage->AddParam(transitions, "Transtions", "List of transitions.");
  CheckParamRecordSize(stage.get(), sizeof(StageRecord), "StageRecord");
  CParamDef* stageType = add(std::move(stage));
  CParamDef* stages = add(std::make_unique<CVectorParamDef>(stageType));
  return add(std::make_unique<CChallengeDef>(stages));
}

uint32_t GetNumStages(const ChallengeRecord* challenge) {
  return challenge != nullptr ? Count(challenge->Stages) : 0;
}

const StageRecord* GetStage(const ChallengeRecord* challenge, uint32_t index) {
  return challenge != nullptr ? Element<StageRecord>(challenge->Stages, index) : nullptr;
}

uint32_t GetNumTransitions(const StageRecord* stage) {
  return stage != nullptr ? Count(stage->Transtions) : 0;
}

const StageTransitionRecord* GetTransition(const StageRecord* stage, uint32_t index) {
  return stage != nullptr ? Element<StageTransitionRecord>(stage->Transtions, index) : nullptr;
}

// A known name is returned as it is, without running build or comparing recordSize, so two
// different records must not share a name.
CParamDef* RegisterRecordType(const char* name, size_t recordSize,
                              const std::function<void(CMultiParamDef&)>& build) {
  if (CParamDef* known = FindParamType(name)) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  auto type = std::make_unique<CMultiParamDef>(name);
  build(*type);
  // A type refused here is never registered, so a later call can succeed once the missing member
  // type exists.
  for (uint32_t i = 0; i < type->GetNumMembers(); ++i) {
    if (type->GetMember(i).m_Type == nullptr) {
      DebugPrintf("RegisterRecordType: %s needs the type of its member %s.\n", name,
                  type->GetMember(i).m_Name.c_str());
      return nullptr;
    }
  }
  // A value read through a record of another size would be misread.
  if (!CheckParamRecordSize(type.get(), recordSize, name) || !manager->Register(type.get())) return nullptr;
  return type.release();
}

ChallengeRecord* LoadChallengeDef(const char* entry) {
  CParamManager* manager = GetParamManager();
  CParamDef* type = RegisterChallengeTypes();
  if (entry == nullptr || manager == nullptr || type == nullptr) return nullptr;
  std::string file = entry;
  const char* dot = std::strrchr(entry, '.');
  // Case counts, and so does only the text after the last dot: "a.b.vns" is a savegame, "a.VNS" is
  // read as a challenge file.
  if (dot != nullptr && std::strcmp(dot + 1, "vns") == 0) {
    // A savegame plays the challenge its header names.
    file.clear();
    if (!ReadSavegameChallenge(entry, file)) {
      ReportLoadError(entry);
      return nullptr;
    }
  }
  // The loader reports a file that cannot be opened; a text of another type
  // gives no value.
  return static_cast<ChallengeRecord*>(manager->LoadParamFile(type, file.c_str(), false));
}

// Only looks the type up, so freeing a value registers nothing. The caller's own pointer is not
// cleared.
void FreeChallengeDef(ChallengeRecord* challenge) {
  if (challenge == nullptr) return;
  void* value = challenge;
  if (CParamDef* type = GetParamManager() != nullptr ? GetParamManager()->Find("ChallengeLogic") : nullptr)
    type->ReleaseParamValue(&value);
}
