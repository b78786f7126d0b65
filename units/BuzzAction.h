#pragma once
// Cuts down the trees and bushes in a strip between two points, nearest
// first: the unit walks up to a tree, faces it and runs its chainsaw while
// the fuel of the tree's fuel type disappears from the fire model around
// it; when none is left the tree is removed from the terrain and the path
// grid.

#include <cstdint>
#include <vector>

#include "units/ActionServices.h"
#include "units/ActionWalk.h"
#include "units/UnitAction.h"

class CBuzzAction : public CUnitAction {
 public:
  CBuzzAction(const C3DVector& a, const C3DVector& b, float width);

  void Stop() override;
  bool Update(float seconds) override;
  int32_t GetKind() override { return kActionChainsaw; }
  const char* GetName() const override { return "Chainsaw"; }

  int32_t GetState() const { return m_State; }
  bool HasTarget() const { return m_HasTarget; }
  const BurnableInfo& GetTarget() const { return m_Target; }
  float GetClearRate() const { return m_ClearRate; }
  float GetClearingRadius() const { return m_ClearingRadius; }

 private:
  bool ChooseTarget();
  void Cut(float seconds);

  C3DVector m_A;
  C3DVector m_B;
  float m_Width = 0.0f;
  int32_t m_State = 0;
  bool m_HasTarget = false;
  BurnableInfo m_Target;
  // The burnables of the strip as last looked up; kept with its room.
  std::vector<BurnableInfo> m_Found;
  float m_ClearRate = 0.0f;
  float m_ClearingRadius = 0.0f;
  CActionWalk m_Walk;
};
