#pragma once
// The unfought run of a challenge: fixed steps of its challenge tick,
// weather and fire (no particles, no drawing), measuring the fire's
// strength throughout and its damage early on and at the end.

#include <cstdint>

#include "rules/SimStats.h"

class CFireMatrix;
class CWindController;

// One simulated step and the fire's figures after it.
class CSimulationStepper {
 public:
  virtual ~CSimulationStepper() = default;
  virtual void Step(float seconds) = 0;
  virtual float TotalIntensity() = 0;
  // Fuel burnt, area scorched x 0.01 and up to 20 per-fuel amounts (the
  // slots it does not fill stay 0).
  virtual void Measure(float& fuelBurnt, float& areaScorched, float* perFuel) = 0;
};

// The stepper of an open level: the challenge tick (when there is one), the
// weather's update and a fire tick without particles.
class CLevelSimStepper : public CSimulationStepper {
 public:
  using ChallengeTick = void (*)(void* context, float seconds);
  CLevelSimStepper(CFireMatrix* fire, CWindController* weather, ChallengeTick tick = nullptr,
                   void* context = nullptr);
  void Step(float seconds) override;
  float TotalIntensity() override;
  void Measure(float& fuelBurnt, float& areaScorched, float* perFuel) override;

 private:
  CFireMatrix* m_Fire;
  CWindController* m_Weather;
  ChallengeTick m_Tick;
  void* m_Context;
};

// Runs while the time (the sum of the earlier steps) is below the
// simulation time. The early values are taken after the first step that
// starts beyond a tenth of it; the end values after the last. Fills the
// record's measured fields and answers the largest intensity seen.
float RunLevelSimulation(CSimulationStepper& stepper, float simulationTime, SimStatsRecord& record);
