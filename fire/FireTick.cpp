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

  if (active > 0) PrepareSpread(wind, inverseWindLength);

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
        SpreadFrom(node, newIntensity, burnt, wind, s);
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

SpreadTerm CFireMatrix::SpreadTermAt(float dx, float dy) const {
  const float f =
      ClampFloat((dx * m_SpreadWindX + dy * m_SpreadWindY) * m_SpreadInverseWindLength, 0.0f, 1.0f);
  const float qx = dx - f * m_SpreadWindX;
  const float qy = dy - f * m_SpreadWindY;
  return {f, qx * qx + qy * qy};
}

void CFireMatrix::PrepareSpread(const C3DVector& wind, float inverseWindLength) {
  const FireConstants& k = *m_Constants;
  const float res = k.Node.NodeResolution;
  m_SpreadWindX = wind.x;
  m_SpreadWindY = wind.y;
  m_SpreadInverseWindLength = inverseWindLength;
  m_SpreadHalf = -1;
  // The widest reach of this step (intensity is 0..1, so r lies between the
  // two spread factors) stretched by the wind, in nodes. Absurd constants
  // leave the terms to be worked out per node.
  const float stretch = std::max(std::fabs(wind.x), std::fabs(wind.y));
  const float reach =
      std::max(std::fabs(k.Spread.SpreadFactorMin), std::fabs(k.Spread.SpreadFactorMax)) + res * 0.707f;
  const float extent = (reach + stretch) / res;
  if (!(res > 0.0f) || !(extent < float(kMaxSpreadHalf - 1))) return;
  const int32_t half = int32_t(std::ceil(extent)) + 1;
  const size_t side = size_t(2 * half + 1);
  m_SpreadTable.resize(side * side);
  m_SpreadHalf = half;
  // A node further than this from the burning node's wind segment is never
  // among the offsets the table holds (one node of margin for the spans).
  m_SpreadTableReach = float(half - 1) * res - stretch;
  SpreadTerm* term = m_SpreadTable.data();
  for (int32_t di = -half; di <= half; ++di) {
    for (int32_t dj = -half; dj <= half; ++dj) *term++ = SpreadTermAt(float(di) * res, float(dj) * res);
  }
}

