#pragma once
// The part of the AI manager that the "Predicate" and "Script" parameter
// types read: the registered predicate kinds and action-script prototypes,
// in registration order, each with the data definition it brought along.
//
// Stand-in until the AI manager exists: the manager is to own one registry
// (or be one) and hand it over with SetAIKindRegistry when it is created.
// The registry does not own the kinds.

#include <cstdint>
#include <vector>

class CParamDef;

// A registered predicate kind.
class CAIPredicate {
 public:
  virtual ~CAIPredicate() = default;
  virtual const char* GetName() const = 0;
  // The definition of the kind's data; null when it takes none.
  virtual CParamDef* GetParamDef() { return nullptr; }
  // Asked when a reference changes to this kind: true when the new data
  // block has taken over the old reference value (kind index and data).
  virtual bool AdoptPrevious(void* newData, void* oldReference) {
    (void)newData, (void)oldReference;
    return false;
  }
};

// A registered action-script prototype.
class CAIActionScript {
 public:
  virtual ~CAIActionScript() = default;
  virtual const char* GetName() const = 0;
  virtual CParamDef* GetParamDef() { return nullptr; }
  // The action and priority lists make the old script their first element
  // and answer true; other scripts answer false.
  virtual bool AdoptPrevious(void* newData, void* oldReference) {
    (void)newData, (void)oldReference;
    return false;
  }
};

class CAIKindRegistry {
 public:
  // Appends the kind unless one of its name is registered (that index is
  // answered then); its data definition is stored with it.
  int32_t RegisterPredicateType(CAIPredicate* kind);
  int32_t RegisterScriptType(CAIActionScript* prototype);
  // Whole names compared without regard to letter case; -1 when none.
  int32_t FindPredicateType(const char* name) const;
  int32_t FindScriptType(const char* name) const;

  int32_t GetNumPredicateTypes() const { return static_cast<int32_t>(m_Predicates.size()); }
  int32_t GetNumScriptTypes() const { return static_cast<int32_t>(m_Scripts.size()); }
  // Null out of range.
  CAIPredicate* GetPredicateType(int32_t index) const;
  CParamDef* GetPredicateDef(int32_t index) const;
  CAIActionScript* GetScriptType(int32_t index) const;
  CParamDef* GetScriptDef(int32_t index) const;

 private:
  template <typename T>
  struct Kind {
    T* object;
    CParamDef* definition;
  };
  std::vector<Kind<CAIPredicate>> m_Predicates;
  std::vector<Kind<CAIActionScript>> m_Scripts;
};

// The game world's AI kinds; null while there is no AI manager.
CAIKindRegistry* GetAIKindRegistry();
void SetAIKindRegistry(CAIKindRegistry* registry);
