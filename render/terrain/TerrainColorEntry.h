#pragma once
// One foliage type of the foliage description: the map colour that paints
// it, its name, the fire's fuel type for it and its plant kinds.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/Color.h"
#include "render/terrain/TerrainDecorationInfo.h"

class CIniFileReader;
class CTexture;

class CTerrainColorEntry {
 public:
  CTerrainColorEntry() = default;
  CTerrainColorEntry(CColor colour, int32_t fuelType) : m_Color(colour), m_FuelType(fuelType) {}
  virtual ~CTerrainColorEntry() = default;

  // Reads section "FoliageType%02d": "RGB", "FoliageName", "EdgeSize",
  // "FuelType", "NumPlants", the "Default" plant and "Plant01" ... Always
  // true.
  bool Read(const CIniFileReader& ini, const char* section);

  // Scatters the plants over a patch: the pixels of the map whose low 24 bits
  // are exactly this entry's colour, within the patch's map rectangle (map
  // fractions fx0..fx1, fy0..fy1).
  void PlaceInPatch(const CTexture& map, float fx0, float fy0, float fx1, float fy1,
                    CDecorationPlacementSite& site) const;

  // The record (version 2 written).
  void Serialize(std::vector<uint8_t>& out) const;
  bool Deserialize(bytefields::Cursor& in);

  uint32_t GetKey() const { return m_Color.value & 0xFFFFFFu; }
  uint32_t GetNumPlants() const { return uint32_t(m_Plants.size()); }
  const CTerrainDecorationInfo* GetPlant(int32_t index) const {
    return index >= 0 && size_t(index) < m_Plants.size() ? m_Plants[size_t(index)].get() : nullptr;
  }

  CColor m_Color{0xFF000000u};
  std::string m_FoliageName;
  // Read and stored; nothing uses it.
  float m_EdgeSize = 0.0f;
  // The fire's fuel index, -1 for none.
  int32_t m_FuelType = -1;
  std::vector<std::unique_ptr<CTerrainDecorationInfo>> m_Plants;
};

// The foliage-map pixels of a patch's map rectangle: columns floor(fx0 W) ..
// ceil(fx1 W) - 1 and the rows likewise, clamped to the map.
struct FoliagePixelSpan {
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  uint32_t width = 0, height = 0;
};
FoliagePixelSpan GetFoliagePixelSpan(const CTexture& map, float fx0, float fy0, float fx1, float fy1);
// Each pixel of the span with its colour, sampled at the pixel's centre.
void VisitFoliagePixels(const CTexture& map, const FoliagePixelSpan& span,
                        const std::function<void(int32_t x, int32_t y, CColor colour)>& visit);
