#pragma once
// The collision objects of a level's static meshes: one polygon per face, or
// one section per 128 faces when the section cache is used, and one patch
// object per patch of a mesh made of terrain patches, added to the
// level's spatial hierarchy. The set owns them (the scene's nodes live above
// this library); the level keeps it until its nodes go.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/spatial/BoundedObject.h"

class CSpacialHeirarchy;
class CTerrainCollisionSection;
class CTerrainPatch;
class CTerrainPolygon;
class CXFormNode;

class CTerrainCollisionSet {
 public:
  CTerrainCollisionSet();
  ~CTerrainCollisionSet();
  CTerrainCollisionSet(const CTerrainCollisionSet&) = delete;
  CTerrainCollisionSet& operator=(const CTerrainCollisionSet&) = delete;

  // Builds the node's objects and those of all its children. With a
  // container they are added to it; with a list they are appended to it.
  // A moving node gets nothing unless forced.
  void Build(CSpacialHeirarchy* container, CXFormNode* node, BoundedObjectList* out, CBoundedObject* owner,
             bool mark, bool useSections, bool force);

  size_t GetPolygonCount() const;
  size_t GetPatchCount() const;
  // The patches of the patch meshes, in build order.
  template <typename Visit>
  void ForEachPatch(Visit visit) const {
    for (const PatchArray& array : m_PatchArrays)
      for (uint32_t i = 0; i < array.count; ++i) visit(array.patches[i]);
  }
  const std::vector<std::unique_ptr<CTerrainCollisionSection>>& GetSections() const { return m_Sections; }

 private:
  struct PolygonArray {
    std::unique_ptr<CTerrainPolygon[]> polygons;
    uint32_t count = 0;
  };
  std::vector<PolygonArray> m_PolygonArrays;
  struct PatchArray {
    std::unique_ptr<CTerrainPatch[]> patches;
    uint32_t count = 0;
  };
  std::vector<PatchArray> m_PatchArrays;
  std::vector<std::unique_ptr<CTerrainCollisionSection>> m_Sections;
};

// The level's entry: the set's Build.
void BuildTerrainCollisionFromNode(CTerrainCollisionSet& set, CSpacialHeirarchy* container, CXFormNode* node,
                                   BoundedObjectList* out, CBoundedObject* owner, bool mark, bool useSections,
                                   bool force);
