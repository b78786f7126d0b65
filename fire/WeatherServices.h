#pragma once
// What a level asks of its weather beyond the values the fire reads: a tick
// per level tick, the normalised wind strength that the game-world trigger
// 1000 reports, and the precipitation drawing. The weather's animation and
// forecasts are not built yet: the tick changes nothing and nothing is drawn.

class CRenderContext;
class CWindController;

// The controller's normalising value at construction.
inline constexpr float kWindNormaliser = 1.5f;

void TickWindController(CWindController& weather, float seconds);
// The length of the wind vector over the normalising value.
float GetNormalisedWindStrength(const CWindController& weather);
void RenderPrecipitation(CWindController& weather, CRenderContext* context);
