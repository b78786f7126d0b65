/*
 * Turns a light into the shear, cast direction and colour of a ground shadow;
 * GetShadowCastDirection gives the vector along which FlattenAlongLight then squashes an object's
 * rows.
 */
#include "render/terrain/GroundShadow.h"

#include "render/device/Light.h"

bool MakeShadowShear(COrientation& out, const C3DVector& d) {
  out.SetIdentity();
  const float fall = -d.z;
  // Negated so that a NaN fall is refused too.
  if (!(fall > kMinShadowFall)) return false;
  out.rows[2].Set(d.x / fall, d.y / fall, 1.0f);
  return true;
}

bool GetShadowCastDirection(const CLight& light, const C3DVector& objectPosition, C3DVector& direction) {
  switch (light.m_Type) {
    case kLightDirectional:
      direction = light.m_World.rows[0];
      return true;
    case kLightPoint:
    case kLightSpot:
      direction = objectPosition - light.m_World.position;
      return true;
    default:
      return false;
  }
}

bool FlattenAlongLight(COrientation& transform, const C3DVector& d) {
  const float fall = -d.z;
  if (!(fall > kMinShadowFall)) return false;
  const float scale = 1.0f / fall;
  const float dx = d.x * scale;
  const float dy = d.y * scale;
  // Height becomes sideways shift: with d (1, 0, -2), row (0, 0, 1) turns into (0.5, 0, 0).
  for (C3DVector& row : transform.rows) row.Set(row.x + dx * row.z, row.y + dy * row.z, 0.0f);
  return true;
}

uint32_t MakeGroundShadowColour(const float shadowColour[3], float intensity) {
  uint32_t word = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const float value = shadowColour[i] * intensity * 255.0f;
    // Compared before the conversion so NaN and out-of-range values clamp.
    const uint32_t byte = value >= 255.0f ? 255u : (value > 0.0f ? static_cast<uint32_t>(value) : 0u);
    // Component 0 lands in bits 16-23; 0.5 at intensity 1 gives 127.
    word |= byte << (16 - 8 * i);
  }
  return word;
}
