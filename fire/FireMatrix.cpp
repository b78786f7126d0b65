// The fire matrix: construction, reset, the active list and the spatial
// lookups every other fire operation starts from.

#include "fire/FireMatrix.h"

#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "fire/StaticBurnable.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Largest fire grid built, in nodes: the fuel map alone takes 8 bytes a node,
// so a level beyond this (or constants that make the nodes absurdly small)
// is refused with a log line rather than exhausting memory.
constexpr double kMaxGridNodes = double(1u << 24);

// The node pool's first slabs: a share of the blocks over terrain, enough
// for the blocks a fight reaches in its first minutes, never all of them
// (most of a level never burns), and never more ground nodes than
// kMostPoolNodes (a few megabytes), however large the blocks.
constexpr uint32_t kPoolShare = 16;
constexpr uint32_t kLeastPoolSlabs = 64;
constexpr uint32_t kMostPoolNodes = 1u << 16;

uint32_t PoolReserve(uint32_t ownedBlocks, uint32_t nodesPerBlock) {
  const uint32_t wanted = std::max(ownedBlocks / kPoolShare, kLeastPoolSlabs);
  return std::min(wanted, std::max(kMostPoolNodes / std::max(nodesPerBlock, 1u), 1u));
}

}  // namespace

CFireMatrix::CFireMatrix(CRenderablePatchGrid* terrain, const FireConstants* constants,
                         const char* levelFolder)
    : m_Constants(constants), m_Terrain(terrain) {
  const FireConstants& k = *m_Constants;
  m_TimeScale = k.Burn.GlobalTimeScalar;
  // A level without a folder has nowhere to keep its cache: the coverage is
  // then worked out each time rather than written into whatever folder is
  // current.
  if (levelFolder != nullptr && levelFolder[0] != '\0')
    m_FuelCoveragePath = std::string(levelFolder) + "FuelCoverage.dat";

  // Heat range and the fuel heat table come first: node initialisation and
  // the coverage computation read them.
  m_HeatRange = k.Burn.MaxHeat - k.Burn.MinCombustionHeat;
  m_InverseHeatRange = m_HeatRange != 0.0f ? 1.0f / m_HeatRange : 0.0f;
  for (uint32_t t = 0; t < GetNumFuels(k); ++t) {
    const FuelRecord* fuel = GetFuelRecord(k, int32_t(t));
    FuelHeatRecord heat;
    heat.m_MaxFuel = fuel->DensityFactor * k.Burn.MaxDensity;
    heat.m_IgnitionHeat = k.Burn.MinCombustionHeat + fuel->ResistanceFactor * m_HeatRange;
    heat.m_HeatLimit = k.Burn.MinCombustionHeat + fuel->MaxHeatFactor * m_HeatRange;
    if (heat.m_HeatLimit < heat.m_IgnitionHeat) heat.m_HeatLimit = heat.m_IgnitionHeat;
    heat.m_InverseDensity = heat.m_MaxFuel > 0.0f ? 1.0f / fuel->DensityFactor : 0.0f;
    heat.m_MaxIntensity = heat.m_HeatLimit > 0.0f
                              ? (heat.m_HeatLimit - k.Burn.MinCombustionHeat) * m_InverseHeatRange - 0.02f
                              : 0.0f;
    m_FuelHeat.push_back(heat);
  }
  m_NumFuelHeat = uint32_t(m_FuelHeat.size());
  m_SpreadPending.reserve(256);
  // Past the last fuel: the record of every type that is none, so a lookup
  // clamps its index instead of branching.
  m_FuelHeat.push_back(kNoFuelHeat);

  // The grid: whole containers over the terrain's extent.
  CBox bounds;
  if (m_Terrain != nullptr) bounds = m_Terrain->GetBounds();
  const NodeConstants& node = k.Node;
  double cx = std::ceil(double(bounds.max.x - bounds.min.x) * node.m_OneOverContainerRes);
  double cy = std::ceil(double(bounds.max.y - bounds.min.y) * node.m_OneOverContainerRes);
  double dims = double(node.ContainerDims);
  bool sane = node.NodeResolution > 0.0f && std::isfinite(node.NodeResolution) && node.ContainerDims > 0 &&
              std::isfinite(cx) && std::isfinite(cy) && cx >= 0.0 && cy >= 0.0 &&
              cx * dims * cy * dims <= kMaxGridNodes && cx * dims <= kMaxGridNodes &&
              cy * dims <= kMaxGridNodes;
  if (!sane) {
    DebugPrintf("CFireMatrix: no fire grid for a terrain of %g x %g with NodeResolution %g\n",
                double(bounds.max.x - bounds.min.x), double(bounds.max.y - bounds.min.y),
                double(node.NodeResolution));
    cx = cy = 0.0;
  }
  m_ContainersX = uint32_t(cx);
  m_ContainersY = uint32_t(cy);
  m_NodesX = m_ContainersX << node.ContainerDimsLog2;
  m_NodesY = m_ContainersY << node.ContainerDimsLog2;
  m_GridBox.min = bounds.min;
  m_GridBox.max.Set(bounds.min.x + float(m_ContainersX) * node.ContainerRes,
                    bounds.min.y + float(m_ContainersY) * node.ContainerRes, bounds.max.z);

  m_NumContainers = m_ContainersX * m_ContainersY;
  m_Containers = std::make_unique<CFireNodeContainer[]>(m_NumContainers);
  m_SpreadBits.assign(m_NumContainers, ~uint64_t(0));
  std::vector<CRenderablePatchSquare*> patches;
  uint32_t owned = 0;
  for (uint32_t r = 0; r < m_ContainersY; ++r) {
    for (uint32_t c = 0; c < m_ContainersX; ++c) {
      CBox square;
      square.min.Set(m_GridBox.min.x + float(c) * node.ContainerRes,
                     m_GridBox.min.y + float(r) * node.ContainerRes, -3.4028235e38f);
      square.max.Set(square.min.x + node.ContainerRes, square.min.y + node.ContainerRes, 3.4028235e38f);
      patches.clear();
      m_Terrain->GetPatchesInBox(square, patches, true);
      if (patches.empty()) continue;
      float lo = patches[0]->GetBounds().min.z, hi = patches[0]->GetBounds().max.z;
      for (CRenderablePatchSquare* p : patches) {
        lo = std::min(lo, p->GetBounds().min.z);
        hi = std::max(hi, p->GetBounds().max.z);
      }
      square.min.z = lo;
      square.max.z = hi + 10.0f;
      CFireNodeContainer& container = m_Containers[size_t(r) * m_ContainersX + c];
      container.SetBounds(square, this);
      ++owned;
      // In the level's hierarchy the visibility pass finds the block, whose
      // drawing lets the fire's particles above it be drawn.
      if (g_SpacialHeirarchy != nullptr) g_SpacialHeirarchy->Add(&container, false);
    }
  }

  const uint32_t nodesPerBlock = uint32_t(node.ContainerDims) * uint32_t(node.ContainerDims);
  m_NodePool.Prepare(nodesPerBlock, PoolReserve(owned, nodesPerBlock), owned);
  // Every block the fire can reach takes its place in the list once.
  m_AllocatedContainers.reserve(owned);

  LoadOrComputeFuelCoverage();

  // What the burnables show as the fire darkens them is made now, not in the
  // frames that burn them.
  if (m_Terrain != nullptr) {
    for (auto& patch : m_Terrain->GetPatchList()) {
      for (CGroundDrawInterface* gdi : patch->GetGDIs()) {
        auto* burnable = dynamic_cast<CStaticBurnable*>(gdi);
        if (burnable == nullptr) continue;
        const int32_t type = burnable->GetFuelType();
        if (type >= 0 && uint32_t(type) < GetNumFuels(k)) burnable->PrepareBurnLevels();
      }
    }
  }

  // The charring mappings are checked against the terrain once, here: the
  // tick that chars the ground then passes over a type the terrain does not
  // have without a word, so what it does never hangs on what was logged
  // before.
  if (m_Terrain != nullptr) {
    const size_t types = m_Terrain->GetGroundTypeTable().size();
    bool logged = false;
    for (uint32_t g = 0; g < GetNumGroundCharMappings(k) && !logged; ++g) {
      uint32_t n = 0;
      const int32_t* list = GetGroundCharMapping(k, g, &n);
      for (uint32_t i = 0; list != nullptr && i < n && !logged; ++i) {
        if (list[i] >= 0 && size_t(list[i]) < types) continue;
        DebugPrintf("CFireMatrix: GroundCharMappings names ground type %d, which the terrain does not have\n",
                    list[i]);
        logged = true;
      }
    }
  }

  m_Profiles.push_back(std::make_unique<FireProfile>(-1, 0.0f, 1.0f));
  for (uint32_t i = 0; i < GetNumParticleProfiles(k); ++i) {
    const ParticleProfileRecord* p = GetParticleProfile(k, i);
    m_Profiles.push_back(std::make_unique<FireProfile>(p->ParticleSystemFile, p->LowerRange, p->UpperRange));
  }

  m_AmbientTemperature = 25.0f;
  if (m_Terrain != nullptr) {
    for (auto& patch : m_Terrain->GetPatchList()) patch->SetBaseGroundType(patch->GetGroundType());
  }
}

