/*
 * Turns clicked points into ground lines and keeps them as trail sections. Planning samples the
 * clicks or finds routes between them, smooths the result and drops it onto the terrain; building
 * a trail cuts such points into sections that share one line id, each with its own trail. Queries
 * and edits find a line by walking the section list, where a line's sections stand together from
 * start to end. One projection plane serves all sections: it is laid under a section while its
 * trail is built, and again when its strips are drawn into the ground texture.
 */
#include "units/SplineManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/math/Box.h"
#include "core/math/Geometry.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "render/effects/Trail.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/RootPath.h"
#include "units/SplineCurve.h"
#include "units/SplineSection.h"

namespace {

float PlaneDistance(const C3DVector& a, const C3DVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The ground points lie flat at height 0, so this is a length in plan. They include the midpoints
// at the seams, so the sections of a line add up without gaps.
float GroundLength(const CSplineSection& section) {
  float length = 0.0f;
  for (size_t i = 1; i < section.m_GroundPoints.size(); ++i)
    length += (section.m_GroundPoints[i] - section.m_GroundPoints[i - 1]).Length();
  return length;
}

C3DVector Flat(C3DVector p) {
  p.z = 0.0f;
  return p;
}

// The trail type's texture: its record in the resource table.
CTexture* TrailTexture(int32_t texture) {
  CResourceTable* table = GetResourceTable();
  return table != nullptr && texture >= 0 ? static_cast<CTexture*>(table->Get(texture)) : nullptr;
}

}  // namespace

CSplineManager::CSplineManager(COctree* octree, CRenderablePatchGrid* terrain)
    : m_Octree(octree), m_Terrain(terrain) {
  // The unit square, facing up: two faces over the corners (0, 0), (0, 1),
  // (1, 1), (1, 0).
  m_ProjectPlane = std::make_unique<CShadedMesh>();
  m_ProjectPlane->Init("projectplane", 4, 2, 0, 0, 4, 1);
  m_ProjectPlane->SetFilePath("projectplane");
  const uint16_t faces[2][3] = {{0, 1, 3}, {3, 1, 2}};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) {
      m_ProjectPlane->m_FaceIndices[f].m_Vertices[c] = faces[f][c];
      // White: the strips show their own texture's colours.
      m_ProjectPlane->m_Faces[f].m_Corners[c].m_Colour = 0xFFFFFFFFu;
    }
    m_ProjectPlane->m_Faces[f].m_Material = 0;
  }
  FitProjectPlane(CBox(C3DVector(0.0f, 0.0f, 0.0f), C3DVector(1.0f, 1.0f, 0.0f)), 0.0f);
  m_ProjectInstance = std::make_unique<CMeshInstance>();
  m_ProjectInstance->Init(m_ProjectPlane.get(), nullptr, nullptr);
  m_ProjectEntry.m_Flags = kTrailReceiverMask;
  m_ProjectEntry.m_RenderInstance = m_ProjectInstance.get();
}

CSplineManager::~CSplineManager() {
  // Each section leaves the terrain as it goes, so the terrain must still
  // stand here; the strips' layers leave the plane with their trails.
  m_Sections.clear();
}

// The corners keep the order the constructor's face indices expect. Only x and y are taken from
// the box; the height comes from z.
void CSplineManager::FitProjectPlane(const CBox& box, float z) {
  C3DVector* p = m_ProjectPlane->m_AllPositions.data();
  p[0].Set(box.min.x, box.min.y, z);
  p[1].Set(box.min.x, box.max.y, z);
  p[2].Set(box.max.x, box.max.y, z);
  p[3].Set(box.max.x, box.min.y, z);
  m_ProjectPlane->UpdateBounds();
}

void CSplineManager::DrawGroundStrips(const CSplineSection& section, CRenderContext* context) {
  if (context == nullptr) return;
  // The strips lie on the plane as it was laid under the section when its
  // trail was built; laid there again they come back where they were, at
  // the height of the ground under the section, which the view that
  // composes the ground texture sees.
  FitProjectPlane(section.m_Bounds, section.m_Bounds.max.z);
  // The trail can also hold layers on the meshes it crosses; only those lying on the plane go into
  // the ground texture.
  for (const auto& layer : section.m_Trail->GetLayers())
    if (layer->GetOwner() == m_ProjectInstance.get())
      context->DrawMeshLayer(m_ProjectInstance.get(), layer.get());
  // The plane's four vertices are moved for the next section, so this one's layers are flushed
  // before that can happen.
  context->Flush();
}

