/*
 * Turns raw marker payloads into collision geometry: a triangle-mesh record becomes vertices and a
 * plane per face, a capsule record two end points and a radius. The mesh reader checks its tables
 * against the payload size before reading them, then transforms the vertices, and only then
 * derives planes, because these are taken from the transformed points. A refused mesh may leave
 * part of its geometry in the output, so the output counts only when the result is true.
 */
#include "physics/MarkerShapes.h"

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/text/KeyValueParser.h"

namespace {

// Copied byte by byte because offsets come from the record and need not be aligned for the type;
// U32 and F32 do the same.
uint16_t U16(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

uint32_t U32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

float F32(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

// The record's head: version, vertex count and offset, face count and
// offset, a word nobody reads, the corner list's offset.
constexpr uint32_t kMeshHeadSize = 16;

bool Bad(const char* what) {
  DebugPrintf("Collision: triangle-mesh marker %s, no shape\n", what);
  return false;
}

}  // namespace

bool ReadTriangleMeshMarker(const uint8_t* payload, uint32_t size, const COrientation& orientation,
                            MarkerMeshShape& out) {
  out.vertices.clear();
  out.planes.clear();
  // The size test must stand before U32, which reads four bytes.
  if (payload == nullptr || size < 4 || U32(payload) != kTriangleMeshVersion) return false;
  if (size < kMeshHeadSize) return Bad("head cut short");
  const uint32_t vertexCount = U16(payload + 4);
  const uint32_t vertexOffset = U16(payload + 6);
  const uint32_t faceCount = U16(payload + 8);
  const uint32_t faceOffset = U16(payload + 10);
  const uint32_t cornerOffset = U16(payload + 14);
  if (vertexOffset + uint64_t(vertexCount) * 12 > size) return Bad("vertices outside the record");
  if (faceOffset + uint64_t(faceCount) * 2 > size) return Bad("face table outside the record");
  if (cornerOffset > size) return Bad("corner list outside the record");
  // The record stores no corner count, so the list runs to the payload's end: size 100 with offset
  // 76 gives 12 corners, and an odd last byte is dropped.
  const uint32_t cornerCount = (size - cornerOffset) / 2;

  out.vertices.reserve(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const uint8_t* at = payload + vertexOffset + i * 12;
    C3DVector v(F32(at), F32(at + 4), F32(at + 8));
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Bad("with a vertex not finite");
    out.vertices.push_back(orientation.TransformPoint(v));
  }
  out.planes.reserve(size_t(faceCount) * 4);
  for (uint32_t f = 0; f < faceCount; ++f) {
    // An index into the corner list, not a byte offset: 3 means corners 3, 4 and 5.
    const uint32_t first = U16(payload + faceOffset + f * 2);
    if (uint64_t(first) + 3 > cornerCount) return Bad("face corners outside the corner list");
    uint32_t corner[3];
    for (uint32_t c = 0; c < 3; ++c) {
      // Read as signed, so 0x8000 and above are refused as negative and no face can name a vertex
      // past 32767.
      const int16_t index = static_cast<int16_t>(U16(payload + cornerOffset + (first + c) * 2));
      if (index < 0 || static_cast<uint32_t>(index) >= vertexCount) return Bad("corner names no vertex");
      corner[c] = static_cast<uint32_t>(index);
    }
    // In double precision: the corners of a file may be large enough for the
    // cross product to overflow a float.
    const C3DVector& a = out.vertices[corner[0]];
    const C3DVector& b = out.vertices[corner[1]];
    const C3DVector& c = out.vertices[corner[2]];
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face without area has no direction to normalise. It gets the x axis instead of being
    // skipped, so that plane f still belongs to face f.
    if (length >= 0.000001) {
      for (double& v : n) v /= length;
    } else {
      n[0] = 1.0;
      n[1] = n[2] = 0.0;
    }
    out.planes.push_back(float(n[0]));
    out.planes.push_back(float(n[1]));
    out.planes.push_back(float(n[2]));
    // Points on the face satisfy n.p + d = 0: a face at z = 2 with normal (0, 0, 1) stores -2.
    out.planes.push_back(float(-(n[0] * a.x + n[1] * a.y + n[2] * a.z)));
  }
  return true;
}

bool ReadCapsuleMarker(const uint8_t* payload, uint32_t size, const COrientation& orientation, C3DVector& end0,
                       C3DVector& end1, float& radius) {
  if (payload == nullptr || size < 8) {
    DebugPrintf("Collision: capsule marker without its height and radius, no shape\n");
    return false;
  }
  const float height = F32(payload);
  radius = F32(payload + 4);
  if (!std::isfinite(height) || !std::isfinite(radius)) {
    DebugPrintf("Collision: capsule marker with a size not finite, no shape\n");
    return false;
  }
  // The ends are the centres of the round caps, one radius in from each tip: height 2 and radius
  // 0.5 give z = 0.5 and z = 1.5 before the transform.
  end0 = orientation.TransformPoint(C3DVector(0.0f, 0.0f, radius));
  end1 = orientation.TransformPoint(C3DVector(0.0f, 0.0f, height - radius));
  return true;
}

float MarkerRadius(const char* properties) {
  return properties != nullptr ? GetKeyValueFloat(properties, "radius", 0.05f) : 0.05f;
}