CFireMatrix::~CFireMatrix() {
  Reset(false);
  m_Containers.reset();
  m_Profiles.clear();
  m_FuelMatrix.reset();
}

void CFireMatrix::Reset(bool recomputeCoverage) {
  ClearAllFire();
  for (uint32_t i = 0; i < m_NumContainers; ++i) m_Containers[i].FreeNodes();
  m_AllocatedContainers.clear();
  // A block without nodes keeps all its marks: the spread then never takes
  // it for one it may pass by (and so never skips making its nodes).
  m_SpreadBits.assign(m_NumContainers, ~uint64_t(0));
  m_BurnableCursor = 0;
  m_TotalBurnt = 0.0f;
  m_AreaScorched = 0.0f;
  if (m_Terrain != nullptr) {
    for (auto& patch : m_Terrain->GetPatchList()) {
      for (CGroundDrawInterface* gdi : patch->GetGDIs()) {
        if (auto* burnable = dynamic_cast<CStaticBurnable*>(gdi)) burnable->SetBurnLevel(0.0f);
      }
      patch->SetGroundType(patch->GetBaseGroundType(), false);
      patch->SetRedraw(true);
    }
  }
  if (recomputeCoverage) CalcFuelCoverage();
}

void CFireMatrix::ClearAllFire() {
  while (m_ActiveHead != nullptr) PutOutNode(m_ActiveHead);
  for (auto& profile : m_Profiles) {
    if (profile->m_ParticleSystem) profile->m_ParticleSystem->ResetSlots();
  }
}

