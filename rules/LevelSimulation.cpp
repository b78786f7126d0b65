/*
 * Plays a fire forward in fixed steps and records its peak strength and damage. The run loop reads
 * the intensity after each step and measures damage twice, while the level's stepper passes these
 * calls to its fire and weather.
 */
#include "rules/LevelSimulation.h"

#include <algorithm>

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"

CLevelSimStepper::CLevelSimStepper(CFireMatrix* fire, CWindController* weather, ChallengeTick tick,
                                   void* context)
    : m_Fire(fire), m_Weather(weather), m_Tick(tick), m_Context(context) {}

void CLevelSimStepper::Step(float seconds) {
  // The fire ticks last, so it burns under the weather already updated for this step.
  if (m_Tick != nullptr) m_Tick(m_Context, seconds);
  if (m_Weather != nullptr) m_Weather->Update(seconds);
  if (m_Fire != nullptr) m_Fire->Tick(seconds, false);
}

float CLevelSimStepper::TotalIntensity() {
  return m_Fire != nullptr ? m_Fire->GetTotalFireIntensity() : 0.0f;
}

void CLevelSimStepper::Measure(float& fuelBurnt, float& areaScorched, float* perFuel) {
  // Without a fire the outputs keep the caller's values.
  if (m_Fire == nullptr) return;
  fuelBurnt = m_Fire->GetBurnedAcres();
  areaScorched = m_Fire->GetAreaScorched() * 0.01f;
  const FireConstants* k = m_Fire->GetConstants();
  // The cap keeps writes inside the caller's per-fuel slots; null constants give no fuels.
  const uint32_t fuels = std::min(k != nullptr ? GetNumFuels(*k) : 0u, kSimStatsFuelSlots);
  for (uint32_t i = 0; i < fuels; ++i) {
    perFuel[i] = m_Fire->GetAmountBurntInRegion(m_Fire->GetGridBox(), int32_t(i));
  }
}

float RunLevelSimulation(CSimulationStepper& stepper, float simulationTime, SimStatsRecord& record) {
  const float early = simulationTime * 0.1f;
  float maximum = 0.0f;
  bool earlyTaken = false;
  for (float t = 0.0f; t < simulationTime; t += kSimStep) {
    stepper.Step(kSimStep);
    maximum = std::max(maximum, stepper.TotalIntensity());
    // For a time of 100, early is 10 and the step starting at exactly 10 does not count. A run of
    // a single step starts at 0, so its early fields stay unset.
    if (!earlyTaken && t > early) {
      record.EarlyTime = early;
      record.EarlyMaxFireStrength = maximum;
      stepper.Measure(record.EarlyFuelBurnt, record.EarlyAreaScorched, record.EarlyFuelTypeBurnt);
      earlyTaken = true;
    }
  }
  stepper.Measure(record.FuelBurnt, record.AreaScorched, record.FuelTypeBurnt);
  record.MaxFireStrength = maximum;
  record.TimeStep = kSimStep;
  record.SimulatedTime = simulationTime;
  return maximum;
}