// Replaces the whole point with the terrain's. Without a terrain, or where it reports no ground,
// the point stays as it was.
void CSplineManager::PutOnGround(C3DVector& point) const {
  if (m_Terrain == nullptr) return;
  C3DVector ground, normal;
  if (m_Terrain->GetGroundPointAndNormal(point.x, point.y, ground, normal, -1)) point = ground;
}

// The clicked points and out must be different vectors, since out is cleared before the clicks are
// read. A false return leaves out empty.
bool CSplineManager::PlanLine(const std::vector<C3DVector>& clicked, std::vector<C3DVector>& out,
                              float spacing, CRootPath* finder, bool usePathFinding, float treeFactor,
                              float hillFactor, float sideHillFactor, bool noWater) {
  out.clear();
  if (clicked.size() < 2) return false;
  // A spacing of 0 (the default of a trail type without one) would never
  // advance the sampling below.
  if (!(spacing > 0.0f)) return false;
  if (usePathFinding) {
    PathRequest request;
    request.RoughnessFactor = treeFactor;
    request.UphillFactor = hillFactor;
    request.DownhillFactor = hillFactor;
    request.EdgeWeightFactor = sideHillFactor;
    // Every flag but kFlagWater: 0xFFFFFFFF without 0x80. Request fields not set here keep their
    // defaults, such as a CoverageFactor of 1.
    if (noWater) request.Flags = 0xFFFFFF7Fu;
    return CreateWaypoints(clicked, out, spacing, finder, request);
  }
  std::vector<C3DVector> sampled;
  float carried = 0.0f;
  for (size_t i = 0; i + 1 < clicked.size(); ++i) {
    const C3DVector delta = clicked[i + 1] - clicked[i];
    const float length = delta.Length();
    // carried is how far into this interval the next sample falls, and the remainder passes to the
    // next interval. With spacing 1 and two intervals of length 5, the first is sampled at 0, 2
    // and 4; carried ends at 6, leaving 1, so the second is sampled at 1 and 3.
    while (carried < length) {
      const float f = std::min(std::max(carried / (length + 0.001f), 0.0f), 1.0f);
      sampled.push_back(clicked[i] + delta * f);
      carried += 2.0f * spacing;
    }
    carried -= length;
  }
  // The last click closes the line wherever the sampling stopped. If all clicks coincide it is the
  // only sample, and planning fails.
  sampled.push_back(clicked.back());
  if (sampled.size() < 2) return false;
  // Five samples are the fewest that give the curve its full order of 4; shorter lines are taken
  // as sampled.
  if (sampled.size() <= 4) {
    out = sampled;
  } else {
    std::vector<C3DVector> coarse;
    // The first pass rounds the corners at the coarse spacing, and its points become the control
    // points of the second, which brings the line to the wanted spacing.
    SmoothPoints(sampled, 2.0f * spacing, coarse);
    SmoothPoints(coarse, spacing, out);
  }
  // Smoothing blends the heights of neighbouring points, so the ground is looked up only once the
  // final points are known.
  for (C3DVector& point : out) PutOnGround(point);
  return true;
}

bool CSplineManager::CreateWaypoints(const std::vector<C3DVector>& clicked, std::vector<C3DVector>& out,
                                     float spacing, CRootPath* finder, const PathRequest& request) {
  out.clear();
  std::vector<C3DVector> collected;
  for (size_t i = 0; i + 1 < clicked.size(); ++i) {
    PathResult* route = finder != nullptr ? finder->FindPath(clicked[i], clicked[i + 1], request) : nullptr;
    // A leg without a route is left out and the line goes on with the next one; the same warning
    // covers a missing finder and a failed search.
    if (route == nullptr) {
      DebugPrintf("CSplineManager::CreateWaypoints - Warning (pFinder == NULL)");
      continue;
    }
    NavPoint point;
    bool first = true;
    while (route->GetNextWaypoint(point)) {
      // A later leg starts at the click where the one before it ended, so its first waypoint is
      // dropped rather than give the curve that place twice.
      if (first && i > 0) {
        first = false;
        continue;
      }
      first = false;
      collected.push_back(point.position);
    }
    // The finder keeps each result until it is released, so this must follow every route that was
    // found.
    finder->ReleasePath(route);
  }
  if (collected.size() < 5) return false;
  std::vector<C3DVector> coarse;
  SmoothPoints(collected, 2.0f * spacing, coarse);
  SmoothPoints(coarse, spacing, out);
  for (C3DVector& point : out) PutOnGround(point);
  return true;
}

