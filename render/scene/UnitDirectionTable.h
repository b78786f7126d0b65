#pragma once
// The 5,120 unit directions that meshes store their vertex normals as 16-bit
// indices into, and that debug shapes share. Mesh files hold the indices, so
// the table never changes: every entry is the normal of one of the small
// triangles of an icosahedron whose faces are cut into 16 rows on the sphere,
// computed in double precision and kept as the nearest floats (well within
// six decimals).

#include <cstddef>
#include <cstdint>

#include "core/math/3DVector.h"

inline constexpr size_t kUnitDirectionCount = 5120;

// The table, built on first use.
const C3DVector* GetUnitDirectionTable();
// The index of the entry closest to the vector; the lowest index wins a tie.
uint16_t EncodeNormal(const C3DVector& v);
