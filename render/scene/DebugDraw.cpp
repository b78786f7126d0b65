/*
 * Breaks each shape into straight segments and hands them to CRenderContext::DrawLine3D one at a
 * time. Boxes, spheres and arrows are the building blocks: mesh normals and axes are made of
 * arrows, the tree view of boxes, and the pick view of boxes with a sphere and a line at the hit.
 * Nothing is kept between calls except the unit sphere points, which are computed once and then
 * scaled and placed for each sphere.
 */
#include "render/scene/DebugDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

constexpr int kSphereCircles = 3;
constexpr int kSphereSegments = 8;
constexpr int kSpherePoints = kSphereCircles * kSphereSegments;

// Circle c puts cos on component c and sin on component (c + 1) mod 3.
const C3DVector* UnitSpherePoints() {
  // Built on the first call and kept for the program's life, so the returned pointer stays valid.
  static const auto points = [] {
    std::array<C3DVector, kSpherePoints> p{};
    for (int c = 0; c < kSphereCircles; ++c) {
      for (int k = 0; k < kSphereSegments; ++k) {
        // Eight steps of pi/4 make a full turn, so the divisor 4 has to change along with
        // kSphereSegments.
        const float angle = static_cast<float>(k) * 3.14159265f / 4.0f;
        float v[3] = {0.0f, 0.0f, 0.0f};
        v[c] = std::cos(angle);
        v[(c + 1) % 3] = std::sin(angle);
        p[static_cast<size_t>(c * kSphereSegments + k)] = C3DVector(v[0], v[1], v[2]);
      }
    }
    return p;
  }();
  return points.data();
}

}  // namespace

// Starting only from the corner where the bit is clear gives each edge once: corner 5 (binary 101)
// lacks just the y bit, so it starts a single edge, to corner 7.
void DrawWireBox(CRenderContext& context, const CBox& box, uint32_t colour) {
  // Corner k takes max on x for bit 0, y for bit 1, z for bit 2; an edge
  // joins corners that differ in one bit.
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned bit = 1; bit < 8; bit <<= 1)
      if (!(k & bit)) context.DrawLine3D(box.GetCornerByMask(k), box.GetCornerByMask(k | bit), colour);
}

void DrawWireOrientedBox(CRenderContext& context, const CBox& box, const COrientation& frame,
                         uint32_t colour) {
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned bit = 1; bit < 8; bit <<= 1)
      if (!(k & bit))
        context.DrawLine3D(frame.TransformPoint(box.GetCornerByMask(k)),
                           frame.TransformPoint(box.GetCornerByMask(k | bit)), colour);
}

void DrawWireSphere(CRenderContext& context, const COrientation& frame, float radius, uint32_t colour) {
  const C3DVector* unit = UnitSpherePoints();
  C3DVector points[kSpherePoints];
  // The radius is applied before the frame, so any scale in the frame changes the drawn size too.
  for (int i = 0; i < kSpherePoints; ++i) points[i] = frame.TransformPoint(unit[i] * radius);
  for (int c = 0; c < kSphereCircles; ++c) {
    const C3DVector* circle = points + c * kSphereSegments;
    // The remainder closes the circle: segment 7 runs from point 7 back to point 0.
    for (int k = 0; k < kSphereSegments; ++k)
      context.DrawLine3D(circle[k], circle[(k + 1) % kSphereSegments], colour);
  }
}

void DrawWireCircle(CRenderContext& context, const C3DVector& centre, const C3DVector& u, const C3DVector& v,
                    float radius, float start, float end, uint32_t colour) {
  // Written as a negation so that a NaN angle also draws nothing.
  if (!(start < end)) return;
  const float span = end - start;
  // About five segments per radian: a full turn gives 31, while an arc of 0.1 gives 0 and is
  // raised to 2, which also keeps the division below from being by zero.
  const int segments = std::max(2, static_cast<int>(span * 5.0f));
  auto at = [&](int k) {
    // The last k gives a fraction of exactly 1, so the arc reaches its end angle. It is circular
    // only when u and v are perpendicular unit vectors.
    const float angle = start + static_cast<float>(k) / static_cast<float>(segments) * span;
    return centre + (u * std::cos(angle) + v * std::sin(angle)) * radius;
  };
  C3DVector previous = at(0);
  for (int k = 1; k <= segments; ++k) {
    const C3DVector p = at(k);
    context.DrawLine3D(previous, p, colour);
    previous = p;
  }
}

void DrawCross(CRenderContext& context, const C3DVector& centre, float halfSize, uint32_t colour) {
  const C3DVector axes[3] = {{halfSize, 0, 0}, {0, halfSize, 0}, {0, 0, halfSize}};
  for (const C3DVector& axis : axes) context.DrawLine3D(centre - axis, centre + axis, colour);
}

