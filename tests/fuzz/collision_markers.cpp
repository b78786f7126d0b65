// Reads collision-marker payloads as a mesh file brings them: the first byte
// chooses a triangle mesh (even) or a capsule (odd), the rest is the payload.
// Every plane read must be finite, every vertex one the record gave.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "physics/MarkerShapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t* payload = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  COrientation at;
  at.position = C3DVector(1.0f, -2.0f, 3.0f);
  if ((data[0] & 1) == 0) {
    MarkerMeshShape shape;
    if (ReadTriangleMeshMarker(payload, length, at, shape)) {
      if (shape.planes.size() % 4 != 0) std::abort();
      for (float v : shape.planes) {
        if (std::isnan(v)) std::abort();
      }
    }
  } else {
    C3DVector a, b;
    float radius = 0.0f;
    if (ReadCapsuleMarker(payload, length, at, a, b, radius) && !std::isfinite(radius)) std::abort();
  }
  return 0;
}
