/*
 * Lights points inside a cone around the first axis of a transform and fades them by angle and by
 * distance. SetUp holds the inputs to their ranges and derives the half angles, tangents and
 * reciprocal span that the other methods use, so it must run before them. ComputeWeight works from
 * the transform it is given, while UpdateBounds and DebugDraw use the light's own world transform.
 */
#include "render/scene/SpotLight.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

// Half of a full angle in degrees, in radians.
constexpr float kHalfDegreesToRadians = 0.0087266462f;
constexpr float kTwoPi = 6.2831855f;
// Angle steps of the cone's points that make up its box.
constexpr float kBoundsStep = 0.2f;

}  // namespace

void CSpotLight::SetUp(const float colour[3], const COrientation& orientation, float range, float nearRadius,
                       float outerDegrees, float innerDegrees, uint32_t falloffMode, uint32_t flags) {
  SetUpCommon(kLightSpot, colour, flags);
  SetLocalTransform(orientation);
  m_FarRadius = std::clamp(range, 0.0f, FLT_MAX);
  m_NearRadius = std::clamp(nearRadius, 0.0f, m_FarRadius);
  DeriveRadii();
  // A full angle of at most 179 degrees keeps the half angle under 90, where the tangent has no
  // finite value.
  const float outer = std::clamp(outerDegrees, 1.0f, 179.0f);
  const float inner = std::clamp(innerDegrees, 0.0f, outer);
  m_OuterHalfAngle = outer * kHalfDegreesToRadians;
  m_InnerHalfAngle = inner * kHalfDegreesToRadians;
  m_ConeSpan = m_OuterHalfAngle - m_InnerHalfAngle;
  // Equal angles leave no span to divide by. ComputeWeight then cannot reach its fading branch,
  // and the cone has a hard edge.
  if (m_ConeSpan > 0.0f) m_InvConeSpan = 1.0f / m_ConeSpan;
  m_TanOuter = std::tan(m_OuterHalfAngle);
  m_TanInner = std::tan(m_InnerHalfAngle);
  m_OuterCone = 2.0f * m_OuterHalfAngle;
  m_InnerCone = 2.0f * m_InnerHalfAngle;
  m_FalloffMode = falloffMode;
  UpdateBounds();
}

float CSpotLight::ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                                const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) {
  const C3DVector& lightPosition = lightTransform->position;
  const C3DVector d = point - lightPosition;
  const float length = FastLength(d);
  float weight = 0.0f;
  if (!(length > m_FarRadius)) {
    const float exact = d.Length();
    // A point on the light itself has no direction, so a fixed one takes its place and the
    // division by zero is avoided.
    const C3DVector dir = exact < 1e-6f ? C3DVector(1.0f, 0.0f, 0.0f) : d * (1.0f / exact);
    // Rounding can carry the dot product just past 1, where acos gives not-a-number.
    const float c = std::clamp(lightTransform->rows[0].Dot(dir), -1.0f, 1.0f);
    const float angle = std::acos(c);
    if (angle >= m_OuterHalfAngle) {
      weight = 0.0f;
    } else if (angle > m_InnerHalfAngle) {
      // Cones of 60 and 40 degrees have half angles of 30 and 20, so a point 25 degrees off the
      // axis gets 0.5.
      weight = 1.0f - (angle - m_InnerHalfAngle) * m_InvConeSpan;
    } else {
      weight = 1.0f;
    }
    if (weight > 0.0f && (m_LightFlags & kLightFlagShadows) != 0 && occluders != nullptr) {
      const C3DVector towards = length > 0.0f ? dir * -1.0f : C3DVector(0.0f, 0.0f, 0.0f);
      weight = TraceShadowRays(weight, point, lightPosition, towards, occluders, highQuality, rayFilter);
    }
    if (weight > 0.0f && length > m_NearRadius) weight *= 1.0f - (length - m_NearRadius) * m_InvRadiusSpan;
  }
  m_Weight = weight;
  return weight;
}

// Boxes the light's position and sampled points at the far radius: rings in steps of 0.2 radians
// down from the outer half angle, with 32 points around each. An outer half angle of 0.5 gives
// rings at 0.5, 0.3 and 0.1.
void CSpotLight::UpdateBounds() {
  RefreshWorld();
  const C3DVector& p = m_World.position;
  const C3DVector &axis = m_World.rows[0], &u = m_World.rows[1], &v = m_World.rows[2];
  CBox box(p, p);
  for (float a = m_OuterHalfAngle; a > 0.0f; a -= kBoundsStep)
    for (float b = 0.0f; b < kTwoPi; b += kBoundsStep)
      box.ExtendToPoint(p + (axis * std::cos(a) + (u * std::cos(b) + v * std::sin(b)) * std::sin(a)) *
                                m_FarRadius);
  NotifyHierarchy(box);
}

void CSpotLight::DebugDraw(CRenderContext* context) {
  if (context == nullptr) return;
  const uint32_t colour = DebugColour();
  DrawWireBox(*context, m_Bounds, colour);
  const C3DVector& p = m_World.position;
  const C3DVector &axis = m_World.rows[0], &u = m_World.rows[1], &v = m_World.rows[2];
  const C3DVector end = p + axis * m_FarRadius;
  // The tangent gives the radius of a flat disc at the far radius, so the drawn sides are longer
  // than the range: range 10 at a half angle of 45 degrees draws sides of about 14.1.
  for (const float tangent : {m_TanOuter, m_TanInner}) {
    const float radius = m_FarRadius * tangent;
    DrawWireCircle(*context, end, u, v, radius, 0.0f, kTwoPi, colour);
    for (const C3DVector& side : {u, u * -1.0f, v, v * -1.0f})
      context->DrawLine3D(p, end + side * radius, colour);
  }
  context->DrawLine3D(p, end, colour);
}
