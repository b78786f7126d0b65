#include "render/terrain/RenderablePatchGrid.h"

#include <algorithm>
#include <cmath>

CRenderablePatchSquare::CRenderablePatchSquare(CRenderablePatchGrid* grid, uint32_t index, uint32_t column,
                                               uint32_t row)
    : m_Grid(grid), m_Index(index), m_Column(column), m_Row(row) {}

void CRenderablePatchSquare::SetGroundType(int32_t type, bool markNeighbours) {
  if (type == m_GroundType) return;
  m_GroundType = type;
  if (!markNeighbours) return;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int64_t c = int64_t(m_Column) + dx;
      int64_t r = int64_t(m_Row) + dy;
      if (c < 0 || r < 0) continue;
      if (CRenderablePatchSquare* p = m_Grid->GetPatch(uint32_t(c), uint32_t(r))) p->m_Redraw = true;
    }
  }
}

C3DVector CRenderablePatchSquare::GetPositionAt(float u, float v) const {
  float x = m_Bounds.min.x + (m_Bounds.max.x - m_Bounds.min.x) * u;
  float y = m_Bounds.min.y + (m_Bounds.max.y - m_Bounds.min.y) * v;
  C3DVector point, normal;
  m_Grid->GetGroundPointAndNormal(x, y, point, normal, -1);
  return point;
}

CRenderablePatchGrid::CRenderablePatchGrid(const C3DVector& origin, float patchSize, uint32_t patchesX,
                                           uint32_t patchesY)
    : m_Origin(origin),
      m_PatchSize(patchSize > 0.0f ? patchSize : 1.0f),
      m_PatchesX(patchesX),
      m_PatchesY(patchesY) {
  m_Heights.assign(size_t(m_PatchesX + 1) * (m_PatchesY + 1), origin.z);
  m_Patches.reserve(size_t(m_PatchesX) * m_PatchesY);
  for (uint32_t r = 0; r < m_PatchesY; ++r) {
    for (uint32_t c = 0; c < m_PatchesX; ++c) {
      m_Patches.push_back(
          std::make_unique<CRenderablePatchSquare>(this, static_cast<uint32_t>(m_Patches.size()), c, r));
    }
  }
  UpdatePatchBounds();
}

CRenderablePatchGrid::~CRenderablePatchGrid() = default;

bool CRenderablePatchGrid::SetCornerHeights(const std::vector<float>& heights) {
  if (heights.size() != m_Heights.size()) return false;
  m_Heights = heights;
  UpdatePatchBounds();
  return true;
}

void CRenderablePatchGrid::UpdatePatchBounds() {
  float lo = m_Origin.z, hi = m_Origin.z;
  for (auto& patch : m_Patches) {
    uint32_t c = patch->m_Column, r = patch->m_Row;
    float h[4] = {GetCornerHeight(c, r), GetCornerHeight(c + 1, r), GetCornerHeight(c, r + 1),
                  GetCornerHeight(c + 1, r + 1)};
    float zmin = *std::min_element(h, h + 4), zmax = *std::max_element(h, h + 4);
    patch->m_Bounds.min.Set(m_Origin.x + c * m_PatchSize, m_Origin.y + r * m_PatchSize, zmin);
    patch->m_Bounds.max.Set(m_Origin.x + (c + 1) * m_PatchSize, m_Origin.y + (r + 1) * m_PatchSize, zmax);
    if (patch->m_Index == 0) lo = zmin, hi = zmax;
    lo = std::min(lo, zmin);
    hi = std::max(hi, zmax);
  }
  m_Bounds.min.Set(m_Origin.x, m_Origin.y, lo);
  m_Bounds.max.Set(m_Origin.x + m_PatchesX * m_PatchSize, m_Origin.y + m_PatchesY * m_PatchSize, hi);
}

CRenderablePatchSquare* CRenderablePatchGrid::GetPatch(uint32_t column, uint32_t row) {
  if (column >= m_PatchesX || row >= m_PatchesY) return nullptr;
  return m_Patches[size_t(row) * m_PatchesX + column].get();
}

void CRenderablePatchGrid::GetPatchesInBox(const CBox& box, std::vector<CRenderablePatchSquare*>& out,
                                           bool flag) {
  (void)flag;
  if (m_PatchesX == 0 || m_PatchesY == 0) return;
  if (!(box.max.x > m_Bounds.min.x && box.min.x < m_Bounds.max.x && box.max.y > m_Bounds.min.y &&
        box.min.y < m_Bounds.max.y)) {
    return;
  }
  auto range = [&](float lo, float hi, float origin, uint32_t count, uint32_t& first, uint32_t& last) {
    double a = std::floor((double(lo) - origin) / m_PatchSize);
    double b = std::ceil((double(hi) - origin) / m_PatchSize) - 1.0;
    first = a < 0.0 ? 0u : uint32_t(std::min<double>(a, count - 1));
    last = b < 0.0 ? 0u : uint32_t(std::min<double>(b, count - 1));
  };
  uint32_t c0, c1, r0, r1;
  range(box.min.x, box.max.x, m_Origin.x, m_PatchesX, c0, c1);
  range(box.min.y, box.max.y, m_Origin.y, m_PatchesY, r0, r1);
  for (uint32_t r = r0; r <= r1; ++r) {
    for (uint32_t c = c0; c <= c1; ++c) out.push_back(m_Patches[size_t(r) * m_PatchesX + c].get());
  }
}

bool CRenderablePatchGrid::GetGroundPointAndNormal(float x, float y, C3DVector& point, C3DVector& normal,
                                                   int32_t mask) const {
  (void)mask;
  float fx = (x - m_Origin.x) / m_PatchSize;
  float fy = (y - m_Origin.y) / m_PatchSize;
  if (!(fx >= 0.0f && fy >= 0.0f && fx <= float(m_PatchesX) && fy <= float(m_PatchesY)) || m_PatchesX == 0 ||
      m_PatchesY == 0) {
    point.Set(x, y, 0.0f);
    normal.Set(0.0f, 0.0f, 1.0f);
    return false;
  }
  uint32_t c = std::min(uint32_t(fx), m_PatchesX - 1);
  uint32_t r = std::min(uint32_t(fy), m_PatchesY - 1);
  float u = fx - float(c), v = fy - float(r);
  float h00 = GetCornerHeight(c, r), h10 = GetCornerHeight(c + 1, r);
  float h01 = GetCornerHeight(c, r + 1), h11 = GetCornerHeight(c + 1, r + 1);
  float z = h00 * (1 - u) * (1 - v) + h10 * u * (1 - v) + h01 * (1 - u) * v + h11 * u * v;
  // Slopes of the bilinear surface at the point, per metre.
  float dzdx = ((h10 - h00) * (1 - v) + (h11 - h01) * v) / m_PatchSize;
  float dzdy = ((h01 - h00) * (1 - u) + (h11 - h10) * u) / m_PatchSize;
  point.Set(x, y, z);
  normal.Set(-dzdx, -dzdy, 1.0f);
  normal.Normalize();
  return true;
}
