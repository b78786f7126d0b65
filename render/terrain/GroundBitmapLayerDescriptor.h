#pragma once
// The ground-type map as a bitmap layer: one pixel per terrain patch, each
// pixel the map colour of the patch's ground type. Painting a colour sets the
// ground types of the patches under the stroke.

#include <functional>
#include <string>
#include <vector>

#include "render/terrain/BitmapEditorInterface.h"
#include "render/terrain/BitmapLayerDescriptor.h"

class CRenderablePatchGrid;
class CRenderablePatchSquare;

class CGroundBitmapLayerDescriptor : public CBitmapLayerDescriptor {
 public:
  // levelText: the level's key text ("ProceduralGroundMap" names the file).
  CGroundBitmapLayerDescriptor(CRenderablePatchGrid* grid, const std::string& levelText);

  bool Save(const char* path) override;
  void ApplyRegion(const BitmapPixelRect& rect) override;
  // Makes the layer's texture from the patches' ground types, offers the
  // ground types as the palette and hides the alpha controls.
  void ActivateInEditor(CBitmapEditorInterface* editor) override;

  // One palette entry per ground type (null types skipped).
  void SetGroundTypes(const CRenderablePatchGrid& grid);
  const CPaletteEntry* GetPaletteEntry(int32_t index) const {
    return index >= 0 && size_t(index) < m_Palette.size() ? &m_Palette[size_t(index)] : nullptr;
  }
  size_t GetPaletteSize() const { return m_Palette.size(); }
  // The patch under pixel (x, y), or null.
  CRenderablePatchSquare* PatchAt(int32_t x, int32_t y) const;
  // Writes the level's ground cache again after a save of the map.
  void SetGroundCacheWriter(std::function<void()> writer) { m_GroundCacheWriter = std::move(writer); }

 private:
  static uint32_t Pack(const CPaletteEntry& entry);

  CRenderablePatchGrid* m_Grid;
  std::string m_LevelText;
  std::vector<CPaletteEntry> m_Palette;
  // Pixel (x, y) at [y * edge + x]: the patch whose centre falls in the
  // pixel's cell, cells counted from the terrain's smallest x and y, the
  // order the level's loader reads the map in.
  std::vector<CRenderablePatchSquare*> m_PatchIndex;
  int32_t m_Edge = 0;
  std::function<void()> m_GroundCacheWriter;
};
