#pragma once
// Debug drawing of the scene code: wire shapes made of render-context lines,
// meant for debug switches only (every line is one renderer call).

#include <cstdint>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CCamera;
class COctree;
class CRenderContext;
class CShadedMesh;
class CSpacialHeirarchy;

// The twelve edges of a box.
void DrawWireBox(CRenderContext& context, const CBox& box, uint32_t colour);
// The twelve edges of a box whose corners are carried through the frame.
void DrawWireOrientedBox(CRenderContext& context, const CBox& box, const COrientation& frame,
                         uint32_t colour);
// Three great circles of eight segments in the planes x-y, y-z and z-x of the
// frame.
void DrawWireSphere(CRenderContext& context, const COrientation& frame, float radius, uint32_t colour);
// An arc from the start to the end angle (radians) in the plane of u and v;
// nothing unless start < end.
void DrawWireCircle(CRenderContext& context, const C3DVector& centre, const C3DVector& u, const C3DVector& v,
                    float radius, float start, float end, uint32_t colour);
// Three lines through the centre along the world axes.
void DrawCross(CRenderContext& context, const C3DVector& centre, float halfSize, uint32_t colour);
// A shaft from the origin and a two-line head at its tip.
void DrawArrow(CRenderContext& context, const C3DVector& origin, const C3DVector& direction, float length,
               uint32_t colour);
// An arrow of the length along the normal of every lighting vertex (light-
// normal group) of the mesh's current frame.
void DrawMeshNormals(CRenderContext* context, const CShadedMesh* mesh, float length, uint32_t colour);
// The frame's three axes as arrows from its origin: x red, y green, z blue.
void DrawAxes(CRenderContext& context, const COrientation& frame, float length);
// The near and far view rectangles of the camera and the edges joining them.
void DrawCameraFrustum(CRenderContext& context, const CCamera& camera, uint32_t colour);
// Boxes of the hierarchy's nodes, breadth first from the root: a node whose
// flags hold every bit of the mask is drawn and its children visited; any
// other node is neither drawn nor entered.
void DrawSpatialTreeDebug(CRenderContext& context, CSpacialHeirarchy& hierarchy, uint32_t mask,
                          uint32_t colour);

// What the octree's last captured pick visited (RequestPickCapture): the
// nodes, the objects tested, and the hit with its normal.
void DrawOctreePickDebug(CRenderContext* context, const COctree& octree);
