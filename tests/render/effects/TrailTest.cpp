// Trails laid onto a flat ground mesh through the octree: what Build makes
// of too few points, the texture's run along the path, runs broken by a
// repeated point, and the end fades.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/diag/DebugSwitches.h"
#include "core/spatial/Octree.h"
#include "render/effects/Trail.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/MeshFixtures.h"

namespace {

constexpr float kDown[3] = {0.0f, 0.0f, -1.0f};

class Trails : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Octree.Init(CBox(C3DVector(-1000, -1000, -1000), C3DVector(1000, 1000, 1000)));
    m_Mesh = vntest::MakeGroundMesh(50.0f, 0.0f);
    m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
    m_Object.m_Bounds = CBox(C3DVector(-50, -50, -1), C3DVector(50, 50, 1));
    m_Object.m_Flags = kTrailReceiverMask;
    m_Object.m_RenderInstance = &m_Instance;
    m_Octree.Add(&m_Object, false);
    m_Trail.SetOctree(&m_Octree);
  }
  void TearDown() override { m_Octree.Remove(&m_Object); }

  // Points along x at height 0.5, each `spacing` after the last, starting at
  // x0; y is 10 so that the ribbon stays inside one face of the ground.
  std::vector<C3DVector> Row(uint32_t count, float spacing, float x0 = 5.0f) {
    std::vector<C3DVector> points;
    for (uint32_t i = 0; i < count; ++i) points.emplace_back(x0 + spacing * float(i), 10.0f, 0.5f);
    return points;
  }

  void Build(const std::vector<C3DVector>& points, float w, int32_t fadeIn = 0, float vOffset = 0.0f,
             float lengthScale = 1.0f) {
    m_Trail.Build(points.data(), uint32_t(points.size()), nullptr, w, kDown, 1.0f, fadeIn, 0, 0, 1, 1.0f,
                  vOffset, lengthScale);
  }

  // Every vertex of the trail's layers with its world x.
  struct Seen {
    float x, u, v, place;
    uint8_t alpha;
  };
  std::vector<Seen> Vertices() {
    std::vector<Seen> out;
    for (const auto& layer : m_Trail.GetLayers()) {
      for (const MeshLayerPolygon& polygon : layer->m_Polygons) {
        C3DVector p[3];
        C3DVector normal;
        m_Instance.GetFaceCorners(polygon.face, p, normal);
        for (uint32_t i = polygon.first; i < polygon.end; ++i) {
          const MeshLayerVertex& v = layer->m_Vertices[i];
          const C3DVector at = p[0] + (p[1] - p[0]) * v.a + (p[2] - p[0]) * v.b;
          out.push_back({at.x, v.u, v.v, v.fade, uint8_t(v.colour >> 24)});
        }
      }
    }
    return out;
  }

  COctree m_Octree;
  std::unique_ptr<CShadedMesh> m_Mesh;
  CMeshInstance m_Instance;
  CBoundedObject m_Object;
  CTrail m_Trail;
};

TEST_F(Trails, OnePointBuildsNothing) {
  Build(Row(1, 1.0f), 0.5f);
  EXPECT_TRUE(m_Trail.GetLayers().empty());
  EXPECT_EQ(m_Trail.GetCounter(), 0u);
  EXPECT_FALSE(m_Trail.ShowsAnything());
  EXPECT_TRUE(m_Instance.GetLayers().empty());
}

