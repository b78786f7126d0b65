// Planning, cutting into sections, measuring and showing fire lines.

#include <gtest/gtest.h>

#include <vector>

#include "core/spatial/Octree.h"
#include "render/effects/Trail.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "units/SplineCurve.h"
#include "units/SplineManager.h"
#include "units/SplineSection.h"

namespace {

// Point i sits at x = i, so a failed comparison shows which point was taken. The sideways offset
// runs 0, 0.5, 1 and repeats, which puts points 36 and 37 at (36, 0) and (37, 0.5).
std::vector<C3DVector> Straight(int count) {
  std::vector<C3DVector> points;
  for (int i = 0; i < count; ++i) points.emplace_back(float(i), 0.5f * float(i % 3), 0.0f);
  return points;
}

void ExpectNear(const C3DVector& a, const C3DVector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

// Plans between two points with no octree and no path finder, so only sampling and smoothing are
// exercised. The expected line is rebuilt by hand with SmoothPoints, and the step bounds then
// check the result independently of that helper.
TEST(SplineManager, PlanLineSamplesEveryTwoSpacingsAndSmoothsFiveOrMorePoints) {
  CSplineManager manager(nullptr, nullptr);
  const C3DVector a(5, 5, 0);
  std::vector<C3DVector> out;

  // 10 apart at spacing 1: samples 0, 2, 4, 6, 8 and the end, smoothed at 2
  // and then at 1.
  ASSERT_TRUE(manager.PlanLine({a, a + C3DVector(10, 0, 0)}, out, 1.0f, nullptr, false, 1, 1, 1, false));
  std::vector<C3DVector> sampled;
  // Samples are spread over the length plus 0.001, so each falls slightly short of its nominal
  // distance: 8 lands at 8 * 10 / 10.001 = 7.9992.
  for (float x : {0.0f, 2.0f, 4.0f, 6.0f, 8.0f}) sampled.push_back(a + C3DVector(x * 10.0f / 10.001f, 0, 0));
  sampled.push_back(a + C3DVector(10, 0, 0));
  std::vector<C3DVector> coarse, expected;
  SmoothPoints(sampled, 2.0f, coarse);
  SmoothPoints(coarse, 1.0f, expected);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) ExpectNear(out[i], expected[i]);
  // Ten units covered in steps of at most 1.25 take at least eight steps, hence at least nine
  // points.
  EXPECT_GT(out.size(), 8u);
  ExpectNear(out.front(), a);
  ExpectNear(out.back(), a + C3DVector(10, 0, 0));
  for (size_t i = 1; i < out.size(); ++i) {
    const float step = (out[i] - out[i - 1]).Length();
    // The spacing may stretch or shrink by a factor of 1.25, so at spacing 1 every step lies
    // between 0.8 and 1.25, give or take the rounding margin.
    EXPECT_GE(step, 1.0f / 1.25f - 1e-3f);
    EXPECT_LE(step, 1.25f + 1e-3f);
  }

  // 3 apart: 0, 2 and the end, as they are.
  ASSERT_TRUE(manager.PlanLine({a, a + C3DVector(3, 0, 0)}, out, 1.0f, nullptr, false, 1, 1, 1, false));
  ASSERT_EQ(out.size(), 3u);
  ExpectNear(out[0], a);
  // 2 * 3 / 3.001 is 1.99933, which is 0.00067 short of 2. That is more than the tolerance, so
  // expecting a plain 2 here would fail.
  EXPECT_NEAR(out[1].x, a.x + 2.0f * 3.0f / 3.001f, 1e-4f);
  ExpectNear(out[2], a + C3DVector(3, 0, 0));

  // A spacing at or below 0 would never advance; one point is no line.
  EXPECT_FALSE(manager.PlanLine({a, a + C3DVector(3, 0, 0)}, out, 0.0f, nullptr, false, 1, 1, 1, false));
  EXPECT_FALSE(manager.PlanLine({a, a + C3DVector(3, 0, 0)}, out, -1.0f, nullptr, false, 1, 1, 1, false));
  EXPECT_FALSE(manager.PlanLine({a}, out, 1.0f, nullptr, false, 1, 1, 1, false));
  // Path finding without a finder finds no waypoints.
  EXPECT_FALSE(manager.PlanLine({a, a + C3DVector(30, 0, 0)}, out, 1.0f, nullptr, true, 1, 1, 1, true));
}

TEST(SplineCurve, EndsAreTheControlEndsAndAShortPolygonGivesItsFirstPoint) {
  const std::vector<C3DVector> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {8, 4, 0}, {8, 8, 0}};
  SplineCurve curve(points, 4);
  ExpectNear(curve.Evaluate(0.0f), points.front());
  ExpectNear(curve.Evaluate(1.0f), points.back());
  // The basis sums to one: a curve over equal points is that point.
  const std::vector<C3DVector> same(6, C3DVector(3, 2, 1));
  SplineCurve flat(same, 4);
  for (float u : {0.1f, 0.37f, 0.5f, 0.93f}) ExpectNear(flat.Evaluate(u), C3DVector(3, 2, 1));