void CFireMatrix::SpreadFrom(FireNode* node, float intensity, float burnt, const C3DVector& wind,
                             float windStrength) {
  const FireConstants& k = *m_Constants;
  const FuelRecord* fuel = GetFuelRecord(k, node->m_FuelType);
  const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);
  const float res = k.Node.NodeResolution;

  const float r =
      k.Spread.SpreadFactorMin + (k.Spread.SpreadFactorMax - k.Spread.SpreadFactorMin) * intensity;
  const float R = r + res * 0.707f;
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

  // The box's containers, allocated in the order the list of its nodes
  // would meet them: container columns, then container rows.
  uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  const bool inGrid = GetContainerRange(box.min.x, box.max.x, m_GridBox.min.x, m_ContainersX, c0, c1) &&
                      GetContainerRange(box.min.y, box.max.y, m_GridBox.min.y, m_ContainersY, r0, r1);
  if (inGrid) {
    const float nx = node->m_Position.x, ny = node->m_Position.y, nz = node->m_Position.z;
    const float depth = node->m_FuelDepth;
    const float inv = k.Node.OneOverMinRes;
    const int32_t dims = k.Node.ContainerDims;
    auto nodeIndex = [](float v, uint32_t count) {
      const int32_t i = FireTruncToInt(v);
      return i < 0 ? 0 : (i > int32_t(count) - 1 ? int32_t(count) - 1 : i);
    };
    // The box's node range over the whole grid, and the burning node's place.
    const int32_t bx0 = nodeIndex((box.min.x - m_GridBox.min.x) * inv, m_NodesX);
    const int32_t bx1 = nodeIndex((box.max.x - m_GridBox.min.x) * inv, m_NodesX);
    const int32_t by0 = nodeIndex((box.min.y - m_GridBox.min.y) * inv, m_NodesY);
    const int32_t by1 = nodeIndex((box.max.y - m_GridBox.min.y) * inv, m_NodesY);
    const int32_t ni = FireTruncToInt((nx - m_GridBox.min.x) * inv);
    const int32_t nj = FireTruncToInt((ny - m_GridBox.min.y) * inv);

    // Only the stretched circle can be heated: the points within R of the
    // wind segment from the node to node + w. Its columns, and per column a
    // row span holding its part of the circle.
    const float xlo = std::min(0.0f, wind.x), xhi = std::max(0.0f, wind.x);
    const float ylo = std::min(0.0f, wind.y), yhi = std::max(0.0f, wind.y);
    const bool table = m_SpreadHalf >= 0 && R <= m_SpreadTableReach;
    const int32_t half = table ? m_SpreadHalf : INT32_MAX / 4;
    // Node offsets at or below, and at or above, a distance, within -half..half.
    const float limit = float(half);
    auto floorOffset = [limit](float v) __attribute__((always_inline)) {
      v = ClampFloat(v, -limit, limit);
      const int32_t i = FireTruncToInt(v);
      return float(i) > v ? i - 1 : i;
    };
    auto ceilOffset = [limit](float v) __attribute__((always_inline)) {
      v = ClampFloat(v, -limit, limit);
      const int32_t i = FireTruncToInt(v);
      return float(i) < v ? i + 1 : i;
    };
    const float inverseRes = 1.0f / res;
    const int32_t di0 = floorOffset((xlo - R) * inverseRes);
    const int32_t di1 = ceilOffset((xhi + R) * inverseRes);
    const int32_t colLo = std::max(bx0, ni + di0), colHi = std::min(bx1, ni + di1);
    auto rowSpan = [&](int32_t di, int32_t & lo, int32_t & hi) __attribute__((always_inline)) {
      const float dx = float(di) * res;
      const float ex = std::max({0.0f, xlo - dx, dx - xhi});
      if (!(ex < R)) return false;
      const float h = std::sqrt(R2 - ex * ex);
      lo = std::max(floorOffset((ylo - h) * inverseRes), by0 - nj) + nj;
      hi = std::min(ceilOffset((yhi + h) * inverseRes), by1 - nj) + nj;
      return lo <= hi;
    };
    // With the table the columns are few: each one's span is worked out once,
    // not once per container row it crosses.
    int32_t spanLo[2 * kMaxSpreadHalf + 1], spanHi[2 * kMaxSpreadHalf + 1];
    if (table) {
      for (int32_t di = di0; di <= di1; ++di) {
        if (!rowSpan(di, spanLo[di + half], spanHi[di + half])) spanLo[di + half] = 1, spanHi[di + half] = 0;
      }
    }

    const FuelHeatRecord* heats = m_FuelHeat.data();
    const uint32_t numHeats = m_NumFuelHeat;
    const float evaporation = k.Burn.EvaporationFactor;
    const float inverseR2 = 1.0f / R2;
    const float oneMinusLee = 1.0f - lee;
    const float zSlope = c.z - nz;
    // The heat share of one candidate, by the rules of the spread (the
    // skip tests are independent; the cheapest go first).
    auto visit = [&](FireNode * m, SpreadTerm term) __attribute__((always_inline)) {
      if (m->m_RemainingFuel == 0.0f) return;
      if (!(term.m_D2 < R2)) return;
      const FuelHeatRecord& mh = uint32_t(m->m_FuelType) < numHeats ? heats[m->m_FuelType] : kNoFuelHeat;
      if (m->m_Intensity >= mh.m_MaxIntensity && m->m_Retardant == 0.0f) return;
      const float z0 = nz + zSlope * term.m_F + conv;
      const float mz = m->m_Position.z;
      const float overlap = std::min(z0 + depth, mz + m->m_FuelDepth) - std::max(z0, mz) + r;
      const float dmin = std::min(depth, m->m_FuelDepth);
      if (overlap <= 0.0f || dmin <= 0.0f) return;
      const float v = overlap < dmin ? overlap / dmin : 1.0f;
      const float share = (lee + oneMinusLee * term.m_F) * (1.0f - term.m_D2 * inverseR2) * v * intensity;
      HeatWith(m, share * burnt, cap, mh, evaporation);
      if (m == below) fallout += share;
    };

    for (uint32_t cc = c0; cc <= c1; ++cc) {
      const int32_t colBase = int32_t(cc) * dims;
      const int32_t colFirst = std::max(colLo, colBase), colLast = std::min(colHi, colBase + dims - 1);
      for (uint32_t cr = r0; cr <= r1; ++cr) {
        CFireNodeContainer& container = m_Containers[size_t(cr) * m_ContainersX + cc];
        if (container.GetOwner() == nullptr) continue;
        if (!container.IsAllocated()) container.AllocateNodes();
        const int32_t rowBase = int32_t(cr) * dims;
        FireNode* nodes = container.GetNodes();
        for (int32_t col = colFirst; col <= colLast; ++col) {
          int32_t lo = 1, hi = 0;
          if (table) {
            lo = spanLo[col - ni + half];
            hi = spanHi[col - ni + half];
          } else if (!rowSpan(col - ni, lo, hi)) {
            continue;
          }
          lo = std::max(lo, rowBase);
          hi = std::min(hi, rowBase + dims - 1);
          if (lo > hi) continue;
          FireNode* m = nodes + size_t(lo - rowBase) * size_t(dims) + size_t(col - colBase);
          if (table) {
            // The column's terms, indexed by the row.
            const ptrdiff_t base = ptrdiff_t(col - ni + half) * (2 * half + 1) + half - nj;
            const SpreadTerm* terms = m_SpreadTable.data();
            for (int32_t row = lo; row <= hi; ++row, m += dims) {
              const SpreadTerm term = terms[base + row];
              visit(m, term);
              if (m->m_Canopy) visit(m->m_Canopy.get(), term);
            }
          } else {
            for (int32_t row = lo; row <= hi; ++row, m += dims) {
              const SpreadTerm term = SpreadTermAt(m->m_Position.x - nx, m->m_Position.y - ny);
              visit(m, term);
              if (m->m_Canopy) visit(m->m_Canopy.get(), term);
            }
          }
        }
      }
    }
  }

  if (below != nullptr && fuel != nullptr) {
    const float a = std::min(1.0f, fuel->FalloutFactor - fallout);
    if (a > 0.0f) HeatNode(below, a * burnt, cap);
  }
}
