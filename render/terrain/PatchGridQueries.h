#pragma once
// What the level's render passes and the cameras ask of the terrain's patch
// grid: ray casts through the patch tree, surface searches near a point, the
// root box, the per-frame patch preparation, re-tessellation, the debug
// normals and the light-data writer.
//
// Stand-in until the patch tree stands: a grid's ground is described by a
// shape kept beside it (a ground plane and boxes standing on it as hills,
// inside a root box); tests fill the shape. Preparation and drawing only
// record themselves in the render context.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/math/Box.h"

class CRenderablePatchGrid;
class CRenderContext;
class CCamera;
class CSpacialQuery;
class RayInfo;

struct CPatchGridShape {
  CBox m_RootBox{C3DVector(-1000.0f, -1000.0f, -100.0f), C3DVector(1000.0f, 1000.0f, 100.0f)};
  float m_GroundHeight = 0.0f;
  std::vector<CBox> m_Hills;
  bool m_Frozen = false;
  // A patch count across the root box for the debug normals (n x n patches).
  int m_PatchesAcross = 1;
  // What the light-data writer was last given, and how often it ran.
  int m_LightWrites = 0;
  std::string m_LightFile;
  int m_LightTiles[3] = {0, 0, 0};
};

CPatchGridShape& GetPatchGridShape(const CRenderablePatchGrid* grid);
void ForgetPatchGridShape(const CRenderablePatchGrid* grid);

// The patch tree's ray cast (flag and mask as the callers pass them): true on
// a hit, the nearest hit then in the query's hit record.
bool PatchGridRayCast(const CRenderablePatchGrid* grid, RayInfo& ray, int flag, uint32_t mask);
// The nearest surface point within radius of the point: true when found,
// with the point written and its distance left in radius.
bool PatchGridCollectSurfacePoints(const CRenderablePatchGrid* grid, const C3DVector& point, C3DVector& out,
                                   float& radius, int mode);
CBox GetPatchGridRootBox(const CRenderablePatchGrid* grid);
bool IsPatchGridFrozen(const CRenderablePatchGrid* grid);
// Ground point and normal under (x, y); false off the terrain.
bool GetPatchGridGroundPointAndNormal(const CRenderablePatchGrid* grid, float x, float y, C3DVector& point,
                                      C3DVector& normal);
// The nine surface samples (0, 0.5, 1) x (0, 0.5, 1) of every root patch, as
// point and normal.
void SamplePatchGridSurfaces(const CRenderablePatchGrid* grid,
                             std::vector<std::pair<C3DVector, C3DVector>>& out);

void PreparePatchGrid(const CRenderablePatchGrid* grid, CRenderContext* context, const CCamera& camera,
                      CSpacialQuery* volume, float time);
void UpdatePatchGridDirtySections(const CRenderablePatchGrid* grid, CRenderContext* context);
// The grid's renderable instance, for the render context's lighting.
const void* GetPatchGridInstance(const CRenderablePatchGrid* grid);
// Writes the grid's lightmaps; the stand-in counts the calls and keeps the
// last arguments in the shape's record.
void WritePatchGridLightData(const CRenderablePatchGrid* grid, const char* file, int tilesX, int tilesY,
                             int tileSize);
