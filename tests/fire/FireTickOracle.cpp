/*
 * Advances a fire by one step through its public operations, as a slow reference for the tests. A
 * step reads the weather, fixes the wind, the node budget and the emission rates, then walks the
 * active list from the fire's own cursor. A visited node either cools, ignites or burns; a burning
 * one may emit particles and heats its neighbours, which can add nodes to the list during the
 * walk. Lasting state lives in the fire, so the order of heating, listing and random draws is part
 * of the result.
 */
#include "FireTickOracle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fire/WindController.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleRecords.h"

namespace firetest {

namespace {

// Draws from the generator the tests seed, so one call more or less shifts the numbers that
// follow.
float UnitDraw() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}

// True when a and b are closer than 1e-5 of the larger magnitude (or of
// scale, when that is larger).
bool Near(float a, float b, float scale = 0.0f) {
  // With b and scale both zero only a zero a passes, so callers comparing against zero hand in a
  // scale.
  float m = std::max({std::fabs(a), std::fabs(b), scale});
  return std::fabs(a - b) <= 1e-5f * m;
}

class Oracle {
 public:
  Oracle(CFireMatrix& fire, OracleNearMisses* near) : m_Fire(fire), m_K(*fire.GetConstants()), m_Near(near) {}

  void Mark(const FireNode* node) {
    if (m_Near != nullptr) m_Near->m_Nodes.insert(node);
  }

  // The heating of one node, written out here rather than borrowed from the
  // fire, so that a fault in the fire's own rule shows as a difference.
  void Heat(FireNode* node, float amount, float cap) {
    // Listing is asked for even when the limit below leaves the heat unchanged.
    m_Fire.ActivateNode(node);
    const FuelHeatRecord& fuel = m_Fire.GetFuelHeat(node->m_FuelType);
    const float ambient = m_Fire.GetAmbientTemperature();
    // m_Heat counts from ambient, hence the subtraction. With heat limit 600, retardant 100, cap
    // 550 and ambient 20 the limit is 500 - 20 = 480.
    const float limit = std::min(fuel.m_HeatLimit - node->m_Retardant, cap) - ambient;
    // Without the test, the min would pull a node already hotter than the limit down to it.
    if (limit > node->m_Heat) node->m_Heat = std::min(node->m_Heat + amount, limit);
    if (node->m_Retardant > 0.0f) {
      // Retardant evaporates by the full amount offered, even when the limit kept some of it out
      // of the heat.
      node->m_Retardant -= fuel.m_InverseDensity * m_K.Burn.EvaporationFactor * amount;
      if (node->m_Retardant <= 0.0f) node->m_Retardant = 0.0f;
    }
  }

  void Emit(FireProfile& profile, FireNode* node, float intensity, const C3DVector& wind) {
    CParticleSystem& system = *profile.m_ParticleSystem;
    const float resolution = m_K.Node.NodeResolution;
    // The draws go into locals because C++ leaves the order of evaluation of function arguments
    // open; y takes the first draw and x the second.
    const float u1 = UnitDraw();
    const float u2 = UnitDraw();
    const float u3 = UnitDraw();
    COrientation orientation;
    // The offset stays within a quarter of the resolution to either side, and between the node's
    // base and its fuel depth in height.
    orientation.position =
        node->m_Position +
        C3DVector((u2 - 0.5f) * resolution * 0.5f, (u1 - 0.5f) * resolution * 0.5f, u3 * node->m_FuelDepth);
    if (const VolumeGeneratorRecord* generator = system.GetGeneratorParams()) {
      C3DVector p = RandomPointInGeometry(generator->GeometryType);
      const ParticleBoxRecord& box = generator->EmitBox;
      C3DVector lo(box.Min[0], box.Min[1], box.Min[2]);
      C3DVector size = C3DVector(box.Max[0], box.Max[1], box.Max[2]) - lo;
      orientation.position += C3DVector(p.x * size.x, p.y * size.y, p.z * size.z) + lo;
      // A zero variance takes no draws here, so the number of draws per particle depends on the
      // generator's settings.
      if (generator->BoundaryVariance != 0.0f) {
        C3DVector d = RandomUnitDirection();
        orientation.position += d * (UnitDraw() * generator->BoundaryVariance);
      }
    }
    const ParticleSystemRecord* definition = system.GetDefinition();
    C3DVector velocity =
        definition != nullptr && definition->EmitterReference.AddEmitterVelocity != 0 ? wind : C3DVector();
    system.Emit(orientation, velocity, intensity, nullptr, CColor(0xFFFFFFFFu));
  }

