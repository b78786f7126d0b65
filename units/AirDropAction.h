#pragma once
// A water bomber made for one drop: at the start it plans its whole flight,
// an approach curving in from the edge of the terrain, a straight run along
// the line at its minimum speed, and a departure leaving the terrain again.
// Each update it moves along a smooth curve through the plan at a constant
// number of points a second, banks into the turns, pours water while over
// the line and, when the plan is used up, takes its unit out of the world.
// It never finishes by itself: it goes with its unit.

#include <cstdint>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "units/UnitAction.h"

class CAirDropAction : public CUnitAction {
 public:
  enum : uint32_t { kApproaching = 0, kDropping = 1, kDeparting = 2, kFinished = 3 };

  // Both ends are raised to the higher of the two.
  CAirDropAction(const C3DVector& from, const C3DVector& to);

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  void Render(CRenderContext* context) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "AirDrop"; }
  int32_t GetKind() override { return kActionAirDrop; }

  // Plans the flight for the unit's type over the terrain box (the curves
  // end at the first point outside it).
  void PlanFlight(const CBox& terrain);
  // The frame of the aircraft at a plan position.
  COrientation PlanTransform(float position) const;
  // The curve through the plan points at a plan position.
  C3DVector CurvePoint(float position) const;

  uint32_t GetState() const { return m_State; }
  bool IsDropping() const { return m_State == kDropping; }
  const C3DVector& GetFrom() const { return m_From; }
  const C3DVector& GetTo() const { return m_To; }
  float GetPlanPosition() const { return m_T; }
  const std::vector<C3DVector>& GetPlan() const { return m_Plan; }
  float GetPointRate() const { return m_PointRate; }
  float GetSpacing() const { return m_Spacing; }
  float GetDropStart() const { return m_DropStart; }
  float GetDropEnd() const { return m_DropEnd; }

 private:
  // One curve from the end of the run outwards until it leaves the box.
  void PlanCurve(const C3DVector& start, C3DVector away, float height, const CBox& box, float ceiling,
                 std::vector<C3DVector>& out) const;

  C3DVector m_From;
  C3DVector m_To;
  uint32_t m_State = kApproaching;
  float m_T = 0.0f;
  std::vector<C3DVector> m_Plan;
  float m_PointRate = 0.0f;
  float m_Spacing = 5.0f;
  float m_DropStart = 0.0f;
  float m_DropEnd = 0.0f;
  // Curve constants (from the type's speeds).
  float m_PitchStep = 0.0f;
  float m_TurnSteps = 0.0f;
  float m_TurnScale = 0.0f;
  float m_SpeedUpSteps = 0.0f;
  float m_SpeedUpGain = 0.0f;
};
