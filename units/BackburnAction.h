#pragma once
// A controlled burn along a line: the unit walks beside the line, stops at
// evenly spaced points, heats the fuel there with its drip torch until it
// catches (or for at most 5 s), ignites it and moves on. While it heats it
// wets the ground around itself so that its own fire does not reach it.
// Danger deletes it (its stop limit is 0).

#include <cstdint>

#include "units/ActionWalk.h"
#include "units/UnitAction.h"

class CBackburnAction : public CUnitAction {
 public:
  CBackburnAction(const C3DVector& from, const C3DVector& to);

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  void Render(CRenderContext* context) override;
  int32_t GetKind() override { return kActionBurn; }
  const char* GetName() const override { return "Burn"; }

  int32_t GetState() const { return m_State; }
  float GetLineProgress() const { return m_Progress; }
  float GetStep() const { return m_Step; }
  const C3DVector& GetStart() const { return m_Start; }
  const C3DVector& GetEnd() const { return m_End; }
  const C3DVector& GetBurnPoint() const { return m_BurnPoint; }
  const C3DVector& GetStandBase() const { return m_StandBase; }

 private:
  bool NeedsHeat();

  C3DVector m_Start;
  C3DVector m_End;
  C3DVector m_Line;
  float m_Step = 1.0f;
  // The burn points done so far, how many the line has, and how many
  // intervals lie between them; the progress is done / intervals, so that
  // the last point lands on the end exactly.
  uint32_t m_PointsDone = 0;
  uint32_t m_Points = 1;
  uint32_t m_Intervals = 1;
  C3DVector m_StandBase;
  float m_Progress = 0.0f;
  C3DVector m_BurnPoint;
  bool m_Canopy = false;
  float m_Timer = 0.0f;
  int32_t m_State = 0;
  CActionWalk m_Walk;
};
