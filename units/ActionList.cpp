/*
 * Runs child scripts out of a parameter value that the lists point to and do not copy. One list
 * steps through its scripts in order; the other picks anew on each tick the first response whose
 * predicate scores above zero. The registered parameter types fix the bytes that both read in
 * place, so record and type must agree in size and field order. SetParams has to come before
 * Start, which sizes the priority list's slots from the value.
 */
#include "units/ActionList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/params/BoolParamDef.h"
#include "core/params/NumberParamDef.h"
#include "core/params/ParamManager.h"
#include "units/AIManager.h"

// ---------------------------------------------------------------------------
// "EventResponse"

CEventResponseParamDef::CEventResponseParamDef() : CMultiParamDef("EventResponse") {
  // The order must follow the fields of EventResponseRecord, which is laid straight over the
  // value; a size check alone would not notice two fields swapped.
  AddParam(FindParamType("Predicate"), "Condition");
  AddParam(FindParamType("Script"), "Action");
  AddParam(FindParamType("Number"), "Priority");
  AddParam(FindParamType("Boolean"), "Continuous");
  CheckParamRecordSize(this, sizeof(EventResponseRecord), "EventResponseRecord");
}

void CEventResponseParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // If the type came out at another size, storing the whole record would write in the wrong places
  // or past the value.
  if (GetValueSize() != sizeof(EventResponseRecord)) return;
  EventResponseRecord record = LoadBlock<EventResponseRecord>(value);
  record.Priority = 1.0f;
  record.Continuous = 0;
  StoreBlock(value, record);
}

// Looks for the registered types before making them, so later calls return the same definition. A
// definition is released from its unique_ptr only after it registered and must outlive the call;
// one that is refused is deleted here.
CParamDef* GetEventResponseVectorDef() {
  if (CParamDef* known = FindParamType("EventResponseVector")) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  CParamDef* element = FindParamType("EventResponse");
  if (element == nullptr) {
    auto def = std::make_unique<CEventResponseParamDef>();
    // A response read through a record of another size would be misread.
    if (def->GetValueSize() != sizeof(EventResponseRecord) || !manager->Register(def.get())) return nullptr;
    element = def.release();
  }
  // The sort key is given as a byte offset, so moving Priority within the record needs no change
  // here.
  auto vector =
      std::make_unique<CSortedVectorDef>(element, uint32_t(offsetof(EventResponseRecord, Priority)), true);
  if (!manager->Register(vector.get())) return nullptr;
  return vector.release();
}

// ---------------------------------------------------------------------------
// "List of Actions"

CParamDef* CActionList::GetParamDef() {
  return FindParamType("ScriptVector");
}

bool CActionList::AddToParams(void* value, ParamReferenceValue* reference) {
  auto* vector = dynamic_cast<CVectorParamDef*>(GetParamDef());
  if (value == nullptr || reference == nullptr || vector == nullptr) return false;
  // Inserting at 0 makes the added script the first to run. The element is fetched afterwards,
  // since the insertion creates it.
  vector->InsertElement(value, 0);
  void* first = vector->GetChildValue(value, 0);
  if (first == nullptr) return false;
  StoreBlock(first, CReferenceParamDef::Get(reference));
  return true;
}

void CActionList::Start(CAIBaseInterface* owner) {
  CAIActionScript::Start(owner);
  m_Child.reset();
  // Before the first Start the index is -1, which Update treats as a finished list.
  m_Index = 0;
}

void CActionList::Stop() {
  // The child is kept, so an Update after Stop goes on with the same script and not with the next.
  if (m_Child != nullptr) m_Child->Stop();
}

void CActionList::Render(CRenderContext* context) {
  if (m_Child != nullptr) m_Child->Render(context);
}

// Several scripts can run in one tick: when a child finishes, the next is started and updated with
// the same seconds. If the first of three finishes and the second does not, both were updated and
// the result is false. An empty or null value finishes at once.
bool CActionList::Update(float seconds) {
  for (;;) {
    if (m_Child == nullptr) {
      uint32_t count = m_Params != nullptr ? CVectorParamDef::GetCount(m_Params) : 0;
      const uint8_t* elements = m_Params != nullptr ? CVectorParamDef::GetElements(m_Params) : nullptr;
      if (elements == nullptr || m_Index < 0 || uint32_t(m_Index) >= count) return true;
      ScriptRef ref = CReferenceParamDef::Get(elements + size_t(m_Index) * sizeof(ParamReferenceValue));
      // Advanced before the script is made, or an element that cannot be made would be retried
      // forever. GetIndex therefore names the element after the running one.
      ++m_Index;
      m_Child = GetManager() != nullptr ? GetManager()->CreateScript(ref) : nullptr;
      if (m_Child == nullptr) continue;  // an element that cannot be made is skipped
      m_Child->Start(GetOwner());
    }
    if (!m_Child->Update(seconds)) return false;
    m_Child.reset();
  }
}

