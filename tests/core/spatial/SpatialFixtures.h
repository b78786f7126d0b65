#pragma once
// Shared helpers of the spatial-index tests: an axis-aligned box volume for
// expression queries, objects with a fixed ray answer, containers that record
// which of their operations ran, and walks over the octree's nodes.

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "core/math/4DVector.h"
#include "core/math/Camera.h"
#include "core/math/Intersection.h"
#include "core/spatial/Octree.h"
#include "core/spatial/SpacialQuery.h"
#include "core/math/ConvexPolyhedron.h"

namespace spatialtest {

inline CBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return CBox(C3DVector(x0, y0, z0), C3DVector(x1, y1, z1));
}

// A convex volume that is exactly the given box: a large orthographic view
// box cut down by the six axis planes.
inline CPolyhedron BoxVolume(const CBox& box) {
  CCamera camera;
  camera.m_Orientation.position.Set(-100000.0f, 0.0f, 0.0f);
  camera.m_Near = 1.0f;
  camera.m_Far = 300000.0f;
  camera.SetOrthoSize(300000.0f);
  camera.SetAspect(1.0f);
  CPolyhedron volume;
  volume.FromCamera(camera, true);
  for (int a = 0; a < 3; ++a) {
    C4DVector upper(0, 0, 0, -box.max[a]);
    upper[a] = 1.0f;
    volume.ClipByPlane(upper, 1e-4f);
    C4DVector lower(0, 0, 0, box.min[a]);
    lower[a] = -1.0f;
    volume.ClipByPlane(lower, 1e-4f);
  }
  volume.Finalize();
  return volume;
}

// A bounded object whose own test answers with a fixed t (a miss for a
// negative one), whatever its box.
class FixedHitObject : public CBoundedObject {
 public:
  explicit FixedHitObject(const CBox& box, float t = -1.0f) : m_HitT(t) { m_Bounds = box; }
  bool Intersect(GenericIntersection& query) override {
    ++m_Tests;
    if (m_HitT < 0.0f) return false;
    query.hit.t = m_HitT;
    return true;
  }
  float m_HitT;
  int m_Tests = 0;
};

// A container that hands its contents to whichever operation the octree
// calls and counts the calls.
class RecordingContainer : public CBoundedObject {
 public:
  explicit RecordingContainer(const CBox& box) {
    m_Bounds = box;
    m_Flags |= kBoundedContainer;
  }
  void ContainerCollect(BoundedObjectList& out, uint32_t) override {
    ++m_Collects;
    out.insert(out.end(), m_Contents.begin(), m_Contents.end());
  }
  void ContainerQueryBox(const CBox&, BoundedObjectList& out, uint32_t, uint32_t) override {
    ++m_BoxQueries;
    out.insert(out.end(), m_Contents.begin(), m_Contents.end());
  }
  void ContainerQueryExpression(CSpacialQuery&, BoundedObjectList& out, uint32_t) override {
    ++m_ExpressionQueries;
    out.insert(out.end(), m_Contents.begin(), m_Contents.end());
  }
  bool ContainerRayPick(GenericIntersection& query, CBoundedObject** hit, uint32_t, bool, uint32_t) override {
    ++m_RayQueries;
    if (m_Contents.empty()) return false;
    query.hit.t = 0.25f;
    *hit = m_Contents.front();
    return true;
  }
  std::vector<CBoundedObject*> m_Contents;
  int m_Collects = 0, m_BoxQueries = 0, m_ExpressionQueries = 0, m_RayQueries = 0;
};

// Every node of the tree, root first.
inline std::vector<COctreeNode*> AllNodes(COctree& tree) {
  std::vector<COctreeNode*> nodes;
  if (tree.GetRoot()) tree.GetRoot()->CollectSubtree(nodes);
  return nodes;
}

// The nodes whose objects list holds the object.
inline std::vector<COctreeNode*> NodesListing(COctree& tree, const CBoundedObject* object) {
  std::vector<COctreeNode*> out;
  for (COctreeNode* n : AllNodes(tree))
    for (CBoundedObject* o : n->m_Objects)
      if (o == object) out.push_back(n);
  return out;
}

inline int CountOf(const BoundedObjectList& list, const CBoundedObject* object) {
  int n = 0;
  for (CBoundedObject* o : list) n += (o == object);
  return n;
}

}  // namespace spatialtest
