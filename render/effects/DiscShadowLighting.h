#pragma once
// The lighting code's answers for the scene's disc shadows: which light of
// an instance's cached light state casts its shadow, and the colour that
// shadow takes. The engine registers them at start-up.

class CLight;
class CMeshInstance;
class CRenderContext;
struct CShadowCaster;

// The first light of the instance's cached light state that casts ground
// shadows; false without a light state or such a light. No per-light values
// are cached yet, so the value is the light's intensity.
bool FindDiscShadowCaster(const CMeshInstance& instance, CShadowCaster& out);

// The ground shadow colour of the light: its colour times |z| of its
// direction times the program-wide shadow intensity (SetShadowIntensity).
// The fog of the environment does not tint it yet.
void ComputeDiscShadowColour(float out[3], const CMeshInstance& instance, const CLight& light, float value,
                             const CRenderContext& context);

void RegisterDiscShadowLighting();
