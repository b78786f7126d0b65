#pragma once
// The ground-draw part of every foliage decoration in a level with a fire:
// it tells the fire where the tree's or bush's fuel is and darkens the
// decoration in steps as that fuel burns.

#include <memory>

#include "core/math/Box.h"
#include "fire/StaticBurnable.h"
#include "render/terrain/DecorationGDI.h"

class CBurnableTerrainDecoration : public CDecorationGDI, public CStaticBurnable {
 public:
  explicit CBurnableTerrainDecoration(const CTerrainDecoration* decoration) : CDecorationGDI(decoration) {}

  // Shown only in the steps 0, 0.5 and 1.
  void SetBurnLevel(float level) override;
  // The darkened tints of the steps 0.5 and 1, made ahead for the mesh.
  void PrepareBurnLevels() override;
  // The fuel of the foliage colour's entry in the terrain, -1 for none.
  int32_t GetFuelType() override;
  // Cached with the instance's bounds on first use.
  float GetCoverageRadius(CFireMatrix* fire) override;
  C3DVector& GetDistanceFromBox(C3DVector& out, CFireMatrix* fire, const CBox& box) override;
  // Relies on the bounds cached by GetCoverageRadius.
  bool GetFuelProfile(CFireMatrix* fire, const C3DVector& point, float& base, float& top,
                      float& weight) override;

 private:
  float m_CoverageRadius = 0.0f;
  CBox m_InstanceBounds;
};

// The factory the game's world sets for the terrain's decorations.
std::unique_ptr<CDecorationGDI> CreateBurnableDecoration(const CTerrainDecoration* decoration);
