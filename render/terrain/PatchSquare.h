#pragma once
// A leaf of the terrain's patch tree: one bicubic Bezier patch of 4 x 4
// control points (point k at grid position i = k % 4 along u, j = k / 4 along
// v), its place in the root's leaf table and its neighbours across its four
// sides (0: towards -v, 1: +u, 2: +v, 3: -u). Evaluates its surface, tests
// rays against it and builds itself from a height lattice.

#include <memory>

#include "render/terrain/PatchChild.h"

// Plain words: a leaf clears its points when it is made (see CPatchSquare).
struct PatchControlPoint {
  float x, y, z;
  float s, t;
  C3DVector Position() const { return C3DVector(x, y, z); }
  void SetPosition(const C3DVector& p) {
    x = p.x;
    y = p.y;
    z = p.z;
  }
};

// The cubic Bernstein basis at t and its derivatives.
void CubicBernstein(float t, float b[4], float d[4]);

class CPatchSquare : public CPatchChild {
 public:
  // A leaf record holds at least this many bytes (its header without a
  // reference word, the control points and the neighbour indexes).
  static constexpr size_t kMinimumRecordBytes = 1 + 6 + 16 * 20 + 8;

  // The points all zero.
  CPatchSquare();
  // For a leaf whose record is read next: the points are left for the
  // read to fill instead of being cleared first (a cache read makes
  // thousands of leaves).
  struct PointsReadNext {};
  explicit CPatchSquare(PointsReadNext);
  ~CPatchSquare() override;
  static std::unique_ptr<CPatchSquare> Create();

  bool Serialize(CPatchStream& stream, bool writing) override;
  void RecomputeBounds() override;
  void BoundsChanged() override;
  // The box of the control points alone: the patch's ground, without what
  // a derived patch lets stand on it.
  CBox GetControlPointBox() const;
  // Control points from the 4 x 4 window of a height lattice around the
  // patch (heights[b * stride + a]; normals null or three floats each).
  virtual void InitFromHeightGrid(const float* heights, const float* normals, int32_t column, int32_t row,
                                  int32_t stride, int32_t columns, int32_t rows);

  // The four inner points without twist (each corner's two edge neighbours
  // span a parallelogram) and the texture words s = j / 3, t = i / 3.
  void FinishInnerPoints();

  // Turns the parametrisation by m quarter turns (the surface stays).
  void Turn(int m);

  C3DVector& GetPositionAt(C3DVector& out, float u, float v) const;
  C3DVector& GetNormalAt(C3DVector& out, float u, float v) const;
  void SampleSurface(float u, float v, C3DVector& point, C3DVector& normal) const;
  // Tests the ray against the patch at a tessellation level (see
  // CPatchChild::GetGroundPoint); on success the hit record describes the hit.
  bool RayTest(RayInfo& ray, bool nearest, int32_t level) const;
  // The (u, v) under a horizontal position, or (-1, -1).
  void GetParamsAt(float uv[2], float x, float y, int32_t level) const;

  const PatchControlPoint& Point(int i, int j) const { return m_ControlPoints[i + 4 * j]; }
  PatchControlPoint& Point(int i, int j) { return m_ControlPoints[i + 4 * j]; }

  uint16_t m_LeafIndex = 65535;
  PatchControlPoint m_ControlPoints[16];
  CPatchSquare* m_Neighbours[4] = {nullptr, nullptr, nullptr, nullptr};

 protected:
  // Takes a box of the control points, and the radius that goes with it.
  void SetPointBox(const CBox& box) {
    m_Box = box;
    m_Radius = 0.5f * (box.max - box.min).Length();
  }
  // The leaf record without the wrapping of derived leaves; a read makes
  // the box of the points.
  bool SerializeLeaf(CPatchStream& stream, bool writing);
};
