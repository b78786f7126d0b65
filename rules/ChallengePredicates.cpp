/*
 * Measures the running challenge for its stage transitions. Each Evaluate fetches its figure
 * through the current level, reads the bounds out of the parameter value and lets RangeTest
 * answer; the matching GetParamDef supplies the type that describes that value. When the level,
 * fire, rules or unit is missing, the figure is 0 and is still tested, so a range that includes 0
 * passes. A null parameter value answers 0.
 */
#include "rules/ChallengePredicates.h"

#include <memory>

#include "core/math/Box.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "fire/FireMatrix.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "units/AIManager.h"
#include "units/VNUnit.h"

namespace {

// Members are added in the order of IntervalParams, through which the values are read;
// RegisterRecordType checks the total size but not the order. Later calls get the type already
// registered.
CParamDef* IntervalType() {
  return RegisterRecordType("Interval", sizeof(IntervalParams), [](CMultiParamDef& t) {
    t.AddParam(FindParamType("Number"), "LowerRange");
    t.AddParam(FindParamType("Number"), "UpperRange");
  });
}

CParamDef* FireRegionTestType() {
  // Both member types are fetched before the record is built, since RegisterRecordType refuses a
  // record with a missing member type.
  CParamDef* interval = IntervalType();
  CParamDef* fuel = FindParamType("FuelType");
  if (fuel == nullptr) {
    // The world names the fuels; without it the member keeps its place.
    auto made = std::make_unique<CEnumParamDef>();
    made->SetName("FuelType");
    // The manager owns the type only if it accepts it; otherwise made frees it, fuel stays null
    // and the record is refused.
    if (CParamManager* manager = GetParamManager(); manager != nullptr && manager->Register(made.get()))
      fuel = made.release();
  }
  // The region's 24 bytes, the range's 8, the flag's 1 and the filter's 4 make 37: the struct is
  // packed, so no padding follows the flag.
  return RegisterRecordType("FireRegionTest", sizeof(FireRegionTestParams),
                            [interval, fuel](CMultiParamDef& t) {
                              t.AddParam(FindParamType("Box"), "Region");
                              t.AddParam(interval, "TestRange");
                              t.AddParam(FindParamType("Boolean"), "UseFuelTypeFilter");
                              t.AddParam(fuel, "FuelTypeFilter");
                            });
}

float IntervalTest(float v, const void* value) {
  if (value == nullptr) return 0.0f;
  const auto range = LoadBlock<IntervalParams>(value);
  return RangeTest(v, range.LowerRange, range.UpperRange);
}

CFireMatrix* Fire() {
  CVarnholtLevel* level = GetVarnholtLevel();
  return level != nullptr ? level->GetFire() : nullptr;
}

float RegionTest(const void* value, bool burnt) {
  CFireMatrix* fire = Fire();
  if (value == nullptr) return 0.0f;
  const auto p = LoadBlock<FireRegionTestParams>(value);
  const CBox box(C3DVector(p.Region[0], p.Region[1], p.Region[2]),
                 C3DVector(p.Region[3], p.Region[4], p.Region[5]));
  // With the filter off, -1 is passed in place of a fuel type.
  const int32_t fuel = p.UseFuelTypeFilter != 0 ? p.FuelTypeFilter : -1;
  float v = 0.0f;
  if (fire != nullptr)
    v = burnt ? fire->GetAmountBurntInRegion(box, fuel) : fire->GetFireIntensityInRegion(box, fuel);
  return RangeTest(v, p.TestRange.LowerRange, p.TestRange.UpperRange);
}

}  // namespace

// Takes the bounds in either order. With a = 10 and b = 2, v = 5 passes the first test; with a = 2
// and b = 10 it fails that one, is not below a, and passes on v <= b. A NaN fails every comparison
// and gives 0.
float RangeTest(float v, float a, float b) {
  if (v <= a && v >= b) return 1.0f;
  if (v < a) return 0.0f;
  return v <= b ? 1.0f : 0.0f;
}

// Finds the timer through the level's challenge logic and leaves the context unused.
float CStageTimerPredicate::Evaluate(void* context, void* value) {
  (void)context;
  CVarnholtLevel* level = GetVarnholtLevel();
  CChallengeLogic* logic = level != nullptr ? level->GetChallengeLogic() : nullptr;
  return IntervalTest(logic != nullptr ? logic->GetStageTimer() : 0.0f, value);
}

