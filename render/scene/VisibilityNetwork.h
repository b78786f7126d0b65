#pragma once
// A level's interior structure for culling: convex regions (the open world,
// buildings, rooms), portals that join them (doors, windows, openings) and
// occluders (large convex blockers), built once from the mesh-shape joints of
// the level's environment meshes. Each frame the query walks from the region
// that holds the camera through the portals it can see, narrowing the view
// at every portal, and answers with an expression tree that the spatial
// hierarchy evaluates for every object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/ConvexPolyhedron.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/SpacialQuery.h"

class CCamera;
class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;
class CVisibilityNetwork;
class CPortalLink;

// The flag of regions in the hierarchy, which the network's searches ask for.
inline constexpr uint32_t kBoundedVisRegion = 0x40000;
// Objects with this flag that the hierarchy still lists when the level
// closes belong to someone else (here: the network), not to the level.
inline constexpr uint32_t kBoundedOwnedElsewhere = 0x80000;

// A region, portal or occluder: a convex shape in world space and the volume
// derived from it for the current query.
class COcclusionPolyhedron : public CBoundedObject {
 public:
  // With engine debugging on, draws the volume in white.
  void DebugDraw(CRenderContext* context) const;
  // The volume that the shape and its shadow fill as seen from the camera.
  void BuildVolume(const CCamera& camera) { m_Volume.BuildOcclusionVolume(camera, m_Shape); }

  CPolyhedron m_Shape;
  CPolyhedron m_Volume;
  int32_t m_Slot = -1;  // face-cache byte 0-7 that tests against the volume use
  // The network stamp of the query that last built the volume.
  uint32_t m_VolumeStamp = 0;

 protected:
  // Copies the shape and takes its bounds, grown by 0.001 of its size so
  // that touching shapes find each other.
  void TakeShape(const CPolyhedron& shape, bool grow);
};

class COccluder : public COcclusionPolyhedron {
 public:
  void SetShape(const CPolyhedron& shape);
  float m_Priority = 0.0f;  // estimated size on screen
};

class CPortal : public COcclusionPolyhedron {
 public:
  CPortal(CPortalLink* link, const CPolyhedron& shape);
  CPortalLink* m_Link = nullptr;
};

class CVisRegion : public COcclusionPolyhedron {
 public:
  void SetShape(const CPolyhedron& shape);
  // Puts the region's links in front of what out holds: same-level links,
  // then down links, then up links.
  void CollectLinks(std::vector<CPortalLink*>& out) const;
  // The query node of what is visible from this region through a view
  // volume.
  uint32_t Walk(uint32_t volume, CVisibilityNetwork& network, const CCamera& camera);

  std::vector<CPortalLink*> m_SameLevelLinks;
  std::vector<COccluder*> m_Occluders;
  uint32_t m_Order = 0xFFFFFFFF;  // breadth-first order of the nesting walk
  int32_t m_Depth = 0;            // -1 when the nesting is not a tree
  std::vector<CVisRegion*> m_Nested;
  std::vector<CVisRegion*> m_Enclosing;
  std::vector<CPortalLink*> m_DownLinks;
  std::vector<CPortalLink*> m_UpLinks;
};

// Every portal between two regions.
class CPortalLink {
 public:
  CPortal* AddPortal(const CPolyhedron& shape);
  CVisRegion* Other(const CVisRegion* region) const { return m_A == region ? m_B : m_A; }

  std::vector<std::unique_ptr<CPortal>> m_Portals;
  CVisRegion* m_A = nullptr;
  CVisRegion* m_B = nullptr;
};

// The view of one region visit: the camera frustum narrowed by every portal
// passed, and that cut to the region.
struct ViewVolume {
  CPolyhedron frustum;
  CPolyhedron clipped;
  CPortal* entry = nullptr;
  uint32_t parent = 0xFFFFFFFF;  // the volume this one was narrowed from
};

class CVisibilityNetwork {
 public:
  CVisibilityNetwork() = default;
  ~CVisibilityNetwork();
  CVisibilityNetwork(const CVisibilityNetwork&) = delete;
  CVisibilityNetwork& operator=(const CVisibilityNetwork&) = delete;

