#include "render/scene/DebugDraw.h"

#include <cmath>

#include "core/spatial/Octree.h"
#include "render/scene/RenderContext.h"

void DrawWireBox(CRenderContext& context, const CBox& box, uint32_t colour) {
  // Corner k takes max on x for bit 0, y for bit 1, z for bit 2; an edge
  // joins corners that differ in one bit.
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned bit = 1; bit < 8; bit <<= 1)
      if (!(k & bit)) context.DrawLine3D(box.GetCornerByMask(k), box.GetCornerByMask(k | bit), colour);
}

void DrawWireSphere(CRenderContext& context, const COrientation& frame, float radius, uint32_t colour,
                    bool flag) {
  (void)flag;
  constexpr int kSegments = 16;
  for (int plane = 0; plane < 3; ++plane) {
    const C3DVector& u = frame.rows[plane];
    const C3DVector& v = frame.rows[(plane + 1) % 3];
    C3DVector previous = frame.position + u * radius;
    for (int i = 1; i <= kSegments; ++i) {
      const float a = 6.2831853f * float(i) / kSegments;
      const C3DVector p = frame.position + u * (radius * std::cos(a)) + v * (radius * std::sin(a));
      context.DrawLine3D(previous, p, colour);
      previous = p;
    }
  }
}

void DrawAxes(CRenderContext& context, const COrientation& frame, float length) {
  static constexpr uint32_t kAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int axis = 0; axis < 3; ++axis)
    context.DrawLine3D(frame.position, frame.position + frame.rows[axis] * length, kAxisColours[axis]);
}

void DrawWireFrustum(CRenderContext& context, const CBox& box, const COrientation& frame, uint32_t colour,
                     bool flag) {
  (void)flag;
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned bit = 1; bit < 8; bit <<= 1)
      if (!(k & bit))
        context.DrawLine3D(frame.TransformPoint(box.GetCornerByMask(k)),
                           frame.TransformPoint(box.GetCornerByMask(k | bit)), colour);
}

void DrawOctreePickDebug(CRenderContext* context, const COctree& octree) {
  if (!context || !octree.m_Capture.valid) return;
  for (const CBox& box : octree.m_Capture.nodes) DrawWireBox(*context, box, 0xFF00FFFFu);
  for (const CBox& box : octree.m_Capture.objects) DrawWireBox(*context, box, 0xFFFFFF00u);
  const CIntersectionHit& hit = octree.m_Capture.hit;
  if (octree.m_Capture.hasHitObject && hit.t >= 0.0f && hit.t <= 1.0f) {
    DrawWireBox(*context, octree.m_Capture.hitBox, 0xFFFFFFFFu);
    COrientation frame;
    frame.position = hit.point;
    DrawWireSphere(*context, frame, 0.25f, 0xFFFFFFFFu, true);
    context->DrawLine3D(hit.point, hit.point + hit.normal * 2.0f, 0xFF0000FFu);
  }
}
