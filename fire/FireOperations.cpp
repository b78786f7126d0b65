// Everything outside the fire step that changes or reads the fire: per-node
// operations, radius operations, point queries and statistics.

#include <algorithm>
#include <cmath>

#include "fire/FireMatrix.h"

namespace {

// Node lists of the radius operations and statistics. The fire step keeps a
// scratch list of its own, so these may run from within it.
std::vector<FireNode*>& RadiusScratch() {
  // One list serves the whole file, and each operation overwrites it. A caller must be done with
  // it before starting another operation that fills it.
  static std::vector<FireNode*> nodes;
  return nodes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-node operations

void CFireMatrix::PutOutNode(FireNode* node) {
  if (node == nullptr) return;
  node->m_Intensity = 0.0f;
  node->m_Heat = 0.0f;
  DeactivateNode(node);
  // The spread passes by nodes whose next visit would change nothing, until they are marked again.
  // A node that has just lost its heat can take heat once more, so without the mark it might never
  // be relit.
  MarkForSpread(node);
}

// Takes up to amount per unit of area; zero or less takes all that is left. The fuel taken is
// booked as cleared, which keeps GetBurntFractionAt and GetAmountBurntInRegion from counting it as
// burnt.
void CFireMatrix::ClearNodeFuel(FireNode* node, float amount) {
  if (node == nullptr) return;
  FireNodeCold unkept;
  FireNodeCold* cold = GetNodeCold(node);
  if (cold == nullptr) cold = &unkept;
  if (amount <= 0.0f) {
    cold->m_ClearedFuel += node->m_RemainingFuel;
    node->m_RemainingFuel = 0.0f;
    return;
  }
  // With amount 2, a node area of 4 and 5 left, take is min (8, 5) = 5, so the fuel stops at zero.
  float take = std::min(amount * m_Constants->Node.NodeArea, node->m_RemainingFuel);
  node->m_RemainingFuel -= take;
  cold->m_ClearedFuel += take;
}

void CFireMatrix::WaterNode(FireNode* node, float amount, bool cool) {
  if (node == nullptr) return;
  if (cool) {
    // Cooling uses up water one for one with heat, and only the rest wets the node: 30 on a heat
    // of 20 leaves no heat and 10 to become retardant.
    float taken = std::min(amount, node->m_Heat);
    node->m_Heat -= taken;
    amount -= taken;
  }
  if (amount > 0.0f) {
    const FuelRecord* fuel = GetFuelRecord(*m_Constants, node->m_FuelType);
    const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);
    node->m_Retardant += amount * m_Constants->Burn.AbsorbtionFactor * heat.m_InverseDensity;
    float capacity = fuel != nullptr ? fuel->RetardantCapacity * heat.m_HeatLimit : 0.0f;
    if (node->m_Retardant > capacity) node->m_Retardant = capacity;
  }
  MarkForSpread(node);
}

void CFireMatrix::IgniteNode(FireNode* node, float heat) {
  if (node == nullptr) return;
  ActivateNode(node);
  if (node->m_RemainingFuel <= 0.0f) return;
  const FuelHeatRecord& fuel = GetFuelHeat(node->m_FuelType);
  // A negative heat selects a default a tenth of the way from ignition to the limit: 550 for a
  // fuel that ignites at 500 and tops out at 1000.
  if (heat < 0.0f) heat = fuel.m_IgnitionHeat + (fuel.m_HeatLimit - fuel.m_IgnitionHeat) * 0.1f;
  // Heat is stored relative to ambient, while the argument and the limit are absolute. The max
  // keeps a weaker ignition from cooling a hotter node.
  node->m_Heat = std::max(node->m_Heat, std::min(fuel.m_HeatLimit, heat) - m_AmbientTemperature);
  node->m_Intensity =
      ClampFloat((heat - m_Constants->Burn.MinCombustionHeat) * m_InverseHeatRange, 0.0f, 1.0f);
  MarkForSpread(node);
}

// ---------------------------------------------------------------------------
// Radius operations

void CFireMatrix::CollectInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                  std::vector<FireNode*>& out) {
  out.clear();
  CBox box;
  box.SetFromCenterRadius(centre, radius);
  // A node is inside when the circle reaches its square, not only its centre.
  const float half = m_Constants->Node.NodeResolution * 0.5f;
  // Distance runs to the edge of the square and ignores height. With half 2 and radius 5, a node 6
  // away along x alone counts as 4 away and is in; 6 along both axes gives 16 + 16 = 32 against 25
  // and is out.
  const float r2 = radius * radius;
  ForEachNodeInBox(box, canopy, ground, true, [&](FireNode* node) {
    float dx = std::max(0.0f, std::fabs(centre.x - node->m_Position.x) - half);
    float dy = std::max(0.0f, std::fabs(centre.y - node->m_Position.y) - half);
    if (dx * dx + dy * dy <= r2) out.push_back(node);
  });
}

