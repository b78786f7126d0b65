#pragma once
// The unit type of the benchmarks' walking crews: a silent unit of the given
// mesh that walks at 4 m/s and stands any heat.

#include <cstdint>

#include "units/UnitConstDef.h"

namespace vnbench {

inline UnitConstants BenchCrew(int32_t mesh) {
  UnitConstants crew{};
  crew.Name = const_cast<char*>("Crew");
  crew.MeshFilename = mesh;
  crew.SelectSoundFilename = crew.MoveSoundFilename = crew.LoadingSoundFilename = -1;
  crew.MaxTravelSpeed = 4.0f;
  crew.Acceleration = 8.0f;
  crew.TurnRate = 6.0f;
  crew.LowEnergyActionScalar = 1.0f;
  crew.HeatEnergyArmor = 1000.0f;
  return crew;
}

}  // namespace vnbench
