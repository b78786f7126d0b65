#include "core/math/Intersection.h"

#include <utility>
#include <vector>

#include "core/math/Orientation.h"

namespace {

// The descent's work list, kept for the whole run so that a descent allocates
// only when it outgrows every earlier one. Each call works above the entries
// it found, so a test that starts another descent cannot disturb it.
std::vector<std::pair<const SphereTreeNode*, SphereTreeNode*>> g_WorkStack;

}  // namespace

bool GenericIntersection::CollectHits(const SphereTreeQuery& tree) {
  if (!tree.modelRoot || !tree.worldRoot || !tree.placement) return false;
  const size_t base = g_WorkStack.size();
  g_WorkStack.emplace_back(tree.modelRoot, tree.worldRoot);
  const uint32_t saved = flags;
  CIntersectionHit best;
  best.Reset();
  bool result = false;
  for (size_t i = base; i < g_WorkStack.size(); ++i) {
    const SphereTreeNode* model = g_WorkStack[i].first;
    SphereTreeNode* world = g_WorkStack[i].second;
    if (world->stamp != tree.stamp) {
      world->centre = tree.placement->TransformPoint(model->centre);
      world->stamp = tree.stamp;
    }
    const bool inner = model->childCount > 0;
    flags = inner ? uint32_t(kTouchAtStart) : saved;
    if (!TestSphere(world->centre, world->radius)) continue;
    if (inner) {
      if (!model->children || !world->children) continue;
      uint32_t n = model->childCount < world->childCount ? model->childCount : world->childCount;
      for (uint32_t k = 0; k < n; ++k) g_WorkStack.emplace_back(model->children + k, world->children + k);
      continue;
    }
    if (saved & kFirstLeaf) {
      flags = saved;
      g_WorkStack.resize(base);
      return true;
    }
    result = true;
    if (hit.t < best.t) best = hit;
  }
  g_WorkStack.resize(base);
  hit = best;
  flags = saved;
  return result;
}
