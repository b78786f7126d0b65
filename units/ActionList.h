#pragma once
// The two generic composite scripts: "List of Actions" runs its scripts one
// after another; "Prioritized List of Triggered Actions" runs, each tick, the
// first response whose condition holds. With them the "EventResponse"
// record and its vector, which is written highest priority first.

#include <memory>
#include <vector>

#include "core/params/SortedVectorDef.h"
#include "framework/body/AIActionScript.h"

// The record laid over an "EventResponse" value.
#pragma pack(push, 1)
struct EventResponseRecord {
  PredicateRef Condition;
  ScriptRef Action;
  float Priority;
  uint8_t Continuous;
};
#pragma pack(pop)
static_assert(sizeof(EventResponseRecord) == 2 * sizeof(ParamReferenceValue) + 5, "response has no gaps");

class CEventResponseParamDef : public CMultiParamDef {
 public:
  CEventResponseParamDef();
  // Priority 1.0, not continuous, the condition "Always", no action.
  void InitValue(void* value) override;
};


class CActionList : public CAIActionScript {
 public:
  bool Update(float seconds) override;
  void Render(CRenderContext* context) override;
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CActionList>(); }
  const char* GetName() const override { return "List of Actions"; }
  CParamDef* GetParamDef() override;
  bool AddToParams(void* value, ParamReferenceValue* reference) override;
  void SetParams(void* value) override { m_Params = value; }
  void Start(CAIBaseInterface* owner) override;
  void Stop() override;

  int32_t GetIndex() const { return m_Index; }

 private:
  void* m_Params = nullptr;
  int32_t m_Index = -1;
  std::unique_ptr<CAIActionScript> m_Child;
};

class CPriorityList : public CAIActionScript {
 public:
  bool Update(float seconds) override;
  void Render(CRenderContext* context) override;
  std::unique_ptr<CAIActionScript> Create() override { return std::make_unique<CPriorityList>(); }
  const char* GetName() const override { return "Prioritized List of Triggered Actions"; }
  // Registers "EventResponse" and "EventResponseVector" on first use.
  CParamDef* GetParamDef() override;
  bool AddToParams(void* value, ParamReferenceValue* reference) override;
  void SetParams(void* value) override { m_Params = value; }
  void Start(CAIBaseInterface* owner) override;
  void Stop() override;

  // The running response; the response count when none runs.
  uint32_t GetCurrent() const { return m_Current; }
  CAIActionScript* GetChild(uint32_t index) const {
    return index < m_Children.size() ? m_Children[index].get() : nullptr;
  }

 private:
  uint32_t GetCount() const;
  const uint8_t* GetResponse(uint32_t index) const;

  void* m_Params = nullptr;
  std::vector<std::unique_ptr<CAIActionScript>> m_Children;
  uint32_t m_Current = 0;
};

// The registered "EventResponseVector", made on first use; null without a
// parameter manager. It orders the responses by priority, highest first,
// before writing them.
CParamDef* GetEventResponseVectorDef();
