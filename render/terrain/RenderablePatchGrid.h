#pragma once
// The level's terrain as far as the fire reaches into it until the patch grid
// itself stands: a regular grid of square patches over a height field given
// at the patch corners, each patch with its ground types and the objects that
// draw into its ground; the ground probe with its normal; the foliage
// description; the name of the painted ground cache. Heights are flat unless
// a caller sets them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CGroundDrawInterface;
class CRenderablePatchGrid;
class CTerrainDecorationReader;

class CRenderablePatchSquare {
 public:
  CRenderablePatchSquare(CRenderablePatchGrid* grid, uint32_t index, uint32_t column, uint32_t row);

  uint32_t GetIndex() const { return m_Index; }
  const CBox& GetBounds() const { return m_Bounds; }

  int32_t GetGroundType() const { return m_GroundType; }
  int32_t GetBaseGroundType() const { return m_BaseGroundType; }
  void SetBaseGroundType(int32_t type) { m_BaseGroundType = type; }
  // Sets the current ground type; a change with marking asked marks this patch
  // and its neighbours for redrawing.
  void SetGroundType(int32_t type, bool markNeighbours);

  bool NeedsRedraw() const { return m_Redraw; }
  void SetRedraw(bool redraw) { m_Redraw = redraw; }

  // The point on the patch's surface at u, v in [0, 1].
  C3DVector GetPositionAt(float u, float v) const;

  std::vector<CGroundDrawInterface*>& GetGDIs() { return m_GDIs; }

 private:
  friend class CRenderablePatchGrid;
  CRenderablePatchGrid* m_Grid;
  uint32_t m_Index;
  uint32_t m_Column;
  uint32_t m_Row;
  CBox m_Bounds;
  int32_t m_GroundType = 0;
  int32_t m_BaseGroundType = 0;
  bool m_Redraw = false;
  std::vector<CGroundDrawInterface*> m_GDIs;
};

class CRenderablePatchGrid {
 public:
  // patchesX x patchesY square patches of patchSize metres from the origin
  // (its z is the ground height until heights are set).
  CRenderablePatchGrid(const C3DVector& origin, float patchSize, uint32_t patchesX, uint32_t patchesY);
  ~CRenderablePatchGrid();

  const CBox& GetBounds() const { return m_Bounds; }
  uint32_t GetPatchesX() const { return m_PatchesX; }
  uint32_t GetPatchesY() const { return m_PatchesY; }

  // Corner heights, (patchesX + 1) x (patchesY + 1) values row by row; a
  // list of any other length is refused.
  bool SetCornerHeights(const std::vector<float>& heights);

  std::vector<std::unique_ptr<CRenderablePatchSquare>>& GetPatchList() { return m_Patches; }
  CRenderablePatchSquare* GetPatch(uint32_t column, uint32_t row);

  // The patches whose square overlaps the box in x and y, appended to out.
  // The flag belongs to the patch tree's own bookkeeping and changes nothing
  // here.
  void GetPatchesInBox(const CBox& box, std::vector<CRenderablePatchSquare*>& out, bool flag);

  // The ground point and surface normal under (x, y); on a miss (x, y, 0) and
  // (0, 0, 1) and false.
  bool GetGroundPointAndNormal(float x, float y, C3DVector& point, C3DVector& normal, int32_t mask) const;

  CTerrainDecorationReader* GetDecorationReader() const { return m_DecorationReader; }
  void SetDecorationReader(CTerrainDecorationReader* reader) { m_DecorationReader = reader; }

  // The painted ground-type cache named by the level ("" for none).
  const char* GetGroundCacheName() const {
    return m_GroundCacheName.empty() ? nullptr : m_GroundCacheName.c_str();
  }
  void SetGroundCacheName(const char* name) { m_GroundCacheName = name != nullptr ? name : ""; }

  float GetCornerHeight(uint32_t cx, uint32_t cy) const {
    return m_Heights[size_t(cy) * (m_PatchesX + 1) + cx];
  }

 private:
  void UpdatePatchBounds();

  C3DVector m_Origin;
  float m_PatchSize;
  uint32_t m_PatchesX;
  uint32_t m_PatchesY;
  CBox m_Bounds;
  std::vector<float> m_Heights;
  std::vector<std::unique_ptr<CRenderablePatchSquare>> m_Patches;
  CTerrainDecorationReader* m_DecorationReader = nullptr;
  std::string m_GroundCacheName;
};
