// The level's answers to the unit actions: water on the fire, lost units,
// explosions and the carriers' unloading delay, passed on to the fire and
// the game-rules layer.

#include "fire/FireMatrix.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

void CVarnholtLevel::ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy) {
  if (m_Fire != nullptr) m_Fire->ApplyWaterRadius(centre, radius, amount, canopy, true);
}

void CVarnholtLevel::OnUnitLost(CVNUnit* unit, bool announce) {
  if (m_GameLogic != nullptr) m_GameLogic->OnUnitLost(unit, announce);
}

void CVarnholtLevel::OnExplosion(const C3DVector& position, float radius, float ignitionRadius,
                                 int32_t strikes, bool ignitionFlag, bool ignite, bool damageUnits,
                                 bool shake) {
  if (m_GameLogic != nullptr)
    m_GameLogic->OnExplosion(position, radius, ignitionRadius, strikes, ignitionFlag, ignite, damageUnits,
                             shake);
}

float CVarnholtLevel::GetCarrierUnloadDelay() {
  VarnholtGameConstants* constants = GetGameConstants();
  return constants != nullptr ? constants->General.CarrierUnloadDelay : 0.0f;
}
