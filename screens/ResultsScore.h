#pragma once
// The score of a finished scenario: weighted measures of how the player did
// (money left unspent, fuel burnt by class, structures burnt, lives lost,
// area scorched) added to a base score; 8 or more passes. The measures come
// from the level once (GatherScoreInputs), so the arithmetic can be checked
// without a fire.

#include <cstdint>
#include <vector>

struct ResultsParams;
class CVarnholtLevel;

// The three scored fuel classes, in the order the results show them.
enum FuelClass : int32_t { kLightFuels = 0, kYoungTrees = 1, kMatureTrees = 2, kFuelClassCount = 3 };
inline constexpr float kPassingScore = 8.0f;

// What the score is made of, as the level has it when the scenario ends.
struct ScoreInputs {
  float moneyGiven = 0.0f;
  float moneyLeft = 0.0f;
  // Per fuel type of the fire constants: burnt over the whole fire, and the
  // amount over the fire's bounds.
  std::vector<float> burnt;
  std::vector<float> fuelAmount;
  // The unfought run's maximum and the scenario's start, per fuel type and
  // for the area scorched (x 0.01), for records that judge by the simulated
  // maximum. A type past the end counts 0.
  std::vector<float> simulatedBurnt;
  std::vector<float> startBurnt;
  float simulatedArea = 0.0f;
  float startArea = 0.0f;
  uint32_t structuresBurnt = 0;
  uint32_t livesLost = 0;
  // The fire's scorched area and the area of its bounds, both x 0.01.
  float areaScorched = 0.0f;
  float boundsArea = 0.0f;
};

struct FuelClassScore {
  float burnt = 0.0f;
  float total = 0.0f;
  float ratio = 0.0f;
  float score = 0.0f;
};

class CResultsScore {
 public:
  // The class of a fuel type index; -1 for a type that is not scored.
  static int32_t ClassOfFuelType(int32_t fuelType);
  // The weight of a class in the record.
  static float ClassWeight(const ResultsParams& params, int32_t fuelClass);

  void Compute(const ResultsParams& params, const ScoreInputs& inputs);

  float m_MoneyGiven = 0.0f;
  float m_MoneyLeft = 0.0f;
  float m_UnspentRatio = 0.0f;
  float m_ResourcesScore = 0.0f;
  FuelClassScore m_Classes[kFuelClassCount];
  uint32_t m_StructuresBurnt = 0;
  float m_StructuresScore = 0.0f;
  uint32_t m_LivesLost = 0;
  float m_LivesScore = 0.0f;
  float m_AreaScorched = 0.0f;
  float m_AreaTotal = 0.0f;
  float m_AreaRatio = 0.0f;
  float m_AreaScore = 0.0f;
  float m_Score = 0.0f;
  uint8_t m_Passed = 0;
};

// The measures of the level: its game logic's money, units lost and
// scenario statistics, its fire's burnt and standing fuel, its structures.
// What the level lacks counts 0.
ScoreInputs GatherScoreInputs(CVarnholtLevel* level);
