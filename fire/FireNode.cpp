#include "fire/FireNode.h"

#include <memory>

#include "fire/FireMatrix.h"
#include "fire/FireNodeContainer.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The fuel a cell's entry gives, or false when it gives none. An entry whose
// fuel type is no index of the Fuels list (a cache from other constants, a
// damaged file) carries no fuel.
bool CellFuel(const CFireMatrix& matrix, const FuelCell& cell, int32_t& type, float& amount) {
  const FireConstants& k = *matrix.GetConstants();
  if (cell.m_Coverage == 0 || cell.m_FuelType == k.NullFuel) return false;
  if (GetFuelRecord(k, cell.m_FuelType) == nullptr) return false;
  type = cell.m_FuelType;
  amount = matrix.GetFuelHeat(type).m_MaxFuel * k.Node.NodeArea * float(cell.m_Coverage) / 255.0f;
  return true;
}

}  // namespace

void FireNode::Init(float x, float y, CFireMatrix* matrix, CFireNodeContainer* container) {
  // A node of no block keeps its records nowhere.
  FireNodeCold unkept;
  FireNodeCold* cold = container != nullptr ? container->GetCold(this) : nullptr;
  if (cold == nullptr) cold = &unkept;
  CRenderablePatchGrid* terrain = matrix->GetTerrain();
  if (terrain == nullptr || !terrain->GetGroundPointAndNormal(x, y, m_Position, cold->m_Normal, -1)) {
    m_Position.Set(x, y, 0.0f);
    cold->m_Normal.Set(0.0f, 0.0f, 1.0f);
  }
  m_InvNormalZ = cold->m_Normal.z > 0.0f ? 1.0f / cold->m_Normal.z : 0.0f;
  cold->m_ClearedFuel = 0.0f;
  m_Retardant = 0.0f;
  m_Intensity = 0.0f;
  m_Heat = 0.0f;
  m_FuelType = matrix->GetConstants()->NullFuel;

  FuelCell ground{}, canopy{};
  if (const CFuelMatrix* fuel = matrix->GetFuelMatrix()) {
    ground = fuel->GetCell(x, y, 0);
    canopy = fuel->GetCell(x, y, 1);
  }

  int32_t type = 0;
  float amount = 0.0f;
  if (CellFuel(*matrix, ground, type, amount)) {
    m_FuelType = type;
    cold->m_InitialFuel = m_RemainingFuel = amount;
    m_FuelDepth = float(ground.m_Top) * 0.2f;
  } else {
    cold->m_InitialFuel = m_RemainingFuel = 0.0f;
    m_FuelDepth = 0.0f;
  }

  // A canopy node that is replaced or that lost its fuel must not stay in the
  // active list behind our back.
  if (m_Canopy != nullptr) {
    matrix->DeactivateNode(m_Canopy);
    m_Canopy = nullptr;
  }
  FireNode* place = container != nullptr ? container->GetCanopyPlace(this) : nullptr;
  if (place != nullptr && CellFuel(*matrix, canopy, type, amount)) {
    // A new node in the place above: whatever the old one held is gone.
    matrix->DeactivateNode(place);
    std::destroy_at(place);
    std::construct_at(place);
    m_Canopy = place;
    FireNode& c = *place;
    c.m_Position = m_Position;
    c.m_Position.z += float(canopy.m_Base) * 0.2f;
    c.m_FuelDepth = (float(canopy.m_Top) - float(canopy.m_Base)) * 0.2f;
    c.m_InvNormalZ = 0.0f;
    c.m_FuelType = type;
    c.m_RemainingFuel = amount;
    FireNodeCold unkeptAbove;
    FireNodeCold* above = container->GetCold(&c);
    if (above == nullptr) above = &unkeptAbove;
    above->m_Normal = cold->m_Normal;
    above->m_InitialFuel = amount;
    above->m_ClearedFuel = 0.0f;
  }
}
