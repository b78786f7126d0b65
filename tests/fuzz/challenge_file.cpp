// Arbitrary text through the challenge file reader: a "ChallengeLogic" value
// with every stage script and predicate of the game registered, its stages
// and transitions walked as the challenge logic walks them, then written
// and read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Services.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "rules/ChallengeTypes.h"
#include "rules/VarnholtWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CVarnholtWorld* world = [] {
    InstallProgramServices();
    return new CVarnholtWorld(nullptr, nullptr, nullptr);
  }();
  (void)world;
  static CParamDef* type = RegisterChallengeTypes();
  // Challenge files begin with their type name; most inputs get it for free.
  std::string text = (size > 0 && data[0] == '!') ? std::string() : std::string("ChallengeLogic = ");
  text.append(reinterpret_cast<const char*>(data), size);
  void* value = GetParamManager()->ReadParamText(type, text.c_str(), false);
  if (value == nullptr) return 0;
  const auto* challenge = static_cast<const ChallengeRecord*>(value);
  uint32_t seen = 0;
  for (uint32_t i = 0; i < GetNumStages(challenge); ++i) {
    const StageRecord* stage = GetStage(challenge, i);
    if (stage == nullptr) __builtin_trap();
    for (uint32_t t = 0; t < GetNumTransitions(stage); ++t) {
      if (GetTransition(stage, t) == nullptr) __builtin_trap();
      ++seen;
    }
  }
  (void)seen;
  std::string written;
  type->WriteText(value, written, 0);
  void* again = GetParamManager()->ReadParamText(type, ("ChallengeLogic = " + written).c_str(), false);
  type->ReleaseParamValue(&again);
  type->ReleaseParamValue(&value);
  return 0;
}
