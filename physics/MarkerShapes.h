#pragma once
// Reading the collision shapes that mesh markers carry. Marker payloads come
// from mesh files: every count, offset and corner index is checked against
// the payload; a bad record gives no shape.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"

// Marker types of the mesh files.
inline constexpr uint32_t kMarkerBox = 50003;
inline constexpr uint32_t kMarkerSphere = 50004;
inline constexpr uint32_t kMarkerTriangleMesh = 50007;
inline constexpr uint32_t kMarkerCapsule = 50008;
// The one triangle-mesh record version.
inline constexpr uint32_t kTriangleMeshVersion = 1000;

// A triangle mesh in the marker's frame carried to the mesh: its vertices
// and one plane (normal, distance) per face.
struct MarkerMeshShape {
  std::vector<C3DVector> vertices;
  std::vector<float> planes;  // four floats a face
};

// False (and a log line naming what is wrong) for another version or a
// record that does not fit its payload.
bool ReadTriangleMeshMarker(const uint8_t* payload, uint32_t size, const COrientation& orientation,
                            MarkerMeshShape& out);

// The capsule's end points in the mesh and its radius; false when the
// payload is shorter than its two numbers or they are not finite.
bool ReadCapsuleMarker(const uint8_t* payload, uint32_t size, const COrientation& orientation, C3DVector& end0,
                       C3DVector& end1, float& radius);

// The number after "radius" in a marker's property text; 0.05 without one.
float MarkerRadius(const char* properties);
