#pragma once
// What a level asks of its weather: a tick per level tick, the normalised
// wind strength that the game-world trigger 1000 reports, the wind
// controller that the fire reads, its two wind layers that the renderer's
// swaying foliage reads, and the precipitation drawing. The weather
// belongs to the fire and weather code above the framework; a level gets its
// weather from the world's CreateLevelWeather, and has none in the
// framework's own world.

#include <cstdint>

#include "render/device/RenderEnvironment.h"

class CRenderContext;
class CWindController;

class CLevelWeather {
 public:
  virtual ~CLevelWeather() = default;
  virtual void Tick(float seconds) = 0;
  virtual float GetNormalisedWindStrength() const = 0;
  virtual CWindController* GetWindController() = 0;
  // Layer 0 or 1 of the wind controller; the defaults when it has none.
  virtual CRenderWindLayer GetWindLayer(int32_t index) const {
    (void)index;
    return CRenderWindLayer();
  }
  virtual void RenderPrecipitation(CRenderContext* context) = 0;
};
