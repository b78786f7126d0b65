#pragma once
// The terrain's foliage description as far as the fire reads it: colour
// entries that name fuel types, sorted by their 24-bit colour, and the
// foliage maps whose texels pick an entry.

#include <cstdint>
#include <vector>

#include "core/math/Color.h"

struct CTerrainColorEntry {
  CColor m_Color;
  int32_t m_FuelType = -1;
};

// A foliage map: a block of 0xAARRGGBB texels sampled by (u, v) in [0, 1].
// It stands for the texture object's texel lookup until textures stand.
class CFoliageMap {
 public:
  CFoliageMap(uint32_t width, uint32_t height, std::vector<uint32_t> texels);

  // The nearest texel at (u, v), each clamped to [0, 1]; transparent black for
  // an empty map.
  CColor SamplePixel(float u, float v) const;

 private:
  uint32_t m_Width;
  uint32_t m_Height;
  std::vector<uint32_t> m_Texels;
};

class CTerrainDecorationReader {
 public:
  // Entries are kept sorted by their 24-bit colour (alpha ignored).
  void AddColorEntry(const CTerrainColorEntry& entry);
  void AddFoliageMap(const CFoliageMap* map) { m_FoliageMaps.push_back(map); }

  uint32_t GetNumColorEntries() const { return static_cast<uint32_t>(m_ColorEntries.size()); }
  const CTerrainColorEntry& GetColorEntry(uint32_t index) const { return m_ColorEntries[index]; }
  const std::vector<const CFoliageMap*>& GetFoliageMaps() const { return m_FoliageMaps; }

  // Binary search by 24-bit colour; an entry whose three channels each lie
  // within 7 of the wanted colour matches. Only visited entries get that
  // tolerance. -1 when the range empties.
  int32_t FindColorEntry(CColor colour) const;

 private:
  std::vector<CTerrainColorEntry> m_ColorEntries;
  std::vector<const CFoliageMap*> m_FoliageMaps;
};
