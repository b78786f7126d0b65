#pragma once
// What the level's render passes and the cameras ask of the terrain's patch
// grid beside its frame driver: ray casts through the patch tree, surface
// searches near a point, the root box, the debug normals and the light-data
// writer, all answered from the grid's patch tree.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/Box.h"

class CCamera;
class CPatchChild;
class CPatchSquare;
class CRenderablePatchGrid;
class RayInfo;

// The patch tree's ray cast (flag and mask as the callers pass them): true on
// a hit nearer than the one the query already holds, which it then holds.
bool PatchGridRayCast(const CRenderablePatchGrid* grid, RayInfo& ray, int flag, uint32_t mask);
// The nearest surface point within radius of the point, the surface taken
// as (subdivisions + 2)^2 points per patch (the corners alone for 0): true
// when found, with the point written and its distance left in radius.
bool PatchGridCollectSurfacePoints(const CRenderablePatchGrid* grid, const C3DVector& point, C3DVector& out,
                                   float& radius, int subdivisions);
// The same search under a node of the tree; patch receives the nearest
// patch. True when this call improved the best distance.
bool CollectSurfacePoints(const CPatchChild* node, const C3DVector& point, C3DVector& out,
                          CPatchSquare** patch, float& best, int subdivisions);
CBox GetPatchGridRootBox(const CRenderablePatchGrid* grid);
// True when the ground within the box (its lowest and highest points the
// box's floor and top) fills the whole view: each corner ray starts above
// the box over the map and reaches the box's floor inside the map before
// the far plane. Each ray between the corners then does too, and on its way
// it crosses the ground, which nothing beyond can show through.
bool GroundFillsView(const CCamera& camera, const CBox& ground);
// Ground point and normal under (x, y); false off the terrain.
bool GetPatchGridGroundPointAndNormal(const CRenderablePatchGrid* grid, float x, float y, C3DVector& point,
                                      C3DVector& normal);
// The nine surface samples (0, 0.5, 1) x (0, 0.5, 1) of every patch, as
// point and normal.
void SamplePatchGridSurfaces(const CRenderablePatchGrid* grid,
                             std::vector<std::pair<C3DVector, C3DVector>>& out);

// Bakes the grid's lightmaps as tilesX x tilesY textures of tileSize texels
// and writes them to the bundle file.
void WritePatchGridLightData(CRenderablePatchGrid* grid, const char* file, int tilesX, int tilesY,
                             int tileSize);
