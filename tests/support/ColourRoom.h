#pragma once
// A room of six walls about the origin, each in its own colour, drawn as
// quads through the render context: what a cube map or a mirror shows of it
// tells the directions apart. Header only: the support library links below
// the renderer.

#include <cstdint>

#include "core/math/3DVector.h"
#include "render/scene/RenderContext.h"

namespace vntest {

// colours: +x, -x, +y, -y, +z, -z; the walls stand half away from the origin.
inline void DrawColourRoom(CRenderContext& context, float half, const uint32_t colours[6]) {
  const float q[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = 0; sign < 2; ++sign) {
      C3DVector c[4];
      for (int k = 0; k < 4; ++k) {
        float v[3];
        v[axis] = sign == 0 ? half : -half;
        v[(axis + 1) % 3] = q[k][0];
        v[(axis + 2) % 3] = q[k][1];
        c[k] = C3DVector(v[0], v[1], v[2]);
      }
      context.DrawTexturedQuad(c[0], c[1], c[2], c[3], colours[axis * 2 + sign], true, nullptr, nullptr);
    }
  context.Flush();
}

}  // namespace vntest