  std::vector<C3DVector> out;
  // The whole polygon is 0.008 long, far below one step of the resampling, so only its first point
  // comes out.
  const std::vector<C3DVector> tiny = {{1, 1, 0}, {1.004f, 1, 0}, {1.008f, 1, 0}};
  SplineCurve(tiny, 4).Resample(1.0f, 1.25f, out);
  ASSERT_EQ(out.size(), 1u);
  ExpectNear(out[0], tiny[0]);
}

// A line is cut into sections of at most 37 route points (36 steps), and neighbouring sections are
// joined by the midpoint between their facing route points. Both sections store that midpoint, so
// an end section has one ground point more than its route and a middle section two.
TEST(SplineManager, CreateTrailCutsSectionsNumbersTheirPointsAndKeepsTheFadeAtTheEnd) {
  struct Case {
    int points;
    std::vector<std::pair<int, int>> ranges;
    std::vector<uint32_t> startIndex;
    std::vector<uint32_t> groundCount;
  };
  // With 76 points a full middle section would end at 73 and leave two points for the last one;
  // the cut is at 71, which leaves four. The ground counts are then 37 + 1, 35 + 2 and 4 + 1. With
  // 100 points the last section has 26 points, so the middle one keeps its full 37.
  const Case cases[] = {
      {76, {{0, 36}, {37, 71}, {72, 75}}, {0, 38, 74}, {38, 37, 5}},
      {100, {{0, 36}, {37, 73}, {74, 99}}, {0, 38, 76}, {38, 39, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    CSplineManager manager(nullptr, nullptr);
    const std::vector<C3DVector> points = Straight(c.points);
    const int32_t id = manager.CreateTrail(points, 1.5f, 7, 4, nullptr, true, 36);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(manager.GetNextLineId(), 1u);
    std::vector<CSplineSection*> sections;
    manager.GetLineSections(id, sections);
    ASSERT_EQ(sections.size(), c.ranges.size());
    for (size_t k = 0; k < sections.size(); ++k) {
      const CSplineSection& s = *sections[k];
      const auto [first, last] = c.ranges[k];
      ASSERT_EQ(s.m_RoutePoints.size(), size_t(last - first + 1));
      ExpectNear(s.m_RoutePoints.front(), points[size_t(first)]);
      EXPECT_EQ(s.m_StartIndex, c.startIndex[k]);
      EXPECT_EQ(s.GetGroundDrawCount(), c.groundCount[k]);
      // Only the two outer ends of the line fade. A fade at an inner seam would show as a gap in
      // the middle of the line.
      EXPECT_EQ(s.m_FadeStart, k == 0 ? 4u : 0u);
      EXPECT_EQ(s.m_FadeEnd, k + 1 == sections.size() ? 4u : 0u);
      EXPECT_EQ(s.m_Texture, 7);
      EXPECT_EQ(s.m_Trail->GetPointCount(), s.GetGroundDrawCount());
      for (const C3DVector& g : s.m_GroundPoints) EXPECT_EQ(g.z, 0.0f);
    }
  }

  // The 76-point line: the seams' midpoints carry one number on both sides,
  // and the line's last point is number 78.
  CSplineManager manager(nullptr, nullptr);
  const std::vector<C3DVector> points = Straight(76);
  const int32_t id = manager.CreateTrail(points, 1.5f, 7, 4, nullptr, true, 36);
  const C3DVector seam1 = (points[36] + points[37]) * 0.5f;
  const C3DVector seam2 = (points[71] + points[72]) * 0.5f;
  std::vector<CSplineSection*> s;
  manager.GetLineSections(id, s);
  ExpectNear(s[0]->m_GroundPoints[37], C3DVector(seam1.x, seam1.y, 0));
  ExpectNear(s[1]->m_GroundPoints[0], C3DVector(seam1.x, seam1.y, 0));
  // Ground point 36 of the second section has number 38 + 36 = 74, which is also the start index
  // of the third section.
  ExpectNear(s[1]->m_GroundPoints[74 - 38], C3DVector(seam2.x, seam2.y, 0));
  ExpectNear(s[2]->m_GroundPoints[0], C3DVector(seam2.x, seam2.y, 0));
  // A fraction is scaled by the last point's number, 78 = 74 + 4, so 37 / 78 names point 37, the
  // last ground point of the first section.
  ExpectNear(manager.GetLinePoint(id, 37.0f / 78.0f), C3DVector(seam1.x, seam1.y, 0));
  ExpectNear(manager.GetLinePoint(id, 1.0f), points.back());
  ExpectNear(manager.GetLinePoint(id, 0.0f), points.front());
  // The last direction is the one before it; inner ones point at the next.
  EXPECT_EQ(s[2]->m_Directions.back(), s[2]->m_Directions[s[2]->m_Directions.size() - 2]);

  EXPECT_EQ(manager.CreateTrail({C3DVector(1, 1, 0)}, 1.0f, 0, 0, nullptr, true, 36), -1);
  // A refused line uses up no id: the next one is still 1.
  EXPECT_EQ(manager.GetNextLineId(), 1u);
}

TEST(SplineManager, WidthLengthNearestPointAndUnknownLines) {
  CSplineManager manager(nullptr, nullptr);
  const std::vector<C3DVector> points = {{0, 0, 3}, {10, 0, 3}, {10, 10, 3}};
  const int32_t id = manager.CreateTrail(points, 1.5f, 0, 0, nullptr, false, 36);
  EXPECT_FLOAT_EQ(manager.GetLineWidth(id), 3.0f);
  EXPECT_FLOAT_EQ(manager.GetLineLength(id), 20.0f);
  EXPECT_FLOAT_EQ(manager.GetLineWidth(id + 1), 0.0f);
  EXPECT_FLOAT_EQ(manager.GetLineLength(id + 1), 0.0f);
  ExpectNear(manager.GetLinePoint(id + 1, 0.5f), C3DVector(0, 0, 0));

  C3DVector at(-1, -1, -1);
  float fraction = -1.0f;
  // The distance is measured in the ground plane: from (13, 6) to (10, 6) is 3, although the
  // heights differ. The point found takes its height from the query, 9, not from the line.
  EXPECT_FLOAT_EQ(manager.FindNearestLinePoint(id, C3DVector(13, 6, 9), at, fraction), 3.0f);
  ExpectNear(at, C3DVector(10, 6, 9));
  // The fraction counts points, not length, and names the start of the nearest segment. That is
  // point 1 of 0 to 2, so 1 / 2, where the share of the length would be 16 / 20.
  EXPECT_FLOAT_EQ(fraction, 0.5f);
  at.Set(-1, -1, -1);
  // An unknown line is reported by the largest float, and the caller's point keeps its old value,
  // so callers must check the distance before using the point.
  EXPECT_EQ(manager.FindNearestLinePoint(id + 1, C3DVector(1, 1, 1), at, fraction), FLT_MAX);
  ExpectNear(at, C3DVector(-1, -1, -1));
}

TEST(SplineManager, ProgressShowsTheWindowAndRemoveLineKeepsWhatStillShows) {
  CSplineManager manager(nullptr, nullptr);
  const int32_t id = manager.CreateTrail(Straight(76), 1.0f, 0, 4, nullptr, true, 36);
  const int32_t other = manager.CreateTrail(Straight(10), 1.0f, 0, 0, nullptr, true, 36);
  // These pointers are compared with the list read after RemoveLine, so the surviving sections
  // must be the same objects and not rebuilt ones. The third is hidden by then and goes with that
  // call, so it is not touched afterwards.
  std::vector<CSplineSection*> s;
  manager.GetLineSections(id, s);
  // Gives 1 for each trail point whose alpha is above zero and 0 for the others, sampled exactly
  // at the points.
  auto visible = [](const CSplineSection* section) {
    std::vector<int> shown;
    for (uint32_t j = 0; j < section->m_Trail->GetPointCount(); ++j)
      shown.push_back(section->m_Trail->GetPointAlpha(float(j)) > 0.0f ? 1 : 0);
    return shown;
  };

  // Nothing dug: the whole line hidden.
  manager.SetLineProgress(id, kTrailHideWindow, 4, 0.0f, 1.0f);
  for (const CSplineSection* section : s) EXPECT_FALSE(section->m_Trail->ShowsAnything());
  // Dug to 0.5 of 78 points: the points before 39 show, faded in from the
  // line's start and out to nothing at point 39.
  manager.SetLineProgress(id, kTrailShowWindow, 4, 0.0f, 0.5f);
  EXPECT_EQ(s[0]->m_Window[0], 0);
  // The second entry counts from the section's last point, 37, back to the window's end at 39. It
  // comes to -2, negative because the window runs on past this section.
  EXPECT_EQ(s[0]->m_Window[1], 38 - 39 + 0 - 1);
  EXPECT_TRUE(s[0]->m_Trail->ShowsAnything());
  const std::vector<int> second = visible(s[1]);
  // The second section starts at number 38, so only its first point lies before 39.
  for (size_t j = 0; j < second.size(); ++j) EXPECT_EQ(second[j], 38 + j < 39 ? 1 : 0) << j;
  EXPECT_EQ(s[0]->m_Trail->GetPointAlpha(0.0f), 0.0f) << "the line's first point";
  // The fade in is linear over four points: 2 / 4 gives 0.5, and point 10 is well past it.
  EXPECT_EQ(s[0]->m_Trail->GetPointAlpha(2.0f), 0.5f);
  EXPECT_EQ(s[0]->m_Trail->GetPointAlpha(10.0f), 1.0f);
  EXPECT_FALSE(s[2]->m_Trail->ShowsAnything());
  // At creation this middle section had no fades. Setting the progress gives it the fade length on
  // both ends, since the window now ends inside it.
  EXPECT_EQ(s[1]->m_FadeStart, 4u);
  EXPECT_EQ(s[1]->m_FadeEnd, 4u);

  // Only the hidden last section goes; the other line is untouched.
  manager.RemoveLine(id);
  std::vector<CSplineSection*> left;
  manager.GetLineSections(id, left);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], s[0]);
  EXPECT_EQ(left[1], s[1]);
  // Unlike RemoveLine, this drops the sections that still show as well.
  manager.DeleteLine(id);
  left.clear();
  manager.GetLineSections(id, left);
  EXPECT_TRUE(left.empty());
  left.clear();
  manager.GetLineSections(other, left);
  EXPECT_EQ(left.size(), 1u);
}

