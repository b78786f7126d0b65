/*
 * Clears a strip tree by tree: state 0 chooses a target, 1 walks to it, 2 turns to it and 3 cuts
 * until its fuel is gone, then returns to 0. The strip is looked up again for each target, and the
 * action ends in state 4 when that lookup yields no static burnable.
 */
#include "units/BuzzAction.h"

#include <numbers>

#include "units/NavInterface.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

CBuzzAction::CBuzzAction(const C3DVector& a, const C3DVector& b, float width)
    : m_A(a), m_B(b), m_Width(width) {}

void CBuzzAction::Stop() {
  CUnitAction::Stop();
  m_State = 0;
}

// Picks the static burnable nearest to the unit's present position and derives its clearing radius
// and rate. Squared distances suffice for the comparison, and on a tie the first one found wins.
bool CBuzzAction::ChooseTarget() {
  CActionServices* services = GetActionServices();
  std::vector<BurnableInfo>& found = m_Found;
  found.clear();
  services->CollectBurnablesInBox(m_A, m_B, m_Width, found);
  const C3DVector position = m_Unit->GetPosition();
  const BurnableInfo* best = nullptr;
  float bestDistance = 0.0f;
  for (const BurnableInfo& burnable : found) {
    if (!burnable.isStaticBurnable) continue;
    const float d2 = (burnable.position - position).LengthSquared();
    if (best == nullptr || d2 < bestDistance) {
      best = &burnable;
      bestDistance = d2;
    }
  }
  m_HasTarget = best != nullptr;
  if (best == nullptr) return false;
  // Copied, because the next lookup refills the vector that best points into.
  m_Target = *best;
  // A quarter of the two sizes' sum is half their mean, hence a radius. Sizes 4 and 6 with a
  // coverage factor of 1 give 2.5 and an area of about 19.6, so a clear rate of 39.2 becomes about
  // 2 per unit of area.
  const float r = (best->sizeX + best->sizeY) * 0.25f * services->GetFuelCoverageFactor(best->fuelType);
  m_ClearingRadius = r + 0.001f;
  // A tree without extent is cleared at the type's rate as it stands
  // (the rate per area would not be a number).
  const float area = std::numbers::pi_v<float> * r * r;
  m_ClearRate = area > 0.0f ? m_Unit->Type().ChainsawClearRate / area : m_Unit->Type().ChainsawClearRate;
  return true;
}

void CBuzzAction::Cut(float seconds) {
  CActionServices* services = GetActionServices();
  // Only one layer is worked: the canopy for fuel types with a canopy factor, otherwise the layer
  // below.
  const bool canopy = services->GetFuelCanopyFactor(m_Target.fuelType) > 0.0f;
  const float amount = m_Unit->GetWorkEfficiency() * m_ClearRate * seconds;
  m_Unit->ApplyFlightDrain(seconds);
  // The fire clears everything for an amount at or below 0; a tick that
  // does no work must clear nothing.
  if (amount > 0.0f)
    services->ClearFuelRadius(m_Target.clearingCentre, m_ClearingRadius, canopy, !canopy, m_Target.fuelType,
                              amount);
  const float left = services->GetFuelInRadius(m_Target.clearingCentre, m_ClearingRadius, canopy, !canopy,
                                               m_Target.fuelType);
  // Checked even when this update cleared nothing, so a tree whose fuel has already gone is
  // removed at once.
  if (left == 0.0f) {
    services->ClearBurnableObject(m_Target.handle);
    m_HasTarget = false;
    m_State = 0;
  }
}

bool CBuzzAction::Update(float seconds) {
  // A type without a working chainsaw has nothing to do.
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr || !(m_Unit->Type().ChainsawClearRate > 0.0f))
    m_State = 4;
  switch (m_State) {
    case 0:
      if (!ChooseTarget()) {
        m_State = 4;
        break;
      }
      m_Walk.Start(m_Unit, StandOffPoint(m_Target.position, m_Target.standDistance), 1.0f);
      Play("move");
      m_State = 1;
      break;
    case 1:
      if (m_Walk.Finished(m_Unit, seconds)) {
        m_State = 2;
        m_Unit->GetNavInterface()->FaceDirection(m_Target.position - m_Unit->GetPosition());
      }
      break;
    case 2:
      if (m_Unit->GetNavInterface()->Update(seconds)) {
        m_State = 3;
        Play("cleartrees");
      }
      break;
    case 3:
      Cut(seconds);
      break;
    default:
      break;
  }
  return m_State == 4;
}