// ---------------------------------------------------------------------------
// Active list

void CFireMatrix::DeactivateNode(FireNode* node) {
  if (node == nullptr || !node->IsListed()) return;
  *node->m_PrevLink = node->m_Next;
  if (node->m_Next != nullptr) node->m_Next->m_PrevLink = node->m_PrevLink;
  if (m_TickCursor == node) m_TickCursor = nullptr;
  node->m_PrevLink = nullptr;
  node->m_Next = nullptr;
  --m_ActiveCount;
  MarkForSpread(node);
}

FireNode* CFireMatrix::NextActiveNode() {
  if (m_TickCursor == nullptr) m_TickCursor = m_ActiveHead;
  FireNode* node = m_TickCursor;
  if (node != nullptr) m_TickCursor = node->m_Next;
  return node;
}

bool CFireMatrix::IsCanopyFuel(const FireNode* node) const {
  if (node == nullptr) return false;
  const FuelRecord* fuel = GetFuelRecord(*m_Constants, node->m_FuelType);
  return fuel != nullptr && fuel->CanopyFactor > 0.0f;
}

uint32_t CFireMatrix::GetContainerIndex(const CFireNodeContainer* container) const {
  return uint32_t(container - m_Containers.get());
}

// ---------------------------------------------------------------------------
// Spatial lookups

FireNode* CFireMatrix::GetNodeAt(const C3DVector& point, int layer) {
  const NodeConstants& k = m_Constants->Node;
  int32_t column = FireTruncToInt((point.x - m_GridBox.min.x) * k.OneOverMinRes);
  int32_t row = FireTruncToInt((point.y - m_GridBox.min.y) * k.OneOverMinRes);
  if (column < 0 || uint32_t(column) >= m_NodesX || row < 0 || uint32_t(row) >= m_NodesY) return nullptr;
  uint32_t index =
      (uint32_t(row) >> k.ContainerDimsLog2) * m_ContainersX + (uint32_t(column) >> k.ContainerDimsLog2);
  CFireNodeContainer& container = m_Containers[index];
  if (!container.IsAllocated()) return nullptr;
  FireNode* node =
      &container.GetNodes()[((uint32_t(column) & uint32_t(k.ContainerDimsMask)) << k.ContainerDimsLog2) +
                            (uint32_t(row) & uint32_t(k.ContainerDimsMask))];
  return layer == 1 ? node->m_Canopy : node;
}

CFireNodeContainer* CFireMatrix::GetNodeContainer(const FireNode* node) {
  if (node == nullptr) return nullptr;
  const NodeConstants& k = m_Constants->Node;
  const int32_t column = FireTruncToInt((node->m_Position.x - m_GridBox.min.x) * k.OneOverMinRes);
  const int32_t row = FireTruncToInt((node->m_Position.y - m_GridBox.min.y) * k.OneOverMinRes);
  if (column < 0 || uint32_t(column) >= m_NodesX || row < 0 || uint32_t(row) >= m_NodesY) return nullptr;
  return &m_Containers[(uint32_t(row) >> k.ContainerDimsLog2) * m_ContainersX +
                       (uint32_t(column) >> k.ContainerDimsLog2)];
}

void CFireMatrix::GetNodesInBox(const CBox& box, std::vector<FireNode*>& out, bool canopy, bool ground,
                                bool create) {
  ForEachNodeInBox(box, canopy, ground, create, [&out](FireNode* node) { out.push_back(node); });
}

void CFireMatrix::GetContainersInBox(const CBox& box, std::vector<CFireNodeContainer*>& out) {
  uint32_t c0, c1, r0, r1;
  if (!GetContainerRange(box.min.x, box.max.x, m_GridBox.min.x, m_ContainersX, c0, c1)) return;
  if (!GetContainerRange(box.min.y, box.max.y, m_GridBox.min.y, m_ContainersY, r0, r1)) return;
  for (uint32_t c = c0; c <= c1; ++c) {
    for (uint32_t r = r0; r <= r1; ++r) out.push_back(&m_Containers[size_t(r) * m_ContainersX + c]);
  }
}
