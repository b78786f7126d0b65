#include "rules/FireActionServices.h"

#include <algorithm>

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "rules/VarnholtConstDef.h"
#include "units/WorkRecord.h"

CFireActionServices::CFireActionServices(CFireMatrix* fire, const VarnholtGameConstants* constants,
                                         CSplineManager* splines)
    : m_Fire(fire), m_Constants(constants), m_Splines(splines) {}

float CFireActionServices::GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                           int32_t fuelType) {
  return m_Fire != nullptr ? m_Fire->GetFuelInRadius(centre, radius, canopy, ground, fuelType) : 0.0f;
}

void CFireActionServices::ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                          int32_t fuelType, float amount) {
  if (m_Fire != nullptr) m_Fire->ClearFuelRadius(centre, radius, canopy, ground, fuelType, amount);
}

void CFireActionServices::HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
  if (m_Fire != nullptr) m_Fire->HeatRadius(centre, radius, heat, canopy);
}

void CFireActionServices::ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy,
                                           bool cool) {
  if (m_Fire != nullptr) m_Fire->ApplyWaterRadius(centre, radius, amount, canopy, cool);
}

void CFireActionServices::IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
  if (m_Fire != nullptr) m_Fire->IgniteRadius(centre, radius, heat, canopy);
}

FireNodeInfo CFireActionServices::Describe(const FireNode& node) {
  FireNodeInfo info;
  info.position = node.m_Position;
  info.fuel = node.m_RemainingFuel;
  info.heat = node.m_Heat;
  info.retardant = node.m_Retardant;
  info.retardantFraction = m_Fire->GetRetardantFraction(&node);
  info.burning = node.m_Intensity > 0.0f;
  info.fuelType = node.m_FuelType;
  info.ignitionHeat = m_Fire->GetFuelHeat(node.m_FuelType).m_IgnitionHeat;
  info.temperature = m_Fire->GetNodeTemperature(&node);
  info.heatLimit = m_Fire->GetFuelHeatLimit(&node);
  return info;
}

bool CFireActionServices::GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) {
  const FireNode* node = m_Fire != nullptr ? m_Fire->GetNodeAt(point, layer) : nullptr;
  if (node == nullptr) return false;
  out = Describe(*node);
  return true;
}

void CFireActionServices::GetNodesInBox(const CBox& box, bool canopy, bool ground,
                                        std::vector<FireNodeInfo>& out) {
  if (m_Fire == nullptr) return;
  m_Fire->ForEachNodeInBox(box, canopy, ground, false,
                           [&](FireNode* node) { out.push_back(Describe(*node)); });
}

float CFireActionServices::GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) {
  return m_Fire != nullptr ? m_Fire->GetRetardantFractionInRadius(centre, radius, canopy) : 0.0f;
}

float CFireActionServices::GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) {
  return m_Fire != nullptr ? m_Fire->GetTemperatureAt(point, canopy, ground) : 0.0f;
}

float CFireActionServices::GetAmbientTemperature() {
  return m_Fire != nullptr ? m_Fire->GetAmbientTemperature() : 0.0f;
}

float CFireActionServices::GetNodeResolution() {
  return m_Fire != nullptr ? m_Fire->GetConstants()->Node.NodeResolution : 1.0f;
}

float CFireActionServices::GetMaxHeat() {
  return m_Fire != nullptr ? m_Fire->GetConstants()->Burn.MaxHeat : 0.0f;
}

float CFireActionServices::GetFuelCanopyFactor(int32_t fuelType) {
  const FuelRecord* fuel = m_Fire != nullptr ? GetFuelRecord(*m_Fire->GetConstants(), fuelType) : nullptr;
  return fuel != nullptr ? fuel->CanopyFactor : 0.0f;
}

float CFireActionServices::GetFuelCoverageFactor(int32_t fuelType) {
  const FuelRecord* fuel = m_Fire != nullptr ? GetFuelRecord(*m_Fire->GetConstants(), fuelType) : nullptr;
  return fuel != nullptr ? fuel->CoverageFactor : 1.0f;
}

float CFireActionServices::GetWorkSpacing() {
  return m_Constants != nullptr ? m_Constants->General.WorkSpacing : 0.0f;
}

float CFireActionServices::GetBackburnRetardantFactor() {
  return m_Constants != nullptr ? m_Constants->General.BackburnRetardantFactor : 0.0f;
}

float CFireActionServices::GetBackburnRadiusScalar() {
  return m_Constants != nullptr ? m_Constants->General.BackburnRadiusScalar : 0.0f;
}

uint32_t CFireActionServices::GetTrailFadeCount(int32_t trailType) {
  const TrailConstants* trail =
      m_Constants != nullptr && trailType >= 0 ? GetTrailType(*m_Constants, uint32_t(trailType)) : nullptr;
  return trail != nullptr && trail->NumFadeSegments > 0 ? uint32_t(trail->NumFadeSegments) : 0;
}

bool CFireActionServices::IsTrailRoute(int32_t trailType) {
  const TrailConstants* trail =
      m_Constants != nullptr && trailType >= 0 ? GetTrailType(*m_Constants, uint32_t(trailType)) : nullptr;
  return trail != nullptr && trail->UseFinalAsPathfindingRoute != 0;
}

WorkRecord* CFireActionServices::FindWorkRecord(int32_t plannedLineId) {
  for (const auto& record : m_Records)
    if (record->plannedLineId == plannedLineId) return record.get();
  return nullptr;
}
