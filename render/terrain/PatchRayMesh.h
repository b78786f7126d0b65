#pragma once
// A patch's uniform tessellation as the ray tests use it: the positions at n
// segments an edge, each triangle's corners, parameters and normal, and a box
// over each run of triangles so that a segment skips the runs it cannot
// touch. Made once per patch and level where many rays cross one patch (the
// lightmap bake keeps them in a CPatchRayMeshCache), or for a single test.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CIntersectionHit;
class CPatchSquare;
class RayInfo;

class CPatchRayMesh {
 public:
  // The tessellation of patch with segments (1 to 255) on every edge.
  void Build(const CPatchSquare& patch, uint32_t segments);
  // Tests the triangles in tessellation order: on a hit with a smaller t
  // than any before, best takes the ray's hit record and u and v the patch
  // parameters of the hit; without nearest the first hit ends it. True when
  // any triangle was hit. A run whose box the segment misses is skipped
  // whole: none of its triangles could be hit.
  bool Trace(RayInfo& ray, bool nearest, CIntersectionHit& best, float& u, float& v) const;

 private:
  struct Run {
    CBox box;  // of the run's corners, grown by a margin far above rounding
    uint32_t first = 0, count = 0;
  };
  std::vector<C3DVector> m_Points;
  std::vector<C3DVector> m_Normals;  // one per triangle
  const std::vector<uint16_t>* m_Triangles = nullptr;
  const std::vector<float>* m_Params = nullptr;
  std::vector<Run> m_Runs;
};

// The tessellations of the patches the rays of one task have crossed. While
// a cache is installed (one per thread, by Scope) the patches' ray tests use
// and keep its tessellations; the patches must not change meanwhile.
class CPatchRayMeshCache {
 public:
  CPatchRayMeshCache();
  ~CPatchRayMeshCache();
  CPatchRayMeshCache(const CPatchRayMeshCache&) = delete;
  CPatchRayMeshCache& operator=(const CPatchRayMeshCache&) = delete;

  const CPatchRayMesh& Get(const CPatchSquare& patch, uint32_t segments);
  size_t GetCount() const;

  // The cache installed on this thread, or null.
  static CPatchRayMeshCache* Active();

  // Installs a cache for its lifetime (the one before comes back after).
  class Scope {
   public:
    explicit Scope(CPatchRayMeshCache& cache);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CPatchRayMeshCache* m_Previous;
  };

 private:
  struct Entries;
  std::unique_ptr<Entries> m_Entries;
};
