#pragma once
// The level's route finder. Its nodes stand for the free regions of the path
// grid's squares and for the graphs of structures and fire lines; its edges
// join regions that touch. A route found over them unfolds into world
// waypoints region by region, as the follower reaches each one.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "units/3DPath.h"

class CBasePath;
class CPathGrid;
class CPathGridSquare;

// The cost multipliers and limits of one search.
struct PathRequest {
  static constexpr uint32_t kFlagWater = 0x80;
  static constexpr uint32_t kFlagTrees = 0x200;

  // By owner cost class: index 2 for structures, 6 for fire lines.
  float EdgeKindFactor[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float RoughnessFactor = 1.0f;
  float CoverageFactor = 1.0f;
  float UphillFactor = 1.0f;
  float DownhillFactor = 1.0f;
  float EdgeWeightFactor = 1.0f;
  float FireFactor = 0.0f;
  // The least ground-normal z of every node on the route.
  float MinClearance = 0.0f;
  uint32_t Flags = 0xFFFFFFFFu;
};
static_assert(sizeof(PathRequest) == 96);

// A route point handed to the follower.
struct NavPoint {
  C3DVector position;
  // The ground normal where the point was put on the terrain.
  C3DVector direction{0.0f, 0.0f, 1.0f};
  // The cost class of the owner it lies in; 16 marks a failed search.
  uint32_t type = 0;
  int32_t id = -1;
};

class CSuperPathNode : public CPathNode {
 public:
  CBasePath* m_Owner = nullptr;
  bool m_Removed = false;
  bool m_InWater = false;
  float m_TreeCost = 0.0f;
  C3DVector m_GroundNormal{0.0f, 0.0f, 1.0f};
};

// An edge of the root path: the cells of the from owner that face the to
// owner (node indexes for a structure path), the slope measure across the
// link, and whether every portal cell stands in trees.
struct RootEdge : PathEdge {
  std::vector<uint32_t> portalCells;
  float steepness = 0.0f;
  bool allInTrees = false;
};

class CRootPath;

// A found route; the root path keeps it until ReleasePath.
class PathResult {
 public:
  // The next waypoint; false when the route is exhausted or cannot go on.
  bool GetNextWaypoint(NavPoint& out);
  // Plans the route again from the current waypoint.
  bool Regenerate();

  std::vector<int32_t> m_NodeStack;
  std::vector<NavPoint> m_WaypointStack;
  NavPoint m_CurrentWaypoint;
  C3DVector m_Goal;
  C3DVector m_Start;
  int32_t m_StartNode = -1;
  int32_t m_GoalNode = -1;
  uint32_t m_StartCell = 0xFFFFFFFFu;
  uint32_t m_GoalCell = 0xFFFFFFFFu;
  bool m_Dirty = false;
  CRootPath* m_RootPath = nullptr;
  PathRequest m_Request;

 private:
  uint32_t ChooseExitCell(CSuperPathNode* node, uint32_t ownerCell);
};

class CRootPath : public C3DPath {
 public:
  CRootPath();
  ~CRootPath() override;

  void SetGrid(CPathGrid* grid);
  CPathGrid* GetGrid() const { return m_Grid; }

  void GetNeighbours(CPathNode* node, std::vector<PathStep>& out) override;
  float EdgeCost(CPathNode* from, CPathNode* to, PathEdge* edge) override;
  std::unique_ptr<PathEdge> AllocEdge() override;
  std::unique_ptr<CPathNode> AllocNode() override;

  // Null when either point has no region near it, an end region is excluded
  // by the request, or no route joins them.
  PathResult* FindPath(const C3DVector& start, const C3DVector& goal, const PathRequest& request);
  void ReleasePath(PathResult* result);
  // One more follower of routes (a unit): results are kept ready for every
  // follower's route and one more being found, so that finding routes
  // allocates nothing.
  void AddRouteUser();
  bool CanFindPath(const C3DVector& start, const C3DVector& goal, const PathRequest& request);
  // The node of the region nearest the point and that region's nearest cell.
  bool LocateNode(const C3DVector& point, int32_t& nodeIndex, uint32_t& cell);

  int32_t AddSuperNode(const C3DVector& position, const C3DVector& normal, CBasePath* owner, float treeCost,
                       bool inWater);
  void RemovePathNode(int32_t index);
  // Lets the nodes removed so far be handed to later regions. A rebuild
  // calls it before it drops its square's regions, so that the regions it
  // makes never take the indexes of the ones it dropped.
  void RecycleRemovedNodes();
  // Room made ahead for rebuilds in play: spare nodes waiting to be taken by
  // new regions, spare edges for their links, and the free lists' room for
  // every node and edge, so that a rebuild needing no more than that takes
  // nothing from the heap.
  void ReserveForRebuilds(size_t nodes, size_t edges);
  // Dead edges go on the free list for the next links.
  void RemoveEdge(int32_t edge) override;
  // Renumbers everything: the free lists no longer apply.
  void Compact() override;
  void ConnectSuperNodes(int32_t from, int32_t to, const std::vector<uint32_t>& fromCells,
                         const std::vector<uint32_t>& toCells, bool partlyFree, float weight);

  CSuperPathNode* GetSuperNode(int32_t index) const {
    return static_cast<CSuperPathNode*>(GetNodeByIndex(index));
  }
  size_t GetNumResults() const { return m_Results.size(); }

  // The request the running operation works for (shared by every root path:
  // searches are not re-entrant).
  static PathRequest& CurrentRequest();

 private:
  friend class PathResult;
  bool NodePasses(const CSuperPathNode* node, const PathRequest& request) const;
  // Fills the result from the route just found.
  void FillResult(PathResult& result, const C3DVector& start, int32_t startNode, uint32_t startCell,
                  int32_t goalNode, uint32_t goalCell);
  bool LocateNodes(const C3DVector& start, const C3DVector& goal, int32_t& startNode, uint32_t& startCell,
                   int32_t& goalNode, uint32_t& goalCell);

  CPathGrid* m_Grid = nullptr;
  std::list<std::unique_ptr<PathResult>> m_Results;
  // Released results, kept with their storage for the next searches
  // (results move between the two lists without allocating).
  std::list<std::unique_ptr<PathResult>> m_FreeResults;
  std::vector<PathStep> m_Route;
  // The squares and graphs a point is looked up among, kept with their room
  // between searches.
  std::vector<CPathGridSquare*> m_SquareScratch;
  BoundedObjectList m_ObjectScratch;
  size_t m_RouteUsers = 0;
  void AddFreeResult();
  // A removed node's index is reused by a later region (its node object
  // with it) once recycled and while no kept result names it; until then it
  // stays marked removed for the results that do.
  std::vector<int32_t> m_RemovedNodes;
  std::vector<int32_t> m_RecycledNodes;
  // Dead edges, reused with their storage (portal cells keep their room).
  std::vector<int32_t> m_DeadEdges;

  bool NamedByAResult(int32_t index) const;
  int32_t TakeRecycledNode();
  // An edge slot for a new link: a dead one when there is one, else appended.
  RootEdge& NewEdgeSlot(int32_t& index);
};
