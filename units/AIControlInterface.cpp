/*
 * Finds a graph node with a clear line to a target and gives characters default eye and movement
 * behaviour. The search keeps the nodes it has rejected in a member list, so one object cannot run
 * two searches at once. Eye position and relative moves both start from the virtual
 * GetNodePosition, and MoveBy ends in the virtual MoveTo, which does nothing here.
 */
#include "units/AIControlInterface.h"

#include <algorithm>

#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "framework/world/GameWorld.h"
#include "physics/PhysicsWorld.h"
#include "units/3DPath.h"

namespace {

constexpr uint32_t kSightMask = 0x100000;

bool Within(float v, float a, float b) {
  return v >= std::min(a, b) && v <= std::max(a, b);
}

}  // namespace

int32_t CAIControlInterface::FindVisiblePathNode(const C3DPath* path, const C3DVector& target,
                                                 uint32_t stepLimit) {
  COctree* octree = GetWorldOctree();
  if (path == nullptr || octree == nullptr || octree->m_Root == nullptr) return -1;
  const CBox& bounds = octree->m_Root->GetBox();
  if (!Within(target.x, bounds.min.x, bounds.max.x) || !Within(target.y, bounds.min.y, bounds.max.y) ||
      !Within(target.z, bounds.min.z, bounds.max.z))
    return -1;
  m_TriedNodes.clear();
  while (m_TriedNodes.size() <= stepLimit) {
    int32_t nearest = -1;
    float best = FLT_MAX;
    for (int32_t i = 0; i < path->GetNumNodes(); ++i) {
      // Each round rescans the graph without the blocked nodes, so candidates come up in order of
      // distance.
      if (std::find(m_TriedNodes.begin(), m_TriedNodes.end(), i) != m_TriedNodes.end()) continue;
      const float d = (path->m_Nodes[size_t(i)]->position - target).LengthSquared();
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    // The graph is empty or each node has been tried.
    if (nearest < 0) return -1;
    RayInfo ray(path->m_Nodes[size_t(nearest)]->position, target);
    CIntersectionHit hit;
    CPhysicsWorld* physics = GetPhysicsWorld();
    // Without a physics world the nearest node is accepted untested.
    if (physics == nullptr || !physics->RayTest(&ray, &hit, kSightMask, false)) return nearest;
    m_TriedNodes.push_back(nearest);
  }
  return -1;
}

C3DVector& CAIControlInterface::GetEyePosition(C3DVector& out) {
  out = GetNodePosition();
  out.z += 1.5f;
  return out;
}

void CAIControlInterface::MoveTo(const C3DVector&, uint32_t, uint32_t, float) {}

void CAIControlInterface::MoveBy(const C3DVector& offset, uint32_t a, uint32_t b) {
  MoveTo(GetNodePosition() + offset, a, b, 0.1f);
}
