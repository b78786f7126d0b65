#include "fire/WindController.h"

namespace {
CWindController* s_Weather = nullptr;
}  // namespace

CWindController* GetWeather() {
  return s_Weather;
}

void SetWeather(CWindController* weather) {
  s_Weather = weather;
}
