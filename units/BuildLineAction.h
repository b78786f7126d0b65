#pragma once
// A crew member digging a fire line. The units given the action for one
// work record form its crew in the order they arrive: the lead clears the
// fuel at the front of the line step by step, the others follow behind at
// fixed spacings and add their work rate, which lets the lead advance
// faster.

#include <cstdint>

#include "units/ActionWalk.h"
#include "units/UnitAction.h"

struct WorkRecord;

class CBuildLineAction : public CUnitAction {
 public:
  explicit CBuildLineAction(int32_t workRecordId);
  ~CBuildLineAction() override;

  void Start(CAIBaseInterface* owner) override;
  void Stop() override;
  bool Update(float seconds) override;
  int32_t GetKind() override { return kActionBuildLine; }
  const char* GetName() const override { return "BuildLine"; }

  // The record, looked up by its id (null once the rules dropped it).
  WorkRecord* GetRecord() const;
  int32_t GetState() const { return m_State; }

  // Kept by the record's crew operations.
  int32_t m_CrewIndex = -1;
  float m_Offset = 0.0f;
  int32_t m_State = 0;
  float m_Timer = 0.0f;
  float m_WorkEfficiency = 0.0f;

 private:
  // Starts a walk; remembers when the unit already stands there.
  void Walk(const C3DVector& point, float speedScale);
  bool WalkFinished(float seconds);
  void DigStep(WorkRecord& record);

  int32_t m_RecordId = -1;
  CActionWalk m_Walk;
};
