#pragma once
// The conditions of a challenge's stage transitions. Each measures one value
// of the running challenge (time in the stage, fire strength overall or in
// a region, amount burnt in a region, area scorched, units lost, a named
// unit's health) and answers 1.0 when it lies between the two bounds of its
// parameter value, both ends included, in either order, else 0.0.

#include <cstdint>

#include "framework/body/AIActionScript.h"

class CAIManager;

#pragma pack(push, 1)
struct IntervalParams {
  float LowerRange;
  float UpperRange;
};
struct FireRegionTestParams {
  float Region[6];
  IntervalParams TestRange;
  uint8_t UseFuelTypeFilter;
  int32_t FuelTypeFilter;
};
struct IntegerIntervalParams {
  int32_t LowerRange;
  int32_t UpperRange;
};
struct UnitHealthParams {
  char* Alias;
  IntervalParams HealthCheckRange;
};
#pragma pack(pop)

// 1.0 when v lies between a and b (either order, ends included), else 0.0.
float RangeTest(float v, float a, float b);

class CStageTimerPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "StageTimer"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CFireIntensityPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "TotalFireIntensity"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CFireIntensityInRegionPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "RegionFireIntensity"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CAmountBurntInRegionPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "RegionAmountBurnt"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CAreaScorchedPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "TotalAreaScorched"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CUnitsLostPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "UnitsLost"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

class CUnitHealthPredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "UnitHealth"; }
  float Evaluate(void* context, void* value) override;
  CParamDef* GetParamDef() override;
};

// Registers the seven predicates with the manager, in their order.
void RegisterChallengePredicates(CAIManager* manager);
