#pragma once
// The bicubic patch surface that a mesh may carry beside its triangles, and
// the tessellation shared by mesh patches and the terrain's patches: the
// records of a patch surface (control points, patches), surface evaluation,
// the per-patch level-of-detail state with its edge segment counts, and the
// routine that turns four edge segment counts into vertex parameters and
// triangles whose border vertices neighbouring patches can share. The
// surface itself is the mesh's stored patch data (CPatchLodData).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "render/scene/PatchLodData.h"

// Tessellation state of one patch: segment counts of edges 0 to 3, level,
// and the vertex and triangle counts of its tessellation.
struct CPatchLodState {
  uint8_t edges[4] = {1, 1, 1, 1};
  uint16_t level = 0;
  uint16_t vertexCount = 4;
  uint16_t triangleCount = 2;
};

// What a patch's tessellation shares with the patches tessellated before it:
// the running vertex count and its limit, the slot table (one vertex number
// per vertex slot of every patch), this patch's slots, and the states and
// slots of its four edge neighbours and four diagonal neighbours (slots 4 to
// 7 at the corners (0,0), (1,0), (1,1), (0,1)).
struct PatchNeighbourhood {
  uint32_t runningCount = 0;
  uint32_t vertexLimit = 0;
  uint16_t* slots = nullptr;
  int32_t slotOffset = -1;
  const CPatchLodState* neighbours[8] = {};
  int32_t neighbourSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // The vertex that edge neighbour k made at this position of the shared
  // edge, -1 when none.
  int32_t GetEdgeVertex(int edge, int position) const;
  // The vertex that a diagonal neighbour (slot 4 to 7) made at the shared
  // corner, -1 when none.
  int32_t GetCornerVertex(int slot) const;
};

// The slot of position i on edge k of a patch with these edge counts; -1
// for an edge number above 3.
int32_t PatchVertexSlot(const uint8_t edges[4], int edge, int position);

// Counts the patch's vertices and triangles into the state and, with a
// triangle output and no edge of zero segments, writes the vertex parameters
// (u, v) and the triangles (three u16 each). Strides are in bytes. A
// neighbourhood whose vertex limit is reached stops it before any triangle.
void PatchBuildLodIndices(CPatchLodState& state, uint16_t* triangles, size_t triangleStride,
                          float* parameters, size_t parameterStride, bool flip,
                          PatchNeighbourhood* neighbourhood);

// Square-root-free distance estimate: largest absolute component plus a
// quarter of the other two.
float PatchDistanceEstimate(const C3DVector& d);

// The camera and owner figures one level update needs: positions in world
// space and the camera in the owner's frame, the owner's world scale, the
// field of view and the tangent of half of it, the mesh's bounding radius.
struct PatchLodView {
  C3DVector cameraWorld;
  C3DVector cameraLocal;
  C3DVector ownerWorld;
  float ownerScale = 1.0f;
  float fov = 0.0f;
  float tanHalfFov = 1.0f;
  float radius = 0.0f;
};

// One tessellation level per patch of a mesh's surface, kept by the mesh
// instance that draws it.
class CPatchLod {
 public:
  CPatchLod() = default;
  void Init(const CPatchLodData* surface, float angleThreshold, bool keepSavedStates);
  // Recomputes the levels when the camera moved far enough (face level) or
  // the projected size changed enough (object level).
  void Update(const PatchLodView& view);
  void UpdateEdges();
  void Release();

  const std::vector<CPatchLodState>& GetStates() const { return m_States; }
  std::vector<CPatchLodState>& GetStates() { return m_States; }

 private:
  const CPatchLodData* m_Surface = nullptr;
  std::vector<CPatchLodState> m_States;
  std::vector<CPatchLodState> m_SavedStates;
  std::vector<uint16_t> m_Marks;
  C3DVector m_LastCamera{1e18f, 1e18f, 1e18f};
  float m_LastSize = -1e18f;
};
