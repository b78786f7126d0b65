#pragma once
// Flight from fire or an explosion. It keeps the action it interrupted
// (unless that action was stopped too often) and takes over its serial, so
// that the order still counts as running. It leads the unit to the coolest
// place nearby, into its fire tent when it is too tired or nowhere is cool,
// or towards the middle of the world; when the danger is over it hands the
// kept order back, restarted. A unit whose energy runs out dies here, with
// the units it carries.

#include <memory>

#include "units/UnitAction.h"

class CDangerAction : public CUnitAction {
 public:
  // Stops the interrupted action; deletes it when it was stopped more often
  // than its limit allows.
  explicit CDangerAction(std::unique_ptr<CUnitAction> interrupted);
  // As above, fleeing to the point from the start (an explosion's blast).
  CDangerAction(std::unique_ptr<CUnitAction> interrupted, const C3DVector& fleePoint);
  // A spare for a unit to arm (Rearm) when danger comes.
  explicit CDangerAction(Unarmed unarmed) : CUnitAction(unarmed) {}
  ~CDangerAction() override;

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "Danger"; }
  int32_t GetKind() override { return kActionDanger; }

  CUnitAction* GetKeptAction() const { return m_Kept.get(); }
  // Replaces the kept action (the old one is deleted).
  void SetKeptAction(std::unique_ptr<CUnitAction> action) { m_Kept = std::move(action); }
  std::unique_ptr<CUnitAction> TakeKeptAction() { return std::move(m_Kept); }
  // Sets a kept danger action up as a new one around the interrupted action
  // (as the first constructor does).
  void Rearm(std::unique_ptr<CUnitAction> interrupted);
  // Leaves its unit, as when deleted, and hands over the kept action, so that
  // the unit can keep this action for the next danger.
  std::unique_ptr<CUnitAction> Retire();
  // In the fire tent.
  bool IsSheltering() const { return m_State == 6; }
  int32_t GetState() const { return m_State; }
  const C3DVector& GetFleePoint() const { return m_FleePoint; }

  // The coolest place near the unit: a 12 x 12 square of samples 4/3 apart
  // around it, its cool samples eroded from the hot ones until one is left.
  // False when no sample is cool.
  bool FindEscape();

 private:
  void Keep(std::unique_ptr<CUnitAction> interrupted);
  // An aircraft standing on the ground plays its take-off first.
  bool TakeOff();
  void MoveTo(const C3DVector& point);
  void Die();

  std::unique_ptr<CUnitAction> m_Kept;
  C3DVector m_FleePoint;
  bool m_FleeAtStart = false;
  int32_t m_State = 0;
  float m_Timer = 0.0f;
};
