#pragma once
// Bounding-box trees over the triangles of one terrain section, built when
// the collision code first asks for a section and kept in a cache of the 64
// most recently used trees.

#include <cstdint>
#include <list>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CTerrainPatchSet;
class GenericIntersection;

class CTerrainCollisionTree {
 public:
  static constexpr int kCacheSize = 64;

  struct Vertex {
    float s = 0.0f, t = 0.0f;            // surface coordinates
    float x = 0.0f, y = 0.0f, z = 0.0f;  // world position
    C3DVector Position() const { return {x, y, z}; }
  };
  struct Triangle {
    uint16_t corners[3] = {0, 0, 0};
    CBox box;
    C3DVector normal;
  };
  enum EntryKind : uint8_t { kChildNode = 0, kTriangle = 1 };
  struct Entry {
    uint16_t index = 0;
    uint8_t kind = kTriangle;
  };
  struct Node {
    CBox box;
    std::vector<Entry> entries;  // two child entries, or triangle entries
  };

  // The cache entry holding the section's tree, built when the patch set's
  // slot does not name a valid one; null for a section the set does not have.
  static CTerrainCollisionTree* Build(CTerrainPatchSet* patch, int section);
  // The cache entry by its index (0 .. 63), for the collision code's lookups.
  static CTerrainCollisionTree* GetCacheEntry(int index);

  // Tests the query against the triangles; true with the nearest hit in the
  // query's record, whose u and v then hold the hit's surface coordinates.
  bool Intersect(GenericIntersection& query) const;

  void BuildSection(CTerrainPatchSet* patch, int section);

  CTerrainPatchSet* m_Owner = nullptr;
  int32_t m_Section = -1;
  std::list<int>::iterator m_LruPosition;
  std::vector<Vertex> m_Vertices;
  std::vector<Triangle> m_Triangles;
  std::vector<Node> m_Nodes;
};
