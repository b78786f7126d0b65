#pragma once
// What the "Predicate" and "Script" parameter types need of the AI manager,
// which lives above the framework: the registered predicate kinds and
// action-script prototypes by index, their names and data definitions, and
// the question whether a new data block takes over the old reference when
// an edited reference changes kind. The AI manager implements it; the
// framework registers a look-up that answers the world's current manager.

#include <cstdint>

class CParamDef;
struct ParamReferenceValue;

class CAIKindRegistry {
 public:
  virtual int32_t GetNumPredicateTypes() const = 0;
  // Whole names compared without regard to letter case; -1 when none.
  virtual int32_t FindPredicateType(const char* name) const = 0;
  // Null out of range.
  virtual const char* GetPredicateName(int32_t kind) const = 0;
  virtual CParamDef* GetPredicateDef(int32_t kind) const = 0;
  // True when the kind's new data block has taken over the old reference.
  virtual bool AdoptIntoPredicate(int32_t kind, void* newData, ParamReferenceValue* old) = 0;

  virtual int32_t GetNumScriptTypes() const = 0;
  virtual int32_t FindScriptType(const char* name) const = 0;
  virtual const char* GetScriptName(int32_t kind) const = 0;
  virtual CParamDef* GetScriptDef(int32_t kind) const = 0;
  virtual bool AdoptIntoScript(int32_t kind, void* newData, ParamReferenceValue* old) = 0;

 protected:
  ~CAIKindRegistry() = default;
};

// The current registry (null when there is none, or no look-up registered).
using AIKindRegistryLookup = CAIKindRegistry* (*)();
void SetAIKindRegistryLookup(AIKindRegistryLookup lookup);
AIKindRegistryLookup GetAIKindRegistryLookup();
CAIKindRegistry* GetAIKindRegistry();
