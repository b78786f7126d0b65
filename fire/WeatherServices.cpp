/*
 * Measures the wind vector against a fixed normaliser, so a length of 3 gives 2; the other two
 * functions do nothing.
 */
#include "fire/WeatherServices.h"

#include <cmath>

#include "fire/WindController.h"

void TickWindController(CWindController&, float) {}

float GetNormalisedWindStrength(const CWindController& weather) {
  const C3DVector& wind = weather.GetWindVector();
  return std::sqrt(wind.x * wind.x + wind.y * wind.y + wind.z * wind.z) / kWindNormaliser;
}

void RenderPrecipitation(CWindController&, CRenderContext*) {}
