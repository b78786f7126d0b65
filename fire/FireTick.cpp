// One fire step: weather, a budgeted walk over the active nodes, burning,
// spreading, particles, rain, and the round robin of burnable updates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/diag/DebugLog.h"
#include "core/params/VectorParamDef.h"
#include "fire/FireMatrix.h"
#include "fire/FireNodeContainer.h"
#include "fire/FireSpreadLanes.h"
#include "fire/WindController.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleRecords.h"

namespace {

// The most blocks a spread box notes the nodes of (a wider box finds each).
constexpr size_t kMaxSpreadBlocks = 16;

// FireTruncToInt through the processor's truncating conversion, which
// answers 0x80000000 for NaN and for values beyond the 32-bit range: only
// then, and at the range's top, are the exact rules asked.
inline int32_t TruncToInt(float v) {
#if defined(__SSE__)
  const int32_t i = _mm_cvttss_si32(_mm_set_ss(v));
  return i != INT32_MIN && i < 2147483520 ? i : FireTruncToInt(v);
#else
  return FireTruncToInt(v);
#endif
}

// Allocates the nodes of the containers (columns c0..c1, rows r0..r1) that
// wait for them, container columns first, then container rows.
__attribute__((noinline)) void AllocateBlocks(CFireNodeContainer* containers, size_t containersX, uint32_t c0,
                                              uint32_t c1, uint32_t r0, uint32_t r1) {
  for (uint32_t cc = c0; cc <= c1; ++cc) {
    for (uint32_t cr = r0; cr <= r1; ++cr) {
      CFireNodeContainer& container = containers[size_t(cr) * containersX + cc];
      if (container.GetOwner() != nullptr && !container.IsAllocated()) container.AllocateNodes();
    }
  }
}

// A pointer as a number: the lanes find nodes of different blocks by their
// distance from one base.
inline intptr_t Address(const void* p) {
  return reinterpret_cast<intptr_t>(p);
}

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
      const ParticleSystemRecord* definition = system.GetDefinition();
      float reference = definition != nullptr ? definition->EmitterReference.EmitScalarReference : 0.0f;
      float limit = reference * k.Node.NodeArea;
      float sustainable = system.GetEmissionRate() / profile->m_Average * k.Node.NodeArea;
      profile->m_EmissionRate = std::min(limit, sustainable);
    }
  }

  // The fuel records stay where they are for the step.
  m_StepFuels = reinterpret_cast<const FuelRecord*>(CVectorParamDef::GetElements(&k.Fuels));
  m_StepNumFuels = m_StepFuels != nullptr ? GetNumFuels(k) : 0u;
  if (active > 0) PrepareSpread(wind, inverseWindLength);

  // A node passed by at its heat limit was judged at the ambient temperature
  // of its time: a cooler one lowers the limits, so every block looks again.
  if (!(m_AmbientTemperature >= m_SpreadBitsAmbient)) {
    for (uint32_t index : m_AllocatedContainers) m_SpreadBits[index] = ~uint64_t(0);
  }
  m_SpreadBitsAmbient = m_AmbientTemperature;

  const float rainCooling = precipType != 0 ? precipStrength * k.Burn.MaxPrecipCoolingRate * T : 0.0f;

  uint32_t visited = 0;
  FireNode* node = budget > 0 ? NextActiveNode() : nullptr;
  while (node != nullptr && visited < budget) {
    // Every branch of the visit cools the node (or lights it), so each marks
    // it for the spread again; a burning node is marked by its own spread,
    // before its candidates (itself among them) are looked at.
    // The next node is fetched while this one is visited.
    if (m_TickCursor != nullptr) __builtin_prefetch(m_TickCursor);
    const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);
    if (node->m_Intensity <= 0.0f) {
      if (node->m_RemainingFuel > 0.0f &&
          node->m_Heat + m_AmbientTemperature - node->m_Retardant > heat.m_IgnitionHeat) {
        IgniteNode(node, -1.0f);
      } else {
        float f =
            node->m_RemainingFuel > 0.0f ? k.Burn.AmbientCoolingFactor : k.Burn.AmbientCoolingFactorSpent;
        node->m_Heat = node->m_Heat * (1.0f - T * f) - T * k.Burn.AmbientCoolingRate;
        MarkForSpread(node);
      }
    } else {
      const FuelRecord* fuel = StepFuel(node->m_FuelType);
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
            const float most = float(profile->m_ParticleSystem->GetMaxCount()) + 1.0f;
            if (profile->m_EmissionAccumulator > most) profile->m_EmissionAccumulator = most;
            while (profile->m_EmissionAccumulator > 1.0f) {
              profile->m_EmissionAccumulator -= 1.0f;
              EmitParticles(*profile, node, newIntensity, wind);
            }
          }
        }
        SpreadFrom(node, newIntensity, burnt, wind, s);
      } else {
        MarkForSpread(node);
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
    if (rainCooling != 0.0f) MarkForSpread(node);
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
  if (const VolumeGeneratorRecord* generator = system.GetGeneratorParams()) {
    C3DVector p = RandomPointInGeometry(generator->GeometryType);
    const ParticleBoxRecord& box = generator->EmitBox;
    C3DVector lo(box.Min[0], box.Min[1], box.Min[2]);
    C3DVector size = C3DVector(box.Max[0], box.Max[1], box.Max[2]) - lo;
    orientation.position += C3DVector(p.x * size.x, p.y * size.y, p.z * size.z) + lo;
    if (generator->BoundaryVariance != 0.0f) {
      C3DVector d = RandomUnitDirection();
      orientation.position += d * (UnitDraw() * generator->BoundaryVariance);
    }
  }
  const ParticleSystemRecord* definition = system.GetDefinition();
  const bool addWind = definition != nullptr && definition->EmitterReference.AddEmitterVelocity != 0;
  C3DVector velocity = addWind ? wind : C3DVector();
  CFireNodeContainer* container = GetNodeContainer(node);
  CParticleTagSlot** tagList = container != nullptr ? &container->m_TaggedParticles : nullptr;
  system.Emit(orientation, velocity, intensity, tagList, CColor(0xFFFFFFFFu));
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
  // The tables stand while what they are made of does (compared bit for bit).
  const SpreadInputs inputs{wind.x,
                            wind.y,
                            inverseWindLength,
                            res,
                            k.Spread.SpreadFactorMin,
                            k.Spread.SpreadFactorMax,
                            GetFireSpreadPath(),
                            m_NumFuelHeat};
  if (m_SpreadPrepared && std::memcmp(&inputs, &m_SpreadInputs, sizeof(inputs)) == 0) return;
  m_SpreadInputs = inputs;
  m_SpreadPrepared = true;
  m_SpreadWindX = wind.x;
  m_SpreadWindY = wind.y;
  m_SpreadInverseRes = 1.0f / res;
  m_SpreadInverseWindLength = inverseWindLength;
  m_SpreadHalf = -1;
  m_SpreadBands.m_ReachTop = 0.0f;
  // The widest reach of this step (intensity is 0..1, so r lies between the
  // two spread factors) stretched by the wind, in nodes. Absurd constants
  // leave the terms to be worked out per node.
  const float stretch = std::max(std::fabs(wind.x), std::fabs(wind.y));
  const float reach =
      std::max(std::fabs(k.Spread.SpreadFactorMin), std::fabs(k.Spread.SpreadFactorMax)) + res * 0.707f;
  const float extent = (reach + stretch) / res;
  if (!(res > 0.0f) || !(extent < float(kMaxSpreadHalf - 1))) return;
  const int32_t half = int32_t(std::ceil(extent)) + 1;
  const int32_t side = 2 * half + 1;
  m_SpreadTable.resize(size_t(side) * size_t(side));
  m_SpreadHalf = half;
  // A node further than this from the burning node's wind segment is never
  // among the offsets the table holds (one node of margin for the spans).
  m_SpreadTableReach = float(half - 1) * res - stretch;
  SpreadTerm* term = m_SpreadTable.data();
  for (int32_t di = -half; di <= half; ++di) {
    for (int32_t dj = -half; dj <= half; ++dj) *term++ = SpreadTermAt(float(di) * res, float(dj) * res);
  }

  // Per reach band, the rows of each column whose d2 lies below the band's
  // top reach squared: a burning node takes the spans of the band holding
  // its reach, a superset of its own circle.
  const float lowest = std::min(k.Spread.SpreadFactorMin, k.Spread.SpreadFactorMax) + res * 0.707f;
  const float highest = std::max(k.Spread.SpreadFactorMin, k.Spread.SpreadFactorMax) + res * 0.707f;
  if (!(lowest > 0.0f) || !(highest <= m_SpreadTableReach)) return;
  const float step = (highest - lowest) / float(kSpreadBands);
  for (int32_t b = 0; b < kSpreadBands; ++b) {
    const float top = b + 1 < kSpreadBands ? lowest + step * float(b + 1) : highest;
    m_SpreadBands.m_Top[b] = top;
    m_SpreadBands.m_Top2[b] = top * top;
  }
  m_SpreadBands.m_ReachLow = lowest;
  m_SpreadBands.m_InverseBand = step > 0.0f ? 1.0f / step : 0.0f;
  // The spans of every band, then per band its first and last column offset
  // whose span holds a row.
  m_SpreadBands.m_Spans.resize(size_t(kSpreadBands) * size_t(side + 1));
  for (int32_t di = -half; di <= half; ++di) {
    const SpreadTerm* column = m_SpreadTable.data() + size_t(di + half) * size_t(side);
    // The first band each row of the column falls in (kSpreadBands: none).
    int32_t first[2 * kMaxSpreadHalf + 1];
    for (int32_t j = 0; j < side; ++j) {
      first[j] = int32_t(
          std::upper_bound(m_SpreadBands.m_Top2, m_SpreadBands.m_Top2 + kSpreadBands, column[j].m_D2) -
          m_SpreadBands.m_Top2);
    }
    // The bands grow outward, so each band's lowest row is the first row
    // from the bottom whose band is at or below it; likewise from the top.
    SpreadSpan* spans = m_SpreadBands.m_Spans.data() + size_t(di + half);
    for (int32_t b = 0; b < kSpreadBands; ++b) spans[size_t(b) * size_t(side)] = {1, 0};
    for (int32_t j = 0, unset = kSpreadBands; j < side && unset > 0; ++j) {
      for (int32_t b = first[j]; b < unset; ++b) spans[size_t(b) * size_t(side)].m_Lo = int16_t(j - half);
      unset = std::min(unset, first[j]);
    }
    for (int32_t j = side - 1, unset = kSpreadBands; j >= 0 && unset > 0; --j) {
      for (int32_t b = first[j]; b < unset; ++b) spans[size_t(b) * size_t(side)].m_Hi = int16_t(j - half);
      unset = std::min(unset, first[j]);
    }
  }
  // Each band's columns that hold a row, so a visit walks no empty column.
  SpreadSpan* columns = m_SpreadBands.m_Spans.data() + size_t(kSpreadBands) * size_t(side);
  for (int32_t b = 0; b < kSpreadBands; ++b) {
    const SpreadSpan* spans = m_SpreadBands.m_Spans.data() + size_t(b) * size_t(side) + size_t(half);
    int32_t first = half + 1, last = -half - 1;
    for (int32_t di = -half; di <= half; ++di) {
      if (spans[di].m_Lo > spans[di].m_Hi) continue;
      first = std::min(first, di);
      last = di;
    }
    columns[b] = {int16_t(first), int16_t(last)};
  }
  // The offsets of each band in the order a visit walks them, for the lanes.
  m_SpreadLanes.m_Path = GetFireSpreadPath();
  if (m_SpreadLanes.m_Path == FireSpreadPath::Scalar) {
    m_SpreadBands.m_ReachTop = highest;
    return;
  }
  size_t total = 0, widest = 0;
  for (int32_t b = 0; b < kSpreadBands; ++b) {
    const SpreadSpan* spans = m_SpreadBands.m_Spans.data() + size_t(b) * size_t(side) + size_t(half);
    size_t count = 0;
    for (int32_t di = columns[b].m_Lo; di <= columns[b].m_Hi; ++di) {
      if (spans[di].m_Lo <= spans[di].m_Hi) count += size_t(spans[di].m_Hi - spans[di].m_Lo + 1);
    }
    m_SpreadOffsets.m_First[b] = uint32_t(total);
    count = (count + kSpreadLanes - 1) / kSpreadLanes * kSpreadLanes;
    total += count;
    widest = std::max(widest, count);
  }
  m_SpreadLanes.m_Masks.resize(widest / kSpreadLanes);
  m_SpreadLanes.m_Job.m_HeatColumns = nullptr;
  if (m_FuelHeat.size() <= kSpreadLanes) {
    for (size_t i = 0; i < m_FuelHeat.size(); ++i) {
      m_SpreadLanes.m_HeatColumns[i] = m_FuelHeat[i].m_MaxIntensity;
      m_SpreadLanes.m_HeatColumns[kSpreadLanes + i] = m_FuelHeat[i].m_HeatLimit;
      m_SpreadLanes.m_HeatColumns[2 * kSpreadLanes + i] = m_FuelHeat[i].m_InverseDensity;
    }
    m_SpreadLanes.m_Job.m_HeatColumns = m_SpreadLanes.m_HeatColumns;
  }
  m_SpreadLanes.m_Nodes.resize(widest + kSpreadLanes);
  m_SpreadLanes.m_Offsets.resize(widest + kSpreadLanes);
  m_SpreadLanes.m_Shares.resize(widest + kSpreadLanes);
  m_SpreadLanes.m_D2.resize(widest + kSpreadLanes);
  m_SpreadLanes.m_F.resize(widest + kSpreadLanes);
  m_SpreadLanes.m_Bits.resize(widest + kSpreadLanes);
  m_SpreadOffsets.m_First[kSpreadBands] = uint32_t(total);
  m_SpreadOffsets.m_Column.resize(total);
  m_SpreadOffsets.m_Row.resize(total);
  m_SpreadOffsets.m_F.resize(total);
  m_SpreadOffsets.m_D2.resize(total);
  for (int32_t b = 0; b < kSpreadBands; ++b) {
    const SpreadSpan* spans = m_SpreadBands.m_Spans.data() + size_t(b) * size_t(side) + size_t(half);
    size_t e = m_SpreadOffsets.m_First[b];
    for (int32_t di = columns[b].m_Lo; di <= columns[b].m_Hi; ++di) {
      const SpreadTerm* column = m_SpreadTable.data() + size_t(di + half) * size_t(side) + size_t(half);
      for (int32_t dj = spans[di].m_Lo; dj <= spans[di].m_Hi; ++dj, ++e) {
        m_SpreadOffsets.m_Column[e] = di;
        m_SpreadOffsets.m_Row[e] = dj;
        m_SpreadOffsets.m_F[e] = column[dj].m_F;
        m_SpreadOffsets.m_D2[e] = column[dj].m_D2;
      }
    }
    for (; e < m_SpreadOffsets.m_First[b + 1]; ++e) {
      m_SpreadOffsets.m_Column[e] = 0;
      m_SpreadOffsets.m_Row[e] = 0;
      m_SpreadOffsets.m_F[e] = 0.0f;
      m_SpreadOffsets.m_D2[e] = std::numeric_limits<float>::infinity();
    }
  }
  m_SpreadBands.m_ReachTop = highest;
}

