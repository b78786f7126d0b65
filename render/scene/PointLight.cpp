/*
 * Lights points around a position, with a reach, a fade towards its end and a choice of distance
 * falloffs. SetUp fixes the radii, and DeriveRadii and UpdateBounds then bring the derived values
 * and the hierarchy's box into line. Lighting a point takes two calls in order: ComputeWeight
 * stores the fade and shadow result in m_Weight, and GetContribution multiplies it by colour and
 * angle, so both must be given the same point and transform.
 */
#include "render/scene/PointLight.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/scene/DebugDraw.h"

namespace {

// Without an explicit range a point light reaches ten times its brightest
// channel, at full weight all the way.
constexpr float kRangePerBrightness = 10.0f;
constexpr float kImplicitNearRadius = 100000.0f;

}  // namespace

CPointLight::CPointLight() {
  const float grey[3] = {10.0f, 10.0f, 10.0f};
  // Without the explicit range flag the range and near radius passed here are ignored; a
  // brightness of 10 gives a reach of 100.
  SetUp(grey, C3DVector(0.0f, 0.0f, 0.0f), kLightFlagLights, -1.0f, FLT_MAX, 2);
}

void CPointLight::DeriveRadii() {
  m_NearRadiusSq = m_NearRadius * m_NearRadius;
  m_FarRadiusSq = m_FarRadius * m_FarRadius;
  m_RadiusSqSpan = m_FarRadiusSq - m_NearRadiusSq;
  // Equal radii leave the reciprocals at 0 instead of dividing by zero.
  m_InvRadiusSqSpan = m_RadiusSqSpan > 0.0f ? 1.0f / m_RadiusSqSpan : 0.0f;
  m_InvRadiusSpan = m_FarRadius != m_NearRadius ? 1.0f / (m_FarRadius - m_NearRadius) : 0.0f;
  m_Range = m_FarRadius;
}

void CPointLight::SetUp(const float colour[3], const C3DVector& position, uint32_t flags, float range,
                        float nearRadius, uint32_t falloffMode) {
  SetUpCommon(kLightPoint, colour, flags);
  COrientation local;
  local.SetIdentity();
  local.position = position;
  SetLocalTransform(local);
  const bool explicitRange = (flags & kLightFlagExplicitRange) != 0;
  m_FarRadius = explicitRange && range > 0.0f
                    ? range
                    : kRangePerBrightness * std::max(colour[0], std::max(colour[1], colour[2]));
  // The near radius never exceeds the far one. An implicit one is cut to it unless the reach is
  // larger still, so there is no fade: colour (0.5, 2, 1) gives 20 for both.
  m_NearRadius = std::min(explicitRange ? nearRadius : kImplicitNearRadius, m_FarRadius);
  DeriveRadii();
  m_FalloffMode = falloffMode;
  UpdateBounds();
}

float CPointLight::ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                                 const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) {
  const C3DVector& lightPosition = lightTransform->position;
  const C3DVector d = point - lightPosition;
  const float distanceSq = d.Dot(d);
  float weight = 0.0f;
  if (!(distanceSq > m_FarRadiusSq)) {
    weight = 1.0f;
    if ((m_LightFlags & kLightFlagShadows) != 0 && occluders != nullptr) {
      C3DVector towards = lightPosition - point;
      const float length = FastLength(towards);
      // The fast length only tests for zero; the direction itself is scaled by the exact length.
      towards = length > 0.0f ? towards * (1.0f / towards.Length()) : C3DVector(0.0f, 0.0f, 0.0f);
      weight = TraceShadowRays(weight, point, lightPosition, towards, occluders, highQuality, rayFilter);
    }
    // The fade is linear in distance: radii 20 and 60 at distance 30 give 1 - 10 / 40 = 0.75.
    if (weight > 0.0f && distanceSq > m_NearRadiusSq)
      weight *= 1.0f - (std::sqrt(distanceSq) - m_NearRadius) * m_InvRadiusSpan;
  }
  m_Weight = weight;
  return weight;
}

C3DVector& CPointLight::GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector* point,
                                        const COrientation* lightTransform) {
  out.Set(0.0f, 0.0f, 0.0f);
  if ((m_LightFlags & kLightFlagLights) == 0 || !(m_Weight > 0.0f)) return out;
  const C3DVector v = *point - lightTransform->position;
  const float nd = normal->Dot(v);
  // The vector runs from the light to the point, so a positive product means the surface faces
  // away.
  if (nd > 0.0f) return out;
  float f = m_Weight;
  if (m_FalloffMode < 4) {
    // A point at the light itself has no direction to it: the cosine term,
    // and with it the light, is 0 there rather than 0 / 0.
    const float fast = FastLength(v);
    if (!(fast > 0.0f)) return out;
    // The product already holds one factor of distance. For a unit normal facing a light 2 units
    // away it is -2, so the default gives the full weight, mode 2 half and mode 3 about a quarter.
    // Modes from 4 up skip angle and distance.
    switch (m_FalloffMode) {
      case 2:
        f = -m_Weight * nd / v.Dot(v);
        break;
      case 3:
        f = -m_Weight * nd / (fast * fast * fast);
        break;
      default:
        f = m_Weight * -nd / fast;
        break;
    }
  }
  out.Set(m_Color[0] * f, m_Color[1] * f, m_Color[2] * f);
  return out;
}

void CPointLight::UpdateBounds() {
  // The world position has to be current before the box is built round it.
  RefreshWorld();
  const C3DVector extent(m_FarRadius, m_FarRadius, m_FarRadius);
  NotifyHierarchy(CBox(m_World.position - extent, m_World.position + extent));
}

void CPointLight::DebugDraw(CRenderContext* context) {
  if (context == nullptr) return;
  const uint32_t colour = DebugColour();
  DrawCross(*context, m_World.position, 0.5f, colour);
  DrawWireBox(*context, m_Bounds, colour);
  COrientation frame;
  frame.SetIdentity();
  frame.position = m_World.position;
  DrawWireSphere(*context, frame, m_NearRadius, colour);
  DrawWireSphere(*context, frame, m_FarRadius, colour);
}
