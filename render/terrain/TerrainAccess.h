#pragma once
// The current level's terrain as the rest of the game reaches it: the
// terrain's host (TerrainHost.h) says where the current patch grid is found.

#include "core/math/3DVector.h"

class CGroundDrawInterface;
class CPatchChild;
class CRenderablePatchGrid;

using CurrentPatchGridSource = CRenderablePatchGrid* (*)();
CurrentPatchGridSource GetCurrentPatchGridSource();
// The current level's patch grid, or null.
CRenderablePatchGrid* GetCurrentPatchGrid();

// The ground of the current level's terrain (exact surface); without a
// terrain the miss values (x, y, 0) and (0, 0, 1).
C3DVector& GetTerrainGroundPoint(C3DVector& out, const float* xy);
C3DVector& GetTerrainGroundNormal(C3DVector& out, const float* xy);
// Marks the patches under the interface's box (x and y) for redrawing;
// nothing without a terrain.
void MarkPatchesDirtyUnderObject(CGroundDrawInterface* gdi);

// The patch tree's ground point and normal under (x, y), as the scene's
// ground query (render/scene/GroundQuery.h) asks for them; the disc shadows
// ask through it.
bool PatchTreeGroundPoint(const CPatchChild* root, float x, float y, C3DVector& point, C3DVector& normal);