void DrawMeshNormals(CRenderContext* context, const CShadedMesh* mesh, float length, uint32_t colour) {
  if (context == nullptr || mesh == nullptr) return;
  const C3DVector* positions = mesh->GetPositions();
  const uint16_t* codes = mesh->GetLightNormalCodes();
  const size_t groups = mesh->m_LightGroups.size();
  // One code per group is needed for each frame up to the current one: frame 2 with 10 groups
  // takes at least 30 codes.
  if (positions == nullptr || codes == nullptr ||
      mesh->m_AllLightNormalCodes.size() < (size_t(mesh->m_CurrentFrame) + 1) * groups) {
    return;
  }
  const C3DVector* table = GetUnitDirectionTable();
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t vertex = mesh->m_LightGroups[g].m_Vertex;
    // Both values are used as array indices, so one out of range drops its own arrow and leaves
    // the others.
    if (vertex >= mesh->m_VertexCount || codes[g] >= kUnitDirectionCount) continue;
    DrawArrow(*context, positions[vertex], table[codes[g]], length, colour);
  }
}

// The direction should have unit length, because the shaft scales with it while the head is sized
// from length alone. At length 12 the head lines end 2 units behind the tip and 1 to either side.
void DrawArrow(CRenderContext& context, const C3DVector& origin, const C3DVector& direction, float length,
               uint32_t colour) {
  const C3DVector tip = origin + direction * length;
  context.DrawLine3D(origin, tip, colour);
  COrientation frame;
  frame.position = origin;
  frame.LookAt(tip, true);
  // The squared-length test that follows is negated so that a NaN side takes the fallback as well
  // as a zero one.
  C3DVector side = frame.rows[1];
  // Straight up or down there is no side from the world's up axis.
  if (!(side.Dot(side) > 0.5f)) side = C3DVector(0, 1, 0);
  const C3DVector back = tip - frame.rows[0] * (length / 6.0f);
  context.DrawLine3D(tip, back + side * (length / 12.0f), colour);
  context.DrawLine3D(tip, back - side * (length / 12.0f), colour);
}

void DrawAxes(CRenderContext& context, const COrientation& frame, float length) {
  static constexpr uint32_t kAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int axis = 0; axis < 3; ++axis)
    DrawArrow(context, frame.position, frame.rows[axis], length, kAxisColours[axis]);
}

void DrawCameraFrustum(CRenderContext& context, const CCamera& camera, uint32_t colour) {
  C3DVector nearCorners[4];
  C3DVector farCorners[4];
  for (int k = 0; k < 4; ++k) {
    nearCorners[k] = camera.m_Orientation.TransformPoint(camera.GetNearCorner(k));
    farCorners[k] = camera.m_Orientation.TransformPoint(camera.GetFrustumCorner(k));
  }
  // Corners 0 and 1 are the top edge, 2 and 3 the bottom one.
  static constexpr int kRing[4] = {0, 1, 3, 2};
  // Following the ring 0, 1, 3, 2 keeps neighbours on a shared side; plain counting order would
  // draw the diagonal from 1 to 2.
  for (int i = 0; i < 4; ++i) {
    const int a = kRing[i];
    const int b = kRing[(i + 1) % 4];
    context.DrawLine3D(nearCorners[a], nearCorners[b], colour);
    context.DrawLine3D(farCorners[a], farCorners[b], colour);
    context.DrawLine3D(nearCorners[a], farCorners[a], colour);
  }
}

// All mask bits must be present: flags 4 fail mask 6 and hide the whole subtree, while mask 0 lets
// every node through.
void DrawSpatialTreeDebug(CRenderContext& context, CSpacialHeirarchy& hierarchy, uint32_t mask,
                          uint32_t colour) {
  std::deque<COctreeNode*> pending;
  if (COctreeNode* root = hierarchy.GetRoot()) pending.push_back(root);
  while (!pending.empty()) {
    COctreeNode* node = pending.front();
    // Taking from the front while children join at the back is what makes the order breadth first.
    pending.pop_front();
    if ((node->m_Flags & mask) != mask) continue;
    DrawWireBox(context, node->GetBox(), colour);
    for (COctreeNode* child : node->m_Children)
      if (child != nullptr) pending.push_back(child);
  }
}

void DrawOctreePickDebug(CRenderContext* context, const COctree& octree) {
  if (!context || !octree.m_Capture.valid) return;
  for (const CBox& box : octree.m_Capture.nodes) DrawWireBox(*context, box, 0xFF00FFFFu);
  for (const CBox& box : octree.m_Capture.objects) DrawWireBox(*context, box, 0xFFFFFF00u);
  const CIntersectionHit& hit = octree.m_Capture.hit;
  // The hit box and marker are drawn only for a recorded object with t from 0 to 1; a NaN t fails
  // both comparisons.
  if (octree.m_Capture.hasHitObject && hit.t >= 0.0f && hit.t <= 1.0f) {
    DrawWireBox(*context, octree.m_Capture.hitBox, 0xFFFFFFFFu);
    COrientation frame;
    frame.position = hit.point;
    DrawWireSphere(*context, frame, 0.25f, 0xFFFFFFFFu);
    context->DrawLine3D(hit.point, hit.point + hit.normal * 2.0f, 0xFF0000FFu);
  }
}
