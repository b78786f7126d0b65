/*
 * Shows the terrain's ground types as a small square picture and turns painted pixels back into
 * ground types. The constructor builds the palette and a grid of cells, each pointing at the patch
 * whose centre lies in it; the other methods go through that table. ActivateInEditor paints the
 * patches' types into a new texture, and ApplyRegion matches the pixels against the palette and
 * sets the types. A palette index serves as the ground type number in both directions. Save writes
 * the picture and, for the level's own map, runs the cache writer.
 */
#include "render/terrain/GroundBitmapLayerDescriptor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/text/KeyValueParser.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Cuts off the fraction (0.5 gives 127) and clamps to 0 to 255. The comparison is written so that
// a NaN also gives 0, as converting one to an integer is undefined.
uint8_t ToByte(float channel) {
  const float v = channel * 255.0f;
  return v >= 0.0f ? uint8_t(std::min(v, 255.0f)) : uint8_t(0);
}

}  // namespace

CGroundBitmapLayerDescriptor::CGroundBitmapLayerDescriptor(CRenderablePatchGrid* grid,
                                                           const std::string& levelText)
    : m_Grid(grid), m_LevelText(levelText) {
  SetName("Terrain Type");
  // Leaving here or at the cell size check keeps m_Edge at 0, which makes PatchAt return null
  // everywhere and ActivateInEditor skip the texture.
  if (m_Grid == nullptr || m_Grid->GetRoot() == nullptr) return;
  SetGroundTypes(*m_Grid);
  // Patches are laid out by where they stand: the cell size is the smallest
  // patch extent, and each patch's centre picks its cell.
  // The ground alone: a patch's own box also holds the plants on it.
  const CBox bounds = TerrainGroundBox(*m_Grid);
  const std::vector<CPatchSquare*>& leaves = m_Grid->GetRoot()->GetLeafTable();
  float cellX = 0.0f, cellY = 0.0f;
  for (const CPatchSquare* leaf : leaves) {
    const CBox ground = leaf->GetControlPointBox();
    const C3DVector size = ground.max - ground.min;
    // Flat extents are passed over, as a zero cell size would be divided by below.
    if (size.x > 0.0f && (cellX == 0.0f || size.x < cellX)) cellX = size.x;
    if (size.y > 0.0f && (cellY == 0.0f || size.y < cellY)) cellY = size.y;
  }
  if (cellX <= 0.0f || cellY <= 0.0f) return;
  // Rounding to the nearest count absorbs float error, where cutting off could turn 7.9999 into 7
  // and lose a column.
  const int32_t columns = std::max(1, int32_t(std::lround((bounds.max.x - bounds.min.x) / cellX)));
  const int32_t rows = std::max(1, int32_t(std::lround((bounds.max.y - bounds.min.y) / cellY)));
  // The picture is square with a power of two as its edge: 8 columns and 6 rows give 8, 9 columns
  // give 16. Cells beyond the terrain stay null.
  m_Edge = 1;
  while (m_Edge < columns || m_Edge < rows) m_Edge *= 2;
  m_PatchIndex.assign(size_t(m_Edge) * size_t(m_Edge), nullptr);
  for (CPatchSquare* leaf : leaves) {
    const CBox ground = leaf->GetControlPointBox();
    // A centre lies well inside its cell, while a corner sits on the border, where float error
    // could pick the neighbour. A patch larger than a cell is entered only at its centre's cell.
    const C3DVector centre = (ground.min + ground.max) * 0.5f;
    const int32_t x = int32_t(std::floor((centre.x - bounds.min.x) / cellX));
    const int32_t y = int32_t(std::floor((centre.y - bounds.min.y) / cellY));
    if (x < 0 || y < 0 || x >= m_Edge || y >= m_Edge) continue;
    // The cast is unchecked, so the grid's leaves must all be renderable squares.
    m_PatchIndex[size_t(y) * size_t(m_Edge) + size_t(x)] = static_cast<CRenderablePatchSquare*>(leaf);
  }
  SetSize(m_Edge, m_Edge);
  // Layer point (0, 0) is the centre of the first cell and (1, 1) the centre
  // of the last pixel's cell, so pixels and patches line up exactly.
  COrientation layerToWorld;
  layerToWorld.SetIdentity();
  // With 8 cells of 100 the axis is 700 long, so layer point 3/7 lies 300 from the first centre,
  // on the centre of cell 3.
  layerToWorld.rows[0].Set(float(m_Edge - 1) * cellX, 0.0f, 0.0f);
  layerToWorld.rows[1].Set(0.0f, float(m_Edge - 1) * cellY, 0.0f);
  layerToWorld.position.Set(bounds.min.x + 0.5f * cellX, bounds.min.y + 0.5f * cellY, 0.0f);
  // With a single cell the axes above have length zero and the mapping could not be inverted, so
  // one cell's size is used.
  if (m_Edge == 1) {
    layerToWorld.rows[0].Set(cellX, 0.0f, 0.0f);
    layerToWorld.rows[1].Set(0.0f, cellY, 0.0f);
  }
  SetLayerToWorld(layerToWorld, true);
}

