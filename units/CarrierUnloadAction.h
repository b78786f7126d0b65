#pragma once
// A carrier goes to a point, lands there when it flies, and puts its cargo
// off one unit at a time, smallest cargo class first, each walking to its
// own point on a ring around the unload point, "CarrierUnloadDelay" seconds
// apart. The order is never resumed after danger (stop limit 0).

#include <vector>

#include "units/UnitAction.h"

class CCarrierUnloadAction : public CUnitAction {
 public:
  enum : int32_t {
    kStart = 13,
    kTakeOff = 14,
    kGo = 15,
    kMoving = 16,
    kLanding = 17,
    kPutOff = 18,
    kDelay = 19,
    kDone = 20,
  };

  explicit CCarrierUnloadAction(const C3DVector& unloadPoint) : m_UnloadPoint(unloadPoint) {
    m_StopLimit = 0;
  }

  // One ring point for each unit aboard, on a circle of 1.2 times the
  // carrier's radius.
  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  const char* GetName() const override { return "CarrierUnloadAll"; }
  int32_t GetKind() override { return kActionCarrierUnload; }

  int32_t GetState() const { return m_State; }
  const std::vector<C3DVector>& GetRing() const { return m_Ring; }

 private:
  void PutOneOff();

  C3DVector m_UnloadPoint;
  float m_Timer = 0.0f;
  int32_t m_State = kDone;
  std::vector<C3DVector> m_Ring;
};
