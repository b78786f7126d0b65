#pragma once
// A unit that wants to ride: it has its carrier come to a meeting point
// (sharing the carrier's pickup when another unit asked for nearly the same
// point), walks there and boards once the carrier waits. The order is never
// resumed after danger (stop limit 0).

#include <cstdint>

#include "units/UnitAction.h"

class CCargoPickupAction : public CUnitAction {
 public:
  CCargoPickupAction(uint32_t carrierId, const C3DVector& meetingPoint)
      : m_Carrier(carrierId), m_MeetingPoint(meetingPoint) {
    m_StopLimit = 0;
  }

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  const char* GetName() const override { return "CargoPickup"; }
  int32_t GetKind() override { return kActionCargoPickup; }
  int32_t GetState() const { return m_State; }
  uint32_t GetCarrier() const { return m_Carrier; }

  // Two meeting points within this (squared) distance share one pickup.
  static constexpr float kSharedMeetingDistanceSquared = 1.0f;

 private:
  uint32_t m_Carrier;
  C3DVector m_MeetingPoint;
  int32_t m_State = 0;
};
