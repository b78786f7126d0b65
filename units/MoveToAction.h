#pragma once
// Takes a unit to a point. Aircraft take off, fly, and land on a free
// landing spot (a helipad) at the destination, or hover over it when there
// is none.

#include "units/UnitAction.h"

class CMoveToAction : public CUnitAction {
 public:
  explicit CMoveToAction(const C3DVector& target) : m_Target(target) {}
  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  const char* GetName() const override { return "MoveTo"; }
  int32_t GetKind() override { return kActionMoveTo; }

  int32_t GetState() const { return m_State; }
  float GetAltitude() const { return m_Altitude; }
  const C3DVector& GetTarget() const { return m_Target; }

 private:
  // The target point handed to the navigation (which may move it onto a
  // spot).
  bool StartMove();

  C3DVector m_Target;
  float m_Altitude = 0.0f;
  int32_t m_State = 0;
};