void CFireMatrix::SpreadFrom(FireNode* node, float intensity, float burnt, const C3DVector& wind,
                             float windStrength) {
  const FireConstants& k = *m_Constants;
  const FuelRecord* fuel = StepFuel(node->m_FuelType);
  const FuelHeatRecord& heat = GetFuelHeat(node->m_FuelType);
  const float res = k.Node.NodeResolution;

  const float r =
      k.Spread.SpreadFactorMin + (k.Spread.SpreadFactorMax - k.Spread.SpreadFactorMin) * intensity;
  const float R = r + res * 0.707f;
  const float R2 = R * R;

  const float inv = k.Node.OneOverMinRes;
  const int32_t log2 = k.Node.ContainerDimsLog2;
  const int32_t dims = k.Node.ContainerDims;
  const int32_t mask = dims - 1;
  const int32_t ni = TruncToInt((node->m_Position.x - m_GridBox.min.x) * inv);
  const int32_t nj = TruncToInt((node->m_Position.y - m_GridBox.min.y) * inv);
  const bool home = uint32_t(ni) < m_NodesX && uint32_t(nj) < m_NodesY;
  const size_t homeIndex = home ? size_t(nj >> log2) * m_ContainersX + size_t(ni >> log2) : 0;
  const size_t homeSlot =
      home ? CFireNodeContainer::NodeSlot(uint32_t(ni & mask), uint32_t(nj & mask), uint32_t(dims)) : 0;
  // The node is the ground node at its place (a canopy node is not).
  const FireNode* homeNodes = home ? m_Containers[homeIndex].GetNodes() : nullptr;
  const bool atHome = homeNodes != nullptr && homeNodes + homeSlot == node;

  // The wind carries the spread along (x and y here; its slope below).
  const C3DVector centre = node->m_Position + wind;
  CBox box;
  box.SetFromPoints(node->m_Position, centre);
  box.Grow(C3DVector(R, R, R));

  FireNode* below = fuel != nullptr && fuel->CanopyFactor > 0.0f ? GetNodeAt(node->m_Position, 0) : nullptr;
  float fallout = 0.0f;

  uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  const bool inGrid = GetContainerRange(box.min.x, box.max.x, m_GridBox.min.x, m_ContainersX, c0, c1) &&
                      GetContainerRange(box.min.y, box.max.y, m_GridBox.min.y, m_ContainersY, r0, r1);

  // Its visit cooled the node: the spread (its own first) looks at it again.
  // When no other node of the box's blocks is marked, the spread would look
  // at this node alone (so long as it has no canopy, is nobody's below and
  // has a reach): if it passes itself by, nothing changes and its mark is
  // dropped; else it is visited alone. (A block whose nodes are not made yet
  // has every mark set, so the blocks the spread would make are never
  // skipped.)
  bool alone = false;
  uint64_t* ownWord = nullptr;
  uint64_t ownBit = 0;
  if (home && homeSlot < 64) {
    ownBit = uint64_t(1) << homeSlot;
    ownWord = &m_SpreadBits[homeIndex];
    if (atHome && inGrid && below == nullptr && node->m_Canopy == nullptr && R > 0.0f && dims * dims <= 64 &&
        m_SpreadLanes.m_Path != FireSpreadPath::Scalar) {
      *ownWord &= ~ownBit;
      uint64_t marked = 0;
      const uint64_t* words = m_SpreadBits.data() + size_t(r0) * m_ContainersX;
      for (uint32_t cr = r0; cr <= r1; ++cr, words += m_ContainersX) {
        for (uint32_t cc = c0; cc <= c1; ++cc) marked |= words[cc];
      }
      alone = marked == 0;
#if defined(VN_CHECKS)
      if (alone) CheckSpreadBlocks(c0, c1, r0, r1, node);
#endif
      if (alone && SpreadPassesBy(*node)) return;
    }
    *ownWord |= ownBit;
  }

  float lee = r != 0.0f ? ClampFloat(1.0f - windStrength / r, 0.0f, 1.0f) : 0.0f;
  if (fuel != nullptr && fuel->LeeSpreadFactor > lee) lee = fuel->LeeSpreadFactor;

  // The spread centre follows the wind along the ground slope. (Canopy
  // nodes, and ground too steep for a normal pointing up, follow none: their
  // inverse normal z is 0.) A ground node's normal is in its block's record
  // at its own slot.
  C3DVector c = centre;
  if (node->m_InvNormalZ != 0.0f) {
    const FireNodeCold* cold =
        atHome ? m_Containers[homeIndex].GetColdRecords() + homeSlot : GetNodeCold(node);
    if (cold != nullptr) c.z -= wind.Dot(cold->m_Normal) * node->m_InvNormalZ;
  }
  const float conv = k.Spread.ConvectionFactor * intensity;
  c.z += conv;
  const float cap = heat.m_HeatLimit - node->m_Retardant;

  if (inGrid) {
    const float nx = node->m_Position.x, ny = node->m_Position.y, nz = node->m_Position.z;
    const float depth = node->m_FuelDepth;
    const FuelHeatRecord* heats = m_FuelHeat.data();
    const uint32_t numHeats = m_NumFuelHeat;
    const float evaporation = k.Burn.EvaporationFactor;
    const float ambient = m_AmbientTemperature;
    const float inverseR2 = 1.0f / R2;
    const float oneMinusLee = 1.0f - lee;
    const float zSlope = c.z - nz;
    std::vector<PendingActivation>& pending = m_SpreadPending;
    // The heat share of one candidate, by the rules of the spread (the
    // skip tests are independent; the cheapest go first). Listing waits
    // until the whole box is done, to be made in the order of the box's
    // node list.
    auto visit = [&](FireNode * m, SpreadTerm term, int32_t col, int32_t row, int32_t layer)
        __attribute__((always_inline)) {
      if (m->m_RemainingFuel == 0.0f) return;
      if (!(term.m_D2 < R2)) return;
      const FuelHeatRecord& mh = heats[std::min(uint32_t(m->m_FuelType), numHeats)];
      if (m->m_Intensity >= mh.m_MaxIntensity && m->m_Retardant == 0.0f) return;
      const float z0 = nz + zSlope * term.m_F + conv;
      const float mz = m->m_Position.z;
      const float overlap = std::min(z0 + depth, mz + m->m_FuelDepth) - std::max(z0, mz) + r;
      const float dmin = std::min(depth, m->m_FuelDepth);
      if (overlap <= 0.0f || dmin <= 0.0f) return;
      const float v = overlap < dmin ? overlap / dmin : 1.0f;
      const float share = (lee + oneMinusLee * term.m_F) * (1.0f - term.m_D2 * inverseR2) * v * intensity;
      if (!m->IsListed()) pending.push_back({col, row, layer, m});
      HeatListed(m, share * burnt, cap, mh, evaporation, ambient);
      if (m == below) fallout += share;
    };

    if (alone) {
      visit(node, SpreadTermAt(0.0f, 0.0f), ni, nj, 0);
      if (SpreadPassesBy(*node)) *ownWord &= ~ownBit;
    } else {
      // Every container of the box is allocated, in the order the list of its
      // nodes would meet them: container columns, then container rows. Their
      // nodes are noted for the walk (row by row of blocks) when the box holds
      // few enough.
      CFireNodeContainer* const containers = m_Containers.get();
      const size_t containersX = m_ContainersX;
      const uint32_t blockColumns = c1 - c0 + 1;
      const bool noted = size_t(blockColumns) * size_t(r1 - r0 + 1) <= kMaxSpreadBlocks;
      FireNode* blocks[kMaxSpreadBlocks];
      CFireNodeContainer* blockContainers[kMaxSpreadBlocks];
      // Notes the blocks' nodes; true when a container of the box still waits
      // for its nodes. (Allocating is a pass of its own: a call inside this
      // pass would make the step keep its terms in memory around it.)
      auto noteBlocks = [&]() __attribute__((always_inline)) {
        bool missing = false;
        for (uint32_t cc = c0; cc <= c1; ++cc) {
          FireNode** noteAt = blocks + (cc - c0);
          CFireNodeContainer* container = containers + size_t(r0) * containersX + cc;
          for (uint32_t cr = r0; cr <= r1; ++cr, noteAt += blockColumns, container += containersX) {
            missing |= container->GetOwner() != nullptr && !container->IsAllocated();
            if (noted) {
              *noteAt = container->GetNodes();
              blockContainers[noteAt - blocks] = container;
            }
          }
        }
        return missing;
      };
      if (noteBlocks()) {
        AllocateBlocks(containers, containersX, c0, c1, r0, r1);
        noteBlocks();
      }

      auto nodeIndex = [](float v, uint32_t count) {
        const int32_t i = TruncToInt(v);
        return i < 0 ? 0 : (i > int32_t(count) - 1 ? int32_t(count) - 1 : i);
      };
      // The nodes a visit may take: the box's node range within its
      // containers, and the burning node's place.
      const int32_t colMin =
          std::max(nodeIndex((box.min.x - m_GridBox.min.x) * inv, m_NodesX), int32_t(c0) << log2);
      const int32_t colMax =
          std::min(nodeIndex((box.max.x - m_GridBox.min.x) * inv, m_NodesX), (int32_t(c1) << log2) + mask);
      const int32_t rowMin =
          std::max(nodeIndex((box.min.y - m_GridBox.min.y) * inv, m_NodesY), int32_t(r0) << log2);
      const int32_t rowMax =
          std::min(nodeIndex((box.max.y - m_GridBox.min.y) * inv, m_NodesY), (int32_t(r1) << log2) + mask);

      // Only the stretched circle can be heated: the points within R of the
      // wind segment from the node to node + w. Per column offset a row span
      // holding its part of the circle: from the band table, else worked out.
      const bool table = m_SpreadHalf >= 0 && R <= m_SpreadTableReach;
      const int32_t half = table ? m_SpreadHalf : INT32_MAX / 4;
      const int32_t side = 2 * half + 1;
      int32_t band = kSpreadBands;
      if (table && R > 0.0f && R <= m_SpreadBands.m_ReachTop) {
        band = R > m_SpreadBands.m_ReachLow
                   ? int32_t((R - m_SpreadBands.m_ReachLow) * m_SpreadBands.m_InverseBand)
                   : 0;
        band = std::min(band, kSpreadBands - 1);
        while (band < kSpreadBands && m_SpreadBands.m_Top[band] < R) ++band;
      }
      const SpreadSpan* bandSpans =
          band < kSpreadBands ? m_SpreadBands.m_Spans.data() + size_t(band) * size_t(side) + size_t(half)
                              : nullptr;

      const float xlo = std::min(0.0f, wind.x), xhi = std::max(0.0f, wind.x);
      const float ylo = std::min(0.0f, wind.y), yhi = std::max(0.0f, wind.y);
      // Node offsets at or below, and at or above, a distance, within -half..half.
      const float limit = float(half);
      auto floorOffset = [limit](float v) __attribute__((always_inline)) {
        v = ClampFloat(v, -limit, limit);
        const int32_t i = TruncToInt(v);
        return float(i) > v ? i - 1 : i;
      };
      auto ceilOffset = [limit](float v) __attribute__((always_inline)) {
        v = ClampFloat(v, -limit, limit);
        const int32_t i = TruncToInt(v);
        return float(i) < v ? i + 1 : i;
      };
      const float inverseRes = m_SpreadInverseRes;
      // The band's columns, or those the stretched circle reaches.
      int32_t di0, di1;
      if (bandSpans != nullptr) {
        const SpreadSpan columns = m_SpreadBands.m_Spans[size_t(kSpreadBands) * size_t(side) + size_t(band)];
        di0 = columns.m_Lo;
        di1 = columns.m_Hi;
      } else {
        di0 = floorOffset((xlo - R) * inverseRes);
        di1 = ceilOffset((xhi + R) * inverseRes);
      }
      // The row offsets of column offset di (empty: lo > hi).
      auto rowSpan = [&](int32_t di, int32_t & lo, int32_t & hi) __attribute__((always_inline)) {
        if (bandSpans != nullptr) {
          lo = bandSpans[di].m_Lo;
          hi = bandSpans[di].m_Hi;
          return;
        }
        lo = 1, hi = 0;
        const float dx = float(di) * res;
        const float ex = std::max({0.0f, xlo - dx, dx - xhi});
        if (!(ex < R)) return;
        const float h = std::sqrt(R2 - ex * ex);
        lo = floorOffset((ylo - h) * inverseRes);
        hi = ceilOffset((yhi + h) * inverseRes);
      };
      const int32_t colFirst = std::max(colMin, ni + di0), colLast = std::min(colMax, ni + di1);

      const SpreadTerm* const tableTerms = table ? m_SpreadTable.data() : nullptr;
      // With lanes, the band's offsets are tested 16 at a time; the nodes
      // that take heat, and the canopy nodes, are then handled in offset
      // order. (Each candidate's decision reads and writes only that node and
      // the burning node's terms taken above, so the order changes nothing but
      // the listing, which waits for the box anyway.)
      static_assert(kMaxSpreadBlocks == kSpreadLanes, "the lanes find a block among 16");
      SpreadLaneJob& job = m_SpreadLanes.m_Job;
      bool lanes = m_SpreadLanes.m_Path != FireSpreadPath::Scalar && bandSpans != nullptr && noted &&
                   colMin <= colMax && rowMin <= rowMax;
      char* base = nullptr;
      if (lanes) {
        const uint32_t count = blockColumns * (r1 - r0 + 1);
        for (uint32_t b = 0; b < count && base == nullptr; ++b) base = reinterpret_cast<char*>(blocks[b]);
        // A node's place is its block's distance from the base plus its slot, in
        // 8-byte units within 32 bits.
        const ptrdiff_t most = ptrdiff_t(INT32_MAX) - ptrdiff_t(dims) * ptrdiff_t(dims) * 8;
        // The blocks' spread bits, when a block's nodes fit one word.
        const bool bits = dims * dims <= 64;
        for (uint32_t b = 0; b < count; ++b) {
          const ptrdiff_t delta = blocks[b] != nullptr ? (Address(blocks[b]) - Address(base)) / 8 : 0;
          if (delta > most || delta < -most) lanes = false;
          job.m_BlockDelta[b] = blocks[b] != nullptr ? int32_t(delta) : kNoBlock;
          job.m_BlockBitsAt[b] =
              bits && blocks[b] != nullptr ? &m_SpreadBits[size_t(blockContainers[b] - containers)] : nullptr;
          job.m_BlockBits[b] = job.m_BlockBitsAt[b] != nullptr ? *job.m_BlockBitsAt[b] : ~uint64_t(0);
        }
        for (uint32_t b = count; b < m_SpreadLanes.m_Blocks; ++b) {
          job.m_BlockDelta[b] = kNoBlock;
          job.m_BlockBitsAt[b] = nullptr;
          job.m_BlockBits[b] = ~uint64_t(0);
        }
        m_SpreadLanes.m_Blocks = count;
        lanes = lanes && base != nullptr;
        job.m_Below = kNoBlock;
        if (lanes && below != nullptr) {
          const ptrdiff_t at = (Address(below) - Address(base)) / 8;
          if (at <= most && at >= -most) job.m_Below = int32_t(at);
        }
      }
      if (lanes) {
        const uint32_t first = m_SpreadOffsets.m_First[band];
        const int32_t* const offsetColumns = m_SpreadOffsets.m_Column.data() + first;
        const int32_t* const offsetRows = m_SpreadOffsets.m_Row.data() + first;
        const float* const offsetF = m_SpreadOffsets.m_F.data() + first;
        const float* const offsetD2 = m_SpreadOffsets.m_D2.data() + first;
        job.m_Columns = offsetColumns;
        job.m_Rows = offsetRows;
        job.m_F = offsetF;
        job.m_D2 = offsetD2;
        job.m_Count = m_SpreadOffsets.m_First[band + 1] - first;
        job.m_Column = ni;
        job.m_Row = nj;
        job.m_ColMin = colMin;
        job.m_RowMin = rowMin;
        job.m_ColRange = uint32_t(colMax) - uint32_t(colMin);
        job.m_RowRange = uint32_t(rowMax) - uint32_t(rowMin);
        job.m_Log2 = log2;
        job.m_Mask = mask;
        job.m_C0 = int32_t(c0);
        job.m_R0 = int32_t(r0);
        job.m_BlockColumns = int32_t(blockColumns);
        job.m_Base = base;
        job.m_Heats = heats;
        job.m_NumHeats = numHeats;
        job.m_R2 = R2;
        job.m_InverseR2 = inverseR2;
        job.m_Z = nz;
        job.m_ZSlope = zSlope;
        job.m_Convection = conv;
        job.m_Depth = depth;
        job.m_Reach = r;
        job.m_Lee = lee;
        job.m_OneMinusLee = oneMinusLee;
        job.m_Intensity = intensity;
        job.m_Burnt = burnt;
        job.m_Cap = cap;
        job.m_Evaporation = evaporation;
        job.m_Ambient = ambient;
        uint32_t* const masks = m_SpreadLanes.m_Masks.data();
        int32_t* const offsets = m_SpreadLanes.m_Offsets.data();
        int32_t* const places = m_SpreadLanes.m_Nodes.data();
        float* const shares = m_SpreadLanes.m_Shares.data();
        uint32_t* const bits = m_SpreadLanes.m_Bits.data();
        const SpreadLaneResult result{
            masks, offsets, places, shares, m_SpreadLanes.m_D2.data(), m_SpreadLanes.m_F.data(), bits};
        const uint32_t looked = PackSpreadLanes(m_SpreadLanes.m_Path, job, result);
        // A few candidates are visited one by one: the lanes would read and turn
        // 16 nodes for them. A node the visit leaves passable is passed by from
        // then on, as the lanes would have it.
        const bool few = looked <= kFewSpreadCandidates;
        if (few) {
          for (uint32_t c = 0; c < looked; ++c) {
            const int32_t e = offsets[c];
            FireNode* m = reinterpret_cast<FireNode*>(Address(base) + ptrdiff_t(places[c]) * 8);
            const int32_t col = int32_t(uint32_t(ni) + uint32_t(offsetColumns[e]));
            const int32_t row = int32_t(uint32_t(nj) + uint32_t(offsetRows[e]));
            visit(m, {offsetF[e], offsetD2[e]}, col, row, 0);
            if (m->m_Canopy) {
              visit(m->m_Canopy, {offsetF[e], offsetD2[e]}, col, row, 1);
            } else if (m != below && SpreadPassesBy(*m)) {
              if (uint64_t* word = job.m_BlockBitsAt[bits[c] >> 8])
                *word &= ~(uint64_t(1) << (bits[c] & 63u));
            }
          }
        } else {
          HeatSpreadLanes(m_SpreadLanes.m_Path, job, result, looked);
        }
#if defined(VN_CHECKS)
        CheckSpreadBits(job);
#endif
        for (uint32_t g = 0; !few && g < (looked + kSpreadLanes - 1) / kSpreadLanes; ++g) {
          const uint32_t heated = masks[g] & 0xFFFFu, canopies = masks[g] >> 16;
          for (uint32_t lanesLeft = heated | canopies; lanesLeft != 0; lanesLeft &= lanesLeft - 1) {
            const uint32_t lane = uint32_t(__builtin_ctz(lanesLeft));
            const uint32_t c = g * kSpreadLanes + lane;
            const int32_t e = offsets[c];
            FireNode* m = reinterpret_cast<FireNode*>(Address(base) + ptrdiff_t(places[c]) * 8);
            const int32_t col = int32_t(uint32_t(ni) + uint32_t(offsetColumns[e]));
            const int32_t row = int32_t(uint32_t(nj) + uint32_t(offsetRows[e]));
            if ((heated >> lane) & 1u) {
              if (!m->IsListed()) pending.push_back({col, row, 0, m});
              if (m == below) fallout += shares[c];
            }
            if ((canopies >> lane) & 1u) visit(m->m_Canopy, {offsetF[e], offsetD2[e]}, col, row, 1);
          }
        }
      } else {
        // Column after column; a column's run is cut where it crosses into the
        // next container row. (The table's terms of a column start at termsAt.)
        ptrdiff_t termsAt = ptrdiff_t(colFirst - ni + half) * side + half - nj;
        for (int32_t col = colFirst; col <= colLast; ++col, termsAt += side) {
          int32_t lo, hi;
          rowSpan(col - ni, lo, hi);
          lo = std::max(lo + nj, rowMin);
          hi = std::min(hi + nj, rowMax);
          if (lo > hi) continue;
          const uint32_t cc = uint32_t(col >> log2);
          const SpreadTerm* terms = table ? tableTerms + termsAt : nullptr;
          FireNode* const* blockColumn = blocks + (cc - c0);
          const size_t columnSlot = CFireNodeContainer::NodeSlot(uint32_t(col & mask), 0, uint32_t(dims));
          for (int32_t row = lo; row <= hi;) {
            const uint32_t cr = uint32_t(row >> log2);
            const int32_t end = std::min(hi, int32_t(cr << log2) + mask);
            FireNode* m = noted ? blockColumn[size_t(cr - r0) * blockColumns]
                                : containers[size_t(cr) * containersX + cc].GetNodes();
            if (m == nullptr) {
              row = end + 1;
              continue;
            }
            m += columnSlot + uint32_t(row & mask);
            if (table) {
              for (; row <= end; ++row, ++m) {
                visit(m, terms[row], col, row, 0);
                if (m->m_Canopy) visit(m->m_Canopy, terms[row], col, row, 1);
              }
            } else {
              for (; row <= end; ++row, ++m) {
                const SpreadTerm term = SpreadTermAt(m->m_Position.x - nx, m->m_Position.y - ny);
                visit(m, term, col, row, 0);
                if (m->m_Canopy) visit(m->m_Canopy, term, col, row, 1);
              }
            }
          }
        }
      }
    }

    if (!pending.empty()) {
      // The order of the box's node list: container columns, container
      // rows, node columns, node rows, ground before canopy.
      std::sort(pending.begin(), pending.end(),
                [log2](const PendingActivation& a, const PendingActivation& b) {
                  const int32_t ca = a.m_Column >> log2, cb = b.m_Column >> log2;
                  if (ca != cb) return ca < cb;
                  const int32_t ra = a.m_Row >> log2, rb = b.m_Row >> log2;
                  if (ra != rb) return ra < rb;
                  if (a.m_Column != b.m_Column) return a.m_Column < b.m_Column;
                  if (a.m_Row != b.m_Row) return a.m_Row < b.m_Row;
                  return a.m_Layer < b.m_Layer;
                });
      for (const PendingActivation& p : pending) ActivateNode(p.m_Node);
      pending.clear();
    }
  }

  if (below != nullptr && fuel != nullptr) {
    const float a = std::min(1.0f, fuel->FalloutFactor - fallout);
    if (a > 0.0f) HeatNode(below, a * burnt, cap);
  }
}

