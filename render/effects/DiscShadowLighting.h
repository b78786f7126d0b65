#pragma once
// The lighting code's answers for the scene's disc shadows: which light of
// an instance's cached light state casts its shadow, and the colour that
// shadow takes. The program hands them to the scene's host at start-up.

class CLight;
class CMeshInstance;
class CRenderContext;
struct CShadowCaster;

// The first light of the instance's cached light state that casts ground
// shadows and still has weight; false without a light state or such a light.
// The value is the light's smoothed weight in the cache.
bool FindDiscShadowCaster(const CMeshInstance& instance, CShadowCaster& out);

// The ground shadow colour of the light: its colour times |z| of its
// direction times the program-wide shadow intensity, the caster's opacity,
// the light's cached weight (value) and the fog's fade at the caster
// (GetShadowStrengthColour).
void ComputeDiscShadowColour(float out[3], const CMeshInstance& instance, const CLight& light, float value,
                             const CRenderContext& context);
