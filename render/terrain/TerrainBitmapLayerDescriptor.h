#pragma once
// The terrain's height map as a bitmap layer: texels carry the height in their
// low 24 bits. Painting rebuilds the control points of the patches under the
// stroke from the picture, and the stroke's end refreshes their ground
// drawing and lighting.

#include <string>
#include <vector>

#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/PatchChangeSet.h"

class CRenderablePatchGrid;

class CTerrainBitmapLayerDescriptor : public CBitmapLayerDescriptor {
 public:
  // levelText: the level's key text ("ProceduralTerrain", "PatchDimensions",
  // "PatchSize").
  CTerrainBitmapLayerDescriptor(CRenderablePatchGrid* grid, const std::string& levelText);

  bool Save(const char* path) override;
  void BeginEdit() override;
  void EndEdit() override;
  void ApplyRegion(const BitmapPixelRect& rect) override;
  // Attaches the level's height picture and paints white.
  void ActivateInEditor(CBitmapEditorInterface* editor) override;

  const PatchChangeSet& GetChangeSet() const { return m_Changes; }

 private:
  CRenderablePatchGrid* m_Grid;
  std::string m_LevelText;
  float m_Dimensions[3] = {0.0f, 0.0f, 0.0f};
  float m_PatchSize[2] = {0.0f, 0.0f};
  PatchChangeSet m_Changes;
  // The lattice of one ApplyRegion, kept between strokes.
  std::vector<float> m_Heights;
  std::vector<float> m_Normals;
};
