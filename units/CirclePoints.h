#pragma once
// Points spread evenly on a circle in the plane: group orders spread their
// units round a target with it, structures their gathering rings, carriers
// the units they set down and scripts the units they create.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

// Appends count points at angles k * (2 pi / count) from +x, k from 0, at
// the centre's height; a count of 0 or below appends nothing.
void MakeCirclePoints(const C3DVector& centre, float radius, int32_t count, std::vector<C3DVector>& out);