// Gives the new line's id, or -1 for fewer than two points. Each section gets route points with
// directions, which serve the path graph, and flat ground points, from which its trail is built.
int32_t CSplineManager::CreateTrail(const std::vector<C3DVector>& points, float halfWidth, int32_t texture,
                                    uint32_t fadeCount, CPathGrid* grid, bool drawIntoGround,
                                    uint32_t maxPointsPerSection) {
  if (points.size() < 2) return -1;
  const int64_t last = int64_t(points.size()) - 1;
  // Signed arithmetic lets last - fade go below 0 on a line shorter than its fade, which then
  // simply is not cut for it.
  const int64_t fade = int64_t(fadeCount);
  const int64_t perSection = std::max<int64_t>(std::min<int64_t>(maxPointsPerSection, 36), 2 * fade);
  const int32_t lineId = int32_t(m_NextLineId);
  float earlierLength = 0.0f;
  int64_t s = 0;
  for (uint32_t k = 0; s <= last; ++k) {
    // With 40 points, a fade of 5 and perSection 36, e is first 36, which would leave only 3
    // points. It is pulled back to 39 - 5 = 34, so the sections hold points 0 to 34 and 35 to 39.
    int64_t e = std::min(last, s + perSection);
    // The last section keeps at least the fade count of points.
    if (s <= last - fade && e > last - fade && e != last) e = last - fade;
    const bool firstSection = k == 0, lastSection = e == last;

    auto section = std::make_unique<CSplineSection>(grid);
    CSplineSection& sec = *section;
    // Both neighbours of a seam get the same midpoint between their outer route points, so their
    // strips meet there.
    if (!firstSection) sec.m_GroundPoints.push_back(Flat((points[size_t(s - 1)] + points[size_t(s)]) * 0.5f));
    for (int64_t i = s; i <= e; ++i) {
      const C3DVector& p = points[size_t(i)];
      sec.m_RoutePoints.push_back(p);
      C3DVector direction(1.0f, 0.0f, 0.0f);
      if (i + 1 <= last) {
        direction = points[size_t(i + 1)] - p;
        // A step too short to normalize is kept as it is, which avoids dividing by a length near
        // 0.
        if (direction.LengthSquared() > 0.001f) direction.Normalize();
      } else if (!sec.m_Directions.empty()) {
        direction = sec.m_Directions.back();
      }
      sec.m_Directions.push_back(direction);
      sec.m_GroundPoints.push_back(Flat(p));
      const C3DVector r(halfWidth, halfWidth, halfWidth);
      const CBox box(p - r, p + r);
      if (i == s)
        sec.m_Bounds = box;
      else
        sec.m_Bounds.Union(box);
    }
    if (!lastSection) sec.m_GroundPoints.push_back(Flat((points[size_t(e)] + points[size_t(e + 1)]) * 0.5f));

    sec.m_Owner = this;
    sec.m_HalfWidth = halfWidth;
    sec.m_LineId = lineId;
    sec.m_Texture = texture;
    // Point numbers run along the whole line and count one extra for each earlier section, because
    // of the seam midpoints. In the 40-point example the second section starts at route point 35
    // and number 36.
    sec.m_StartIndex = uint32_t(s) + k;
    sec.m_Window[0] = sec.m_Window[1] = 0;
    // Only the two ends of the line fade; a fade at an inner seam would show as a break.
    sec.m_FadeStart = firstSection ? fadeCount : 0;
    sec.m_FadeEnd = lastSection ? fadeCount : 0;
    // The texture runs on across section seams.
    const float offset = halfWidth > 0.0f ? earlierLength / (2.0f * halfWidth) : 0.0f;
    // The offset counts strip widths: an earlier length of 35 at a half width of 2 gives 35 / 4 =
    // 8.75, passed as 8. The limit keeps the conversion within the range of int32_t.
    const int32_t textureOffset = offset < 2147483520.0f ? int32_t(offset) : 0;
    // Projected down onto what lies within 1.0 of the route.
    const float down[3] = {0.0f, 0.0f, -1.0f};
    sec.m_Trail->SetOctree(m_Octree);
    // The projection plane lies under the section's ground points (at
    // height 0) while its trail is built, so that the strips land on it for
    // the ground texture as well as on the meshes they cross.
    const bool plane = drawIntoGround && m_Octree != nullptr;
    if (plane) {
      FitProjectPlane(sec.m_Bounds, 0.0f);
      m_ProjectEntry.m_Bounds = CBox(C3DVector(sec.m_Bounds.min.x, sec.m_Bounds.min.y, 0.0f),
                                     C3DVector(sec.m_Bounds.max.x, sec.m_Bounds.max.y, 0.0f));
      m_Octree->Add(&m_ProjectEntry, false);
    }
    sec.m_Trail->Build(sec.m_GroundPoints.data(), uint32_t(sec.m_GroundPoints.size()), TrailTexture(texture),
                       halfWidth, down, 1.0f, int32_t(sec.m_FadeStart), int32_t(sec.m_FadeEnd), textureOffset,
                       1, 1.0f, 0.0f, 1.0f);
    // The plane is in the octree only during the build, so other lookups do not meet it and it can
    // be laid under the next section.
    if (plane) m_Octree->Remove(&m_ProjectEntry);
    earlierLength += GroundLength(sec);
    if (drawIntoGround && m_Terrain != nullptr) {
      // The terrain is handed the section's address. Moving the unique_ptr into the list, or
      // growing the list, does not change it.
      m_Terrain->ModifyTerrain(&sec, sec.m_Bounds, false, true);
      sec.m_Drawn = 1;
    }
    m_Sections.push_back(std::move(section));
    s = e + 1;
  }
  ++m_NextLineId;
  return lineId;
}

