#pragma once
// The query object of every pick, line-of-sight test, ground probe and
// movement sweep. The thing being tested calls the query's virtual tests with
// its own geometry; each test answers whether it was hit and fills the hit
// record. Distances along a query are always the segment parameter t, 0 at the
// start and 1 at the end.

#include <cfloat>
#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Color.h"

class COrientation;

class CIntersectionHit {
 public:
  C3DVector point;
  float t = FLT_MAX;
  float u = 0.0f;  // barycentric weights of the second and third corner
  float v = 0.0f;
  C3DVector normal;
  uint32_t extra = 0;
  int32_t objectId = -1;
  CColor colour{0xFFFFFFFFu};

  // Back to "no hit"; point and normal are left alone.
  void Reset() {
    t = FLT_MAX;
    u = v = 0.0f;
    extra = 0;
    objectId = -1;
    colour.Set(255, 255, 255, 255);
  }
};

// One node of a bounding-sphere tree. Trees come in pairs of one shape: the
// model tree (centres in model space) and the world tree, whose centres cache
// the model centres carried into the world, refreshed lazily by stamp.
struct SphereTreeNode {
  C3DVector centre;
  float radius = 0.0f;
  uint32_t childCount = 0;
  SphereTreeNode* children = nullptr;
  uint32_t stamp = 0;
};

struct SphereTreeQuery {
  const SphereTreeNode* modelRoot = nullptr;
  const COrientation* placement = nullptr;
  uint32_t stamp = 0;
  SphereTreeNode* worldRoot = nullptr;
};

class GenericIntersection {
 public:
  enum Kind : uint32_t { kBase = 0, kRay = 1, kBeam = 2 };
  enum Flags : uint32_t {
    kFillDetails = 1,      // sphere tests fill point, t and normal (else they only answer)
    kTouchAtStart = 8,     // beam face and edge tests report an overlap at the start
    kFirstLeaf = 16,       // CollectHits stops at the first leaf that is hit
    kStartInsideFace = 64  // with 8: a face overlap at the start needs the start inside the triangle
  };

  GenericIntersection() { hit.Reset(); }
  virtual ~GenericIntersection() = default;

  virtual CBox GetBounds() const { return CBox(); }
  virtual C3DVector GetDirection() const { return C3DVector(); }
  virtual bool TestBox(const CBox& box) = 0;
  virtual bool TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                            const C3DVector& normal, bool quad, uint32_t spare) = 0;
  virtual bool TestTriangleTwoSided(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                    const C3DVector& normal, bool quad, uint32_t spare) = 0;
  virtual bool TestSphere(const C3DVector& centre, float radius) = 0;
  // Descends a bounding-sphere tree with TestSphere; the nearest leaf hit ends
  // in the record (or the first one, with flag 16).
  virtual bool CollectHits(const SphereTreeQuery& tree);
  // A test slot for shapes of other subsystems; the ray and beam answer false.
  virtual bool TestCustom(const void* shape, const void* context) = 0;

  uint32_t kind = kBase;
  uint32_t flags = kFillDetails;
  CIntersectionHit hit;
};
