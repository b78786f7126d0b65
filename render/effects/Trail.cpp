/*
 * Projects a ribbon of quads onto the meshes along a path and controls how much of it shows
 * through vertex alpha. Build resets the trail, sends each point through AddPoint, lets
 * SetEndFades replace the resulting alphas, and finally turns texture v into path length. What
 * ties these steps together is vertex.fade, which holds a vertex's place along the trail and not
 * an opacity; alpha and v are both worked out from it. The octree has to be set before Build,
 * because AddPoint projects into it at once.
 */
#include "render/effects/Trail.h"

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/math/Orientation.h"
#include "render/device/Texture.h"

namespace {

// Length without a square root: the largest component plus a quarter of the other two. (3, 4, 0)
// gives 4.75 instead of 5, so the thresholds tested with it are approximate.
float ApproxLen(const C3DVector& v) {
  const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
  const float largest = std::max(a, std::max(b, c));
  return largest + 0.25f * (a + b + c - largest);
}

// a -> b -> c turns clockwise seen from above (x right, y up).
bool IsClockwiseTurn(const C3DVector& a, const C3DVector& b, const C3DVector& c) {
  // Heights are ignored. (-1, 1), (1, 1), (1, 0) gives 2 * -1 - 0 = -2, a clockwise turn; three
  // points in line give 0 and do not count as one.
  const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
  return cross < 0.0f;
}

uint8_t AlphaByte(float a) {
  const float scaled = a * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint8_t(scaled);
}

void SetAlpha(MeshLayerVertex& vertex, uint8_t alpha) {
  vertex.colour = (vertex.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

}  // namespace

CTrail::~CTrail() {
  // Each layer detaches itself from its instance as it dies.
  m_Layers.clear();
}

void CTrail::Build(const C3DVector* points, uint32_t count, CTexture* texture, float w, const float up[3],
                   float depth, int32_t fadeInCount, int32_t fadeOutCount, int32_t startOffset,
                   int32_t endOffset, float maxAlpha, float vOffset, float lengthScale) {
  if (points == nullptr || count < 2) return;
  m_Layers.clear();
  m_SegmentFades.clear();
  m_MaxSegments = count - 1;
  m_pTexture = texture;
  const float d = 0.707f * w;
  // Eight points on a circle of radius w. AddPoint measures this outline along the cross direction
  // to find the ribbon's two edges.
  m_Brush = {{w, 0, 0}, {0, w, 0}, {-w, 0, 0}, {0, -w, 0}, {-d, -d, 0}, {-d, d, 0}, {d, -d, 0}, {d, d, 0}};
  m_Up.Set(up[0], up[1], up[2]);
  m_Depth = depth;
  if (texture != nullptr) {
    // Clamped, blended decal texture.
    texture->SetFlagWord(texture->GetFlags() | 0x10800u);
    texture->UpdateDerivedFlags();
  }
  m_Counter = 0;
  m_Run = -1;
  m_Built = true;

  for (uint32_t i = 0; i < count; ++i) {
    // An inner point takes the direction between its neighbours, so the cross-section at a bend is
    // shared evenly by both segments.
    C3DVector tangent = i == 0           ? points[1] - points[0]
                        : i == count - 1 ? points[count - 1] - points[count - 2]
                                         : points[i + 1] - points[i - 1];
    const float squared = tangent.Dot(tangent);
    if (squared < 0.0001f) DebugPrintf("CTrail: Points are too close! %f\n", double(std::sqrt(squared)));
    const float length = std::sqrt(squared);
    tangent = length < 1e-6f ? C3DVector(1.0f, 0.0f, 0.0f) : tangent * (1.0f / length);
    COrientation frame;
    frame.SetIdentity();
    frame.position = points[i];
    AddPoint(0.033f, true, frame, tangent * 10.0f);
  }
  // Has to follow the last AddPoint: EndFade measures the far end from m_Counter, and AddPoint
  // writes alphas of its own that this replaces.
  SetEndFades(maxAlpha, fadeInCount, fadeOutCount, startOffset, endOffset);

  // Texture v along the path: each vertex's place in points, turned into
  // path length, repeating every 2 w lengthScale.
  std::vector<float> distance(count, 0.0f);
  for (uint32_t i = 1; i < count; ++i) distance[i] = distance[i - 1] + (points[i] - points[i - 1]).Length();
  const float repeat = 2.0f * w * lengthScale;
  const int32_t last = int32_t(count) - 1;
  for (const auto& layer : m_Layers) {
    for (MeshLayerVertex& vertex : layer->m_Vertices) {
      // A fade of 2.25 is t 1.25, a quarter of the way from point 1 to point 2. At the far end t
      // can pass last slightly, hence the clamps.
      const float t = vertex.fade - 1.0f;
      const int32_t i0 = std::clamp(std::min(int32_t(std::floor(t)), last), 0, last);
      const int32_t i1 = std::clamp(int32_t(std::ceil(t)), 0, last);
      const float along =
          distance[size_t(i0)] + (distance[size_t(i1)] - distance[size_t(i0)]) * (t - float(i0));
      // AddPoint needs the projected v to find a vertex's place, so v is only replaced here. With
      // w 2 and lengthScale 1, a vertex 6 units along gets 6 / 4 = 1.5 plus vOffset.
      vertex.v = (repeat != 0.0f ? along / repeat : 0.0f) + vOffset;
    }
  }
}

void CTrail::AddPoint(float step, bool visible, const COrientation& frame, const C3DVector& direction) {
  if (!(step > 0.0f)) return;
  // Hidden points count too, so places along the trail keep matching point numbers across a gap.
  ++m_Counter;
  if (visible) {
    C3DVector side = CrossProduct(m_Up, direction);
    const float approx = ApproxLen(side);
    side = side * (1.0f / (approx < 1e-6f ? 1.0f : approx));
    const C3DVector local = frame.InverseRotateVector(side);
    float smallest = 0.0f, largest = 0.0f;
    for (const C3DVector& point : m_Brush) {
      const float along = point.Dot(local);
      smallest = std::min(smallest, along);
      largest = std::max(largest, along);
    }
    const C3DVector B = frame.position + side * smallest;
    const C3DVector A = frame.position + side * largest;
    if (m_Run == -1) {
      m_LastB = B, m_LastA = A, m_Run = 0;
    } else {
      const C3DVector corners[4] = {m_LastB, m_LastA, A, B};
      bool apart = true;
      for (int i = 0; i < 4 && apart; ++i)
        for (int j = i + 1; j < 4 && apart; ++j) apart = ApproxLen(corners[i] - corners[j]) >= 0.01f;
      // Both corners of the new edge must turn clockwise in x and y; a sharp bend that crosses the
      // previous edge fails, as does a segment with no area seen from above.
      if (!apart || !IsClockwiseTurn(B, A, m_LastA) || !IsClockwiseTurn(A, m_LastA, m_LastB)) {
        // Degenerate or folded: a new run starts here.
        m_LastB = B, m_LastA = A, m_Run = 0;
      } else {
        // The quad (A, B, lastB, lastA) lifted depth against up and
        // projected along up within twice the depth.
        const C3DVector lift = m_Up * -m_Depth;
        const C3DVector quad[4] = {A + lift, B + lift, m_LastB + lift, m_LastA + lift};
        CMeshLayer::ProjectQuad(quad, m_Up, 2.0f * m_Depth, m_pOctree, kTrailReceiverMask, m_pTexture,
                                &m_Layers);
        bool any = false, u0 = false, u1 = false, v0 = false, v1 = false;
        for (const auto& layer : m_Layers) {
          for (MeshLayerVertex& vertex : layer->m_Vertices) {
            // Only this projection's vertices have no place along the trail.
            if (vertex.fade != 0.0f) continue;
            any = true;
            u0 = u0 || std::fabs(vertex.u) < 0.1f;
            u1 = u1 || std::fabs(vertex.u - 1.0f) < 0.1f;
            v0 = v0 || std::fabs(vertex.v) < 0.1f;
            v1 = v1 || std::fabs(vertex.v - 1.0f) < 0.1f;
            // At counter 2, v from 0 to 1 becomes 1.001 to 2.001. The bias keeps v 0 above the
            // cutoff, which is exactly 1 after Build's last point.
            vertex.fade = float(m_Counter) - 1.0f + vertex.v + 0.001f;
          }
        }
        // A segment clipped by its receivers' edges misses a side; laying a
        // line meets it at every such edge, so the line is written only for
        // engine diagnostics.
        if (any && !(u0 && u1 && v0 && v1) && DebugSwitches::EngineDiagnostics)
          DebugPrintf("CProjectedTrail: Inconsistency Around Trail Counter %d!\n", int(m_Counter));
        ++m_Run;
        m_LastB = B, m_LastA = A;
        // With step 0.033 this is at most ceil(7.58) = 8 entries, each raised by 0.132. Half the
        // run's length also limits it, so a short run brightens fewer entries.
        const int32_t ramp = std::min(
            {int32_t(std::ceil(1.0f / (4.0f * step))), m_Run / 2, int32_t(m_SegmentFades.size()) - 1});
        for (int32_t i = 0; i < ramp; ++i)
          m_SegmentFades[size_t(i)] = std::min(1.0f, m_SegmentFades[size_t(i)] + 4.0f * step);
      }
    }
  } else {
    m_Run = -1;
  }
  // Entry 0 belongs to the newest point and starts at 0; later calls raise it as it moves back.
  // Hidden points push an entry as well, which keeps the queue in step with m_Counter.
  m_SegmentFades.push_front(0.0f);
  if (m_SegmentFades.size() > size_t(m_MaxSegments) + 4) m_SegmentFades.pop_back();
  ApplySegmentFades();
}

void CTrail::ApplySegmentFades() {
  // Places at or below this have run off the tail. With counter 12 and 8 segments it is 4: place 5
  // has a quarter of its opacity, place 8 and beyond all of it.
  const float cutoff = float(m_Counter) - float(m_MaxSegments);
  const int32_t queue = int32_t(m_SegmentFades.size());
  for (size_t l = 0; l < m_Layers.size();) {
    CMeshLayer& layer = *m_Layers[l];
    layer.m_FlagByte = 0;
    for (MeshLayerVertex& vertex : layer.m_Vertices) {
      const float p = vertex.fade;
      if (p <= cutoff) {
        SetAlpha(vertex, 0);
        continue;
      }
      float base = queue > 0 ? m_SegmentFades[0] : 0.0f;
      if (queue >= 2) {
        // Place 10.25 at counter 12 gives 12 - 11 + 1 = 2 and blends entries 2 and 3. The upper
        // limit keeps i + 1 inside the queue.
        const int32_t i = std::min(std::max(int32_t(m_Counter) - int32_t(std::ceil(p)) + 1, 0), queue - 2);
        const float f = p - std::floor(p);
        base = m_SegmentFades[size_t(i)] + (m_SegmentFades[size_t(i) + 1] - m_SegmentFades[size_t(i)]) * f;
      }
      const float tail = p - cutoff;
      const float tailFade = tail >= 4.0f ? 1.0f : std::clamp(0.25f * tail, 0.0f, 1.0f);
      SetAlpha(vertex, AlphaByte(base * tailFade));
    }
    for (uint32_t polygon = 0; polygon < layer.m_Polygons.size();) {
      const MeshLayerPolygon& range = layer.m_Polygons[polygon];
      bool gone = true;
      // A polygon goes only once all its vertices are past the cutoff. After a removal the index
      // stays, so the polygon now in that slot is tested too.
      for (uint32_t k = range.first; k < range.end && k < layer.m_Vertices.size() && gone; ++k)
        gone = layer.m_Vertices[k].fade <= cutoff;
      if (gone)
        layer.RemovePolygon(polygon);
      else
        ++polygon;
    }
    if (layer.m_Polygons.empty())
      m_Layers.erase(m_Layers.begin() + std::ptrdiff_t(l));
    else
      ++l;
  }
}

float CTrail::EndFade(float t) const {
  float a = 1.0f;
  const float s0 = float(m_StartOffset) + t;
  if (m_FadeIn > 0) {
    // With m_FadeIn 4 and no start offset, t 1 gives 0.25.
    if (s0 < float(m_FadeIn)) a = s0 / float(m_FadeIn);
  } else if (s0 < 0.0f) {
    a = 0.0f;
  }
  if (m_FadeOut > 0) {
    const float s = float(m_EndOffset) + t + 1.0f;
    // With counter 10, m_FadeOut 4 and no end offset, t 7 gives (10 - 8) / 4 = 0.5 and the last
    // point, t 9, gives 0.
    if (s + float(m_FadeOut) > float(m_Counter)) a *= (float(m_Counter) - s) / float(m_FadeOut);
  } else if (float(m_Counter) <= float(m_EndOffset) + t - 1.0f) {
    a = 0.0f;
  }
  // m_MaxAlpha cuts the ramps off and does not scale them. A negative one is raised to 0, since
  // std::clamp needs its bounds in order.
  return std::clamp(a, 0.0f, std::max(m_MaxAlpha, 0.0f));
}

void CTrail::SetEndFades(float maxAlpha, int32_t fadeInCount, int32_t fadeOutCount, int32_t startOffset,
                         int32_t endOffset) {
  m_MaxAlpha = maxAlpha;
  m_FadeIn = fadeInCount;
  m_FadeOut = fadeOutCount;
  m_StartOffset = startOffset;
  m_EndOffset = endOffset;
  for (const auto& layer : m_Layers)
    for (MeshLayerVertex& vertex : layer->m_Vertices)
      SetAlpha(vertex, AlphaByte(EndFade(vertex.fade - 1.0f)));
}

float CTrail::GetPointAlpha(float t) const {
  return m_Built ? EndFade(t) : 0.0f;
}

bool CTrail::ShowsAnything() const {
  if (!m_Built) return false;
  // The fades are piecewise linear between points: a point or a segment's
  // middle shows when any of the trail does.
  for (uint32_t i = 0; i <= m_MaxSegments; ++i) {
    // Tested as the byte a vertex would get, so an alpha under 1/255 counts as not showing.
    if (AlphaByte(EndFade(float(i))) > 0) return true;
    if (i < m_MaxSegments && AlphaByte(EndFade(float(i) + 0.5f)) > 0) return true;
  }
  return false;
}
