// One fire step: weather, a budgeted walk over the active nodes, burning,
// spreading, particles, rain, and the round robin of burnable updates.

#include <algorithm>
#include <cmath>

#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "platform/rand/Rand.h"

namespace {

float UnitDraw() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}

}  // namespace

void CFireMatrix::Tick(float dt, bool particles) {
  const FireConstants& k = *m_Constants;

  // Weather. Without a level's weather the fire keeps its ambient temperature
  // and sees neither wind nor rain.
  CWindController* weather = GetWeather();
  C3DVector direction(1.0f, 0.0f, 0.0f);
  float windStrength = 0.0f;
  int32_t precipType = 0;
  float precipStrength = 0.0f;
  if (weather != nullptr) {
    m_AmbientTemperature = weather->GetTemperature();
    direction = weather->GetWindVector();
    windStrength = weather->GetWindStrength();
    precipType = weather->GetPrecipType();
    precipStrength = weather->GetPrecipStrength();
  }
  if (direction.Length() >= 1e-6f) {
    direction.Normalize();
  } else {
    direction.Set(1.0f, 0.0f, 0.0f);
  }
  const float s = windStrength * k.Spread.WindSpreadFactor;
  const C3DVector wind = direction * s;
  const float windLength = wind.Length();
  const float inverseWindLength = windLength > 0.05f ? 1.0f / windLength : 0.0f;

  for (auto& profile : m_Profiles) {
    float sum = 0.0f;
    for (float h : profile->m_History) sum += h;
    profile->m_Average = sum / float(FireProfile::kHistorySize);
    profile->m_StepSum = 0.0f;
  }

  // Budget: a fire larger than the budget is walked over several steps, each
  // visited node covering the proportionally longer time.
  const uint32_t active = m_ActiveCount;
  // A budget below one node would divide by zero or never move the fire.
  const uint32_t perTick = k.Node.MaxNumberToTick > 0 ? uint32_t(k.Node.MaxNumberToTick) : 1u;
  uint32_t budget;
  float t;
  if (active <= perTick) {
    budget = active;
    t = dt;
  } else {
    float factor = float(active) / float(perTick);
    budget = perTick;
    t = dt * factor;
    for (auto& profile : m_Profiles) profile->m_Average *= factor;
  }
  const float T = t * m_TimeScale;

  for (auto& profile : m_Profiles) {
    profile->m_EmissionRate = 0.0f;
    if (profile->m_ParticleSystem && profile->m_Average > 0.0f) {
      CParticleSystem& system = *profile->m_ParticleSystem;
      float limit = system.GetDefinition().EmitScalarReference * k.Node.NodeArea;
      float sustainable = system.GetSustainableEmissionRate() / profile->m_Average * k.Node.NodeArea;
      profile->m_EmissionRate = std::min(limit, sustainable);
    }
  }

  const float rainCooling = precipType != 0 ? precipStrength * k.Burn.MaxPrecipCoolingRate * T : 0.0f;

  uint32_t visited = 0;
  FireNode* node = budget > 0 ? NextActiveNode() : nullptr;
  while (node != nullptr && visited < budget) {
    const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);
    if (node->m_Intensity <= 0.0f) {
      if (node->m_RemainingFuel > 0.0f &&
          node->m_Heat + m_AmbientTemperature - node->m_Retardant > heat.m_IgnitionHeat) {
        IgniteNode(node, -1.0f);
      } else {
        float f =
            node->m_RemainingFuel > 0.0f ? k.Burn.AmbientCoolingFactor : k.Burn.AmbientCoolingFactorSpent;
        node->m_Heat = node->m_Heat * (1.0f - T * f) - T * k.Burn.AmbientCoolingRate;
      }
    } else {
      const FuelRecord* fuel = GetFuelRecord(k, node->m_FuelType);
      const float intensity = node->m_Intensity;
      node->m_Heat = (node->m_Heat + m_AmbientTemperature - heat.m_IgnitionHeat) *
                         (1.0f - T * k.Burn.AmbientCoolingFactorBurning) +
                     heat.m_IgnitionHeat - m_AmbientTemperature;
      const float x = node->m_Heat + m_AmbientTemperature - node->m_Retardant;
      const float burnRate = fuel != nullptr ? fuel->BurnRateFactor : 0.0f;
      float burnt = k.Node.NodeArea * k.Burn.MaxBurnRate * intensity * burnRate * T;
      node->m_RemainingFuel -= burnt;
      if (node->m_RemainingFuel <= 0.0f) {
        burnt += node->m_RemainingFuel;  // only what was left counts
        node->m_RemainingFuel = 0.0f;
        node->m_Intensity = std::max(0.0f, intensity - k.Burn.NoFuelFalloffRate);
      } else {
        node->m_Intensity = ClampFloat((x - k.Burn.MinCombustionHeat) * m_InverseHeatRange, 0.0f, 1.0f);
      }
      m_TotalBurnt += burnt;
      const float newIntensity = node->m_Intensity;
      if (newIntensity > 0.0f) {
        for (auto& profile : m_Profiles) {
          if (!IsBetween(newIntensity, profile->m_LowerRange, profile->m_UpperRange)) continue;
          profile->m_StepSum += newIntensity;
          if (particles && profile->m_ParticleSystem && (m_SmokeShown || !profile->m_Smoke)) {
            profile->m_EmissionAccumulator += profile->m_EmissionRate * newIntensity * t;
            // A node never owes more than the system can hold: a huge rate
            // from the data would otherwise keep this loop going (at 1e30
            // subtracting 1 changes nothing).
            const float most = float(profile->m_ParticleSystem->GetCapacity()) + 1.0f;
            if (profile->m_EmissionAccumulator > most) profile->m_EmissionAccumulator = most;
            while (profile->m_EmissionAccumulator > 1.0f) {
              profile->m_EmissionAccumulator -= 1.0f;
              EmitParticles(*profile, node, newIntensity, wind);
            }
          }
        }
        SpreadFrom(node, newIntensity, burnt, wind, s, inverseWindLength);
      }
    }

    // The cursor already stands on the next node. It is taken only while the
    // budget allows another visit: taking it and then stopping would leave
    // it unvisited until the walk wraps, and with a fire of constant size it
    // would be passed over step after step.
    ++visited;
    FireNode* next = (visited < budget && m_TickCursor != nullptr) ? NextActiveNode() : nullptr;
    node->m_Heat -= rainCooling;
    if (node->m_Heat < 0.0f) {
      node->m_Heat = 0.0f;
      node->m_Intensity = 0.0f;
      DeactivateNode(node);
    }
    node = next;
  }

  for (auto& profile : m_Profiles) {
    profile->m_History[profile->m_HistoryIndex] = profile->m_StepSum;
    profile->m_HistoryIndex = (profile->m_HistoryIndex + 1) % FireProfile::kHistorySize;
    if (particles && profile->m_ParticleSystem) profile->m_ParticleSystem->Tick(dt);
  }

  if (!m_AllocatedContainers.empty()) {
    const uint32_t checks = k.Node.NumBurnableChecks > 0 ? uint32_t(k.Node.NumBurnableChecks) : 0u;
    if (m_BurnableCursor >= m_AllocatedContainers.size()) m_BurnableCursor = 0;
    const uint32_t start = m_BurnableCursor;
    for (uint32_t done = 0; done < checks;) {
      UpdateBurnables(&m_Containers[m_AllocatedContainers[m_BurnableCursor]]);
      ++done;
      m_BurnableCursor = (m_BurnableCursor + 1) % uint32_t(m_AllocatedContainers.size());
      if (m_BurnableCursor == start) break;
    }
  }
}

