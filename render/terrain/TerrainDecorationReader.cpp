#include "render/terrain/TerrainDecorationReader.h"

#include <algorithm>
#include <cstdlib>

CFoliageMap::CFoliageMap(uint32_t width, uint32_t height, std::vector<uint32_t> texels)
    : m_Width(width), m_Height(height), m_Texels(std::move(texels)) {
  // A map whose texels do not fill its size is treated as empty rather than
  // read past its end.
  if (static_cast<uint64_t>(m_Width) * m_Height != m_Texels.size()) {
    m_Width = 0;
    m_Height = 0;
    m_Texels.clear();
  }
}

CColor CFoliageMap::SamplePixel(float u, float v) const {
  if (m_Width == 0 || m_Height == 0) return CColor(0);
  auto index = [](float t, uint32_t size) {
    if (!(t > 0.0f)) return 0u;  // also NaN
    if (t >= 1.0f) return size - 1;
    uint32_t i = static_cast<uint32_t>(t * static_cast<float>(size));
    return i < size ? i : size - 1;
  };
  return CColor(m_Texels[static_cast<size_t>(index(v, m_Height)) * m_Width + index(u, m_Width)]);
}

void CTerrainDecorationReader::AddColorEntry(const CTerrainColorEntry& entry) {
  auto key = [](const CTerrainColorEntry& e) { return e.m_Color.value & 0xFFFFFFu; };
  auto at = std::upper_bound(
      m_ColorEntries.begin(), m_ColorEntries.end(), entry,
      [&](const CTerrainColorEntry& a, const CTerrainColorEntry& b) { return key(a) < key(b); });
  m_ColorEntries.insert(at, entry);
}

int32_t CTerrainDecorationReader::FindColorEntry(CColor colour) const {
  uint32_t wanted = colour.value & 0xFFFFFFu;
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(m_ColorEntries.size());
  while (hi > lo) {
    int32_t mid = (lo + hi) / 2;
    const CColor& c = m_ColorEntries[mid].m_Color;
    if (std::abs(int(c.Red()) - int(colour.Red())) < 8 &&
        std::abs(int(c.Green()) - int(colour.Green())) < 8 &&
        std::abs(int(c.Blue()) - int(colour.Blue())) < 8) {
      return mid;
    }
    if ((c.value & 0xFFFFFFu) > wanted) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}