int32_t CSplineManager::CreateTrailAlongLine(int32_t lineId, int32_t texture, float halfWidth) {
  std::vector<CSplineSection*> sections;
  GetLineSections(lineId, sections);
  if (sections.empty()) return -1;
  std::vector<C3DVector> points;
  for (const CSplineSection* section : sections)
    points.insert(points.end(), section->m_RoutePoints.begin(), section->m_RoutePoints.end());
  // The route points hold no seam midpoints, so the sections joined give back the points the line
  // was built from. The fade count is read from the first section, where a progress update may
  // have replaced it.
  return CreateTrail(points, halfWidth, texture, sections.front()->m_FadeStart, sections.front()->m_Grid,
                     true, 36);
}

// Appends without clearing out, in order from the line's start to its end. The pointers hold until
// the sections are removed.
void CSplineManager::GetLineSections(int32_t lineId, std::vector<CSplineSection*>& out) const {
  for (const auto& section : m_Sections)
    if (section->m_LineId == lineId) out.push_back(section.get());
}

float CSplineManager::GetLineWidth(int32_t lineId) const {
  for (const auto& section : m_Sections)
    if (section->m_LineId == lineId) return section->m_HalfWidth * 2.0f;
  return 0.0f;
}

float CSplineManager::GetLineLength(int32_t lineId) const {
  float length = 0.0f;
  for (const auto& section : m_Sections)
    if (section->m_LineId == lineId) length += GroundLength(*section);
  return length;
}

// Numbers start at 0, so a last section starting at 36 with a draw count of 6 gives 41. An unknown
// line gives 0.
uint32_t CSplineManager::LastPointNumber(int32_t lineId) const {
  const CSplineSection* lastSection = nullptr;
  for (const auto& section : m_Sections)
    if (section->m_LineId == lineId) lastSection = section.get();
  if (lastSection == nullptr || lastSection->m_GroundPoints.empty()) return 0;
  return lastSection->m_StartIndex + lastSection->GetGroundDrawCount() - 1;
}

// The fraction runs over point numbers, not over length. With a last number of 41, 0.5 gives x =
// 20.5, halfway between points 20 and 21. An unknown line gives the origin.
C3DVector CSplineManager::GetLinePoint(int32_t lineId, float fraction) const {
  std::vector<CSplineSection*> sections;
  GetLineSections(lineId, sections);
  if (sections.empty() || sections.front()->m_GroundPoints.empty()) return C3DVector(0.0f, 0.0f, 0.0f);
  const float f = std::min(std::max(fraction, 0.0f), 1.0f);
  const uint32_t n = LastPointNumber(lineId);
  const float x = std::min(std::max(float(n) * f, 0.0f), float(n));
  const uint32_t i = uint32_t(std::floor(x));
  // These defaults stand where no section holds the number. At fraction 1 there is no point i + 1,
  // so b stays the line's end, and its weight is 0.
  C3DVector a = sections.front()->m_GroundPoints.front();
  C3DVector b = sections.back()->m_GroundPoints.back();
  for (const CSplineSection* section : sections) {
    const uint32_t first = section->m_StartIndex, count = section->GetGroundDrawCount();
    if (i >= first && i < first + count) a = section->m_GroundPoints[i - first];
    if (i + 1 >= first && i + 1 < first + count) {
      b = section->m_GroundPoints[i + 1 - first];
      break;
    }
  }
  C3DVector point = a + (b - a) * (x - float(i));
  PutOnGround(point);
  return point;
}

