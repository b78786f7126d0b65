#pragma once
// The terrain's entry in the level's octree: a bounded object over the patch
// grid's bounds, flagged 0x10100400. The grid points back to it. Rays that
// reach it are cast into the patch tree at the ray detail level it holds (0
// except while the level relights the terrain), or at level 0 for queries
// with flag 0x2; other queries never hit it.

#include "core/spatial/BoundedObject.h"

class CRenderablePatchGrid;

class CRenderableGridBO : public CBoundedObject {
 public:
  explicit CRenderableGridBO(CRenderablePatchGrid* grid);
  ~CRenderableGridBO() override;

  // Takes a hit on the terrain's surface only when it is nearer than the one
  // the query already holds.
  bool Intersect(GenericIntersection& query) override;

  CRenderablePatchGrid* m_Grid;
  int32_t m_QueryValue = 0;
};
