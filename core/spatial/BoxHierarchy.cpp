/*
 * Reorders a list of box indices in place until it reads as a two-way tree. Each run is sorted by
 * box centre along one axis, cut in two by count, and both parts are treated the same way. The box
 * array and the axis are globals because the sort's comparison receives only two indices.
 */
#include "core/spatial/BoxHierarchy.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {
const CBox* g_Boxes = nullptr;
int g_SortAxis = 0;

// A NaN centre sorts last, so the comparison stays a strict weak ordering
// and the sort never runs past the run.
float CentreKey(uint32_t i) {
  const float c = (g_Boxes[i].min[g_SortAxis] + g_Boxes[i].max[g_SortAxis]) * 0.5f;
  return std::isnan(c) ? -INFINITY : c;
}
}  // namespace

uint32_t BoxHierarchyLeftCount(uint32_t n) {
  // For n = 6, half is 3 and p is 2, so the left takes 4; for n = 5, half and p are both 2.
  const uint32_t half = n / 2;
  const uint32_t p = std::bit_floor(half);
  return (p == half) ? p : 2 * p;
}

bool CompareBoxCentres(uint32_t a, uint32_t b) {
  return CentreKey(a) > CentreKey(b);
}

void PartitionBoxIndices(uint32_t* indices, uint32_t n) {
  if (n < 2) return;
  CBox u = g_Boxes[indices[0]];
  for (uint32_t i = 1; i < n; ++i) u.Union(g_Boxes[indices[i]]);
  const C3DVector e = u.max - u.min;
  if (e.x > e.y && e.x > e.z)
    g_SortAxis = 0;
  else if (e.y > e.x && e.y > e.z)
    g_SortAxis = 1;
  else
    g_SortAxis = 2;
  std::sort(indices, indices + n, CompareBoxCentres);

  const uint32_t left = BoxHierarchyLeftCount(n);
  PartitionBoxIndices(indices, left);
  PartitionBoxIndices(indices + left, n - left);
}

void BuildBoxHierarchy(const CBox* boxes, uint32_t count, uint32_t* indices) {
  if (!boxes || !indices) return;
  for (uint32_t i = 0; i < count; ++i) indices[i] = i;
  g_Boxes = boxes;
  PartitionBoxIndices(indices, count);
  g_Boxes = nullptr;
}
