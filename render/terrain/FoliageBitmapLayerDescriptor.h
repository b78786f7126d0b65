#pragma once
// One foliage type's share of the foliage map as a bitmap layer: pixels of
// the type's colour whose alpha scales the plant density. Painting places the
// plants of the patches under the stroke again from all the group's layers.

#include <cstdint>
#include <string>

#include "render/terrain/BitmapLayerDescriptor.h"

class CRenderablePatchGrid;

class CFoliageBitmapLayerDescriptor : public CBitmapLayerDescriptor {
 public:
  CFoliageBitmapLayerDescriptor(CRenderablePatchGrid* grid, const std::string& name, int32_t foliageType);

  bool Save(const char* path) override;
  // True when any pixel has both a colour and an alpha.
  bool HasContent() const override;
  // New plants stay out of the imposter set while painting; they all enter
  // it when the stroke ends.
  void BeginEdit() override;
  void EndEdit() override;
  void ApplyRegion(const BitmapPixelRect& rect) override;
  void ActivateInEditor(CBitmapEditorInterface* editor) override;

  int32_t GetFoliageType() const { return m_FoliageType; }

 private:
  CRenderablePatchGrid* m_Grid;
  int32_t m_FoliageType;
};