// ---------------------------------------------------------------------------
// "Prioritized List of Triggered Actions"

CParamDef* CPriorityList::GetParamDef() {
  return GetEventResponseVectorDef();
}

bool CPriorityList::AddToParams(void* value, ParamReferenceValue* reference) {
  auto* vector = dynamic_cast<CVectorParamDef*>(GetParamDef());
  if (value == nullptr || reference == nullptr || vector == nullptr) return false;
  // GetEventResponseVectorDef does not measure an "EventResponse" it finds already registered, so
  // the size is compared before a whole record is written.
  if (vector->GetElementType()->GetValueSize() != sizeof(EventResponseRecord)) return false;
  vector->InsertElement(value, 0);
  void* first = vector->GetChildValue(value, 0);
  if (first == nullptr) return false;
  EventResponseRecord record = LoadBlock<EventResponseRecord>(first);
  record.Action = CReferenceParamDef::Get(reference);
  StoreBlock(first, record);
  return true;
}

uint32_t CPriorityList::GetCount() const {
  if (m_Params == nullptr || CVectorParamDef::GetElements(m_Params) == nullptr) return 0;
  return CVectorParamDef::GetCount(m_Params);
}

// Unchecked: the index must be below GetCount, which is also what rules out a null value.
const uint8_t* CPriorityList::GetResponse(uint32_t index) const {
  return CVectorParamDef::GetElements(m_Params) + size_t(index) * sizeof(EventResponseRecord);
}

void CPriorityList::Start(CAIBaseInterface* owner) {
  CAIActionScript::Start(owner);
  m_Children.clear();
  m_Children.resize(GetCount());
  // The count stands for "none running": GetChild answers null for it, so Stop and Render do
  // nothing.
  m_Current = GetCount();
}

void CPriorityList::Stop() {
  if (CAIActionScript* child = GetChild(m_Current)) child->Stop();
}

void CPriorityList::Render(CRenderContext* context) {
  if (CAIActionScript* child = GetChild(m_Current)) child->Render(context);
}

// Priorities are not compared here; the order within the value decides. If response 2 runs and the
// condition of 1 comes to hold, 2 is put aside and 1 is made or resumed in the same tick. Without
// a manager nothing is chosen, as if no condition held.
bool CPriorityList::Update(float seconds) {
  CAIManager* manager = GetManager();
  // The slots follow the value; a list that was not started has none.
  const uint32_t count = std::min<uint32_t>(GetCount(), static_cast<uint32_t>(m_Children.size()));
  uint32_t chosen = count;
  for (uint32_t i = 0; i < count && manager != nullptr; ++i) {
    EventResponseRecord response = LoadBlock<EventResponseRecord>(GetResponse(i));
    if (manager->EvaluatePredicate(response.Condition, GetOwner()) > 0.0f) {
      chosen = i;
      break;
    }
  }
  if (chosen != m_Current && m_Current < count && m_Children[m_Current] != nullptr) {
    EventResponseRecord current = LoadBlock<EventResponseRecord>(GetResponse(m_Current));
    // A continuous response keeps its script and later resumes through Update without another
    // Start; any other loses it and begins afresh when chosen again.
    if (current.Continuous != 0) {
      m_Children[m_Current]->Stop();
    } else {
      m_Children[m_Current].reset();
    }
  }
  m_Current = chosen;
  if (chosen == count) return false;
  std::unique_ptr<CAIActionScript>& child = m_Children[chosen];
  if (child == nullptr) {
    EventResponseRecord response = LoadBlock<EventResponseRecord>(GetResponse(chosen));
    child = manager->CreateScript(response.Action);
    // An action that cannot be made runs nothing; it is asked for again on
    // the next tick its condition holds.
    if (child == nullptr) return false;
    child->Start(GetOwner());
  }
  // Its result is ignored: a priority list never finishes by itself.
  child->Update(seconds);
  return false;
}