TEST_F(Trails, TheTextureRunsAlongThePathFromItsOffset) {
  struct Case {
    const char* name;
    uint32_t points;
    float spacing, w, vOffset, lengthScale;
  } cases[] = {
      // v 0, 1, 2 at the three cross-sections.
      {"three collinear points 1.0 apart", 3, 1.0f, 0.5f, 0.0f, 1.0f},
      // One segment from vOffset to 3 / (2 x 0.5 x 1.5) + vOffset.
      {"two points with an offset and a scale", 2, 3.0f, 0.5f, 0.25f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<C3DVector> points = Row(c.points, c.spacing);
    Build(points, c.w, 0, c.vOffset, c.lengthScale);
    const std::vector<Seen> seen = Vertices();
    ASSERT_FALSE(seen.empty());
    int onSections = 0;
    for (const Seen& s : seen) {
      const float expected = (s.x - points[0].x) / (2.0f * c.w * c.lengthScale) + c.vOffset;
      // Places carry 0.001 past their point.
      EXPECT_NEAR(s.v, expected, 0.0025f) << "at x " << s.x;
      for (const C3DVector& point : points) onSections += std::fabs(s.x - point.x) < 1e-3f ? 1 : 0;
      // Across the ribbon in u.
      EXPECT_GE(s.u, -1e-4f);
      EXPECT_LE(s.u, 1.0f + 1e-4f);
    }
    EXPECT_GE(onSections, int(2 * c.points)) << "both edges of every cross-section";
    EXPECT_EQ(m_Trail.GetCounter(), c.points);
  }
}

TEST_F(Trails, ARepeatedPointStartsANewRunThatNoQuadJoins) {
  std::vector<C3DVector> points = Row(2, 2.0f);
  const std::vector<C3DVector> rest = Row(2, 2.0f, 9.0f);
  points.push_back(points.back());
  points.insert(points.end(), rest.begin(), rest.end());  // x 5, 7, 7, 9, 11
  Build(points, 0.5f);
  // Three quads: points 0 to 1, then 2 to 3 and 3 to 4; none joins the
  // repeated point to the one before it.
  size_t polygons = 0;
  for (const auto& layer : m_Trail.GetLayers()) polygons += layer->m_Polygons.size();
  EXPECT_EQ(polygons, 3u);
  bool first = false, last = false;
  for (const Seen& s : Vertices()) {
    first = first || std::fabs(s.place - 1.001f) < 1e-4f;
    last = last || std::fabs(s.place - 5.001f) < 1e-4f;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(last);
}

TEST_F(Trails, TheStartFadesInOverTheFadeInCount) {
  Build(Row(5, 1.0f), 0.5f, 2);
  // t = place - 1 runs 0 to 4 along the trail; alpha t / 2 below 2.
  const struct {
    float t;
    uint8_t alpha;
  } expected[] = {{1.0f, 127}, {2.0f, 255}, {3.0f, 255}, {4.0f, 255}};
  for (const auto& e : expected) {
    bool found = false;
    for (const Seen& s : Vertices()) {
      if (std::fabs(s.place - 1.0f - 0.001f - e.t) > 1e-4f) continue;
      found = true;
      EXPECT_EQ(s.alpha, e.alpha) << "t " << e.t;
    }
    EXPECT_TRUE(found) << "t " << e.t;
  }
  EXPECT_EQ(m_Trail.GetPointAlpha(1.0f), 0.5f);
  EXPECT_TRUE(m_Trail.ShowsAnything());
  m_Trail.SetEndFades(0.0f, 2, 0, 0, 1);
  EXPECT_FALSE(m_Trail.ShowsAnything()) << "a maximum alpha of 0 hides it all";
  for (const Seen& s : Vertices()) EXPECT_EQ(s.alpha, 0);
}

TEST_F(Trails, TheLayersLeaveTheirInstanceWithTheTrail) {
  {
    CTrail trail;
    trail.SetOctree(&m_Octree);
    const std::vector<C3DVector> points = Row(3, 1.0f);
    trail.Build(points.data(), 3, nullptr, 0.5f, kDown, 1.0f, 0, 0, 0, 1, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(m_Instance.GetLayers().size(), 1u);
  }
  EXPECT_TRUE(m_Instance.GetLayers().empty());
}

// A line laid over the ground's edge: the segment beyond it is clipped away
// on one side, which the consistency check notes. Laying lines meets such
// edges all the time, so the note is written only for engine diagnostics.
TEST_F(Trails, AClippedSegmentIsNotedOnlyForEngineDiagnostics) {
  for (const bool diagnostics : {false, true}) {
    SCOPED_TRACE(diagnostics ? "diagnostics on" : "diagnostics off");
    vntest::LogCapture log;
    DebugSwitches::EngineDiagnostics = diagnostics;
    Build(Row(3, 4.0f, 44.0f), 0.5f);  // x 44, 48, 52: the last past the edge
    DebugSwitches::EngineDiagnostics = false;
    EXPECT_FALSE(m_Trail.GetLayers().empty());
    EXPECT_EQ(log.Contains("CProjectedTrail: Inconsistency Around Trail Counter 3!"), diagnostics)
        << log.Text();
  }
}

}  // namespace
