/*
 * Walks a node and its children and turns their faces into either sections or single polygons, and
 * their patches into patch objects. The set owns the objects while the container and the caller's
 * list get plain pointers, so the objects must keep their addresses from Build until the set goes.
 * Vector growth does not disturb that, because the vectors hold owning pointers and not the
 * objects themselves.
 */
#include "physics/TerrainCollisionSet.h"

#include "core/diag/DebugLog.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/SectionCacheSlot.h"
#include "physics/TerrainCollisionSection.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"

// Defined here, where the element types are complete; the header only declares them, and the
// owning pointers need the full types to destroy them.
CTerrainCollisionSet::CTerrainCollisionSet() = default;

CTerrainCollisionSet::~CTerrainCollisionSet() {
  // Sections first: the last one takes the cache with it.
  m_Sections.clear();
  m_PolygonArrays.clear();
  m_PatchArrays.clear();
}

size_t CTerrainCollisionSet::GetPatchCount() const {
  size_t count = 0;
  for (const PatchArray& array : m_PatchArrays) count += array.count;
  return count;
}

// Counts array elements, so faces skipped as degenerate are included, while faces covered by
// sections are not.
size_t CTerrainCollisionSet::GetPolygonCount() const {
  size_t count = 0;
  for (const PolygonArray& array : m_PolygonArrays) count += array.count;
  return count;
}

void CTerrainCollisionSet::Build(CSpacialHeirarchy* container, CXFormNode* node, BoundedObjectList* out,
                                 CBoundedObject* owner, bool mark, bool useSections, bool force) {
  if (node == nullptr) return;
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  const bool moving = hooks.isDynamic != nullptr && hooks.isDynamic(node);
  if (moving && !force) {
    const char* name = hooks.nodeName != nullptr ? hooks.nodeName(node) : nullptr;
    DebugPrintf("Terrain: No Collision Geometry added for node %s\n", name != nullptr ? name : "");
  } else {
    const uint32_t faces = hooks.faceCount != nullptr ? hooks.faceCount(node) : 0;
    if (useSections && container != nullptr) {
      // 300 faces give sections 0, 1 and 2, starting at 0, 128 and 256; 3 x 128 = 384 ends the
      // loop.
      for (uint32_t s = 0; s * kSectionFaces < faces; ++s) {
        m_Sections.push_back(std::make_unique<CTerrainCollisionSection>(node, s, owner));
        CTerrainCollisionSection& section = *m_Sections.back();
        // Set after construction, because the section's constructor replaces its flags.
        section.m_Flags |= kCollisionAdded;
        container->Add(&section, false);
      }
    } else if (faces > 0) {
      PolygonArray array;
      array.polygons = std::make_unique<CTerrainPolygon[]>(faces);
      array.count = faces;
      for (uint32_t face = 0; face < faces; ++face) {
        CollisionFace data;
        if (hooks.face == nullptr || !hooks.face(node, face, data) ||
            (data.normal.x == 0.0f && data.normal.y == 0.0f && data.normal.z == 0.0f)) {
          DebugPrintf("Degenerate Polygon at Face %i\n", int(face));
          // The element keeps its place with flags 0 but is neither added nor listed, so index and
          // face number stay equal.
          continue;
        }
        CTerrainPolygon& polygon = array.polygons[face];
        polygon.Init(node, int32_t(face), owner);
        polygon.m_Flags |= kCollisionAdded;
        // Comes after Init, which clears this bit for a hidden texture; a marked build sets it
        // again.
        polygon.m_Flags = mark ? (polygon.m_Flags | kBoundedDrawFlag400)
                               : (polygon.m_Flags & ~uint32_t(kBoundedDrawFlag400));
        if (container != nullptr) container->Add(&polygon, false);
        if (out != nullptr) out->push_back(&polygon);
      }
      m_PolygonArrays.push_back(std::move(array));
    }
    // A mesh made of terrain patches: one object per patch.
    const uint32_t patches = hooks.patchCount != nullptr ? hooks.patchCount(node) : 0;
    if (patches > 0) {
      PatchArray array;
      array.patches = std::make_unique<CTerrainPatch[]>(patches);
      array.count = patches;
      for (uint32_t index = 0; index < patches; ++index) {
        CTerrainPatch& patch = array.patches[index];
        patch.Init(node, int32_t(index), owner);
        patch.m_Flags |= kCollisionAdded;
        if (container != nullptr) container->Add(&patch, false);
        if (out != nullptr) out->push_back(&patch);
      }
      m_PatchArrays.push_back(std::move(array));
    }
  }
  // Children are visited even when the node itself was passed over as moving, and each is judged
  // for itself.
  const uint32_t children = hooks.childCount != nullptr ? hooks.childCount(node) : 0;
  for (uint32_t i = 0; i < children; ++i)
    Build(container, hooks.child != nullptr ? hooks.child(node, i) : nullptr, out, owner, mark, useSections,
          force);
}

void BuildTerrainCollisionFromNode(CTerrainCollisionSet& set, CSpacialHeirarchy* container, CXFormNode* node,
                                   BoundedObjectList* out, CBoundedObject* owner, bool mark, bool useSections,
                                   bool force) {
  set.Build(container, node, out, owner, mark, useSections, force);
}
