#pragma once
// A level's weather: the wind controller, made the current weather (the one
// GetWeather answers) while the level holds it.

#include "fire/WindController.h"
#include "framework/level/LevelWeather.h"

class CFireLevelWeather : public CLevelWeather {
 public:
  CFireLevelWeather();
  ~CFireLevelWeather() override;
  CFireLevelWeather(const CFireLevelWeather&) = delete;
  CFireLevelWeather& operator=(const CFireLevelWeather&) = delete;

  void Tick(float seconds) override;
  float GetNormalisedWindStrength() const override;
  CWindController* GetWindController() override { return &m_Controller; }

 private:
  CWindController m_Controller;
};
