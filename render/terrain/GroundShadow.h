#pragma once
// Ground shadows of objects standing on the terrain: the object is squashed
// onto the horizontal plane through its origin along the light's direction
// and drawn in one colour into a section texture. The same downward shear
// tells terrain edits which ground an object's shadow covers.

#include <cstdint>

#include "core/math/Orientation.h"

class CLight;
class CMeshInstance;
class CRenderContext;

// Below this downward share a light is too flat (or points up) to cast a
// ground shadow.
inline constexpr float kMinShadowFall = 0.01f;
// Intensity of a light a cached light state holds no record of.
inline constexpr float kUnrecordedShadowIntensity = 0.5f;

// The shear that moves a point sideways by its height along direction d:
// identity plus third rotation row (d.x / -d.z, d.y / -d.z, 1). False (and
// the identity) when d does not point downward by more than kMinShadowFall.
bool MakeShadowShear(COrientation& out, const C3DVector& direction);

// The direction a light casts along onto an object at `objectPosition`:
// a directional light its first world axis, a point or spot light the line
// from the light to the object. False for other kinds of light.
bool GetShadowCastDirection(const CLight& light, const C3DVector& objectPosition, C3DVector& direction);

// The object's transform flattened along a direction that falls: each
// rotation row r becomes (r.x + dx r.z, r.y + dy r.z, 0), the position kept.
// False (transform untouched) when the direction does not fall.
bool FlattenAlongLight(COrientation& transform, const C3DVector& direction);

// The intensity a cached light state records for the light, or
// kUnrecordedShadowIntensity when it has no record (null).
inline float GetRecordedShadowIntensity(const float* recorded) {
  return recorded != nullptr ? *recorded : kUnrecordedShadowIntensity;
}

// The shadow colour word (alpha 255) of a light's ground-shadow colour
// (three components 0..1) at an intensity.
uint32_t MakeGroundShadowColour(const float shadowColour[3], float intensity);

// Draws the instance's ground shadow for the light into the context's
// current target: squashed along the light onto the plane through its
// origin, at its coarsest detail, in the light's ground-shadow colour times
// its strength at the mesh's centre (the renderer's fog colour, in which
// the compositor's shadow pass draws). Nothing for a light without
// kLightFlagShadows or one that does not fall onto the object. The
// instance is left as it was, but it ends not receiving lights.
void DrawGroundObject(CRenderContext* context, const CLight* light, CMeshInstance* instance);
