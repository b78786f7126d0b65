#pragma once
// Debug drawing of the scene code, every shape made of render-context lines.
// Until the scene renderer stands these draw through the context's stand-in,
// which draws nothing.

#include <cstdint>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class COctree;
class CRenderContext;

// The twelve edges of a box.
void DrawWireBox(CRenderContext& context, const CBox& box, uint32_t colour);
// Rings of the radius about the frame's origin, one in each of its planes.
void DrawWireSphere(CRenderContext& context, const COrientation& frame, float radius, uint32_t colour,
                    bool flag);

// The frame's three axes from its origin: x red, y green, z blue.
void DrawAxes(CRenderContext& context, const COrientation& frame, float length);
// The twelve edges of a box whose corners are carried through the frame.
void DrawWireFrustum(CRenderContext& context, const CBox& box, const COrientation& frame, uint32_t colour,
                     bool flag);

// What the octree's last captured pick visited (RequestPickCapture): the
// nodes, the objects tested, and the hit with its normal.
void DrawOctreePickDebug(CRenderContext* context, const COctree& octree);
