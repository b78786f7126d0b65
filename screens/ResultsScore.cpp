/*
 * Turns the state of a finished level into a weighted score and a pass mark. GatherScoreInputs
 * reads money, losses, fire and structures into a plain ScoreInputs, and Compute works from that
 * and the level's ResultsParams alone, without touching the world. Money, fuel classes and area
 * are each reduced to a ratio from 0 to 1 before weighting, while structures and lives are
 * weighted by their count. Compute resets its totals first, so it can be run again on the same
 * object.
 */
#include "screens/ResultsScore.h"

#include <algorithm>

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "rules/GameLogic.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtLevel.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"

namespace {

float Clamp01(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

// The input lists may differ in length; a fuel type beyond the end of one counts as 0 there.
float At(const std::vector<float>& values, size_t i) {
  return i < values.size() ? values[i] : 0.0f;
}

}  // namespace

int32_t CResultsScore::ClassOfFuelType(int32_t fuelType) {
  switch (fuelType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 9:
    case 10:
      return kLightFuels;
    case 4:
    case 6:
    case 13:
      return kYoungTrees;
    case 7:
    case 8:
      return kMatureTrees;
    // Fuel types outside the three classes give -1, which Compute skips, so they add to neither
    // burnt nor total.
    default:
      return -1;
  }
}

float CResultsScore::ClassWeight(const ResultsParams& params, int32_t fuelClass) {
  switch (fuelClass) {
    case kLightFuels:
      return params.JunkFuelsWeight;
    case kYoungTrees:
      return params.SmallTreesWeight;
    case kMatureTrees:
      return params.LargeTreesWeight;
    default:
      return 0.0f;
  }
}

void CResultsScore::Compute(const ResultsParams& params, const ScoreInputs& in) {
  const bool simulated = params.SimulateMaxPercentBurned != 0;
  const bool weighBurnt = params.WeighPercentBurned != 0;
  m_Score = params.BaseScore;

  m_MoneyGiven = in.moneyGiven;
  m_MoneyLeft = in.moneyLeft;
  // Given 1000 with 250 left, the ratio is 0.25; overspending clamps to 0, and a level that grants
  // nothing also gets 0 instead of a division by zero.
  m_UnspentRatio = m_MoneyGiven > 0.0f ? Clamp01(m_MoneyLeft / m_MoneyGiven) : 0.0f;
  m_ResourcesScore = params.ResourcesWeight * m_UnspentRatio;
  m_Score += m_ResourcesScore;

  for (FuelClassScore& fuelClass : m_Classes) fuelClass = FuelClassScore();
  const size_t types = std::max(in.burnt.size(), in.fuelAmount.size());
  for (size_t i = 0; i < types; ++i) {
    const int32_t fuelClass = ClassOfFuelType(static_cast<int32_t>(i));
    if (fuelClass < 0) continue;
    FuelClassScore& c = m_Classes[fuelClass];
    c.burnt += At(in.burnt, i);
    if (!simulated) {
      c.total += At(in.fuelAmount, i);
    } else {
      // What had already burnt at the start is taken off both sides, so the ratio compares the
      // fire since then with the simulated fire since then.
      c.burnt -= At(in.startBurnt, i);
      c.total += At(in.simulatedBurnt, i) - At(in.startBurnt, i);
    }
  }
  for (int32_t i = 0; i < kFuelClassCount; ++i) {
    FuelClassScore& c = m_Classes[i];
    c.ratio = c.total > 0.0f ? Clamp01(c.burnt / c.total) : 0.0f;
    // The ratio is flipped when burning is not what earns points: 0.25 burnt becomes 0.75. A class
    // with no fuel has ratio 0 and so flips to 1, receiving its full weight.
    if (!weighBurnt) c.ratio = 1.0f - c.ratio;
    c.score = ClassWeight(params, i) * c.ratio;
    m_Score += c.score;
  }

  m_StructuresBurnt = in.structuresBurnt;
  m_StructuresScore = static_cast<float>(m_StructuresBurnt) * params.StructuresWeight;
  m_Score += m_StructuresScore;
  m_LivesLost = in.livesLost;
  m_LivesScore = static_cast<float>(m_LivesLost) * params.UnitsLostWeight;
  m_Score += m_LivesScore;

  m_AreaScorched = in.areaScorched;
  if (!simulated) {
    m_AreaTotal = in.boundsArea;
  } else {
    // The floor of 0 also keeps the clamp below valid, since its upper bound may not fall under
    // its lower one. With simulated 50, start 10 and scorched 20, the total is 40 and the scorched
    // area 10, a ratio of about 0.25.
    m_AreaTotal = std::max(in.simulatedArea - in.startArea, 0.0f);
    m_AreaScorched = std::clamp(m_AreaScorched - in.startArea, 0.0f, m_AreaTotal);
  }
  // The small addend keeps the division defined when the total area is 0.
  m_AreaRatio = Clamp01(m_AreaScorched / (m_AreaTotal + 0.0001f));
  if (!weighBurnt) m_AreaRatio = 1.0f - m_AreaRatio;
  m_AreaScore = params.AcresScorchedWeight * m_AreaRatio;
  m_Score += m_AreaScore;

  // A score exactly equal to kPassingScore passes.
  m_Passed = m_Score >= kPassingScore ? 1 : 0;
}

ScoreInputs GatherScoreInputs(CVarnholtLevel* level) {
  ScoreInputs in;
  if (level == nullptr) return in;
  if (CGameLogic* logic = level->GetGameLogic()) {
    in.moneyGiven = logic->GetTotalGranted();
    in.moneyLeft = logic->GetMoney();
    // A negative count is raised to 0 before the cast, which would otherwise wrap it to a huge
    // unsigned number.
    in.livesLost = static_cast<uint32_t>(std::max(logic->GetUnitsLost(), 0));
    const SimStatsRecord& stats = logic->GetSimStats();
    in.simulatedBurnt.assign(std::begin(stats.FuelTypeBurnt), std::end(stats.FuelTypeBurnt));
    in.startBurnt.assign(std::begin(stats.EarlyFuelTypeBurnt), std::end(stats.EarlyFuelTypeBurnt));
    in.simulatedArea = stats.AreaScorched;
    in.startArea = stats.EarlyAreaScorched;
  }
  if (CFireMatrix* fire = level->GetFire()) {
    const CBox& box = fire->GetGridBox();
    const FireConstants* constants = fire->GetConstants();
    // Without constants there are no types to ask about, so both lists stay empty and Compute
    // reads them as zeros.
    const uint32_t types = constants != nullptr ? constants->Fuels.m_Count : 0;
    in.burnt.resize(types);
    in.fuelAmount.resize(types);
    for (uint32_t i = 0; i < types; ++i) {
      in.burnt[i] = fire->GetAmountBurntInRegion(box, static_cast<int32_t>(i));
      in.fuelAmount[i] = fire->GetFuelAmountInBox(box, static_cast<int32_t>(i));
    }
    in.areaScorched = fire->GetAreaScorched() * 0.01f;
    // Scorched and bounds area carry the same 0.01 factor, so it cancels in their ratio; change
    // both together.
    in.boundsArea = (box.max.x - box.min.x) * (box.max.y - box.min.y) * 0.01f;
  }
  for (uint32_t id : level->GetStructureList()) {
    const CVNStructure* structure = CUnitLevel::GetStructure(id);
    // Any damage above 0 counts the structure as burnt in full, and ids that no longer resolve to
    // a structure are passed over.
    if (structure != nullptr && structure->GetDamage() > 0.0f) ++in.structuresBurnt;
  }
  return in;
}
