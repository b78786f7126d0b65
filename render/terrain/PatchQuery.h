#pragma once
// The query objects handed to the patch tree's walk: each decides which
// nodes the walk enters and, for the decoration passes, which items count.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CPatchChild;
class CPatchSquare;
class CTerrainDecoration;

class CBasePatchQuery {
 public:
  virtual ~CBasePatchQuery() = default;
  virtual uint8_t SetFlag(uint8_t flag) {
    m_2D = flag;
    return flag;
  }
  virtual bool TestNode(const CPatchChild* child) = 0;
  virtual bool TestItem(const CTerrainDecoration* item) {
    (void)item;
    return false;
  }

  int32_t m_Mode = 0;
  uint8_t m_2D = 0;
};

// The children whose x, y extent holds the point.
class CPatchXYQuery : public CBasePatchQuery {
 public:
  explicit CPatchXYQuery(float x, float y) : m_Point(x, y, 0.0f) {}
  bool TestNode(const CPatchChild* child) override;
  C3DVector m_Point;
};

// Box overlap (x and y only with the 2D flag; grown by 2 unless mode is 0).
bool PatchBoxesOverlap(const CBox& child, const CBox& query, int32_t mode, bool twoD);

// The sphere a decoration stands in for the item tests: mode 1 its walk
// shape, mode 2 its placement shape (each scaled by its size), mode 0 the
// walk centre alone, any other mode the instance's position alone. False
// without a decoration or instance.
bool GetDecorationQuerySphere(const CTerrainDecoration* item, int32_t mode, C3DVector& centre, float& radius);

class CPatchBoxQuery : public CBasePatchQuery {
 public:
  explicit CPatchBoxQuery(const CBox& box) : m_Box(box) {}
  bool TestNode(const CPatchChild* child) override;
  // The decoration's sphere meets the query box.
  bool TestItem(const CTerrainDecoration* item) override;
  CBox m_Box;
};

class CPatchComplexBoundsQuery : public CBasePatchQuery {
 public:
  explicit CPatchComplexBoundsQuery(const std::vector<CBox>* bounds) : m_Bounds(bounds) {}
  bool TestNode(const CPatchChild* child) override;
  // The decoration's sphere meets any box of the list.
  bool TestItem(const CTerrainDecoration* item) override;
  const std::vector<CBox>* m_Bounds;
};

// Leaves (other than the excluded one) with a corner within the radius of
// the point; nodes whose box meets the query box.
class CPatchConerPointQuery : public CBasePatchQuery {
 public:
  CPatchConerPointQuery(const C3DVector& point, float radius, const CPatchSquare* excluded);
  bool TestNode(const CPatchChild* child) override;
  C3DVector m_Point;
  float m_RadiusSquared;
  CBox m_Box;
  const CPatchSquare* m_Excluded;
};