// A line on ground 12 high, with nothing else in the octree: its strips for
// the ground texture lie on the projection plane, each section's where its
// route runs when the section draws them; the plane leaves the octree
// once the strips are laid.
TEST(SplineManager, ALineDrawnIntoTheGroundLaysItsStripsOnTheProjectionPlane) {
  // Declared before the manager, which is given its address, so that it is destroyed after it.
  COctree octree;
  octree.Init(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
  CSplineManager manager(&octree, nullptr);
  std::vector<C3DVector> points;
  // 61 points half a unit apart, from x = 10 to x = 40. At 36 steps a section they split into
  // points 0 to 36 and 37 to 60, hence two sections.
  for (int i = 0; i <= 60; ++i) points.emplace_back(10.0f + 0.5f * float(i), 10.0f, 12.0f);
  const int32_t id = manager.CreateTrail(points, 1.0f, -1, 0, nullptr, true, 36);
  std::vector<CSplineSection*> sections;
  manager.GetLineSections(id, sections);
  ASSERT_EQ(sections.size(), 2u);
  CRenderContext context;
  // One plane serves all the sections, and each Draw lays it under its own stretch. The corners
  // must therefore be read right after that section's Draw, before the next one moves the plane.
  CMeshInstance* plane = manager.GetProjectPlane();
  for (CSplineSection* section : sections) {
    SCOPED_TRACE(section->m_StartIndex);
    const MeshLayerList& layers = section->m_Trail->GetLayers();
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0]->GetOwner(), plane);
    ASSERT_FALSE(layers[0]->m_Polygons.empty());
    section->Draw(&context);
    // Every vertex, through the plane as the section laid it, on the
    // section's stretch of the ribbon at the height of its route.
    const float x0 = section->m_GroundPoints.front().x, x1 = section->m_GroundPoints.back().x;
    for (const MeshLayerPolygon& polygon : layers[0]->m_Polygons) {
      C3DVector c[3], normal;
      plane->GetFaceCorners(polygon.face, c, normal);
      for (uint32_t i = polygon.first; i < polygon.end; ++i) {
        const MeshLayerVertex& v = layers[0]->m_Vertices[i];
        // A vertex is stored as two weights along the face's edges from its first corner, so its
        // place follows the plane: weights (0, 0) give c[0] and (1, 0) give c[1].
        const C3DVector at = c[0] + (c[1] - c[0]) * v.a + (c[2] - c[0]) * v.b;
        EXPECT_GE(at.x, x0 - 0.01f);
        EXPECT_LE(at.x, x1 + 0.01f);
        // The strip reaches one half width, 1, to either side of the route at y = 10.
        EXPECT_NEAR(at.y, 10.0f, 1.01f);
        EXPECT_NEAR(at.z, section->m_Bounds.max.z, 1e-4f);
      }
    }
  }
  // The plane is not one of the level's objects: the octree holds nothing.
  BoundedObjectList listed;
  octree.CollectAll(&listed, 0, false);
  EXPECT_TRUE(listed.empty());
}

TEST(SplineSection, LineStepperVisitsEveryCellUpToNotIncludingTheEnd) {
  using Cells = std::vector<std::pair<int, int>>;
  struct Case {
    int x0, y0, x1, y1;
    Cells cells;
  };
  // The number of cells equals the larger of the two differences, and the other coordinate is
  // rounded to the nearest cell. From (0, 0) to (3, 1), y is 1/3 at x = 1 and stays 0, then 2/3 at
  // x = 2 and becomes 1. Equal ends visit nothing.
  const Case cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {0, 0, 0, 0, {}},
      {2, 2, 0, 0, {{2, 2}, {1, 1}}},
      {0, 0, -1, 3, {{0, 0}, {0, 1}, {-1, 2}}},
      {5, 1, 1, 1, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    Cells visited;
    StepLineCells(c.x0, c.y0, c.x1, c.y1, [&](int32_t x, int32_t y) { visited.emplace_back(x, y); });
    EXPECT_EQ(visited, c.cells) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}
