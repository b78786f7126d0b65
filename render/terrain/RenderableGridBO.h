#pragma once
// The terrain's entry in the level's octree: a bounded object over the patch
// grid's bounds, flagged 0x10100000. The grid points back to it. The value it
// hands on to octree queries without query flag 0x2 is 0 except while the
// level relights the terrain.

#include "core/spatial/BoundedObject.h"

class CRenderablePatchGrid;

class CRenderableGridBO : public CBoundedObject {
 public:
  explicit CRenderableGridBO(CRenderablePatchGrid* grid);
  ~CRenderableGridBO() override;

  CRenderablePatchGrid* m_Grid;
  int32_t m_QueryValue = 0;
};
