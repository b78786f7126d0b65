#pragma once
// The spacing shapes around a patch being planted, bucketed by their ground
// position so that a candidate is compared only with the shapes that could
// reach it. Answers exactly what a comparison with every shape answers
// (CTerrainDecorationInfo::PassesSpacing), in time that does not grow with
// the number of plants already standing.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/terrain/TerrainDecorationInfo.h"

class CPlantSpacingGrid {
 public:
  // cellSize: the side of a bucket in world units; about the reach of two
  // shapes keeps each test to a few buckets.
  explicit CPlantSpacingGrid(float cellSize);

  // Shapes without a positive radius keep nothing apart and are not kept.
  void Add(const PlacedPlantShape& shape);
  bool Passes(const PlacedPlantShape& candidate) const;
  size_t GetCount() const { return m_Shapes.size(); }

 private:
  bool CellOf(float x, float y, int64_t& cx, int64_t& cy) const;
  static uint64_t Key(int64_t cx, int64_t cy);
  bool PassesAll(const PlacedPlantShape& candidate) const;

  float m_CellSize;
  float m_MaxRadius = 0.0f;
  std::vector<PlacedPlantShape> m_Shapes;
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_Cells;
  // Shapes whose position no bucket holds (not finite, or far out).
  std::vector<uint32_t> m_Loose;
};
