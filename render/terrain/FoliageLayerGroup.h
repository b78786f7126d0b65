#pragma once
// The level's foliage layers, one per foliage type of the decoration reader,
// split out of the foliage map and saved back as one ".mob" bundle.

#include <string>

#include "render/terrain/BitmapLayerGroup.h"

class CRenderablePatchGrid;

class CFoliageLayerGroup : public CBitmapLayerGroup {
 public:
  explicit CFoliageLayerGroup(CRenderablePatchGrid* grid);

  // The reader lets go of its maps while the bundle is written and reads the
  // new one afterwards.
  bool SaveCache() override;

  // Builds a layer per foliage colour entry from the reader's maps; the
  // prefix comes from the level's "ProceduralFoliageMap".
  bool BuildFromFoliageMap(const std::string& levelText);

 private:
  CRenderablePatchGrid* m_Grid;
};