// Splits each type's 0xAARRGGBB map colour into channels of 0 to 1. Entries are added at the end
// of the palette, so those from an earlier call stay.
void CGroundBitmapLayerDescriptor::SetGroundTypes(const CRenderablePatchGrid& grid) {
  for (const auto& type : grid.GetGroundTypes()) {
    if (!type) continue;
    CPaletteEntry entry;
    entry.red = float((type->mapColor >> 16) & 0xFF) / 255.0f;
    entry.green = float((type->mapColor >> 8) & 0xFF) / 255.0f;
    entry.blue = float(type->mapColor & 0xFF) / 255.0f;
    entry.alpha = float(type->mapColor >> 24) / 255.0f;
    entry.name = type->name;
    m_Palette.push_back(entry);
  }
}

// Gives 0xAARRGGBB: alpha 1, red 1, green 0.5 and blue 0 make 0xFFFF7F00. The texture is filled
// and later matched with this same packing, so an untouched pixel finds its entry again.
uint32_t CGroundBitmapLayerDescriptor::Pack(const CPaletteEntry& entry) {
  return (uint32_t(ToByte(entry.alpha)) << 24) | (uint32_t(ToByte(entry.red)) << 16) |
         (uint32_t(ToByte(entry.green)) << 8) | uint32_t(ToByte(entry.blue));
}

CRenderablePatchSquare* CGroundBitmapLayerDescriptor::PatchAt(int32_t x, int32_t y) const {
  // With m_Edge at 0 every position fails this test, so the empty table is not read.
  if (x < 0 || y < 0 || x >= m_Edge || y >= m_Edge) return nullptr;
  return m_PatchIndex[size_t(y) * size_t(m_Edge) + size_t(x)];
}

void CGroundBitmapLayerDescriptor::ActivateInEditor(CBitmapEditorInterface* editor) {
  if (m_Edge > 0) {
    // White stands wherever a cell has no patch or the patch's type has no palette entry.
    std::vector<uint32_t> pixels(size_t(m_Edge) * size_t(m_Edge), 0xFFFFFFFFu);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const CRenderablePatchSquare* patch = m_PatchIndex[i];
      const CPaletteEntry* entry = patch != nullptr ? GetPaletteEntry(patch->GetGroundType()) : nullptr;
      if (entry != nullptr) pixels[i] = Pack(*entry);
    }
    auto texture = std::make_unique<CTexture>();
    texture->Create(pixels.data(), 4, uint32_t(m_Edge), uint32_t(m_Edge), 0xFF0000u, 0xFF00u, 0xFFu,
                    0xFF000000u, 0, "Ground Texture Map", true);
    // The texture is made anew from the patches at each activation, before the editor is looked
    // at, so a null editor still gets the layer its pixels.
    SetTexture(texture.release(), true);
  }
  if (editor == nullptr) return;
  editor->ClearPalette(false);
  for (const CPaletteEntry& entry : m_Palette) editor->AddPaletteEntry(entry);
  editor->ShowAlphaControls(false);
}

void CGroundBitmapLayerDescriptor::ApplyRegion(const BitmapPixelRect& rect) {
  int32_t width = 0, height = 0;
  const uint32_t* pixels = TexturePixels32(GetTexture(), width, height);
  if (pixels == nullptr) return;
  const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
  // The far ends are exclusive. They are held to both the texture and the patch table, whose sizes
  // are read from different places.
  const int32_t x1 = std::min({rect.x1, width, m_Edge}), y1 = std::min({rect.y1, height, m_Edge});
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      CRenderablePatchSquare* patch = PatchAt(x, y);
      if (patch == nullptr) continue;
      const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
      // A colour that names no ground type leaves the patch as it was.
      for (size_t n = 0; n < m_Palette.size(); ++n)
        if (Pack(m_Palette[n]) == pixel) {
          patch->SetGroundType(int32_t(n), true);
          break;
        }
    }
}

bool CGroundBitmapLayerDescriptor::Save(const char* path) {
  std::string target = path != nullptr ? path : "";
  const bool ownPath = target.empty();
  if (ownPath) {
    // Without a path the level's own key names the file; if the key is missing too, the target
    // stays empty.
    if (const char* key = GetKeyValueString(m_LevelText.c_str(), "ProceduralGroundMap")) target = key;
  }
  const bool saved = SaveTargaTo(target);
  // After the map, so that the cache is current with it.
  if (ownPath && GetKeyValueString(m_LevelText.c_str(), "ProceduralGroundCache") != nullptr && m_GroundCacheWriter)
    m_GroundCacheWriter();
  return saved;
}
