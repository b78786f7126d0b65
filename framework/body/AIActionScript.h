#pragma once
// Action scripts and predicates: every behaviour of the game runs as an
// action script driven by an AI interface, and every condition is a
// predicate whose value passes when above 0.0. Both are registered by
// keyword with the AI manager, which makes scripts from prototypes and
// evaluates predicates through the 12-byte references that parameter values
// hold ({type index, pointer to the referenced parameter value}).

#include <cstdint>
#include <memory>

#include "core/params/ReferenceParamTypes.h"

class CAIBaseInterface;
class CAIManager;
class CParamDef;
class CRenderContext;

using ScriptRef = ParamReferenceValue;
using PredicateRef = ParamReferenceValue;

class CAIActionScript {
 public:
  CAIActionScript() = default;
  virtual ~CAIActionScript() = default;
  CAIActionScript(const CAIActionScript&) = delete;
  CAIActionScript& operator=(const CAIActionScript&) = delete;

  // One step; true when finished. A script that does not override it
  // finishes at once.
  virtual bool Update(float seconds);
  // Draws the script's own markers in the overlay pass.
  virtual void Render(CRenderContext* context);
  // A new instance of the prototype's class; null for the base.
  virtual std::unique_ptr<CAIActionScript> Create();
  // The keyword the script is registered and written under.
  virtual const char* GetName() const = 0;
  // The type of the script's parameter value; null for none.
  virtual CParamDef* GetParamDef();
  // Puts a script reference at the front of a parameter value of this
  // script's own type (the list scripts wrap a script into a list); false
  // when the script cannot hold one.
  virtual bool AddToParams(void* value, ParamReferenceValue* reference);
  // The script's parameter value; owned by whoever holds the reference.
  virtual void SetParams(void* value);
  virtual void Start(CAIBaseInterface* owner);
  // Suspends without deleting (continuous responses resume later).
  virtual void Stop();

  CAIBaseInterface* GetOwner() const { return m_Owner; }
  CParamDef* GetRegisteredDef() const { return m_ParamDef; }
  CAIManager* GetManager() const { return m_Manager; }

 private:
  friend class CAIManager;
  CParamDef* m_ParamDef = nullptr;
  CAIManager* m_Manager = nullptr;

 protected:
  CAIBaseInterface* m_Owner = nullptr;
};

class CAIPredicate {
 public:
  CAIPredicate() = default;
  virtual ~CAIPredicate() = default;
  CAIPredicate(const CAIPredicate&) = delete;
  CAIPredicate& operator=(const CAIPredicate&) = delete;

  virtual const char* GetName() const = 0;
  // The value for a context (passed through unchanged by the generic
  // predicates) and a parameter value of the predicate's type.
  virtual float Evaluate(void* context, void* value) = 0;
  virtual CParamDef* GetParamDef();
  // Asked when a reference in the editor changes to this kind, whether the
  // new parameter value has taken over the old reference; no predicate does.
  virtual bool AdoptPrevious(void* value, ParamReferenceValue* reference);

  CParamDef* GetRegisteredDef() const { return m_ParamDef; }
  CAIManager* GetManager() const { return m_Manager; }

 private:
  friend class CAIManager;
  CParamDef* m_ParamDef = nullptr;
  CAIManager* m_Manager = nullptr;
};
