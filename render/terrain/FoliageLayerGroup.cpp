/*
 * Splits the decoration reader's foliage maps into one layer per foliage type and saves those
 * layers as a bundle. BuildFromFoliageMap first adds a clear square layer for each type, then
 * hands every map pixel to the layer whose type has its colour. SaveCache makes the reader drop
 * its maps, writes the layers and has the reader load the maps again. Both work through the grid's
 * reader, which may be absent.
 */
#include "render/terrain/FoliageLayerGroup.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/text/KeyValueParser.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/FoliageBitmapLayerDescriptor.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

CFoliageLayerGroup::CFoliageLayerGroup(CRenderablePatchGrid* grid) : m_Grid(grid) {
  SetKind(kLayerGroupBundle);
}

bool CFoliageLayerGroup::BuildFromFoliageMap(const std::string& levelText) {
  CTerrainDecorationReader* reader = m_Grid != nullptr ? m_Grid->GetDecorationReader() : nullptr;
  if (reader == nullptr) return false;
  std::string prefix;
  if (const char* value = GetKeyValueString(levelText.c_str(), "ProceduralFoliageMap")) prefix = value;
  // The prefix ends before the first star, or else before the last dot: "wood*.tga" and "wood.tga"
  // both give "wood". Without the key it stays empty.
  const size_t star = prefix.find('*');
  if (star != std::string::npos) {
    prefix.resize(star);
  } else if (const size_t dot = prefix.rfind('.'); dot != std::string::npos) {
    prefix.resize(dot);
  }
  SetPrefix(prefix);

  uint32_t size = 0;
  for (CTexture* map : reader->GetMaps()) {
    const CTextureBitmap* bitmap = map != nullptr ? map->GetBitmap() : nullptr;
    // One square size serves all layers and is the longest side of any map: maps of 256x128 and
    // 512x512 give 512.
    if (bitmap != nullptr) size = std::max({size, bitmap->GetLevelWidth(0), bitmap->GetLevelHeight(0)});
  }
  if (size == 0) size = 512;
  // The group may already hold layers, so type i is found at first + i. This needs the layers to
  // be added in type order, with none left out.
  const size_t first = GetNumLayers();
  const std::vector<uint32_t> clear(size_t(size) * size, 0u);
  for (uint32_t i = 0; i < reader->GetNumTypes(); ++i) {
    const CTerrainColorEntry* entry = reader->GetType(int32_t(i));
    auto layer = std::make_unique<CFoliageBitmapLayerDescriptor>(m_Grid, entry->m_FoliageName, int32_t(i));
    auto texture = std::make_unique<CTexture>();
    texture->Create(clear.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "Foliage Texture Map",
                    true);
    // release() ends this function's hold on the texture, which from here on is reached through
    // the layer.
    layer->SetTexture(texture.release(), true);
    AddLayer(std::move(layer));
  }
  for (CTexture* map : reader->GetMaps()) {
    CTextureBitmap* bitmap = map != nullptr ? map->GetBitmap() : nullptr;
    if (bitmap == nullptr || !bitmap->HasTexels()) continue;
    // Converted before the read below, which takes the pixels as 32-bit ARGB values.
    bitmap->ConvertToStandardArgb();
    int32_t width = 0, height = 0;
    const uint32_t* pixels = TexturePixels32(map, width, height);
    if (pixels == nullptr) continue;
    uint32_t lastColour = 0;
    int32_t lastEntry = -1;
    // Needed for the first pixel: if it is black, its colour equals the starting lastColour and
    // the lookup would be skipped.
    bool haveLast = false;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
        // Neighbouring pixels often share a colour, so the last lookup is kept. Alpha is left out
        // of the comparison: 0x80FF0000 followed by 0x40FF0000 needs one lookup.
        if (!haveLast || (pixel & 0xFFFFFFu) != lastColour) {
          lastColour = pixel & 0xFFFFFFu;
          lastEntry = reader->FindEntry(CColor(pixel));
          haveLast = true;
        }
        // A colour of no known type gives a negative entry, and its pixel is dropped.
        CBitmapLayerDescriptor* layer = lastEntry >= 0 ? GetLayer(first + size_t(lastEntry)) : nullptr;
        int32_t lw = 0, lh = 0;
        uint32_t* out = layer != nullptr ? TexturePixels32(layer->GetTexture(), lw, lh) : nullptr;
        // Pixels keep their place and their alpha, with no scaling, so a map smaller than the
        // layer fills only its low corner. Each side uses its own width as the row length.
        if (out != nullptr && x < lw && y < lh) out[size_t(y) * size_t(lw) + size_t(x)] = pixel;
      }
  }
  // The pixels were written straight into memory, so each texture has to be told of the change.
  for (size_t i = first; i < GetNumLayers(); ++i)
    if (CBitmapLayerDescriptor* layer = GetLayer(i)) MarkTexturePixelsChanged(layer->GetTexture());
  return true;
}

bool CFoliageLayerGroup::SaveCache() {
  CTerrainDecorationReader* reader = m_Grid != nullptr ? m_Grid->GetDecorationReader() : nullptr;
  // Copied before the maps are released, as the path is needed again for the reload.
  const std::string mapPath = reader != nullptr ? reader->GetMapPath() : std::string();
  if (reader != nullptr) reader->ReleaseMaps();
  const bool ok = SaveLayers();
  // The reload runs whether or not the save worked, so a failed save does not leave the reader
  // without maps. The result tells of the save alone.
  if (reader != nullptr && !mapPath.empty()) reader->LoadMaps(mapPath.c_str());
  return ok;
}
