#pragma once
// The level's logical map of where units may walk and structures may be
// built: four masks of one bit per ground cell (unbuildable, unwalkable,
// camera bounds, obstacles), a grid of squares of 16 x 16 cells cut into free
// regions, and the root path graph whose nodes those regions are. The masks
// are computed once per level from marker boxes and ground types and cached
// in the level folder's "CollisionData.dat".

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "units/Footprint.h"
#include "core/saveable/SaveableElement.h"
#include "units/PathBitMask.h"
#include "units/RootPath.h"

class CMeshInstance;
// Half the side of the box of squares rebuilt around a tree cleared in play.
constexpr float kClearingRebuildHalfSize = 16.0f;

class CPathGrid;
class CRenderablePatchGrid;
class CRenderContext;
class CTerrainDecoration;

class CPathGridSquare : public CSaveableElement {
 public:
  CPathGridSquare();
  ~CPathGridSquare() override;

  // The footprints of the structures standing on the square.
  virtual void GetObjects(std::vector<CFootprint*>& out) { (void)out; }
  // Whether the free cells of the block lie in water (the corner is x, y, z).
  virtual bool IsWaterAt(CPathGrid* grid, const PathBlock& block, float x, float y, float z);
  virtual void SetPosition(int32_t column, int32_t row, const C3DVector& origin, int32_t squareSize);

  // Cuts the square's walkable cells into regions, each a node of the root
  // path linked to the regions of the four neighbouring squares and to the
  // connectable paths that reach in.
  void RegeneratePathData(const std::vector<CFootprint*>& objects, CRootPath* root, CPathGrid* grid,
                          int32_t s);
  void DropRegions(CRootPath* root);

  CPathGrid* m_Grid = nullptr;
  C3DVector m_Position;
  int32_t m_Column = 0;
  int32_t m_Row = 0;
  std::vector<std::unique_ptr<CBasePath>> m_PseudoPaths;
};

class CPathGrid : public CSaveableElement {
 public:
  static constexpr uint32_t kCollisionVersion = 7;

  CPathGrid();
  ~CPathGrid() override;

  // The savegame record "[PATH_DATA]".
  bool Serialize(std::FILE* file, bool writing) override;
  virtual void AllocSquares(int32_t count) = 0;
  virtual void Initialize(int32_t squareSize, bool skipObstacles, bool useCameraBounds);
  virtual CPathGridSquare* GetSquareByIndex(int32_t index);
  virtual void GetSquareObjects(CPathGridSquare* square, std::vector<CFootprint*>& out) = 0;
  // Added to the cost of entering a region by the fire factor of a request.
  virtual float GetExtraCost(const CBox& box) {
    (void)box;
    return 0.0f;
  }
  virtual bool IsWater(const C3DVector& point) {
    (void)point;
    return false;
  }

  CPathGridSquare* GetSquare(int32_t column, int32_t row);
  CPathGridSquare* GetSquareAtPoint(const C3DVector& point);
  void GetSquaresInBox(const CBox& box, std::vector<CPathGridSquare*>& out);
  C3DVector GetSquareCenter(int32_t column, int32_t row);
  int32_t MarkObstaclesInBox(const CBox& box, bool mark);
  void ClearObstaclesInBox(const CBox& box);
  void RefreshRegion(const CBox& box);
  // Makes room, after the squares are first built, for rebuilds in play of
  // the squares a box `extent` wide touches (a cleared tree's): as many
  // regions again as the fullest squares hold, with their nodes and links,
  // twice over for the nodes kept routes still name.
  void ReserveForRebuilds(float extent);
  void GetOverlappingGridSquares(CFootprint* footprint, std::vector<CPathGridSquare*>& out);
  CRootPath* GetRootPath() { return &m_RootPath; }
  int32_t GetMetersPerGrid() const { return m_SquareSize; }
  void RenderDebug(CRenderContext* context);

  bool LoadCollisionData();
  bool SaveCollisionData();
  // The image of "CollisionData.dat": the current version, the key of what
  // the masks are computed from (m_CollisionKey), the CRC-32 of the records,
  // and four records that fit this grid, every byte present; else false and
  // the masks untouched.
  bool ReadCollisionData(const uint8_t* data, uint32_t size);
  // "" for a level without a folder: such a level has no cache.
  std::string GetCollisionDataPath() const;
  // The key of everything the masks are computed from: the grid's shape,
  // the two options, the marker boxes of the level objects, the terrain's
  // patches with their ground types and flags and, unless obstacles are
  // skipped, the terrain's trees.
  uint32_t ComputeCollisionKey(bool skipObstacles, bool useCameraBounds);

  // The ground under (x, y) with its normal; (x, y, origin z) and up without
  // terrain.
  C3DVector GroundPoint(float x, float y, C3DVector* normal = nullptr) const;

  // --- What the grid is built from: the level's terrain (none gives the
  // 201 x 201 grid of 1-unit squares), its objects (for marker boxes and
  // spawn joints) and its folder (for the collision cache). ---
  CRenderablePatchGrid* m_Terrain = nullptr;
  std::vector<CMeshInstance*> m_LevelObjects;
  std::string m_LevelFolder;

  std::vector<std::unique_ptr<CPathGridSquare>> m_Squares;
  int32_t m_SquareSize = 16;
  int32_t m_Columns = 0;
  int32_t m_Rows = 0;
  CRootPath m_RootPath;
  C3DVector m_Origin;
  COrientation m_SpawnTransform;
  CFootprint m_Footprint;
  PathBitMask m_Unwalkable;
  PathBitMask m_Unbuildable;
  PathBitMask m_CameraBounds;
  PathBitMask m_Obstacles;
  uint8_t m_Flag = 0;
  // The masks came from the cache on the last Initialize.
  bool m_LoadedFromCache = false;
  // The key of the current Initialize's inputs, stored in the cache.
  uint32_t m_CollisionKey = 0;
  // The terrain's plants of one obstacle or tree-mask pass; the list keeps
  // its room between passes.
  std::vector<CTerrainDecoration*> m_DecorationScratch;
  // The lists of one square rebuild, kept with their room between rebuilds.
  std::vector<CFootprint*> m_ObjectScratch;
  std::vector<uint32_t> m_SelfCellScratch;
  std::vector<uint32_t> m_OtherCellScratch;
  BoundedObjectList m_FoundScratch;
  // Regions of rebuilt squares, kept for the regions of later rebuilds.
  std::vector<std::unique_ptr<CBasePath>> m_SpareRegions;
  // A region for a square: a kept one made as new, else a new one.
  std::unique_ptr<CBasePath> NewRegion();

 protected:
  void ApplyMarkerBoxes(bool useCameraBounds);
  void MarkGroundTypes(bool skipObstacles);
  void ApplyCameraBounds();
  bool SerializeBody(std::FILE* file, bool writing);
};
