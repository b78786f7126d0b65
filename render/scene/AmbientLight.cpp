/*
 * Lights everything inside a box evenly. ComputeWeight stores 1 for a point in the box, its faces
 * included, and 0 for one outside; GetContribution then scales the colour by that stored weight
 * and ignores its own point arguments. The weight must therefore be computed for a point before
 * its contribution is read.
 */
#include "render/scene/AmbientLight.h"

#include "render/scene/DebugDraw.h"

namespace {

// Inside on the axis when between the two bounds, whichever order they are in.
bool Between(float value, float a, float b) {
  return (value >= a && value <= b) || (value >= b && value <= a);
}

}  // namespace

void CAmbientLight::SetUp(const float colour[3], const CBox& box, uint32_t flags, float priority) {
  SetUpCommon(kLightAmbient, colour, flags);
  NotifyHierarchy(box);
  m_Priority = priority;
  UpdateBounds();
}

float CAmbientLight::ComputeWeight(const C3DVector& point, CSpacialHeirarchy*, const COrientation*, bool,
                                   uint32_t) {
  const CBox& box = m_Bounds;
  m_Weight = Between(point.x, box.min.x, box.max.x) && Between(point.y, box.min.y, box.max.y) &&
                     Between(point.z, box.min.z, box.max.z)
                 ? 1.0f
                 : 0.0f;
  return m_Weight;
}

C3DVector& CAmbientLight::GetContribution(C3DVector& out, const C3DVector*, const C3DVector*,
                                          const COrientation*) {
  // The output is written in every branch, so the caller need not clear it; without the flag it is
  // black even inside the box.
  if ((m_LightFlags & kLightFlagLights) == 0 || m_Weight == 0.0f) {
    out.Set(0.0f, 0.0f, 0.0f);
  } else if (m_Weight == 1.0f) {
    out.Set(m_Color[0], m_Color[1], m_Color[2]);
  } else {
    out.Set(m_Color[0] * m_Weight, m_Color[1] * m_Weight, m_Color[2] * m_Weight);
  }
  return out;
}

void CAmbientLight::DebugDraw(CRenderContext* context) {
  if (context != nullptr) DrawWireBox(*context, m_Bounds, DebugColour());
}