  void Build(CSpacialHeirarchy* hierarchy, const std::vector<CMeshInstance*>& instances);

  // The regions at a shape: those that contain it first, deepest first, then
  // those it overlaps; shapes receives for each a copy of the region's shape
  // (containing) or the overlap.
  void FindIntersectingRegions(const CPolyhedron& shape, std::vector<CVisRegion*>& out,
                               std::vector<CPolyhedron>* shapes);
  void ComputeNesting();
  bool AddPortal(const CPolyhedron& shape);
  void AssignOccluder(COccluder* occluder);
  void ConnectTouchingRegions(CVisRegion* region);
  void AssignCacheSlots();

  // The expression of what the camera sees, or null (nothing). The tree
  // stays valid until the next query.
  CSpacialQuery* Query(const CCamera& camera);
  void DebugDraw(CRenderContext* context, const CSpacialQuery* root) const;
  // Whether the object's bounds, scaled about their centre, touch the view
  // volume and are not entirely hidden by one of the listed volumes.
  bool IsVisible(COcclusionPolyhedron& object, uint32_t volume, COcclusionPolyhedron* const* a, size_t countA,
                 COcclusionPolyhedron* const* b, size_t countB, const C3DVector& scale);

  const std::vector<std::unique_ptr<CVisRegion>>& GetRegions() const { return m_Regions; }
  const std::vector<std::unique_ptr<CPortalLink>>& GetLinks() const { return m_Links; }
  const std::vector<std::unique_ptr<COccluder>>& GetOccluders() const { return m_Occluders; }
  const std::vector<COcclusionPolyhedron*>& GetActiveOccluders() const { return m_ActiveOccluders; }
  uint32_t GetViewVolumeCount() const { return m_ViewVolumeCount; }
  const ViewVolume& GetViewVolume(uint32_t i) const { return m_ViewVolumes[i]; }
  CSpacialQuery* GetResult() const { return m_Result; }

 private:
  friend class CVisRegion;

  // A query node while the query runs: operands and view volumes by index,
  // since the lists grow.
  struct PendingNode {
    uint32_t type = CSpacialQuery::kTrue;
    uint32_t slot = 0;
    uint32_t a = kNone;
    uint32_t b = kNone;
    uint32_t viewVolume = kNone;
    CPolyhedron* volume = nullptr;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  uint32_t NewQueryNode();
  uint32_t NewViewVolume();
  uint32_t Leaf(uint32_t type, uint32_t viewVolume, CPolyhedron* volume, int32_t slot);
  uint32_t Combine(uint32_t type, uint32_t a, uint32_t b);
  uint32_t TakeStamp();
  bool OnPath(uint32_t volume, const CPortal* portal) const;
  CVisRegion* AddRegion(const CPolyhedron& shape);
  void ReadJoints(const std::vector<CMeshInstance*>& instances, const char* word,
                  std::vector<CPolyhedron>& out);

  CSpacialHeirarchy* m_Hierarchy = nullptr;
  uint32_t m_Stamp = 0;
  std::vector<std::unique_ptr<CVisRegion>> m_Regions;
  std::vector<std::unique_ptr<CPortalLink>> m_Links;
  std::vector<std::unique_ptr<COccluder>> m_Occluders;
  // The query's state, kept between frames so that its storage is reused.
  std::vector<PendingNode> m_Pending;
  uint32_t m_PendingCount = 0;
  std::vector<CSpacialQuery> m_QueryNodes;
  std::vector<COcclusionPolyhedron*> m_ActiveOccluders;
  std::vector<ViewVolume> m_ViewVolumes;
  uint32_t m_ViewVolumeCount = 0;
  CSpacialQuery* m_Result = nullptr;
  // Per-walk lists, used as stacks by the nested walks.
  std::vector<COcclusionPolyhedron*> m_NestedStack;
  std::vector<CPortal*> m_PortalStack;
  BoundedObjectList m_Found;
};
