#pragma once
// The lines drawn on a level's ground: planned fire lines, dug trails and
// other trails. The manager owns every section of every line, hands out line
// ids (never reused within a level), plans a line's route from the points
// the player clicks, turns routes into ground-drawn sections, shows the dug
// part of a line, answers where a line runs, and makes a finished line a
// route for vehicles.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"

class CBox;
class CMeshInstance;
class COctree;
class CRenderContext;
class CShadedMesh;
class CPathGrid;
class CRenderablePatchGrid;
class CRootPath;
class CSplineSection;

// How SetLineProgress shows a line.
enum TrailMode : int32_t {
  // Nothing of the line shows.
  kTrailHideWindow = 0,
  // The part between the two fractions shows, faded at its ends.
  kTrailShowWindow = 1,
};
struct PathRequest;

class CSplineManager {
 public:
  CSplineManager(COctree* octree, CRenderablePatchGrid* terrain);
  ~CSplineManager();
  CSplineManager(const CSplineManager&) = delete;
  CSplineManager& operator=(const CSplineManager&) = delete;

  // The route of a line through the clicked points, evenly spaced and put on
  // the ground; false for fewer than 2 points or a spacing at or below 0.
  bool PlanLine(const std::vector<C3DVector>& clicked, std::vector<C3DVector>& out, float spacing,
                CRootPath* finder, bool usePathFinding, float treeFactor, float hillFactor,
                float sideHillFactor, bool noWater);
  bool CreateWaypoints(const std::vector<C3DVector>& clicked, std::vector<C3DVector>& out, float spacing,
                       CRootPath* finder, const PathRequest& request);

  // A new line of sections along the points; its id, -1 for fewer than 2.
  int32_t CreateTrail(const std::vector<C3DVector>& points, float halfWidth, int32_t texture,
                      uint32_t fadeCount, CPathGrid* grid, bool drawIntoGround, uint32_t maxPointsPerSection);
  int32_t CreateTrailAlongLine(int32_t lineId, int32_t texture, float halfWidth);

  void GetLineSections(int32_t lineId, std::vector<CSplineSection*>& out) const;
  float GetLineWidth(int32_t lineId) const;
  float GetLineLength(int32_t lineId) const;
  C3DVector GetLinePoint(int32_t lineId, float fraction) const;
  // The plane distance from the point to the line (the largest float when
  // the line has none; the outputs are then left alone).
  float FindNearestLinePoint(int32_t lineId, const C3DVector& point, C3DVector& outPoint,
                             float& outFraction) const;
  // Shows the part of the line between the two fractions (kTrailShowWindow)
  // or nothing of it (kTrailHideWindow); fadeCount points fade at each end.
  void SetLineProgress(int32_t lineId, int32_t trailMode, uint32_t fadeCount, float from, float to);

  // Deletes the line's sections that show nothing any more.
  void RemoveLine(int32_t lineId);
  // Deletes every section of the line.
  void DeleteLine(int32_t lineId);
  // Takes back a line only planned (a preview nobody digs): all of it; -1
  // names none.
  void RemovePlannedLine(int32_t lineId);
  void AddLineToPathGraph(int32_t lineId, CPathGrid* grid);

  CRenderablePatchGrid* GetTerrain() const { return m_Terrain; }
  COctree* GetOctree() const { return m_Octree; }
  uint32_t GetNextLineId() const { return m_NextLineId; }
  const std::vector<std::unique_ptr<CSplineSection>>& GetSections() const { return m_Sections; }
  // The sections' debug shapes (route points, seams).
  bool IsDebugDrawing() const { return m_DebugDrawing; }
  void SetDebugDrawing(bool on) { m_DebugDrawing = on; }
  // Draws the section's strips that lie on the projection plane into the
  // ground texture being composed.
  void DrawGroundStrips(const CSplineSection& section, CRenderContext* context);
  CMeshInstance* GetProjectPlane() const { return m_ProjectInstance.get(); }

 private:
  // The number of the line's last ground-draw point; 0 without sections.
  uint32_t LastPointNumber(int32_t lineId) const;
  void PutOnGround(C3DVector& point) const;
  // Lays the projection plane over the box's x and y at height z.
  void FitProjectPlane(const CBox& box, float z);

  COctree* m_Octree = nullptr;
  CRenderablePatchGrid* m_Terrain = nullptr;
  uint32_t m_NextLineId = 0;
  std::vector<std::unique_ptr<CSplineSection>> m_Sections;
  bool m_DebugDrawing = false;
  // The unit square strips are projected onto for the ground texture, its
  // instance and the entry through which a section's trail finds it in the
  // octree while the trail is built (only then: the scene never draws it).
  std::unique_ptr<CShadedMesh> m_ProjectPlane;
  std::unique_ptr<CMeshInstance> m_ProjectInstance;
  CBoundedObject m_ProjectEntry;
};