CParamDef* CStageTimerPredicate::GetParamDef() {
  return IntervalType();
}

float CFireIntensityPredicate::Evaluate(void* context, void* value) {
  (void)context;
  CFireMatrix* fire = Fire();
  return IntervalTest(fire != nullptr ? fire->GetTotalFireIntensity() : 0.0f, value);
}

CParamDef* CFireIntensityPredicate::GetParamDef() {
  return IntervalType();
}

float CFireIntensityInRegionPredicate::Evaluate(void* context, void* value) {
  (void)context;
  return RegionTest(value, false);
}

CParamDef* CFireIntensityInRegionPredicate::GetParamDef() {
  return FireRegionTestType();
}

float CAmountBurntInRegionPredicate::Evaluate(void* context, void* value) {
  (void)context;
  return RegionTest(value, true);
}

CParamDef* CAmountBurntInRegionPredicate::GetParamDef() {
  return FireRegionTestType();
}

float CAreaScorchedPredicate::Evaluate(void* context, void* value) {
  (void)context;
  CFireMatrix* fire = Fire();
  // The bounds are compared with a hundredth of the fire's figure: 2500 is tested as 25.
  return IntervalTest(fire != nullptr ? fire->GetAreaScorched() * 0.01f : 0.0f, value);
}

CParamDef* CAreaScorchedPredicate::GetParamDef() {
  return IntervalType();
}

// A stored upper bound of -1 turns into 4294967295 and so sets no practical limit.
float CUnitsLostPredicate::Evaluate(void* context, void* value) {
  (void)context;
  if (value == nullptr) return 0.0f;
  CVarnholtLevel* level = GetVarnholtLevel();
  CGameLogic* rules = level != nullptr ? level->GetGameLogic() : nullptr;
  const float lost = rules != nullptr ? float(rules->GetUnitsLost()) : 0.0f;
  const auto range = LoadBlock<IntegerIntervalParams>(value);
  // The bounds are unsigned counts.
  return RangeTest(lost, float(uint32_t(range.LowerRange)), float(uint32_t(range.UpperRange)));
}

CParamDef* CUnitsLostPredicate::GetParamDef() {
  return RegisterRecordType("IntegerInterval", sizeof(IntegerIntervalParams), [](CMultiParamDef& t) {
    t.AddParam(FindParamType("Integer"), "LowerRange");
    t.AddParam(FindParamType("Integer"), "UpperRange");
  });
}

float CUnitHealthPredicate::Evaluate(void* context, void* value) {
  (void)context;
  if (value == nullptr) return 0.0f;
  const auto p = LoadBlock<UnitHealthParams>(value);
  CVarnholtLevel* level = GetVarnholtLevel();
  // An alias that finds no unit counts as health 0: a range of 0 to 0.2 then passes, even if the
  // unit has not been made yet.
  CVNUnit* unit = level != nullptr ? level->FindUnitByAlias(p.Alias, false) : nullptr;
  const float health = unit != nullptr ? unit->GetCondition() : 0.0f;
  return RangeTest(health, p.HealthCheckRange.LowerRange, p.HealthCheckRange.UpperRange);
}

CParamDef* CUnitHealthPredicate::GetParamDef() {
  CParamDef* interval = IntervalType();
  return RegisterRecordType("UnitHealth", sizeof(UnitHealthParams), [interval](CMultiParamDef& t) {
    t.AddParam(FindParamType("String"), "Alias", "Name assigned to the unit on creation");
    t.AddParam(interval, "HealthCheckRange", "1 is full health. Zero is Death.");
  });
}

// Each unique_ptr hands its predicate over to the manager.
void RegisterChallengePredicates(CAIManager* manager) {
  if (manager == nullptr) return;
  manager->RegisterPredicateType(std::make_unique<CStageTimerPredicate>());
  manager->RegisterPredicateType(std::make_unique<CFireIntensityPredicate>());
  manager->RegisterPredicateType(std::make_unique<CFireIntensityInRegionPredicate>());
  manager->RegisterPredicateType(std::make_unique<CAmountBurntInRegionPredicate>());
  manager->RegisterPredicateType(std::make_unique<CAreaScorchedPredicate>());
  manager->RegisterPredicateType(std::make_unique<CUnitsLostPredicate>());
  manager->RegisterPredicateType(std::make_unique<CUnitHealthPredicate>());
}
