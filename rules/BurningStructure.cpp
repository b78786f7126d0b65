/*
 * Ties a structure to the fire code: burn levels go through the burnable base and then to the
 * structure, while distance and fuel queries are answered by its own helpers.
 */
#include "rules/BurningStructure.h"

#include <memory>

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"

void CBurningStructure::SetBurnLevel(float level) {
  CStaticBurnable::SetBurnLevel(level);
  ApplyBurnLevel(level);
}

C3DVector& CBurningStructure::GetDistanceFromBox(C3DVector& out, CFireMatrix* fire, const CBox& box) {
  (void)fire;
  out = DistanceFromBox(box);
  return out;
}

bool CBurningStructure::GetFuelProfile(CFireMatrix* fire, const C3DVector& point, float& base, float& top,
                                       float& weight) {
  (void)point;
  // Density stays 0 when the fire, its constants or the fuel record is missing; FuelProfile still
  // runs and decides the result.
  float density = 0.0f;
  if (fire != nullptr && fire->GetConstants() != nullptr) {
    if (const FuelRecord* fuel = GetFuelRecord(*fire->GetConstants(), GetBurnableFuelType())) {
      density = fuel->DensityFactor;
    }
  }
  return FuelProfile(density, base, top, weight);
}

CVNStructure* CBurningStructure::Make() {
  return std::make_unique<CBurningStructure>().release();
}
