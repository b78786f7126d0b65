#pragma once
// A unit dropped from the air: it falls under its parachute, never faster
// than its fall speed, lands exactly on the ground, steps off and stands.

#include "units/UnitAction.h"

class CCargoDropAction : public CUnitAction {
 public:
  // The fall speed is a magnitude; its sign does not matter.
  CCargoDropAction(const C3DVector& startPoint, float fallSpeed);

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "CargoDrop"; }
  int32_t GetKind() override { return kActionCargoDrop; }

  int32_t GetState() const { return m_State; }
  float GetVerticalSpeed() const { return m_Velocity.z; }
  float GetGroundHeight() const { return m_GroundHeight; }

 private:
  float GroundUnderUnit() const;

  int32_t m_State = 0;
  C3DVector m_Velocity;
  float m_TerminalSpeed;
  C3DVector m_Position;
  float m_GroundHeight = 0.0f;
};