  // Heats the neighbours of a burning node. The heat falls off with squared distance from a point
  // between the node and the end of the wind vector, and is scaled by height overlap and
  // intensity.
  void Spread(FireNode* node, float intensity, float burnt, const C3DVector& wind, float windStrength,
              float inverseWindLength) {
    const FuelRecord* fuel = GetFuelRecord(m_K, node->m_FuelType);
    const FuelHeatRecord& heat = m_Fire.GetFuelHeat(node->m_FuelType);
    const float r =
        m_K.Spread.SpreadFactorMin + (m_K.Spread.SpreadFactorMax - m_K.Spread.SpreadFactorMin) * intensity;
    const float R = r + m_K.Node.NodeResolution * 0.707f;
    // The share of heat left at the node's own position when wind blows: with r = 2 and strength
    // 0.5 it is 0.75, and from strength 2 on it is 0 unless the fuel sets a higher floor.
    float lee = r != 0.0f ? ClampFloat(1.0f - windStrength / r, 0.0f, 1.0f) : 0.0f;
    if (fuel != nullptr && fuel->LeeSpreadFactor > lee) lee = fuel->LeeSpreadFactor;

    C3DVector c = node->m_Position + wind;
    // Lays the wind's end on the ground plane through the node. For normal (0.6, 0, 0.8) and wind
    // (4, 0, 0) the end drops by 2.4 * 1.25 = 3.
    c.z -= wind.Dot(m_Fire.GetNodeCold(node)->m_Normal) * node->m_InvNormalZ;
    CBox box;
    box.SetFromPoints(node->m_Position, c);
    box.Grow(C3DVector(R, R, R));
    box.max.z += node->m_FuelDepth;
    const float conv = m_K.Spread.ConvectionFactor * intensity;
    c.z += conv;
    // A neighbour cannot be heated past what this node could reach itself, less its retardant.
    const float cap = heat.m_HeatLimit - node->m_Retardant;

    FireNode* below = m_Fire.IsCanopyFuel(node) ? m_Fire.GetNodeAt(node->m_Position, 0) : nullptr;
    float fallout = 0.0f;

    m_Candidates.clear();
    m_Fire.GetNodesInBox(box, m_Candidates, true, true, true);
    for (FireNode* m : m_Candidates) {
      if (m->m_RemainingFuel == 0.0f) continue;
      const float maxIntensity = m_Fire.GetFuelHeat(m->m_FuelType).m_MaxIntensity;
      // Near misses are marked before the test that may skip the node, so both outcomes are
      // recorded.
      if (Near(m->m_Intensity, maxIntensity)) Mark(m);
      // A node at full intensity gains nothing from more heat, but a wet one goes on because heat
      // dries it.
      if (m->m_Intensity >= maxIntensity && m->m_Retardant == 0.0f) continue;
      const float dx = m->m_Position.x - node->m_Position.x;
      const float dy = m->m_Position.y - node->m_Position.y;
      const float f = ClampFloat((dx * wind.x + dy * wind.y) * inverseWindLength, 0.0f, 1.0f);
      const float qx = node->m_Position.x + f * wind.x;
      const float qy = node->m_Position.y + f * wind.y;
      const float ex = m->m_Position.x - qx;
      const float ey = m->m_Position.y - qy;
      const float d2 = ex * ex + ey * ey;
      if (Near(d2, R * R)) Mark(m);
      // Passing this keeps the falloff below positive and rules out R = 0, so the division by R *
      // R holds.
      if (!(d2 < R * R)) continue;
      const float z0 = node->m_Position.z + (c.z - node->m_Position.z) * f + conv;
      // The slack r lets fire bridge a gap in height. Spans 1 to 3 and 4 to 5 with r = 1.5 give 3
      // - 4 + 1.5 = 0.5; over the smaller depth of 1, v is 0.5.
      const float overlap = std::min(z0 + node->m_FuelDepth, m->m_Position.z + m->m_FuelDepth) -
                            std::max(z0, m->m_Position.z) + r;
      const float dmin = std::min(node->m_FuelDepth, m->m_FuelDepth);
      const float scale = std::fabs(z0) + std::fabs(m->m_Position.z) + node->m_FuelDepth + m->m_FuelDepth + r;
      if (Near(overlap, 0.0f, scale)) Mark(m);
      if (overlap <= 0.0f || dmin <= 0.0f) continue;
      const float v = overlap < dmin ? overlap / dmin : 1.0f;
      // With lee 0.75, f 0.5, d2 a quarter of R * R, v 0.5 and intensity 0.8, k is 0.875 * 0.75 *
      // 0.5 * 0.8 = 0.2625.
      const float k = (lee + (1.0f - lee) * f) * (1.0f - d2 / (R * R)) * v * intensity;
      Heat(m, k * burnt, cap);
      if (m == below) fallout += k;
    }

    if (below != nullptr && fuel != nullptr) {
      // Tops up the node under a crown to the fuel's fallout share: a factor of 0.7 with 0.2
      // already given by the loop adds 0.5. The loop's skips do not apply here.
      const float a = std::min(1.0f, fuel->FalloutFactor - fallout);
      if (Near(a, 0.0f, 1.0f)) Mark(below);
      if (a > 0.0f) Heat(below, a * burnt, cap);
    }
  }

