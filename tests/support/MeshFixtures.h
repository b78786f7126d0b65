#pragma once
// Small in-memory source meshes for fixtures that place mesh instances.

#include <memory>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CShadedMesh;

namespace vntest {

// Gives the mesh the geometry of a closed box of the extents (one frame,
// eight vertices, twelve faces facing outwards) with bounds, centre and
// radius up to date; joints, name and children stay as they are.
void BuildBoxMesh(CShadedMesh& mesh, const CBox& box);

// A flat square at height z, x and y from -half to half: two faces whose
// front is up (down when flipped), the diagonal from (half, -half) to
// (-half, half).
std::unique_ptr<CShadedMesh> MakeGroundMesh(float half, float z, bool flipped = false);

// The identity rotation at the position.
inline COrientation PlacedAt(const C3DVector& position) {
  COrientation o;
  o.position = position;
  return o;
}

}  // namespace vntest
