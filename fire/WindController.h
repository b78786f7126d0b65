#pragma once
// A level's weather as far as the fire reads it: the temperature, the
// precipitation and the wind. The weather's own animation, forecasts and
// precipitation particles are not built yet; until they are, whoever owns the
// weather sets these values directly.

#include <cstdint>

#include "core/math/3DVector.h"

class CWindController {
 public:
  // The wind's direction scaled by its strength and speed scale.
  const C3DVector& GetWindVector() const { return m_WindVector; }
  float GetWindStrength() const { return m_WindStrength; }
  float GetTemperature() const { return m_Temperature; }
  // 0 for none; k selects the k-th precipitation system.
  int32_t GetPrecipType() const { return m_PrecipType; }
  float GetPrecipStrength() const { return m_PrecipStrength; }

  void SetWind(const C3DVector& vector, float strength) {
    m_WindVector = vector;
    m_WindStrength = strength;
  }
  void SetTemperature(float degrees) { m_Temperature = degrees; }
  void SetPrecipitation(int32_t type, float strength) {
    m_PrecipType = type;
    m_PrecipStrength = strength;
  }

 private:
  C3DVector m_WindVector;
  float m_WindStrength = 0.0f;
  float m_Temperature = 25.0f;
  int32_t m_PrecipType = 0;
  float m_PrecipStrength = 0.0f;
};

// The current level's weather, null without a level. It stands for the
// world's weather query until the world and its levels stand; the level that
// owns the weather sets it and clears it again.
CWindController* GetWeather();
void SetWeather(CWindController* weather);
