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

class CTexture;
class CRenderablePatchGrid;
class C3DVector;

// The point's x and y as fractions of the terrain's bounding box, each
// clamped to [0, 1] (0 for a box without extent): where a point lies on the
// terrain's foliage maps.
void GetPointUVInBounds(const C3DVector& point, const CRenderablePatchGrid& terrain, float& u, float& v);

class CTerrainDecorationReader {
 public:
  // Entries are kept sorted by their 24-bit colour (alpha ignored).
  void AddColorEntry(const CTerrainColorEntry& entry);
  // Foliage maps are textures that the terrain owns; the reader observes them.
  void AddFoliageMap(CTexture* map) { m_FoliageMaps.push_back(map); }

  uint32_t GetNumColorEntries() const { return static_cast<uint32_t>(m_ColorEntries.size()); }
  const CTerrainColorEntry& GetColorEntry(uint32_t index) const { return m_ColorEntries[index]; }
  const std::vector<CTexture*>& GetFoliageMaps() const { return m_FoliageMaps; }

  // Binary search by 24-bit colour; an entry whose three channels each lie
  // within 7 of the wanted colour matches. Only visited entries get that
  // tolerance. -1 when the range empties.
  int32_t FindColorEntry(CColor colour) const;

 private:
  std::vector<CTerrainColorEntry> m_ColorEntries;
  std::vector<CTexture*> m_FoliageMaps;
};