// Every node of the blocks (all of whose bits are clear) but one may be passed by.
void CFireMatrix::CheckSpreadBlocks(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1,
                                    const FireNode* except) const {
  for (uint32_t cr = r0; cr <= r1; ++cr) {
    for (uint32_t cc = c0; cc <= c1; ++cc) {
      CFireNodeContainer& container = m_Containers[size_t(cr) * m_ContainersX + cc];
      const FireNode* nodes = container.GetNodes();
      if (nodes == nullptr && container.GetOwner() != nullptr) {
        DebugPrintf("CFireMatrix: the spread passed by block (%u, %u), whose nodes are not made\n", cc, cr);
        std::abort();
      }
      const uint32_t count =
          nodes != nullptr ? uint32_t(m_Constants->Node.ContainerDims * m_Constants->Node.ContainerDims) : 0u;
      for (uint32_t slot = 0; slot < count; ++slot) {
        if (nodes + slot != except && !SpreadPassesBy(nodes[slot])) {
          DebugPrintf("CFireMatrix: the spread passed by block (%u, %u), whose node %u counts\n", cc, cr,
                      slot);
          std::abort();
        }
      }
    }
  }
}

// A node whose visit would count, left with a clear spread bit (a field
// written without MarkForSpread), would silently miss its heat from then on.
void CFireMatrix::CheckSpreadBits(const SpreadLaneJob& job) const {
  for (uint32_t e = 0; e < job.m_Count; ++e) {
    if (!(job.m_D2[e] < job.m_R2)) continue;
    const int32_t col = job.m_Column + job.m_Columns[e], row = job.m_Row + job.m_Rows[e];
    if (uint32_t(col - job.m_ColMin) > job.m_ColRange || uint32_t(row - job.m_RowMin) > job.m_RowRange)
      continue;
    const int32_t block =
        ((col >> job.m_Log2) - job.m_C0) + ((row >> job.m_Log2) - job.m_R0) * job.m_BlockColumns;
    if (job.m_BlockDelta[block] == kNoBlock) continue;
    const int32_t slot = ((col & job.m_Mask) << job.m_Log2) + (row & job.m_Mask);
    if ((job.m_BlockBits[block] >> (slot & 63)) & 1u) continue;
    const int32_t place = job.m_BlockDelta[block] + slot * 8;
    if (place == job.m_Below) continue;
    const auto* m = reinterpret_cast<const FireNode*>(job.m_Base + ptrdiff_t(place) * 8);
    if (!SpreadPassesBy(*m)) {
      DebugPrintf("CFireMatrix: the spread passed by the node at (%d, %d), whose visit counts\n", col, row);
      std::abort();
    }
  }
}
