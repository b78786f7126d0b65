#pragma once
// The level's spatial index: a loose octree in which an object is listed in
// every cell it was placed in. Moving objects (dynamic) remember their cells;
// the many objects that never move (static) remember nothing and are found
// again by their box when they leave.

#include <cstdint>
#include <vector>

#include "core/math/Intersection.h"
#include "core/spatial/OctreeNode.h"
#include "core/spatial/SpacialHeirarchy.h"

class CRenderContext;

class COctree : public CSpacialHeirarchy {
 public:
  COctree();
  ~COctree() override;

  COctreeNode* GetRoot() override { return m_Root; }
  void Add(CBoundedObject* object, bool dynamic) override;
  void Update(CBoundedObject* object, const CBox& box) override;
  void Optimize() override;
  void Remove(CBoundedObject* object) override;
  void CollectAll(BoundedObjectList* out, uint32_t required, bool noExpand) override;
  void QueryBox(const CBox& box, BoundedObjectList* out, uint32_t required, uint32_t excluded) override;
  void QueryExpression(CSpacialQuery& query, BoundedObjectList* out, uint32_t required) override;
  bool RayPick(GenericIntersection& query, CBoundedObject** out, uint32_t required, bool firstHit,
               uint32_t excluded) override;

  void Init(const CBox& box);
  // Rebuilds the tree around a new box, keeping every registered object.
  void DeleteSkeleton(const CBox& box);
  void ClearAll();
  void PlaceDynamic(CBoundedObject* object);
  void PlaceStatic(CBoundedObject* object);
  void PlaceAtDepth(CBoundedObject* object, uint32_t depth, bool staticRule);

  // How many levels below the root the box still covers at most 15 cells.
  int ComputePlacementLevels(const CBox& box, int limit) const;

  // The next pick records what it visits (m_Capture) for the scene's
  // DrawOctreePickDebug.
  void RequestPickCapture() { m_CaptureRequested = true; }

  COctreeNode* m_Root = nullptr;
  uint32_t m_MaxDepth = 5;

  // State of the running pick.
  bool m_PickFirstHit = false;
  CIntersectionHit m_PickBest;
  uint32_t m_PickRequired = 0;
  uint32_t m_PickExcluded = 0;
  CBoundedObject* m_PickBestObject = nullptr;
  GenericIntersection* m_PickQuery = nullptr;

  // The captured pick, when one was asked for.
  struct PickCapture {
    bool valid = false;
    std::vector<CBox> nodes;
    std::vector<CBox> objects;
    CIntersectionHit hit;
    CBox hitBox;
    bool hasHitObject = false;
  };
  bool m_CaptureRequested = false;
  bool m_Capturing = false;
  PickCapture m_Capture;

 private:
  void FixLinks(CBoundedObject* object);
  BoundedObjectList* SelectResults(BoundedObjectList* out);
};

extern COctree* g_Octree;
