/*
 * Sets up a patch from the record its node's hooks return and tests queries against a tree over
 * its surface. Init derives the flags in order: defaults first, then owner bits, then material
 * bits that override them, and last the flags that depend on what is left. The tree waits until it
 * is first asked for, and Init drops an old one so that a reused patch does not answer with its
 * former surface.
 */
#include "physics/TerrainPatch.h"

#include "core/materials/MaterialType.h"
#include "physics/CollisionNodeHooks.h"

namespace {

// Material bits of the first flag word that a patch reads.
constexpr uint32_t kMaterialNotRendered = 0x400;
constexpr uint32_t kMaterialNotPlain = 0x800;
constexpr uint32_t kMaterialNotQueryable = 0x1000;
constexpr uint32_t kMaterialWaterLike = 0x4000;
// Owner bits that shape the patch's render flags.
constexpr uint32_t kOwnerBit10 = 0x400;
constexpr uint32_t kOwnerBit11 = 0x800;

}  // namespace

void CTerrainPatch::Init(CXFormNode* node, int32_t patch, CBoundedObject* owner) {
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  CollisionPatch data;
  // A failed call may have left the record half written, so it is replaced by the defaults.
  if (hooks.patch == nullptr || !hooks.patch(node, uint32_t(patch), data)) data = CollisionPatch();
  Begin(node, patch, owner, data.hasMaterial, data.materialFlags, data.textureFlags);
  m_Tree.reset();
  m_TreeTried = false;

  // A group with alpha is tested from both sides.
  m_Flags = data.groupAlpha ? (m_Flags & ~kCollisionPlainTriangle) : (m_Flags | kCollisionPlainTriangle);
  SetCollisionFlags(true, false, false, false, true, false);
  const uint32_t ownerFlags = owner != nullptr ? owner->GetFlags() : 0;
  const bool partial = hooks.partialRender != nullptr && hooks.partialRender(node);
  SetFlags(partial, true, owner == nullptr || (ownerFlags & kOwnerBit10) == 0, !data.groupAlpha, false);
  if (owner != nullptr && (ownerFlags & kOwnerBit11) != 0) m_Flags &= ~uint32_t(kBoundedDrawFlag10000000);

  if (m_MaterialFlags & kMaterialNotRendered) m_Flags &= ~uint32_t(kBoundedRenderable);
  if (m_MaterialFlags & kMaterialNotPlain) m_Flags &= ~kCollisionPlainTriangle;
  if (m_MaterialFlags & kMaterialNotQueryable) m_Flags &= ~kCollisionQueryable;
  if (m_MaterialFlags & kMaterialWaterLike) m_Flags |= kCollisionWater;

  // Read only after the material has cleared its bits: 0x1000 takes the queryable bit away, so
  // such a patch does not become ground here.
  if (m_Flags & kCollisionQueryable) {
    m_Flags |= kBoundedRayNoBoxTest;
    if ((m_Flags & kBoundedRenderable) != 0 && m_HasMaterial && (m_MaterialFlags & kMaterialWaterLike) == 0)
      m_Flags |= kCollisionGround;
  }
  m_Flags |= kCollisionPatchReady;
  NotifyHierarchy(data.box);
  // Without a given owner the patch takes the object its node reports for
  // it, asked again when the first answer is none.
  if (m_pOwner == nullptr && hooks.faceOwner != nullptr) {
    m_pOwner = hooks.faceOwner(node, uint32_t(patch));
    if (m_pOwner == nullptr) m_pOwner = hooks.faceOwner(node, uint32_t(patch));
  }
}

const CPatchCollisionTree* CTerrainPatch::GetCollisionTree() {
  if (!m_TreeTried) {
    // Set before the attempt, so a node without a surface is asked once and later queries get null
    // at once.
    m_TreeTried = true;
    const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
    C3DVector points[CPatchCollisionTree::kPoints * CPatchCollisionTree::kPoints];
    if (hooks.patchSurface != nullptr && m_pNode != nullptr &&
        hooks.patchSurface(m_pNode, uint32_t(m_Face), CPatchCollisionTree::kPoints, points)) {
      m_Tree = std::make_unique<CPatchCollisionTree>();
      m_Tree->Build(points);
    }
  }
  return m_Tree.get();
}

bool CTerrainPatch::Intersect(GenericIntersection& query) {
  const CPatchCollisionTree* tree = GetCollisionTree();
  if (tree == nullptr) return false;
  // Either a cleared plain-triangle bit or the query's own flag is enough to have both sides
  // tested.
  const bool twoSided =
      (m_Flags & kCollisionPlainTriangle) == 0 || (query.flags & terrainquery::kTwoSided) != 0;
  return tree->Intersect(query, twoSided);
}
