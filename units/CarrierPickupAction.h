#pragma once
// A carrier (a truck or an aircraft) goes to a meeting point, lands there
// when it flies, and waits while the units on its waiting list board. Only
// the units' cargo pickup actions create it; it ends when nobody waits any
// more or when it is full.

#include <cstdint>
#include <vector>

#include "units/UnitAction.h"

class CCarrierPickupAction : public CUnitAction {
 public:
  // The states; 12 is waiting at the meeting point.
  enum : int32_t { kStart = 7, kTakeOff = 8, kGo = 9, kMoving = 10, kLanding = 11, kWaiting = 12 };

  explicit CCarrierPickupAction(const C3DVector& meetingPoint) : m_MeetingPoint(meetingPoint) {
    m_StopLimit = 0;
  }

  bool Update(float seconds) override;
  const char* GetName() const override { return "CarrierPickup"; }
  int32_t GetKind() override { return kActionCarrierPickup; }

  // Appends the unit unless it is listed already.
  void AddPassenger(uint32_t unitId);
  // 0 not listed, 2 listed while the carrier waits, 1 listed otherwise.
  int32_t PassengerStatus(uint32_t unitId) const;
  void RemovePassenger(uint32_t unitId);

  const C3DVector& GetMeetingPoint() const { return m_MeetingPoint; }
  const std::vector<uint32_t>& GetWaitingList() const { return m_Waiting; }
  int32_t GetState() const { return m_State; }

 private:
  std::vector<uint32_t> m_Waiting;
  C3DVector m_MeetingPoint;
  int32_t m_State = kStart;
};
