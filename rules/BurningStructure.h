#pragma once
// The game's structures take part in the fire as static burnables: the fire
// finds them among the terrain's ground drawers and tells them how much has
// burnt around them.

#include "fire/StaticBurnable.h"
#include "units/VNStructure.h"

class CBurningStructure : public CVNStructure, public CStaticBurnable {
 public:
  void SetBurnLevel(float level) override;
  int32_t GetFuelType() override { return GetBurnableFuelType(); }
  float GetCoverageRadius(CFireMatrix* fire) override {
    (void)fire;
    return 0.0f;
  }
  C3DVector& GetDistanceFromBox(C3DVector& out, CFireMatrix* fire, const CBox& box) override;
  bool GetFuelProfile(CFireMatrix* fire, const C3DVector& point, float& base, float& top,
                      float& weight) override;

  // The structure factory the game registers.
  static CVNStructure* Make();
};