void CFireMatrix::ExtinguishRadius(const C3DVector& centre, float radius) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, true, true, nodes);
  for (FireNode* node : nodes) PutOutNode(node);
}

void CFireMatrix::IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, true, nodes);
  // A negative heat is handed on as it is, so each node gets the default of its own fuel.
  for (FireNode* node : nodes) IgniteNode(node, heat);
}

void CFireMatrix::HeatRadius(const C3DVector& centre, float radius, float amount, bool canopy) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, true, nodes);
  for (FireNode* node : nodes) HeatNode(node, amount, 3.4028235e38f);
}

void CFireMatrix::ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy,
                                   bool cool) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, true, nodes);
  // Each node gets the whole amount rather than a share, so a wider circle uses more water in
  // total.
  for (FireNode* node : nodes) WaterNode(node, amount, cool);
}

void CFireMatrix::ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                  int32_t fuelType, float amount) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, ground, nodes);
  for (FireNode* node : nodes) {
    // Only -1 selects every type here, while the region queries that take a type do so for any
    // type without a fuel record.
    if (fuelType == -1 || node->m_FuelType == fuelType) ClearNodeFuel(node, amount);
  }
}

float CFireMatrix::GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                   int32_t fuelType) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, ground, nodes);
  float sum = 0.0f;
  for (FireNode* node : nodes) {
    if (fuelType == -1 || node->m_FuelType == fuelType) sum += node->m_RemainingFuel;
  }
  return sum;
}

float CFireMatrix::GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  CollectInRadius(centre, radius, canopy, true, nodes);
  float retardant = 0.0f, capacity = 0.0f;
  for (FireNode* node : nodes) {
    if (node->m_RemainingFuel <= 0.0f) continue;
    const FuelRecord* fuel = GetFuelRecord(*m_Constants, node->m_FuelType);
    retardant += node->m_Retardant;
    if (fuel != nullptr) capacity += fuel->RetardantCapacity * GetFuelHeat(node->m_FuelType).m_HeatLimit;
  }
  // The ratio of the sums, not the mean of the nodes' fractions: 10 of 100 and 30 of 60 give 40 /
  // 160 = 0.25. With no capacity at all the area counts as fully wetted.
  return capacity != 0.0f ? retardant / capacity : 1.0f;
}

// ---------------------------------------------------------------------------
// Point and node queries

float CFireMatrix::GetIntensityAt(const C3DVector& point, int layer) {
  FireNode* node = GetNodeAt(point, layer);
  return node != nullptr ? node->m_Intensity : 0.0f;
}

float CFireMatrix::GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) {
  float result = m_AmbientTemperature;
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 0 ? !ground : !canopy) continue;
    result = std::max(result, GetNodeTemperature(GetNodeAt(point, layer)));
  }
  return result;
}

float CFireMatrix::GetNodeTemperature(const FireNode* node) const {
  if (node == nullptr) return m_AmbientTemperature;
  // Retardant hides heat one for one: ambient 70, heat 100 and retardant 30 read 140, and
  // retardant above the heat reads plain ambient.
  return m_AmbientTemperature + std::max(node->m_Heat - node->m_Retardant, 0.0f);
}

float CFireMatrix::GetFuelHeatLimit(const FireNode* node) const {
  if (node == nullptr) return m_AmbientTemperature;
  // This is an absolute temperature; subtract ambient before comparing it with m_Heat.
  return GetFuelHeat(node->m_FuelType).m_HeatLimit;
}

