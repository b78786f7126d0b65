#pragma once
// A level's fire: simulation nodes over the terrain in containers of
// ContainerDims x ContainerDims nodes, the active list the fire step walks,
// the fuel map, and the operations and queries everything else uses.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "fire/FireConstants.h"
#include "fire/FireNode.h"
#include "fire/FireNodeContainer.h"
#include "fire/FireNodePool.h"
#include "fire/FireProfile.h"
#include "fire/FireSpreadLanes.h"
#include "fire/FuelMatrix.h"

class CRenderablePatchGrid;
class CRenderContext;

// Truncation toward zero that never overflows: NaN and values beyond the
// 32-bit range land at the range's ends, which every caller treats as
// outside the grid.
inline int32_t FireTruncToInt(float v) {
  if (!(v == v)) return INT32_MIN;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Derived once per fire for each fuel type.
struct FuelHeatRecord {
  float m_MaxFuel;         // fuel per square metre of full coverage
  float m_IgnitionHeat;    // absolute degrees
  float m_HeatLimit;       // absolute degrees, never below the ignition heat
  float m_InverseDensity;  // 0 for a fuel without density
  float m_MaxIntensity;
};

// The wind terms of the spread for one node offset from a burning node: the
// clamped projection f onto the wind and the squared distance d2 from the
// nearest point of the wind segment (see FireTick.cpp).
struct SpreadTerm {
  float m_F;
  float m_D2;
};

// The row offsets of one column offset of the spread box (empty: lo > hi).
struct SpreadSpan {
  int16_t m_Lo;
  int16_t m_Hi;
};

class CFireMatrix {
 public:
  // Builds the fire over the terrain with the constants (which must outlive
  // the fire). The fuel-coverage cache lives in the level folder (a prefix
  // to which the file name is appended; "" for the current folder).
  CFireMatrix(CRenderablePatchGrid* terrain, const FireConstants* constants, const char* levelFolder = "");
  ~CFireMatrix();
  CFireMatrix(const CFireMatrix&) = delete;
  CFireMatrix& operator=(const CFireMatrix&) = delete;

  void Reset(bool recomputeCoverage);
  void ClearAllFire();

  // One fire step (see FireTick.cpp).
  void Tick(float dt, bool particles);

  // Active list.
  void ActivateNode(FireNode* node) {
    if (node == nullptr || node->IsListed()) return;
    node->m_Next = m_ActiveHead;
    if (m_ActiveHead != nullptr) m_ActiveHead->m_PrevLink = &node->m_Next;
    node->m_PrevLink = &m_ActiveHead;
    m_ActiveHead = node;
    ++m_ActiveCount;
  }
  void DeactivateNode(FireNode* node);
  FireNode* NextActiveNode();
  FireNode* GetActiveHead() const { return m_ActiveHead; }
  FireNode* GetTickCursor() const { return m_TickCursor; }
  uint32_t GetActiveCount() const { return m_ActiveCount; }
  bool IsCanopyFuel(const FireNode* node) const;

  // Spatial lookups.
  FireNode* GetNodeAt(const C3DVector& point, int layer);
  // The block at a node's place (the block holding it); null outside the grid.
  CFireNodeContainer* GetNodeContainer(const FireNode* node);
  // The record a node of this fire keeps beside it (its ground normal, its
  // initial and cleared fuel); null for a node that is not this fire's.
  FireNodeCold* GetNodeCold(const FireNode* node) {
    CFireNodeContainer* container = GetNodeContainer(node);
    return container != nullptr ? container->GetCold(node) : nullptr;
  }
  void GetNodesInBox(const CBox& box, std::vector<FireNode*>& out, bool canopy, bool ground, bool create);
  // The nodes GetNodesInBox would list, in the same order, handed to visit.
  template <typename Visit>
  void ForEachNodeInBox(const CBox& box, bool canopy, bool ground, bool create, Visit&& visit);
  void GetContainersInBox(const CBox& box, std::vector<CFireNodeContainer*>& out);

  // Fuel map.
  uint32_t CalcFuelDepenencies(const FireConstants* constants, CRenderablePatchGrid* terrain);
  void CalcFuelCoverage();
  CFuelMatrix* GetFuelMatrix() const { return m_FuelMatrix.get(); }
  void RecalcFuelInBox(const CBox& box);
  float GetFuelAmountInBox(const CBox& box, int32_t fuelType) const;
  uint8_t GetFuelTypeAt(const C3DVector& point, int layer) const;

  // Per-node operations.
  void PutOutNode(FireNode* node);
  void ClearNodeFuel(FireNode* node, float amount);
  void WaterNode(FireNode* node, float amount, bool cool);
  void IgniteNode(FireNode* node, float heat);
  // Whether a burning node's visit to a ground node would change nothing: it
  // holds no canopy node, and it cannot take heat (no fuel left, or burning
  // at its fuel's most without retardant), or it is listed, holds no
  // retardant and is at its fuel's heat limit, above which no cap raises it.
  // (The node below a canopy node is visited all the same: its share counts.)
  bool SpreadPassesBy(const FireNode& node) const {
    if (node.m_Canopy != nullptr) return false;
    const FuelHeatRecord& heat = GetFuelHeat(node.m_FuelType);
    if (node.m_RemainingFuel == 0.0f) return true;
    if (node.m_Retardant != 0.0f) return false;
    return node.m_Intensity >= heat.m_MaxIntensity ||
           (node.IsListed() && node.m_Heat >= heat.m_HeatLimit - m_AmbientTemperature);
  }
  // Sets the spread bit of a node's place (m_SpreadBits):
  // the spread looks at the node again. Whoever lowers a node's heat or
  // intensity, raises its fuel or retardant, takes it off the active list, or
  // gives it another fuel type or a canopy node calls it, unless it goes
  // through the operations here or the fire step, which do.
  void MarkForSpread(const FireNode* node) {
    const NodeConstants& k = m_Constants->Node;
    const int32_t column = FireTruncToInt((node->m_Position.x - m_GridBox.min.x) * k.OneOverMinRes);
    const int32_t row = FireTruncToInt((node->m_Position.y - m_GridBox.min.y) * k.OneOverMinRes);
    if (uint32_t(column) >= m_NodesX || uint32_t(row) >= m_NodesY) return;
    const int32_t mask = k.ContainerDimsMask, log2 = k.ContainerDimsLog2;
    const uint32_t slot = uint32_t(((column & mask) << log2) + (row & mask));
    if (slot < 64)
      m_SpreadBits[size_t(row >> log2) * m_ContainersX + size_t(column >> log2)] |= uint64_t(1) << slot;
  }
  void HeatNode(FireNode* node, float amount, float cap) {
    if (node == nullptr) return;
    HeatWith(node, amount, cap, GetFuelHeat(node->m_FuelType), m_Constants->Burn.EvaporationFactor,
             m_AmbientTemperature);
  }

  // Radius operations.
  void ExtinguishRadius(const C3DVector& centre, float radius);
  void IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy);
  void HeatRadius(const C3DVector& centre, float radius, float amount, bool canopy);
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy, bool cool);
  void ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground, int32_t fuelType,
                       float amount);
  float GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground, int32_t fuelType);
  float GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy);

  // Point and node queries.
  float GetIntensityAt(const C3DVector& point, int layer);
  float GetTemperatureAt(const C3DVector& point, bool canopy, bool ground);
  float GetNodeTemperature(const FireNode* node) const;
  float GetFuelHeatLimit(const FireNode* node) const;
  float GetRetardantFraction(const FireNode* node) const;
  float GetBurntFractionAt(const C3DVector& point, bool ground, bool canopy);

  // Region and whole-fire statistics.
  bool IsBurningInBox(const CBox& box);
  float GetFireIntensityInRegion(const CBox& box, int32_t fuelType);
  float GetRegionStatistic(const CBox& box);
  float GetAmountBurntInRegion(const CBox& box, int32_t fuelType);
  float GetTotalFireIntensity() const;
  float GetBurnedAcres() const;
  float GetAreaScorched() const { return m_AreaScorched; }

  // The burnables and charred ground of one container (round robin from the
  // fire step).
  void UpdateBurnables(CFireNodeContainer* container);

  void SetDebugDisplay(bool on) { m_DebugDisplay = on; }
  // The fire's particles, or the node view for debugging (FireView.cpp).
  void Render(CRenderContext* context);
  void SetSmokeShown(bool on) { m_SmokeShown = on; }

  // Accessors.
  const FireConstants* GetConstants() const { return m_Constants; }
  CRenderablePatchGrid* GetTerrain() const { return m_Terrain; }
  const CBox& GetGridBox() const { return m_GridBox; }
  uint32_t GetNodesX() const { return m_NodesX; }
  uint32_t GetNodesY() const { return m_NodesY; }
  uint32_t GetContainersX() const { return m_ContainersX; }
  uint32_t GetContainersY() const { return m_ContainersY; }
  CFireNodeContainer* GetContainer(uint32_t index) {
    return index < m_NumContainers ? &m_Containers[index] : nullptr;
  }
  uint32_t GetContainerIndex(const CFireNodeContainer* container) const;
  const std::vector<uint32_t>& GetAllocatedContainers() const { return m_AllocatedContainers; }
  // Where the blocks' nodes live (FireNodePool.h).
  CFireNodePool& GetNodePool() { return m_NodePool; }
  void AddAllocatedContainer(uint32_t index) {
    m_AllocatedContainers.push_back(index);
    if (index < m_SpreadBits.size()) m_SpreadBits[index] = ~uint64_t(0);
  }
  std::vector<std::unique_ptr<FireProfile>>& GetProfiles() { return m_Profiles; }
  float GetTimeScale() const { return m_TimeScale; }
  void SetTimeScale(float scale) { m_TimeScale = scale; }
  float GetAmbientTemperature() const { return m_AmbientTemperature; }
  float GetTotalBurnt() const { return m_TotalBurnt; }
  float GetHeatRange() const { return m_HeatRange; }
  float GetInverseHeatRange() const { return m_InverseHeatRange; }
  // The heat record of a fuel type; an all-zero record for a type that is no
  // valid index of the Fuels list.
  const FuelHeatRecord& GetFuelHeat(int32_t fuelType) const {
    return m_FuelHeat[std::min(uint32_t(fuelType), m_NumFuelHeat)];
  }
  uint32_t GetBurnableCursor() const { return m_BurnableCursor; }
  // Where the fuel-coverage cache is read and written.
  const std::string& GetFuelCoveragePath() const { return m_FuelCoveragePath; }

 private:
  void LoadOrComputeFuelCoverage();
  // The spread's wind terms of this step, per node offset.
  void PrepareSpread(const C3DVector& wind, float inverseWindLength);
  SpreadTerm SpreadTermAt(float dx, float dy) const;
  void SpreadFrom(FireNode* node, float intensity, float burnt, const C3DVector& wind, float windStrength);
  // Checking builds (VN_CHECKS): stops the program when the lanes passed by a
  // candidate on a clear spread bit whose visit would have counted.
  void CheckSpreadBits(const SpreadLaneJob& job) const;
  // ... and when it passed by every node of the blocks c0..c1, r0..r1 but one.
  void CheckSpreadBlocks(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1, const FireNode* except) const;
  // HeatNode with the node's fuel record, the evaporation factor and the
  // ambient temperature at hand.
  void HeatWith(FireNode* node, float amount, float cap, const FuelHeatRecord& fuel, float evaporation,
                float ambient) {
    ActivateNode(node);
    HeatListed(node, amount, cap, fuel, evaporation, ambient);
  }
  // HeatWith without the listing, which the caller makes.
  void HeatListed(FireNode* node, float amount, float cap, const FuelHeatRecord& fuel, float evaporation,
                  float ambient) {
    float limit = std::min(fuel.m_HeatLimit - node->m_Retardant, cap) - ambient;
    if (limit > node->m_Heat) node->m_Heat = std::min(node->m_Heat + amount, limit);
    if (node->m_Retardant > 0.0f) {
      node->m_Retardant -= fuel.m_InverseDensity * evaporation * amount;
      if (node->m_Retardant <= 0.0f) node->m_Retardant = 0.0f;
    }
  }
  void EmitParticles(FireProfile& profile, FireNode* node, float intensity, const C3DVector& wind);
  // Node range of a box along one axis of the node grid, clamped; false when
  // the box misses the grid along that axis.
  bool GetContainerRange(float lo, float hi, float origin, uint32_t count, uint32_t& first,
                         uint32_t& last) const {
    if (count == 0) return false;
    const float inv = m_Constants->Node.m_OneOverContainerRes;
    int32_t a = FireTruncToInt((lo - origin) * inv);
    int32_t b = FireTruncToInt((hi - origin) * inv);
    // A box wholly beside the grid selects nothing (clamping alone would hand
    // out the edge containers).
    if (b < 0 || a > int32_t(count - 1) || a > b) return false;
    first = a < 0 ? 0u : uint32_t(a);
    last = uint32_t(b) > count - 1 ? count - 1 : uint32_t(b);
    return true;
  }
  // The fuel record of a type during a step (null for no valid type).
  const FuelRecord* StepFuel(int32_t type) const {
    return uint32_t(type) < m_StepNumFuels ? m_StepFuels + type : nullptr;
  }
  void CollectInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                       std::vector<FireNode*>& out);

  const FireConstants* m_Constants;
  CBox m_GridBox;
  CRenderablePatchGrid* m_Terrain;
  float m_TimeScale = 1.0f;
  uint32_t m_NodesX = 0;
  uint32_t m_NodesY = 0;
  uint32_t m_ContainersX = 0;
  uint32_t m_ContainersY = 0;
  uint32_t m_NumContainers = 0;
  // Before the containers: they hand their slabs back when they go.
  CFireNodePool m_NodePool;
  std::unique_ptr<CFireNodeContainer[]> m_Containers;
  std::vector<std::unique_ptr<FireProfile>> m_Profiles;
  std::unique_ptr<CFuelMatrix> m_FuelMatrix;
  float m_TotalBurnt = 0.0f;
  float m_AreaScorched = 0.0f;
  uint32_t m_ActiveCount = 0;
  FireNode* m_ActiveHead = nullptr;
  FireNode* m_TickCursor = nullptr;
  uint32_t m_BurnableCursor = 0;
  std::vector<uint32_t> m_AllocatedContainers;
  // The ambient temperature of the last step, against which the spread bits
  // of nodes at their heat limit were cleared.
  float m_SpreadBitsAmbient = -std::numeric_limits<float>::infinity();
  // Per block, one bit per ground node by slot: clear when the spread may
  // pass the node by, because a visit would change nothing (SpreadPassesBy).
  // A set bit only asks the spread to look. Whatever may make a visit count
  // again sets the bit (MarkForSpread); the spread clears the bits of the
  // nodes it finds it may pass. A block of more than 64 nodes, and a block
  // whose nodes are not made, keeps every bit set.
  std::vector<uint64_t> m_SpreadBits;
  float m_AmbientTemperature = 25.0f;
  float m_HeatRange = 0.0f;
  float m_InverseHeatRange = 0.0f;
  // One record per fuel type, then kNoFuelHeat at index m_NumFuelHeat.
  std::vector<FuelHeatRecord> m_FuelHeat;
  uint32_t m_NumFuelHeat = 0;
  // The record of a fuel type that is no index of the Fuels list.
  static constexpr FuelHeatRecord kNoFuelHeat{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The spread's wind terms for the offsets -half..half (columns of rows) of
  // this step; half -1 when the reach is too wide for a table. Nodes further
  // than the table reach from the wind segment are not in it.
  static constexpr int32_t kMaxSpreadHalf = 64;
  std::vector<SpreadTerm> m_SpreadTable;
  // Per reach band (kSpreadBands between the least and the most reach), the
  // row span of each column offset whose d2 lies below the band's top reach
  // squared; band b, column offset di at b * (2 half + 1) + di + half. No
  // bands (m_ReachTop 0) when the reach is too wide for the table.
  static constexpr int32_t kSpreadBands = 32;
  struct SpreadBands {
    std::vector<SpreadSpan> m_Spans;
    float m_Top[kSpreadBands] = {};
    float m_Top2[kSpreadBands] = {};
    float m_ReachLow = 0.0f;
    float m_ReachTop = 0.0f;
    float m_InverseBand = 0.0f;
  };
  SpreadBands m_SpreadBands;
  // Per reach band, every offset its spans hold, column after column and
  // row after row within a column, with the offset's wind terms: band b's
  // offsets are m_First[b] .. m_First[b + 1] - 1. Each band's list is padded
  // to a whole number of kSpreadLanes with offsets no reach takes (d2
  // infinite).
  static constexpr uint32_t kSpreadLanes = 16;
  // Up to this many candidates to look at are visited one by one.
  static constexpr uint32_t kFewSpreadCandidates = 4;
  struct SpreadOffsets {
    std::vector<int32_t> m_Column;
    std::vector<int32_t> m_Row;
    std::vector<float> m_F;
    std::vector<float> m_D2;
    uint32_t m_First[kSpreadBands + 1] = {};
  };
  SpreadOffsets m_SpreadOffsets;
  // The path of this step's spread, and what its lanes hand back: per group
  // of kSpreadLanes offsets the masks, per offset its node and share.
  struct SpreadLaneBuffers {
    FireSpreadPath m_Path = FireSpreadPath::Scalar;
    SpreadLaneJob m_Job{};
    uint32_t m_Blocks = kSpreadLanes;  // the job's blocks that may be set
    std::vector<uint32_t> m_Masks;
    std::vector<int32_t> m_Nodes;
    std::vector<int32_t> m_Offsets;
    std::vector<float> m_Shares;
    std::vector<float> m_D2;
    std::vector<float> m_F;
    std::vector<uint32_t> m_Bits;
    // The fuels' heat records by field for the lanes (see SpreadLaneJob).
    alignas(64) float m_HeatColumns[3 * kSpreadLanes] = {};
  };
  SpreadLaneBuffers m_SpreadLanes;
  // Nodes the spread heated that wait to be listed, with their place.
  struct PendingActivation {
    int32_t m_Column, m_Row, m_Layer;
    FireNode* m_Node;
  };
  std::vector<PendingActivation> m_SpreadPending;
  const FuelRecord* m_StepFuels = nullptr;
  uint32_t m_StepNumFuels = 0;
  int32_t m_SpreadHalf = -1;
  float m_SpreadTableReach = 0.0f;
  // What the spread's tables were last made of.
  struct SpreadInputs {
    float m_WindX, m_WindY, m_InverseWindLength, m_Resolution, m_FactorMin, m_FactorMax;
    FireSpreadPath m_Path;
    uint32_t m_NumFuels;
  };
  SpreadInputs m_SpreadInputs{};
  bool m_SpreadPrepared = false;
  float m_SpreadWindX = 0.0f;
  float m_SpreadWindY = 0.0f;
  float m_SpreadInverseRes = 0.0f;
  float m_SpreadInverseWindLength = 0.0f;
  bool m_DebugDisplay = false;
  bool m_SmokeShown = true;
  std::string m_FuelCoveragePath;
};

template <typename Visit>
void CFireMatrix::ForEachNodeInBox(const CBox& box, bool canopy, bool ground, bool create, Visit&& visit) {
  uint32_t c0, c1, r0, r1;
  if (!GetContainerRange(box.min.x, box.max.x, m_GridBox.min.x, m_ContainersX, c0, c1)) return;
  if (!GetContainerRange(box.min.y, box.max.y, m_GridBox.min.y, m_ContainersY, r0, r1)) return;
  for (uint32_t c = c0; c <= c1; ++c) {
    for (uint32_t r = r0; r <= r1; ++r) {
      m_Containers[size_t(r) * m_ContainersX + c].ForEachNode(box, canopy, ground, create, visit);
    }
  }
}