  void Tick(float dt, bool particles, bool smokeShown) {
    CWindController* weather = GetWeather();
    C3DVector direction(1.0f, 0.0f, 0.0f);
    float windStrength = 0.0f;
    int32_t precipType = 0;
    float precipStrength = 0.0f;
    if (weather != nullptr) {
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
    const float s = windStrength * m_K.Spread.WindSpreadFactor;
    const C3DVector wind = direction * s;
    const float windLength = wind.Length();
    // A wind this short counts as still: the zero keeps f at 0 and the circle on the node.
    const float inverseWindLength = windLength > 0.05f ? 1.0f / windLength : 0.0f;
    const float ambient = m_Fire.GetAmbientTemperature();
    auto& profiles = m_Fire.GetProfiles();

    // The averages come from earlier steps and must be ready before the emission rates are worked
    // out.
    for (auto& profile : profiles) {
      float sum = 0.0f;
      for (float h : profile->m_History) sum += h;
      profile->m_Average = sum / float(FireProfile::kHistorySize);
      profile->m_StepSum = 0.0f;
    }
    const uint32_t active = m_Fire.GetActiveCount();
    const uint32_t perTick = m_K.Node.MaxNumberToTick > 0 ? uint32_t(m_K.Node.MaxNumberToTick) : 1u;
    uint32_t budget = active;
    float t = dt;
    // With 300 active nodes and 100 per step, a visit stands for three steps, so t is 3 * dt. The
    // averages grow alike, since each step's sum covers only the nodes visited.
    if (active > perTick) {
      const float factor = float(active) / float(perTick);
      budget = perTick;
      t = dt * factor;
      for (auto& profile : profiles) profile->m_Average *= factor;
    }
    const float T = t * m_Fire.GetTimeScale();
    for (auto& profile : profiles) {
      profile->m_EmissionRate = 0.0f;
      if (profile->m_ParticleSystem && profile->m_Average > 0.0f) {
        CParticleSystem& system = *profile->m_ParticleSystem;
        const ParticleSystemRecord* definition = system.GetDefinition();
        float reference = definition != nullptr ? definition->EmitterReference.EmitScalarReference : 0.0f;
        float limit = reference * m_K.Node.NodeArea;
        // Sharing the system's rate over the average burning intensity gives each node less as the
        // fire grows.
        float sustainable = system.GetEmissionRate() / profile->m_Average * m_K.Node.NodeArea;
        profile->m_EmissionRate = std::min(limit, sustainable);
      }
    }
    const float rainCooling = precipType != 0 ? precipStrength * m_K.Burn.MaxPrecipCoolingRate * T : 0.0f;
    const auto& b = m_K.Burn;

    uint32_t visited = 0;
    FireNode* node = budget > 0 ? m_Fire.NextActiveNode() : nullptr;
    while (node != nullptr && visited < budget) {
      const FuelHeatRecord& heat = m_Fire.GetFuelHeat(node->m_FuelType);
      if (node->m_Intensity <= 0.0f) {
        const float warmth = node->m_Heat + ambient - node->m_Retardant;
        if (node->m_RemainingFuel > 0.0f && Near(warmth, heat.m_IgnitionHeat)) Mark(node);
        if (node->m_RemainingFuel > 0.0f && warmth > heat.m_IgnitionHeat) {
          m_Fire.IgniteNode(node, -1.0f);
        } else {
          const float f = node->m_RemainingFuel > 0.0f ? b.AmbientCoolingFactor : b.AmbientCoolingFactorSpent;
          // The proportional part alone would only approach zero; the fixed rate carries the heat
          // below it, which takes the node off the list further down.
          node->m_Heat = node->m_Heat * (1.0f - T * f) - T * b.AmbientCoolingRate;
        }
      } else {
        const FuelRecord* fuel = GetFuelRecord(m_K, node->m_FuelType);
        const float intensity = node->m_Intensity;
        // A burning node cools towards its ignition heat, not towards ambient: 500 with ignition
        // at 300 and a loss of 0.1 becomes 480.
        node->m_Heat =
            (node->m_Heat + ambient - heat.m_IgnitionHeat) * (1.0f - T * b.AmbientCoolingFactorBurning) +
            heat.m_IgnitionHeat - ambient;
        const float x = node->m_Heat + ambient - node->m_Retardant;
        const float burnRate = fuel != nullptr ? fuel->BurnRateFactor : 0.0f;
        float burnt = m_K.Node.NodeArea * b.MaxBurnRate * intensity * burnRate * T;
        if (Near(node->m_RemainingFuel, burnt)) Mark(node);
        node->m_RemainingFuel -= burnt;
        if (node->m_RemainingFuel <= 0.0f) {
          // Trims burnt to the fuel there was: 3 left and 5 due gives -2, so burnt becomes 3 and
          // Spread hands on no more than that.
          burnt += node->m_RemainingFuel;
          node->m_RemainingFuel = 0.0f;
          node->m_Intensity = std::max(0.0f, intensity - b.NoFuelFalloffRate);
        } else {
          if (Near(x, b.MinCombustionHeat)) Mark(node);
          node->m_Intensity =
              ClampFloat((x - b.MinCombustionHeat) * m_Fire.GetInverseHeatRange(), 0.0f, 1.0f);
        }
        const float newIntensity = node->m_Intensity;
        if (newIntensity > 0.0f) {
          // Profile ranges may overlap, so one node can count towards several profiles.
          for (auto& profile : profiles) {
            if (!IsBetween(newIntensity, profile->m_LowerRange, profile->m_UpperRange)) continue;
            profile->m_StepSum += newIntensity;
            if (particles && profile->m_ParticleSystem && (smokeShown || !profile->m_Smoke)) {
              profile->m_EmissionAccumulator += profile->m_EmissionRate * newIntensity * t;
              // The loop stops at 1, so this cap allows at most GetMaxCount() particles per node
              // and profile in a visit. The remainder carries over to the next node.
              const float most = float(profile->m_ParticleSystem->GetMaxCount()) + 1.0f;
              if (profile->m_EmissionAccumulator > most) profile->m_EmissionAccumulator = most;
              while (profile->m_EmissionAccumulator > 1.0f) {
                profile->m_EmissionAccumulator -= 1.0f;
                Emit(*profile, node, newIntensity, wind);
              }
            }
          }
          Spread(node, newIntensity, burnt, wind, s, inverseWindLength);
        }
      }
      ++visited;
      // Taken after Spread, which may list new nodes, and before this node can be unlisted. Once
      // the budget is spent the cursor is left where it is.
      FireNode* next =
          (visited < budget && m_Fire.GetTickCursor() != nullptr) ? m_Fire.NextActiveNode() : nullptr;
      node->m_Heat -= rainCooling;
      if (node->m_Heat != 0.0f && Near(node->m_Heat, 0.0f, 1e-3f * b.MaxHeat)) Mark(node);
      // Heat of exactly zero keeps the node listed; only a negative value drops it.
      if (node->m_Heat < 0.0f) {
        node->m_Heat = 0.0f;
        node->m_Intensity = 0.0f;
        m_Fire.DeactivateNode(node);
      }
      node = next;
    }

    for (auto& profile : profiles) {
      profile->m_History[profile->m_HistoryIndex] = profile->m_StepSum;
      profile->m_HistoryIndex = (profile->m_HistoryIndex + 1) % FireProfile::kHistorySize;
      // Particles move by the real dt, not by the t stretched for skipped nodes.
      if (particles && profile->m_ParticleSystem) profile->m_ParticleSystem->Tick(dt);
    }
  }

 private:
  CFireMatrix& m_Fire;
  const FireConstants& m_K;
  OracleNearMisses* m_Near;
  // Kept between calls to reuse its storage; Spread empties it before each search.
  std::vector<FireNode*> m_Candidates;
};

}  // namespace

void OracleTick(CFireMatrix& fire, float dt, bool particles, OracleNearMisses* near, bool smokeShown) {
  Oracle oracle(fire, near);
  oracle.Tick(dt, particles, smokeShown);
}

}  // namespace firetest