float CFireMatrix::GetRetardantFraction(const FireNode* node) const {
  if (node == nullptr) return 1.0f;
  const FuelRecord* fuel = GetFuelRecord(*m_Constants, node->m_FuelType);
  float capacity =
      fuel != nullptr ? fuel->RetardantCapacity * GetFuelHeat(node->m_FuelType).m_HeatLimit : 0.0f;
  return capacity != 0.0f ? node->m_Retardant / capacity : 1.0f;
}

// The flags come as ground, canopy here but as canopy, ground in GetTemperatureAt; both are bools,
// so swapped arguments still compile.
float CFireMatrix::GetBurntFractionAt(const C3DVector& point, bool ground, bool canopy) {
  float remaining = 0.0f, available = 0.0f;
  bool any = false;
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 0 ? !ground : !canopy) continue;
    if (FireNode* node = GetNodeAt(point, layer)) {
      any = true;
      remaining += node->m_RemainingFuel;
      if (const FireNodeCold* cold = GetNodeCold(node))
        available += cold->m_InitialFuel - cold->m_ClearedFuel;
    }
  }
  // Cleared fuel counts neither as available nor as burnt: 100 at first, 20 cleared and 60 left
  // give 1 - 60 / 80 = 0.25. The negated test also catches a NaN.
  if (!any || !(available > 0.0f)) return 0.0f;
  return 1.0f - remaining / available;
}

// ---------------------------------------------------------------------------
// Region and whole-fire statistics

bool CFireMatrix::IsBurningInBox(const CBox& box) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  nodes.clear();
  GetNodesInBox(box, nodes, true, true, false);
  for (FireNode* node : nodes) {
    if (node->m_Intensity > 0.0f) return true;
  }
  return false;
}

float CFireMatrix::GetFireIntensityInRegion(const CBox& box, int32_t fuelType) {
  const bool all = GetFuelRecord(*m_Constants, fuelType) == nullptr;
  std::vector<FireNode*>& nodes = RadiusScratch();
  nodes.clear();
  GetNodesInBox(box, nodes, true, true, false);
  float sum = 0.0f;
  for (FireNode* node : nodes) {
    if ((all || node->m_FuelType == fuelType) && node->m_Intensity > 0.0f) sum += node->m_Intensity;
  }
  return sum * m_Constants->Node.NodeArea;
}

float CFireMatrix::GetRegionStatistic(const CBox& box) {
  std::vector<FireNode*>& nodes = RadiusScratch();
  nodes.clear();
  GetNodesInBox(box, nodes, true, true, false);
  float sum = 0.0f;
  uint32_t count = 0;
  for (FireNode* node : nodes) {
    if (node->m_Intensity > 0.0f) {
      sum += node->m_Intensity;
      ++count;
    }
  }
  // The mean is over burning nodes only: 0.5 and 0.7 among ten nodes give 0.6, and a box without
  // fire gives 0.
  return count > 0 ? sum / float(count) : 0.0f;
}

float CFireMatrix::GetAmountBurntInRegion(const CBox& box, int32_t fuelType) {
  const float maxDensity = m_Constants->Burn.MaxDensity;
  if (!(maxDensity > 0.0f)) return 0.0f;
  const bool all = GetFuelRecord(*m_Constants, fuelType) == nullptr;
  std::vector<FireNode*>& nodes = RadiusScratch();
  nodes.clear();
  GetNodesInBox(box, nodes, true, true, false);
  float sum = 0.0f;
  for (FireNode* node : nodes) {
    if (all || node->m_FuelType == fuelType) {
      if (const FireNodeCold* cold = GetNodeCold(node)) {
        // With 100 at first, 30 left and 20 cleared, the node burnt 50; a maximum density of 25
        // makes that 2.
        sum += cold->m_InitialFuel - node->m_RemainingFuel - cold->m_ClearedFuel;
      }
    }
  }
  return sum / maxDensity;
}

float CFireMatrix::GetTotalFireIntensity() const {
  if (m_Profiles.empty()) return 0.0f;
  // Reads the average kept by the first profile instead of walking the nodes.
  return m_Profiles[0]->m_Average * m_Constants->Node.NodeArea;
}

float CFireMatrix::GetBurnedAcres() const {
  const float maxDensity = m_Constants->Burn.MaxDensity;
  return maxDensity > 0.0f ? m_TotalBurnt / maxDensity : 0.0f;
}