// Distances are measured in plan. For a line with no segments the result is FLT_MAX and both
// outputs are left untouched.
float CSplineManager::FindNearestLinePoint(int32_t lineId, const C3DVector& point, C3DVector& outPoint,
                                           float& outFraction) const {
  float best = FLT_MAX;
  const CSplineSection* bestSection = nullptr;
  size_t bestSegment = 0;
  C3DVector bestPoint;
  for (const auto& section : m_Sections) {
    if (section->m_LineId != lineId) continue;
    const std::vector<C3DVector>& g = section->m_GroundPoints;
    for (size_t j = 0; j + 1 < g.size(); ++j) {
      // Clamping keeps the nearest point on the segment instead of on the endless line through it.
      const float t = std::min(std::max(LineParameter2D(g[j], g[j + 1], point), 0.0f), 1.0f);
      const C3DVector q = g[j] + (g[j + 1] - g[j]) * t;
      const float d = PlaneDistance(q, point);
      if (d < best) {
        best = d;
        bestSection = section.get();
        bestSegment = j;
        bestPoint = q;
      }
    }
  }
  if (bestSection == nullptr) return best;
  if (m_Terrain != nullptr) {
    PutOnGround(bestPoint);
  } else {
    // The stored points are flat, so without a terrain the height is taken from the point asked
    // about.
    bestPoint.z = point.z;
  }
  outPoint = bestPoint;
  const uint32_t n = LastPointNumber(lineId);
  // The fraction is that of the segment's first point, on the scale GetLinePoint uses: start 36,
  // segment 2 and a last number of 41 give 38 / 41, about 0.93.
  outFraction = n > 0 ? float(bestSection->m_StartIndex + bestSegment) / float(n) : 0.0f;
  return best;
}

void CSplineManager::SetLineProgress(int32_t lineId, int32_t trailMode, uint32_t fadeCount, float from,
                                     float to) {
  const float n = float(LastPointNumber(lineId));
  const int32_t a = int32_t(from * n), b = int32_t(to * n);
  std::vector<CRenderablePatchSquare*> patches;
  for (const auto& section : m_Sections) {
    if (section->m_LineId != lineId) continue;
    section->m_FadeStart = section->m_FadeEnd = fadeCount;
    const int32_t start = int32_t(section->m_StartIndex);
    // The window holds how far the section's first point lies past a, and its last point past b;
    // negative values mean before. With a = 10 and b = 20, a section starting at 0 with a draw
    // count of 36 gets -10 and 15.
    section->m_Window[0] = start - a;
    section->m_Window[1] = int32_t(section->GetGroundDrawCount()) - b + start - 1;
    // Mode 0 shows nothing; any other the window, faded at its ends.
    section->m_Trail->SetEndFades(trailMode != 0 ? 1.0f : 0.0f, int32_t(fadeCount), int32_t(fadeCount),
                                  section->m_Window[0], section->m_Window[1]);
    if (m_Terrain != nullptr) {
      patches.clear();
      m_Terrain->GetPatchesInBox(section->m_Bounds, patches, false);
      // The strips are part of the ground texture, so the patches under the section must be
      // composed again to show the new window.
      for (CRenderablePatchSquare* patch : patches) patch->SetRedraw(true);
    }
  }
}

// Sections whose trail still shows something stay, so a line that is fading out can need further
// calls before it is gone.
void CSplineManager::RemoveLine(int32_t lineId) {
  std::erase_if(m_Sections, [lineId](const std::unique_ptr<CSplineSection>& section) {
    return section->m_LineId == lineId && !section->m_Trail->ShowsAnything();
  });
}

void CSplineManager::DeleteLine(int32_t lineId) {
  std::erase_if(m_Sections, [lineId](const std::unique_ptr<CSplineSection>& section) {
    return section->m_LineId == lineId;
  });
}

// Takes the -1 that CreateTrail gives on failure, so a caller can pass on its result unchecked.
void CSplineManager::RemovePlannedLine(int32_t lineId) {
  if (lineId != -1) DeleteLine(lineId);
}

void CSplineManager::AddLineToPathGraph(int32_t lineId, CPathGrid* grid) {
  for (size_t i = 0; i < m_Sections.size(); ++i) {
    CSplineSection& section = *m_Sections[i];
    if (section.m_LineId != lineId) continue;
    // The next entry in the list continues the line only if it has the same id. Its first route
    // point and direction let this section's graph reach across the seam; the last section gets
    // null for both.
    const CSplineSection* next = i + 1 < m_Sections.size() && m_Sections[i + 1]->m_LineId == lineId
                                     ? m_Sections[i + 1].get()
                                     : nullptr;
    if (next != nullptr && !next->m_RoutePoints.empty())
      section.Finalize(grid, &next->m_RoutePoints.front(), &next->m_Directions.front());
    else
      section.Finalize(grid, nullptr, nullptr);
  }
}
