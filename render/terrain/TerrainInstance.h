#pragma once
// The terrain as the renderer draws it: an instance of the patch grid (the
// renderable source of the sections' vertices) at the world's origin. The
// renderer draws the sections the grid chose for this frame, each with the
// texture the grid composited for it.

#include <vector>

#include "render/device/Material.h"
#include "render/device/RenderableInstance.h"

class CRenderablePatchGrid;

class CTerrainInstance : public CRenderableInstance {
 public:
  explicit CTerrainInstance(CRenderablePatchGrid* grid);

  bool IsSectionDrawn(uint32_t section, uint32_t frame) const override;
  CTexture* GetSectionTexture(uint32_t section) const override;
  CMaterial* GetSectionMaterial(uint32_t section) const override;

 private:
  CRenderablePatchGrid* m_Grid;
  // One material a section, handed to the shaders with the section's
  // composited texture.
  mutable std::vector<CMaterial> m_Materials;
};
