#pragma once
// A member of the terrain's patch tree: the leaves are bicubic patches
// (CPatchSquare), the inner nodes (CPatchNode) hold up to four children and a
// contiguous run of the root's leaf table. Every member carries its box, its
// parent and root, its tessellation section and the inner edge and corner
// counts behind the tree's level-of-detail sizes; the ground, ray and region
// queries of the game start here (usually at the root).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "render/terrain/PatchStream.h"

class CBasePatchQuery;
class CPatchNode;
class CShadowImposter;
class CPatchSquare;
class RayInfo;

// The world width of one patch along x and y; builders from a height
// lattice set it before they initialise leaves.
extern float g_PatchGridSpacing[2];
// Raised by every pass that visits each patch once; a patch whose stamp
// equals it was visited in the current pass. Passes never nest.
extern uint32_t g_PatchVisitStamp;

// Moves raw bytes to or from a stream; false on a short transfer.
inline bool PatchFileMove(CPatchStream& stream, void* data, size_t size, bool writing) {
  return stream.Move(data, size, writing);
}
// A u32 length and that many bytes, no terminator; reading compares with the
// expected text and fails on any difference.
bool SerializeString(std::string& text, CPatchStream& stream, bool writing);

// A shadow imposter's quads of the plants gathered at or below a node: a
// contiguous run of its vertex source.
struct ShadowImposterRun {
  CShadowImposter* imposter = nullptr;
  uint32_t first = 0;
  uint32_t count = 0;
};

class CPatchChild {
 public:

  explicit CPatchChild(uint8_t isLeaf);
  virtual ~CPatchChild();
  CPatchChild(const CPatchChild&) = delete;
  CPatchChild& operator=(const CPatchChild&) = delete;

  virtual bool Serialize(CPatchStream& stream, bool writing);
  virtual void PostLoad() {}
  virtual void RecomputeBounds() = 0;
  virtual void BoundsChanged() = 0;

  void SetParent(CPatchChild* parent);
  bool IsLeaf() const { return m_IsLeaf != 0; }
  int32_t GetLeafCount() const;
  uint32_t GetCornerVertexCount() const;
  uint32_t GetCornerTriangleCount() const;
  uint32_t GetMaxTessellationLevel(uint32_t maxFaces, uint32_t maxVertices) const;
  uint16_t GetSectionIndex() const;
  const CBox& GetBox() const { return m_Box; }

  // --- Queries over the subtree. ---
  // Clears out, then collects the leaves that the query admits, depth first,
  // child slot 3 before slot 0.
  void WalkQuery(CBasePatchQuery* query, std::vector<CPatchSquare*>& out);
  // The ground under (x, y) at a tessellation level (0: corner triangles,
  // n > 0: n segments per edge, negative: level ~n then the exact surface).
  // A miss answers (x, y, 0) and (0, 0, 1).
  C3DVector& GetGroundPoint(C3DVector& out, const float* xy, int32_t level) const;
  C3DVector& GetGroundPointXY(C3DVector& out, float x, float y, int32_t level) const {
    const float xy[2] = {x, y};
    return GetGroundPoint(out, xy, level);
  }
  C3DVector& GetGroundNormal(C3DVector& out, const float* xy, int32_t level) const;
  bool GetGroundPointAndNormal(const float* xy, C3DVector& point, C3DVector& normal, int32_t level) const;
  // Casts the segment into the subtree; on a hit the ray's hit record holds
  // it (the patch parameters in its two hit parameters) and patch the leaf.
  bool RayCast(RayInfo& ray, CPatchSquare** patch, bool nearest, int32_t level) const;
  CPatchSquare* FindPatchAt(const float* xy, bool exact, int32_t level) const;
  void GetPatchesInBox(const CBox& box, std::vector<CPatchSquare*>& out, bool twoD);
  void GetPatchesInComplexBounds(const std::vector<CBox>* bounds, std::vector<CPatchSquare*>& out, bool twoD);

  // What the tree's walks and bounds passes read of every member comes
  // first, side by side.
  CBox m_Box;
  float m_Radius = 0.0f;
  uint32_t m_VisitStamp = 0;
  uint8_t m_IsLeaf = 0;
  uint16_t m_SectionIndex = 65535;
  uint16_t m_InnerEdges = 0;
  uint16_t m_InnerCorners = 0;
  CPatchChild* m_Parent = nullptr;
  CPatchNode* m_Root = nullptr;
  uint32_t m_BoundsLinks[2] = {0, 0};  // the first is a polyhedron face cache
  // Filled by the terrain's shadow imposters as they gather, one run per
  // imposter that found plants here or below.
  std::vector<ShadowImposterRun> m_ShadowRuns;

 protected:
  // The leaf under (x, y) that a vertical ray hits first, with the hit.
  const CPatchSquare* ProbeGround(const float* xy, int32_t level, RayInfo& ray) const;
};
