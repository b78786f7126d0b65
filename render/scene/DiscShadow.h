#pragma once
// The disc shadow of an instance: a textured square on the ground under the
// instance (or one of its joints), sized by the instance's bounds and
// coloured by the first shadow-casting light that reaches it.
//
// Which lights reach an instance and what colour their shadow takes belong
// to the lighting code, which sits above this library and registers its
// answers. Until it does, no light is known to cast a shadow, and the colour
// of a caster is its ground shadow colour: the light's colour times |z| of
// its direction times the default shadow intensity 0.75.

#include <cstdint>

class CLight;
class CMeshInstance;
class CPatchChild;
class CRenderContext;

struct CShadowCaster {
  const CLight* m_pLight = nullptr;
  // The light's value at the instance when it was last computed.
  float m_Value = 0.0f;
};

// The first shadow-casting light of the instance's cached light state; false
// when there is none.
using ShadowCasterQuery = bool (*)(const CMeshInstance& instance, CShadowCaster& out);
// The shadow colour (red, green, blue in 0..1) of the instance for the light.
using ShadowColourQuery = void (*)(float out[3], const CMeshInstance& instance, const CLight& light,
                                   float value, const CRenderContext& context);
// The answers the scene's host gives (SceneHost.h); null where the built-in
// one applies.
ShadowCasterQuery GetDiscShadowCasterQuery();
ShadowColourQuery GetDiscShadowColourQuery();

// The disc shadow of the instance, centred under the joint's world position
// (the instance's with joint -1), on the ground of the patch tree (or the
// flat ground without one).
void DrawDiscShadow(CRenderContext& context, const CPatchChild* ground, CMeshInstance& instance,
                    int32_t joint);
