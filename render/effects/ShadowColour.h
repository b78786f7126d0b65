#pragma once
// The colour a light's shadow takes: the light's colour by how steeply it
// shines down, scaled by the program-wide shadow intensity; for a caster
// also by its opacity, a caller's factor (the light's cached weight) and
// how far into the fog it stands. Projected shadows, ground shadows and the
// debug object view share these.

#include "render/device/LightShadowColour.h"

class CLight;
class CMeshInstance;
class CRenderContext;

// That colour x the caster's opacity x factor x the fog's fade at the
// caster (1 without fog).
void GetShadowStrengthColour(float& r, float& g, float& b, const CMeshInstance& caster, const CLight& light,
                             float factor, const CRenderContext& context);
// The largest channel of GetShadowStrengthColour.
float GetShadowStrength(const CMeshInstance& caster, const CLight& light, float factor,
                        const CRenderContext& context);
