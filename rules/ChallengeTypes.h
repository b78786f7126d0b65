#pragma once
// The parameter types of a challenge file ("ChallengeLogic"): a name, a
// description, the scenario it plays on, an optional savegame whose
// structures it starts with, and its stages, each an action script with the
// transitions (a condition and a target stage) that end it. The records
// below are laid over the values the parameter reader makes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/params/VectorParamDef.h"
#include "framework/body/AIActionScript.h"

class CMultiParamDef;
class CParamDef;

#pragma pack(push, 1)
struct StageTransitionRecord {
  int32_t TargetStage;
  PredicateRef Condition;
};
struct StageRecord {
  char* Name;
  ScriptRef Action;
  ParamVectorValue Transtions;
};
struct ChallengeRecord {
  char* ChallengeName;
  char* Description;
  char* ScenarioFile;
  char* DefaultSavegame;
  ParamVectorValue Stages;
  int32_t SimVersion;
};
#pragma pack(pop)

// Registers the challenge types once (when "ChallengeLogic" is unknown) and
// answers the "ChallengeLogic" type.
CParamDef* RegisterChallengeTypes();

// A challenge value ("ChallengeLogic") read from a challenge file, or from
// the challenge a savegame (".vns") names in its header; null when the file
// cannot be read or is not a challenge. Released with FreeChallengeDef.
ChallengeRecord* LoadChallengeDef(const char* entry);
void FreeChallengeDef(ChallengeRecord* challenge);

struct ChallengeDefRelease {
  void operator()(ChallengeRecord* challenge) const { FreeChallengeDef(challenge); }
};
using ChallengeDef = std::unique_ptr<ChallengeRecord, ChallengeDefRelease>;

// The stage at an index, null out of range; the number of stages (0 for
// no challenge).
uint32_t GetNumStages(const ChallengeRecord* challenge);
const StageRecord* GetStage(const ChallengeRecord* challenge, uint32_t index);
uint32_t GetNumTransitions(const StageRecord* stage);
const StageTransitionRecord* GetTransition(const StageRecord* stage, uint32_t index);

// Registers a group type that a record of recordSize bytes is laid over,
// built by the builder, once; later calls find it by name. Null (nothing
// registered) when a member's type is not registered or the sizes differ.
CParamDef* RegisterRecordType(const char* name, size_t recordSize,
                              const std::function<void(CMultiParamDef&)>& build);
