/*
 * Answers the fire-fighting actions' questions about fuel, heat, water and trails by passing them
 * on to the level's current fire and to the game constants. The source is asked for again on each
 * call through Fire() or Constants(), so no pointer to a fire is kept between calls. When a source
 * is missing, commands do nothing and queries return a fixed fallback. Fire nodes leave here as
 * copies made by Describe, and the trail questions share the lookup in Trail.
 */
#include "rules/FireActionServices.h"

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "rules/VarnholtConstDef.h"

// Without a fire the answer is 0, the same as for bare ground, so a caller cannot tell the two
// apart from this value.
float CFireActionServices::GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                           int32_t fuelType) {
  CFireMatrix* fire = Fire();
  return fire != nullptr ? fire->GetFuelInRadius(centre, radius, canopy, ground, fuelType) : 0.0f;
}

void CFireActionServices::ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                          int32_t fuelType, float amount) {
  if (CFireMatrix* fire = Fire()) fire->ClearFuelRadius(centre, radius, canopy, ground, fuelType, amount);
}

void CFireActionServices::HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
  if (CFireMatrix* fire = Fire()) fire->HeatRadius(centre, radius, heat, canopy);
}

void CFireActionServices::ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy,
                                           bool cool) {
  if (CFireMatrix* fire = Fire()) fire->ApplyWaterRadius(centre, radius, amount, canopy, cool);
}

void CFireActionServices::IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
  if (CFireMatrix* fire = Fire()) fire->IgniteRadius(centre, radius, heat, canopy);
}

// The result holds copied values and no pointer into the fire, so it can still be read after the
// level replaces its fire, but it does not follow later changes to the node.
FireNodeInfo CFireActionServices::Describe(CFireMatrix& fire, const FireNode& node) {
  FireNodeInfo info;
  info.position = node.m_Position;
  info.fuel = node.m_RemainingFuel;
  info.heat = node.m_Heat;
  info.retardant = node.m_Retardant;
  info.retardantFraction = fire.GetRetardantFraction(&node);
  // Burning is judged by intensity, not by heat: a hot node with intensity 0 reports false.
  info.burning = node.m_Intensity > 0.0f;
  info.fuelType = node.m_FuelType;
  info.ignitionHeat = fire.GetFuelHeat(node.m_FuelType).m_IgnitionHeat;
  info.temperature = fire.GetNodeTemperature(&node);
  info.heatLimit = fire.GetFuelHeatLimit(&node);
  return info;
}

bool CFireActionServices::GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) {
  CFireMatrix* fire = Fire();
  const FireNode* node = fire != nullptr ? fire->GetNodeAt(point, layer) : nullptr;
  // No fire and no node at the point both end here with out left untouched, so its fields count
  // only after true.
  if (node == nullptr) return false;
  out = Describe(*fire, *node);
  return true;
}

// Appends to out without clearing it; a caller that reuses a vector has to empty it first.
void CFireActionServices::GetNodesInBox(const CBox& box, bool canopy, bool ground,
                                        std::vector<FireNodeInfo>& out) {
  CFireMatrix* fire = Fire();
  if (fire == nullptr) return;
  fire->ForEachNodeInBox(box, canopy, ground, false,
                         [&](FireNode* node) { out.push_back(Describe(*fire, *node)); });
}

// Walks the same nodes as GetNodesInBox but hands them over one at a time, so no list is built.
void CFireActionServices::VisitNodesInBox(const CBox& box, bool canopy, bool ground,
                                          CFireNodeVisitor& visitor) {
  CFireMatrix* fire = Fire();
  if (fire == nullptr) return;
  fire->ForEachNodeInBox(box, canopy, ground, false,
                         [&](FireNode* node) { visitor.Visit(Describe(*fire, *node)); });
}

float CFireActionServices::GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) {
  CFireMatrix* fire = Fire();
  return fire != nullptr ? fire->GetRetardantFractionInRadius(centre, radius, canopy) : 0.0f;
}

float CFireActionServices::GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) {
  CFireMatrix* fire = Fire();
  return fire != nullptr ? fire->GetTemperatureAt(point, canopy, ground) : 0.0f;
}

float CFireActionServices::GetAmbientTemperature() {
  CFireMatrix* fire = Fire();
  return fire != nullptr ? fire->GetAmbientTemperature() : 0.0f;
}

float CFireActionServices::GetNodeResolution() {
  CFireMatrix* fire = Fire();
  // The fallback is 1 and not 0, so a caller can still divide by the resolution or step by it when
  // there is no fire.
  return fire != nullptr ? fire->GetConstants()->Node.NodeResolution : 1.0f;
}

float CFireActionServices::GetMaxHeat() {
  CFireMatrix* fire = Fire();
  return fire != nullptr ? fire->GetConstants()->Burn.MaxHeat : 0.0f;
}

float CFireActionServices::GetFuelCanopyFactor(int32_t fuelType) {
  CFireMatrix* fire = Fire();
  const FuelRecord* fuel = fire != nullptr ? GetFuelRecord(*fire->GetConstants(), fuelType) : nullptr;
  return fuel != nullptr ? fuel->CanopyFactor : 0.0f;
}

float CFireActionServices::GetFuelCoverageFactor(int32_t fuelType) {
  CFireMatrix* fire = Fire();
  const FuelRecord* fuel = fire != nullptr ? GetFuelRecord(*fire->GetConstants(), fuelType) : nullptr;
  // Unlike the canopy factor, which falls back to 0, this falls back to 1, so a size multiplied by
  // it stays as it was.
  return fuel != nullptr ? fuel->CoverageFactor : 1.0f;
}

float CFireActionServices::GetWorkSpacing() {
  const VarnholtGameConstants* k = Constants();
  return k != nullptr ? k->General.WorkSpacing : 0.0f;
}

float CFireActionServices::GetBackburnRetardantFactor() {
  const VarnholtGameConstants* k = Constants();
  return k != nullptr ? k->General.BackburnRetardantFactor : 0.0f;
}

float CFireActionServices::GetBackburnRadiusScalar() {
  const VarnholtGameConstants* k = Constants();
  return k != nullptr ? k->General.BackburnRadiusScalar : 0.0f;
}

const TrailConstants* CFireActionServices::Trail(int32_t trailType) const {
  const VarnholtGameConstants* k = Constants();
  // The sign is tested before the cast, because -1 as uint32_t would be looked up as index
  // 4294967295.
  return k != nullptr && trailType >= 0 ? GetTrailType(*k, uint32_t(trailType)) : nullptr;
}

uint32_t CFireActionServices::GetTrailFadeCount(int32_t trailType) {
  const TrailConstants* trail = Trail(trailType);
  // A negative count is answered as 0 instead of wrapping in the cast: -2 gives 0 and 3 gives 3.
  return trail != nullptr && trail->NumFadeSegments > 0 ? uint32_t(trail->NumFadeSegments) : 0;
}

bool CFireActionServices::IsTrailRoute(int32_t trailType) {
  const TrailConstants* trail = Trail(trailType);
  return trail != nullptr && trail->UseFinalAsPathfindingRoute != 0;
}
