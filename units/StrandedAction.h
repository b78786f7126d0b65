#pragma once
// A civilian waiting to be rescued: it calls for help, idles and wanders
// near the place it started until a rescuer on the ground with an order
// that may be replaced stands within reach. Danger interrupts it but never
// deletes it.

#include "units/UnitAction.h"

class CStrandedAction : public CUnitAction {
 public:
  CStrandedAction() { m_StopLimit = 100000; }
  void Start(CAIBaseInterface* owner) override;
  void Stop() override;
  bool Update(float seconds) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "Stranded"; }
  int32_t GetKind() override { return kActionStranded; }

  int32_t GetState() const { return m_State; }
  const C3DVector& GetHome() const { return m_Home; }

 private:
  bool RescuerNearby() const;

  int32_t m_State = 0;
  float m_RescueTimer = 2.0f;
  C3DVector m_Home;
};
