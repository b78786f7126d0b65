/*
 * Registers the member wind controller as the level's weather and passes ticks and wind queries to
 * free functions.
 */
#include "fire/FireLevelWeather.h"

#include "fire/WeatherServices.h"

CFireLevelWeather::CFireLevelWeather() {
  SetWeather(&m_Controller);
}

CFireLevelWeather::~CFireLevelWeather() {
  // Weather set by someone else since construction is left alone.
  if (GetWeather() == &m_Controller) SetWeather(nullptr);
}

void CFireLevelWeather::Tick(float seconds) {
  TickWindController(m_Controller, seconds);
}

float CFireLevelWeather::GetNormalisedWindStrength() const {
  // Without the leading :: the name would find this member, which takes no argument.
  return ::GetNormalisedWindStrength(m_Controller);
}
