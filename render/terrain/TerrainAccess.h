#pragma once
// The current level's terrain as the rest of the game reaches it: the level
// (above this library) registers where the current patch grid is found.

#include "core/math/3DVector.h"

class CGroundDrawInterface;
class CRenderablePatchGrid;

using CurrentPatchGridSource = CRenderablePatchGrid* (*)();
void SetCurrentPatchGridSource(CurrentPatchGridSource source);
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

// Hands the scene code the patch tree's ground query (the disc shadows ask
// through it).
void RegisterTerrainGroundQuery();
