#include "render/terrain/TerrainDecorationReader.h"

#include <algorithm>
#include <cstdlib>

#include "core/math/Box.h"
#include "render/terrain/RenderablePatchGrid.h"

void GetPointUVInBounds(const C3DVector& point, const CRenderablePatchGrid& terrain, float& u, float& v) {
  const CBox& box = terrain.GetBounds();
  auto fraction = [](float t, float lo, float hi) {
    const float f = hi > lo ? (t - lo) / (hi - lo) : 0.0f;
    if (!(f > 0.0f)) return 0.0f;  // also NaN
    return f < 1.0f ? f : 1.0f;
  };
  u = fraction(point.x, box.min.x, box.max.x);
  v = fraction(point.y, box.min.y, box.max.y);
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