void CFireMatrix::EmitParticles(FireProfile& profile, FireNode* node, float intensity,
                                const C3DVector& wind) {
  CParticleSystem& system = *profile.m_ParticleSystem;
  const float resolution = m_Constants->Node.NodeResolution;
  const float u1 = UnitDraw();
  const float u2 = UnitDraw();
  const float u3 = UnitDraw();
  COrientation orientation;
  orientation.position =
      node->m_Position +
      C3DVector((u2 - 0.5f) * resolution * 0.5f, (u1 - 0.5f) * resolution * 0.5f, u3 * node->m_FuelDepth);
  CParticleGeneratorParams generator;
  if (system.GetGeneratorParams(generator)) {
    C3DVector p = RandomPointInGeometry(generator.m_GeometryType);
    C3DVector size = generator.m_EmitBox.max - generator.m_EmitBox.min;
    orientation.position += C3DVector(p.x * size.x, p.y * size.y, p.z * size.z) + generator.m_EmitBox.min;
    if (generator.m_Radius != 0.0f) {
      C3DVector d = RandomUnitDirection();
      orientation.position += d * (UnitDraw() * generator.m_Radius);
    }
  }
  C3DVector velocity = system.GetDefinition().AddEmitterVelocity ? wind : C3DVector();
  system.Emit(orientation, velocity, intensity, node->m_Container, CColor(0xFFFFFFFFu));
}

