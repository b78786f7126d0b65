#pragma once
// Flight from fire. It keeps the action it interrupted (unless that action
// was stopped too often) and takes over its serial, so that the order still
// counts as running. Fleeing, sheltering in a fire tent and dying come with
// the danger behaviour; until then the danger is over at its first update
// and the kept action is handed back.

#include <memory>

#include "units/UnitAction.h"

class CDangerAction : public CUnitAction {
 public:
  // Stops the interrupted action; deletes it when it was stopped more often
  // than its limit allows.
  CDangerAction(std::unique_ptr<CUnitAction> interrupted, const C3DVector& from);
  ~CDangerAction() override;

  bool Update(float seconds) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "Danger"; }
  int32_t GetKind() override { return kActionDanger; }

  CUnitAction* GetKeptAction() const { return m_Kept.get(); }
  // Replaces the kept action (the old one is deleted).
  void SetKeptAction(std::unique_ptr<CUnitAction> action) { m_Kept = std::move(action); }
  std::unique_ptr<CUnitAction> TakeKeptAction() { return std::move(m_Kept); }
  // In the fire tent (state 6 of the danger behaviour).
  bool IsSheltering() const { return m_State == 6; }
  const C3DVector& GetFrom() const { return m_From; }

 private:
  std::unique_ptr<CUnitAction> m_Kept;
  C3DVector m_From;
  int32_t m_State = 0;
};
