// The band an area order covers on the ground, drawn for the order being
// laid out and for every recorded order, and the small geometric helpers of
// the command layer's orders.

#include <algorithm>
#include <cmath>

#include "core/math/Camera.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"

namespace {

// The work-region textures among the overlay textures: start cap, middle
// piece, end cap.
constexpr int kStartCapTexture = 6;
constexpr int kMiddleTexture = 7;
constexpr int kEndCapTexture = 8;

// out = a + (b - a) * t per component; answers out.
C3DVector& Lerp(C3DVector& out, const C3DVector& a, const C3DVector& b, float t) {
  out.Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  return out;
}

}  // namespace

// The result keeps a as its start and the direction towards b, with the length held between the
// limits; minimum is applied last, so it wins if the two conflict. With limits 5 and 40, a span of
// 100 ends 40 from a and a span of 2 is stretched to 5.
void ClampOrderSegment(const C3DVector& a, const C3DVector& b, float minimum, float maximum, C3DVector& start,
                       C3DVector& end) {
  start = a;
  C3DVector d = b - a;
  // Coincident points, as when the cursor serves as both ends, have no direction, so +x is used.
  // Its length of 1 is then clamped like any other: a minimum of 5 gives a segment 5 long.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.Set(1.0f, 0.0f, 0.0f);
  const float length = d.Length();
  const float clamped = std::fmax(minimum, std::fmin(length, maximum));
  C3DVector direction = d;
  direction.Normalize();  // (1, 0, 0) when too short to have a direction
  end = a + direction * clamped;
}

namespace {

// Drops each corner onto the terrain by x and y alone, ignoring its z, then moves it one normal
// off the surface and 4 units back along the camera's first axis, so that the ground does not
// cover the band. Without terrain the ground is the plane z = 0.
void ProjectOnLevelGround(CVarnholtLevel* level, const C3DVector in[4], C3DVector out[4]) {
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetPatchGrid() : nullptr;
  const CPatchChild* root = terrain != nullptr ? terrain->GetRoot() : nullptr;
  const C3DVector towardViewer =
      level != nullptr ? level->GetCurrentCamera()->m_Orientation.rows[0] * -4.0f : C3DVector(0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    C3DVector ground(in[i].x, in[i].y, 0.0f), normal(0.0f, 0.0f, 1.0f);
    if (root != nullptr) {
      const float xy[2] = {in[i].x, in[i].y};
      if (!root->GetGroundPointAndNormal(xy, ground, normal, -1)) {
        // Both values are set again so that nothing a failed query may have written to them is
        // used.
        ground.Set(in[i].x, in[i].y, 0.0f);
        normal.Set(0.0f, 0.0f, 1.0f);
      }
    }
    out[i] = ground + normal + towardViewer;
  }
}

}  // namespace

void ProjectQuadOnGround(const C3DVector in[4], C3DVector out[4]) {
  ProjectOnLevelGround(GetVarnholtLevel(), in, out);
}

void CCommandLayer::RenderOrderPreview(CRenderContext& context, const ObjectIdSet& ids, int32_t mode,
                                       const C3DVector& start, const C3DVector& end, float w, int32_t n,
                                       bool highlighted) {
  struct Target {
    CRenderContext* context;
    CTexture* textures[3];
  } target{&context,
           {m_OverlayTextures[kStartCapTexture], m_OverlayTextures[kMiddleTexture],
            m_OverlayTextures[kEndCapTexture]}};
  // The sink gets target as a bare pointer to a local, which holds because BuildOrderPreview makes
  // all its sink calls before it returns. The texture order in target must match the piece numbers
  // 0, 1 and 2.
  BuildOrderPreview(
      ids, mode, start, end, w, n, highlighted,
      [](void* user, const PreviewQuad& quad) {
        auto* t = static_cast<Target*>(user);
        t->context->DrawQuad(quad.corners[0], quad.corners[1], quad.corners[2], quad.corners[3], quad.colour,
                             false, t->textures[quad.piece], nullptr, quad.uv);
      },
      &target);
}

void CCommandLayer::BuildOrderPreview(const ObjectIdSet& ids, int32_t mode, const C3DVector& start,
                                      const C3DVector& end, float w, int32_t n, bool highlighted,
                                      PreviewSink sink, void* user) {
  // A tiny w must not get through: the middle loop below steps by 2 w and would not end with a
  // step of zero.
  if (w < 0.01f) return;
  const uint8_t alpha = highlighted ? 255 : 128;
  const CColor valid(255, 255, 0, alpha), invalid(255, 0, 0, alpha);

  C3DVector dir = end - start;
  dir.Normalize();
  // The level perpendicular of dir: (1, 0, 0) gives (0, -1, 0). It is normalized again because
  // dropping z shortens it when the segment slopes.
  C3DVector side(dir.y, -dir.x, 0.0f);
  side.Normalize();
  const C3DVector W = dir * w, S = side * w;
  float remaining = (end - start).Length();
  CVarnholtLevel* level = Level();
  // Every piece is cut into cells by cells quads, so n = 2 gives 3 by 3. Ground height is read
  // only at quad corners, so more cells follow uneven ground more closely.
  const int32_t cells = std::max(n, 0) + 1;
  const float s = 1.0f / float(cells);

  const auto piece = [&](const C3DVector& c0, const C3DVector& c1, const C3DVector& c2, float uScale,
                         int32_t kind) {
    // c0 and c2 are opposite corners, so this is the piece's centre. It is tested once, and all
    // cells of the piece share the resulting colour.
    const C3DVector middle = c0 + (c2 - c0) * 0.5f;
    PreviewQuad quad;
    quad.colour = CanOrderAt(ids, mode, middle) ? valid.value : invalid.value;
    quad.piece = kind;
    const auto corner = [&](float across, float along) {
      C3DVector point;
      Lerp(point, c0, c1, along);
      return point - side * (2.0f * w * across);
    };
    for (int32_t i = 0; i < cells; ++i) {
      const float a = float(i) * s, a1 = float(i + 1) * s;
      for (int32_t j = 0; j < cells; ++j) {
        const float b = float(j) * s, b1 = float(j + 1) * s;
        const C3DVector flat[4] = {corner(a, b), corner(a, b1), corner(a1, b1), corner(a1, b)};
        ProjectOnLevelGround(level, flat, quad.corners);
        const float uv[8] = {uScale * b, a, uScale * b1, a, uScale * b1, a1, uScale * b, a1};
        std::copy(uv, uv + 8, quad.uv);
        sink(user, quad);
      }
    }
  };

  // Start cap behind the start point (C3 only bounds the piece: the cells
  // run across from the +side edge).
  C3DVector c0 = start - W + S, c1 = start + S, c2 = start - S;
  piece(c0, c1, c2, 1.0f, 0);
  // Middle pieces of 2 w, the last one shorter.
  while (remaining > 0.0f) {
    // Each piece starts on the edge where the last one ended. With w = 5 and a length of 24 the
    // pieces are 10, 10 and 4 long; the last passes a uScale of 0.4, so its texture is cut off
    // rather than squeezed. A zero length leaves just the two caps.
    c0 = c1;
    const C3DVector c3 = c2;
    const float length = remaining > 2.0f * w ? 2.0f * w : remaining;
    c1 = c0 + dir * length;
    c2 = c3 + dir * length;
    piece(c0, c1, c2, length / (2.0f * w), 1);
    remaining -= 2.0f * w;
  }
  // End cap beyond the end point.
  c0 = c1;
  c1 = c0 + W;
  c2 = c2 + W;
  piece(c0, c1, c2, 1.0f, 2);
}
