// Welding and measuring a data layer: the lightmap code welds its coordinate
// layer after unwrapping and measures it for the quantised vertex format.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/scene/MeshDataLayer.h"

namespace {

struct Point2 {
  float x;
  float y;
};

float Distance2(const Point2& a, const Point2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

uint32_t CMeshDataLayer::WeldElements(float tolerance) {
  if (m_Kind != kKindFloat || m_ElementSize != 8) return 0;
  const uint32_t n = uint32_t(std::min<size_t>(m_CornerCount, m_Data.size() / 8));
  std::vector<Point2> elements(n);
  if (n != 0) std::memcpy(elements.data(), m_Data.data(), size_t(n) * 8);
  const float tolerance2 = tolerance * tolerance;
  std::vector<Point2> kept;
  // Each element is compared with the kept ones, newest first. The test is strict, so a tolerance
  // of 0 merges nothing, not even equal elements.
  for (const Point2& element : elements) {
    bool near = false;
    for (size_t k = kept.size(); k-- > 0 && !near;) near = Distance2(kept[k], element) < tolerance2;
    if (!near) kept.push_back(element);
  }
  for (MeshLayerFace& face : m_Faces) {
    for (uint16_t& e : face.m_Elements) {
      if (e >= n) {
        e = kept.empty() ? 0xFFFF : 0;
        continue;
      }
      // The faces still hold old indices, so positions come from the copy in elements. With
      // tolerance 1 and x = 0, 0.9 and 1.5, the 0.9 is dropped for being near 0, but its faces go
      // to 1.5, which is nearer.
      size_t best = 0;
      float bestDistance = 0.0f;
      for (size_t k = 0; k < kept.size(); ++k) {
        const float d = Distance2(kept[k], elements[e]);
        if (k == 0 || d < bestDistance) {
          best = k;
          bestDistance = d;
        }
        if (d == 0.0f) break;
      }
      e = uint16_t(best);
    }
  }
  m_Data.resize(kept.size() * 8);
  if (!kept.empty()) std::memcpy(m_Data.data(), kept.data(), kept.size() * 8);
  m_CornerCount = uint32_t(kept.size());
  return n - uint32_t(kept.size());
}

void CMeshDataLayer::MeasureRange() {
  if (m_Kind != kKindFloat) return;
  // Starting at 1 rules out a division by zero below: components -2.5 and 1 give range 2.5 and
  // inverse 0.4, and an empty layer gives 1 and 1.
  float range = 1.0f;
  for (size_t i = 0; i + 4 <= m_Data.size(); i += 4) {
    float value;
    std::memcpy(&value, m_Data.data() + i, 4);
    range = std::max(range, std::fabs(value));
  }
  m_Range = range;
  m_InverseRange = 1.0f / range;
}
