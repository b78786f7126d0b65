#pragma once
// One patch of a static node whose mesh is made of terrain patches, as the
// level's spatial hierarchy holds it: the patch's world box, its material
// record and flags, and a collision tree over its surface made the first
// time a query reaches it. The node draws its patches itself, so the render
// pass marks nothing for it.

#include <cstdint>
#include <memory>

#include "physics/PatchCollisionTree.h"
#include "physics/TerrainPolygon.h"

// Set on every patch once it is set up.
inline constexpr uint32_t kTerrainPatchClass = kCollisionPatchReady;

class CTerrainPatch : public CTerrainPolygon {
 public:
  CTerrainPatch() = default;

  // Takes patch `patch` of the node with the flags its material gives.
  void Init(CXFormNode* node, int32_t patch, CBoundedObject* owner);

  // The query meets the patch's surface (its collision tree).
  bool Intersect(GenericIntersection& query) override;
  void Render(CRenderContext*) override {}

  int32_t GetPatchIndex() const { return m_Face; }
  // The tree, made on first use; null when the node gives no surface.
  const CPatchCollisionTree* GetCollisionTree();

 private:
  std::unique_ptr<CPatchCollisionTree> m_Tree;
  bool m_TreeTried = false;
};
