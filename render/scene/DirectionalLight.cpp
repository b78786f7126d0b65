/*
 * Lights points inside a finite beam. SetUp stores the ranges and derives the squares, spans and
 * inverses that ComputeWeight reads for each point. ComputeWeight leaves its result in m_Weight,
 * and GetContribution multiplies by it, so the weight must be computed for a point before its
 * contribution is asked for. UpdateBounds hands the hierarchy a world box built from the same
 * ranges, so it has to run again when they change.
 */
#include "render/scene/DirectionalLight.h"

#include <algorithm>
#include <cmath>

#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr float kDefaultReach = 8000.0f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

void CDirectionalLight::SetUp(const float colour[3], const COrientation& orientation, uint32_t flags,
                              float length, float lengthFadeStart, float radius, float radiusFadeStart) {
  SetUpCommon(kLightDirectional, colour, flags);
  SetLocalTransform(orientation);
  // With the default reach the fade starts equal the ends, so both spans are 0 and the beam has
  // hard edges.
  if ((flags & kLightFlagExplicitRange) == 0) {
    m_Length = m_LengthFadeStart = m_Radius = m_RadiusFadeStart = kDefaultReach;
  } else {
    m_Length = length;
    // The clamp keeps the span from going negative: length 100 with a fade start of 150 gives a
    // start of 100 and a span of 0.
    m_LengthFadeStart = std::min(lengthFadeStart, length);
    m_Radius = radius;
    m_RadiusFadeStart = std::min(radiusFadeStart, radius);
  }
  m_RadiusSq = m_Radius * m_Radius;
  m_RadiusFadeStartSq = m_RadiusFadeStart * m_RadiusFadeStart;
  m_RadiusFadeSpan = m_Radius - m_RadiusFadeStart;
  m_LengthFadeSpan = m_Length - m_LengthFadeStart;
  // A zero span leaves its inverse alone; ComputeWeight tests the span before it uses the inverse.
  if (m_RadiusFadeSpan > 0.0f) m_InvRadiusFadeSpan = 1.0f / m_RadiusFadeSpan;
  if (m_LengthFadeSpan > 0.0f) m_InvLengthFadeSpan = 1.0f / m_LengthFadeSpan;
  m_Range = m_Length;
  UpdateBounds();
}

float CDirectionalLight::ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                                       const COrientation* lightTransform, bool highQuality,
                                       uint32_t rayFilter) {
  // In the light's frame x runs along the beam, while y and z measure the distance from its axis.
  const C3DVector local = lightTransform->InverseTransformPoint(point);
  const float rSq = local.y * local.y + local.z * local.z;
  float weight = 0.0f;
  if (!(local.x < 0.0f || local.x > m_Length || rSq > m_RadiusSq)) {
    weight = 1.0f;
    const C3DVector& axis = lightTransform->rows[0];
    // The second position is the point carried back along the axis to the plane of the light's
    // origin, so shadows are tested parallel to the beam and not towards a single spot.
    if ((m_LightFlags & kLightFlagShadows) != 0 && occluders != nullptr)
      weight = TraceShadowRays(weight, point, point - axis * local.x, axis * -1.0f, occluders, highQuality,
                               rayFilter);
    if (weight > 0.0f) {
      // With radius 10 and fade start 6 the inverse span is 0.25, so a point 9 from the axis keeps
      // 1 - 3 * 0.25 = 0.25. The length fade multiplies on top. The square root is taken just
      // inside the fade band.
      if (rSq > m_RadiusFadeStartSq && m_RadiusFadeSpan > 0.0f)
        weight *= 1.0f - (std::sqrt(rSq) - m_RadiusFadeStart) * m_InvRadiusFadeSpan;
      if (local.x > m_LengthFadeStart && m_LengthFadeSpan > 0.0f)
        weight *= 1.0f - (local.x - m_LengthFadeStart) * m_InvLengthFadeSpan;
    }
  }
  m_Weight = weight;
  return weight;
}

C3DVector& CDirectionalLight::GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector*,
                                              const COrientation* lightTransform) {
  out.Set(0.0f, 0.0f, 0.0f);
  if ((m_LightFlags & kLightFlagLights) == 0 || m_Weight == 0.0f) return out;
  // A surface facing the beam has a normal opposed to the axis, so k is negative there and -k is
  // the cosine; surfaces turned away stay black.
  const float k = lightTransform->rows[0].Dot(*normal);
  if (k <= 0.0f) {
    const float f = -k * m_Weight;
    out.Set(m_Color[0] * f, m_Color[1] * f, m_Color[2] * f);
  }
  return out;
}

void CDirectionalLight::UpdateBounds() {
  RefreshWorld();
  CBox box(m_World.position, m_World.position);
  // The eight corners of the box around the cylinder are carried to world space, so a rotated beam
  // is still enclosed.
  for (const float x : {0.0f, m_Length})
    for (const float y : {-m_Radius, m_Radius})
      for (const float z : {-m_Radius, m_Radius})
        box.ExtendToPoint(m_World.TransformPoint(C3DVector(x, y, z)));
  NotifyHierarchy(box);
}

void CDirectionalLight::DebugDraw(CRenderContext* context) {
  if (context == nullptr) return;
  const uint32_t colour = DebugColour();
  DrawWireBox(*context, m_Bounds, colour);
  const C3DVector &axis = m_World.rows[0], &u = m_World.rows[1], &v = m_World.rows[2];
  for (const float x : {0.0f, m_Length}) {
    const C3DVector centre = m_World.position + axis * x;
    DrawWireCircle(*context, centre, u, v, m_Radius, 0.0f, kTwoPi, colour);
    DrawWireCircle(*context, centre, u, v, m_RadiusFadeStart, 0.0f, kTwoPi, colour);
  }
  // Four lines along the beam's side join the outer circles of its two ends.
  for (const C3DVector& side : {u, u * -1.0f, v, v * -1.0f}) {
    const C3DVector start = m_World.position + side * m_Radius;
    context->DrawLine3D(start, start + axis * m_Length, colour);
  }
}