void CFireMatrix::SpreadFrom(FireNode* node, float intensity, float burnt, const C3DVector& wind,
                             float windStrength, float inverseWindLength) {
  const FireConstants& k = *m_Constants;
  const FuelRecord* fuel = GetFuelRecord(k, node->m_FuelType);
  const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);

  const float r =
      k.Spread.SpreadFactorMin + (k.Spread.SpreadFactorMax - k.Spread.SpreadFactorMin) * intensity;
  const float R = r + k.Node.NodeResolution * 0.707f;
  const float R2 = R * R;
  float lee = r != 0.0f ? ClampFloat(1.0f - windStrength / r, 0.0f, 1.0f) : 0.0f;
  if (fuel != nullptr && fuel->LeeSpreadFactor > lee) lee = fuel->LeeSpreadFactor;

  // The spread centre follows the wind along the ground slope.
  C3DVector c = node->m_Position + wind;
  c.z -= wind.Dot(node->m_Normal) * node->m_InvNormalZ;
  CBox box;
  box.SetFromPoints(node->m_Position, c);
  box.Grow(C3DVector(R, R, R));
  box.max.z += node->m_FuelDepth;
  const float conv = k.Spread.ConvectionFactor * intensity;
  c.z += conv;
  const float cap = heat.m_HeatLimit - node->m_Retardant;

  FireNode* below = IsCanopyFuel(node) ? GetNodeAt(node->m_Position, 0) : nullptr;
  float fallout = 0.0f;

  // The candidates are visited straight from the grid, in the order a list
  // of them would hold; heating one never changes another's turn.
  const float inverseR2 = 1.0f / R2;
  ForEachNodeInBox(
      box, true, true, true, [&](FireNode * m) __attribute__((always_inline)) {
        // The skip tests are independent; the cheapest go first.
        if (m->m_RemainingFuel == 0.0f) return;
        const float dx = m->m_Position.x - node->m_Position.x;
        const float dy = m->m_Position.y - node->m_Position.y;
        const float f = ClampFloat((dx * wind.x + dy * wind.y) * inverseWindLength, 0.0f, 1.0f);
        const float qx = node->m_Position.x + f * wind.x - m->m_Position.x;
        const float qy = node->m_Position.y + f * wind.y - m->m_Position.y;
        const float d2 = qx * qx + qy * qy;
        if (!(d2 < R2)) return;
        if (m->m_Intensity >= GetFuelHeat(m->m_FuelType).m_MaxIntensity && m->m_Retardant == 0.0f) return;
        const float z0 = node->m_Position.z + (c.z - node->m_Position.z) * f + conv;
        const float overlap = std::min(z0 + node->m_FuelDepth, m->m_Position.z + m->m_FuelDepth) -
                              std::max(z0, m->m_Position.z) + r;
        const float dmin = std::min(node->m_FuelDepth, m->m_FuelDepth);
        if (overlap <= 0.0f || dmin <= 0.0f) return;
        const float v = overlap < dmin ? overlap / dmin : 1.0f;
        const float share = (lee + (1.0f - lee) * f) * (1.0f - d2 * inverseR2) * v * intensity;
        HeatNode(m, share * burnt, cap);
        if (m == below) fallout += share;
      });

  if (below != nullptr && fuel != nullptr) {
    const float a = std::min(1.0f, fuel->FalloutFactor - fallout);
    if (a > 0.0f) HeatNode(below, a * burnt, cap);
  }
}

void CFireMatrix::UpdateBurnables(CFireNodeContainer* container) {
  // The burnables' look and the charring of the ground follow once burnable
  // decorations and ground types can show them; until then the round robin
  // only visits the container.
  (void)container;
}
