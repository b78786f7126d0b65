#pragma once
// Puts out fire in an area, a strip around the segment between two points
// widened by a radius: again and again it picks the most urgent fire node
// there, a place to stand within spraying range, goes there, turns to the
// node (or aims its water cannon) and sprays until the node is soaked and
// cool. With nothing to do it waits and searches every 2 s; a foot unit
// given a long strip patrols between its ends. Units that carry water stop
// when it is gone.

#include <cstdint>
#include <memory>

#include "core/math/Orientation.h"
#include "units/ActionWalk.h"
#include "units/UnitAction.h"

// The aim of a water cannon: the joint it turns and the world rotation it
// is given.
struct CannonAim {
  int32_t joint = -1;
  COrientation worldRotation;
};

class CSpotExtinguishAction : public CUnitAction {
 public:
  CSpotExtinguishAction(const C3DVector& first, const C3DVector& second, float areaRadius);
  ~CSpotExtinguishAction() override;

  void Start(CAIBaseInterface* owner) override;
  void Stop() override;
  bool Update(float seconds) override;
  void Render(CRenderContext* context) override;
  int32_t GetKind() override { return kActionExtinguish; }
  const char* GetName() const override { return "Extinguish"; }

  // Picks the next node and a place to stand; false when there is none.
  bool FindTarget();

  int32_t GetState() const { return m_State; }
  const C3DVector& GetAimPoint() const { return m_AimPoint; }
  const C3DVector& GetStandPoint() const { return m_StandPoint; }
  float GetAreaRadius() const { return m_AreaRadius; }
  bool IsPatrolling() const { return m_Patrol; }
  const CannonAim* GetCannon() const { return m_Cannon.get(); }

 private:
  void Spray(float seconds);
  bool PlayNow(const char* animation);

  C3DVector m_First;
  C3DVector m_Second;
  float m_AreaRadius = 0.0f;
  bool m_Canopy = false;
  C3DVector m_StandPoint;
  C3DVector m_AimPoint;
  bool m_Patrol = false;
  float m_Timer = 0.0f;
  int32_t m_State = 0;
  std::unique_ptr<CannonAim> m_Cannon;
  CActionWalk m_Walk;
};
