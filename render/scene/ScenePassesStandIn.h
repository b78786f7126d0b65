#pragma once
// What the level's render passes ask of the scene code beyond the render
// context: the visibility network's volume for a view and its debug view, the
// reset of the animated instances' per-frame words, and the debug drawing
// (wire boxes, spheres, arrows, normals, the spatial tree), all drawn with
// the context's debug lines.
//
// Stand-in until the visibility network stands: a network gives a volume
// that takes everything, unless a test said it has none for its views.

#include <cstdint>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CRenderContext;
class CCamera;
class CSpacialQuery;
class CSpacialHeirarchy;
class CVisibilityNetwork;
class CShadedMesh;
class CMeshInstance;

// The source mesh an instance draws: its own pointer, else the one its side
// record names.
const CShadedMesh* GetInstanceMesh(const CMeshInstance* instance);

CSpacialQuery* ComputeVisibilityVolume(CVisibilityNetwork* network, const CCamera& view);
void SetVisibilityVolumeAvailable(const CVisibilityNetwork* network, bool available);
void DrawVisibilityDebug(CVisibilityNetwork* network, CRenderContext* context, CSpacialQuery* volume);

// Clears the cached per-frame animation words of every animated instance.
void ResetAnimatedInstanceFrames();
uint32_t GetAnimatedInstanceResetCount();

void DrawWireBox(CRenderContext* context, const CBox& box, uint32_t colour);
void DrawWireSphere(CRenderContext* context, const COrientation& frame, float radius, uint32_t colour,
                    bool flag);
void DrawArrow(CRenderContext* context, const C3DVector& point, const C3DVector& direction, float length,
               uint32_t colour);
void DrawMeshNormals(CRenderContext* context, const CShadedMesh* mesh, float length, uint32_t colour);
void DrawSpatialTreeDebug(CRenderContext* context, CSpacialHeirarchy* hierarchy, int flags, uint32_t colour);
