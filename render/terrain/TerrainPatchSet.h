#pragma once
// The terrain node that carries patches, as far as the collision trees read
// it: its world transform, the vertex and triangle counts of each section,
// one collision-tree cache slot per section, and the geometry of a section on
// demand. Until the terrain itself stands, a patch set holds no geometry of
// its own; the terrain's tessellation fills sections by overriding
// FillSection.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"

struct TerrainSectionCounts {
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
};

class CTerrainPatchSet {
 public:
  static constexpr uint16_t kNoCollisionTree = 0xFFFF;

  CTerrainPatchSet() = default;
  virtual ~CTerrainPatchSet() = default;

  // Section counts, and every cache slot empty.
  void SetSections(const std::vector<TerrainSectionCounts>& sections) {
    m_Sections = sections;
    m_CollisionTreeSlots.assign(sections.size(), kNoCollisionTree);
  }

  // Fills the section's triangles (three u16 corner indices each), the
  // surface coordinates (s, t) of its vertices and their positions in the
  // patch set's own space; the arrays hold the section's counts.
  virtual void FillSection(int section, uint16_t* corners, float* surface, C3DVector* positions) const {
    (void)section, (void)corners, (void)surface, (void)positions;
  }

  // The world transform, refreshed first when stale.
  const COrientation& GetWorldTransform() {
    if (m_TransformStale) UpdateWorldTransform();
    return m_WorldTransform;
  }
  virtual void UpdateWorldTransform() { m_TransformStale = false; }

  COrientation m_WorldTransform;
  bool m_TransformStale = false;
  std::vector<TerrainSectionCounts> m_Sections;
  std::vector<uint16_t> m_CollisionTreeSlots;
};
