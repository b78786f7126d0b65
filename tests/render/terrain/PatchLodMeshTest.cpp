// The patch tessellation shared by mesh patches and the terrain, surface
// evaluation of mesh patches, and their per-patch levels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/scene/PatchLodMesh.h"

namespace {

// Tessellates and checks that the triangles cover the unit square exactly
// once, all wound the same way, with every index inside the vertex count.
void ExpectCoversSquare(uint8_t e0, uint8_t e1, uint8_t e2, uint8_t e3) {
  CPatchLodState state;
  const uint8_t edges[4] = {e0, e1, e2, e3};
  std::copy(edges, edges + 4, state.edges);
  // With null outputs the call only fills in vertexCount and triangleCount, which size the buffers
  // for the second call.
  PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, false, nullptr);
  // The fill values make a skipped entry fail: 0xFFFF can't be below a 16-bit vertex count, and -1
  // lies outside the unit square.
  std::vector<uint16_t> tris(size_t(state.triangleCount) * 3, 0xFFFF);
  std::vector<float> uv(size_t(state.vertexCount) * 2, -1.0f);
  // Strides are in bytes: 6 for three 16-bit indices a triangle, 8 for two floats a vertex.
  PatchBuildLodIndices(state, tris.data(), 6, uv.data(), 8, false, nullptr);
  double area = 0.0;
  for (size_t t = 0; t < state.triangleCount; ++t) {
    const uint16_t* v = &tris[3 * t];
    // Checked before the indices are used to read uv; a failure returns from this helper at once.
    for (int k = 0; k < 3; ++k) ASSERT_LT(v[k], state.vertexCount);
    const float* a = &uv[2 * v[0]];
    const float* b = &uv[2 * v[1]];
    const float* c = &uv[2 * v[2]];
    // The cross product is twice the signed area, positive when a, b, c run counter-clockwise with
    // u to the right and v up.
    const double twice = double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(twice, 0.0) << "triangle " << t << " of edges " << int(e0) << "," << int(e1) << "," << int(e2)
                          << "," << int(e3);
    area += 0.5 * twice;
  }
  EXPECT_NEAR(area, 1.0, 1e-5) << int(e0) << "," << int(e1) << "," << int(e2) << "," << int(e3);
  for (float p : uv) EXPECT_TRUE(p >= 0.0f && p <= 1.0f);
}

// The expected counts agree with triangles = 2 * inner + border - 2. Edges 4, 2, 8, 2 have 16
// border vertices, so 21 vertices leave 5 inside and 2 * 5 + 16 - 2 = 24 triangles. Edges 1, 3, 2,
// 1 have 7 on the border and none inside, which gives 5.
TEST(PatchLodMesh, EdgeCountsGiveTheCountsAndTrianglesCoverThePatch) {
  const struct {
    uint8_t e[4];
    uint16_t vertices, triangles;
  } cases[] = {
      {{8, 8, 8, 8}, 81, 128}, {{1, 1, 1, 1}, 4, 2}, {{16, 8, 16, 8}, 153, 256},
      {{4, 2, 8, 2}, 21, 24},  {{1, 3, 2, 1}, 7, 5}, {{2, 1, 1, 2}, 6, 4},
  };
  for (const auto& c : cases) {
    CPatchLodState state;
    std::copy(c.e, c.e + 4, state.edges);
    PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, false, nullptr);
    EXPECT_EQ(state.vertexCount, c.vertices) << int(c.e[0]) << "," << int(c.e[1]);
    EXPECT_EQ(state.triangleCount, c.triangles) << int(c.e[0]) << "," << int(c.e[1]);
    ExpectCoversSquare(c.e[0], c.e[1], c.e[2], c.e[3]);
  }
  // Flipping exchanges the second and third index of every triangle.
  CPatchLodState state;
  std::fill(state.edges, state.edges + 4, 2);
  // Two segments on every edge make a 2 x 2 grid, so 8 triangles of three indices.
  std::vector<uint16_t> plain(3 * 8), flipped(3 * 8);
  PatchBuildLodIndices(state, plain.data(), 6, nullptr, 0, false, nullptr);
  PatchBuildLodIndices(state, flipped.data(), 6, nullptr, 0, true, nullptr);
  for (size_t t = 0; t < 8; ++t) {
    EXPECT_EQ(plain[3 * t], flipped[3 * t]);
    EXPECT_EQ(plain[3 * t + 1], flipped[3 * t + 2]);
  }
}

TEST(PatchLodMesh, NeighboursShareTheirBorderVerticesAndTheLimitStopsBeforeAnyTriangle) {
  // Two patches side by side along u: the second takes the first's edge 1
  // as its edge 3.
  CPatchLodState a, b;
  std::fill(a.edges, a.edges + 4, 4);
  std::fill(b.edges, b.edges + 4, 4);
  PatchBuildLodIndices(a, nullptr, 0, nullptr, 0, false, nullptr);
  // Each patch owns a block of 64 slots, enough for its 25 vertices. A slot holds the index its
  // vertex received, which is how a later patch finds the vertices it shares.
  std::vector<uint16_t> slots(2 * 64, 0xFFFF), tris(3 * 64);
  PatchNeighbourhood first;
  first.vertexLimit = 1000;
  first.slots = slots.data();
  first.slotOffset = 0;
  PatchBuildLodIndices(a, tris.data(), 6, nullptr, 0, false, &first);
  EXPECT_EQ(first.runningCount, 25u);
  // The copy carries on the running count of 25, the limit and the slot array, so the second patch
  // numbers its new vertices after the first's.
  PatchNeighbourhood second = first;
  second.slotOffset = 64;
  second.neighbours[3] = &a;
  // The neighbour's slots start where the first patch's slotOffset put them, at 0.
  second.neighbourSlots[3] = 0;
  PatchBuildLodIndices(b, tris.data(), 6, nullptr, 0, false, &second);
  EXPECT_EQ(second.runningCount, 25u + 20u) << "five shared vertices";
  // Step i must name the same point from both sides, ends included, so both edges are counted in
  // the same direction.
  for (int i = 0; i <= 4; ++i)
    EXPECT_EQ(slots[64 + PatchVertexSlot(b.edges, 3, i)], slots[PatchVertexSlot(a.edges, 1, i)]) << i;

  PatchNeighbourhood tight;
  // The patch needs 25 vertices, so a limit of 10 must leave the running count and the first index
  // as they were.
  tight.vertexLimit = 10;
  std::vector<uint16_t> untouched(3 * 32, 0xABCD);
  tight.slots = slots.data();
  tight.slotOffset = 0;
  PatchBuildLodIndices(a, untouched.data(), 6, nullptr, 0, false, &tight);
  EXPECT_EQ(tight.runningCount, 0u);
  EXPECT_EQ(untouched[0], 0xABCD);
  // Edges are numbered 0 to 3, so edge 4 has no slot.
  EXPECT_EQ(PatchVertexSlot(a.edges, 4, 0), -1);
}

// One patch of a mesh's patch block, through its stored form as the mesh
// reader hands it over.
CPatchLodData OnePatch() {
  CPatchLodData surface;
  surface.m_Patches.resize(1);
  // Rows advance along y and columns along x, one unit apart; the offsets 0.1 and 0.2 keep the two
  // axes distinguishable.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      PatchLodControlPoint p;
      p.m_Position[0] = float(c) + 0.1f;
      p.m_Position[1] = float(r) + 0.2f;
      surface.m_ControlPoints.push_back(p);
    }
  std::vector<uint8_t> bytes;
  surface.Write(bytes);
  CPatchLodData read;
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(read.Read(bytes.data(), bytes.size()), bytes.size());
  return read;
}

TEST(PatchLodMesh, EvaluationKeepsCornersAndWeighsTheHalfWayPoint) {
  CPatchLodData surface = OnePatch();
  const struct {
    float u, v;
    int r, c;
  } corners[] = {{0, 0, 0, 0}, {1, 0, 0, 3}, {0, 1, 3, 0}, {1, 1, 3, 3}};
  for (const auto& k : corners) {
    const C3DVector p = surface.Evaluate(0, k.u, k.v);
    const PatchLodControlPoint& q = surface.m_ControlPoints[size_t(k.r * 4 + k.c)];
    // Compared exactly, without a tolerance: a corner must return its control point unchanged.
    EXPECT_EQ(p.x, q.m_Position[0]);
    EXPECT_EQ(p.y, q.m_Position[1]);
  }
  // The cubic Bernstein weights at 0.5. Raising a single control point to height 1 makes the
  // result's z that point's weight alone, for example 3/8 * 1/8 = 3/64 for row 1, column 0.
  const float w[4] = {1.0f / 8, 3.0f / 8, 3.0f / 8, 1.0f / 8};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      CPatchLodData bump = OnePatch();
      bump.m_ControlPoints[size_t(r * 4 + c)].m_Position[2] = 1.0f;
      EXPECT_NEAR(bump.Evaluate(0, 0.5f, 0.5f).z, w[r] * w[c], 1e-6f) << r << "," << c;
    }
  surface.m_Patches[0].m_Flags = 1;
  // Without the flag this corner would give x = 3.1.
  EXPECT_EQ(surface.Evaluate(0, 1, 1).x, 0.0f) << "a collapsed patch is the origin";
}

TEST(PatchLodMesh, LevelsFollowTheCameraAndNeighboursMeetHalfWay) {
  CPatchLodData surface = OnePatch();
  surface.m_Patches[0].m_Curvature[0] = 8;  // pi / 32
  CPatchLod lod;
  lod.Init(&surface, 0.0f, false);
  EXPECT_EQ(lod.GetStates()[0].level, 3);
  // Size 3 + 0.25 * 3 = 3.75, angle pi / 32, tan 0.06: e = 6.14 / D, so
  // level 1 at 32 and level 2 at 20 unless 20 counts as 32.
  auto levelAt = [&](float distance) {
    // A new object for each distance, so that no level carries over from an earlier call.
    CPatchLod fresh;
    fresh.Init(&surface, 0.0f, false);
    PatchLodView view;
    view.radius = 1000.0f;  // face level
    view.cameraWorld.Set(distance, 0, 0);
    // Measured from the first control point at (0.1, 0.2, 0), so the camera lies exactly the given
    // distance from it along x.
    view.cameraLocal.Set(0.1f + distance, 0.2f, 0);
    view.tanHalfFov = 0.06f;
    fresh.Update(view);
    return fresh.GetStates()[0].level;
  };
  EXPECT_EQ(levelAt(20.0f), 1) << "a camera nearer than 32 counts as 32";
  // The 6.14 is 3.75 * (pi / 32) / 0.06. At 32 that gives e of about 0.19, at 200 about 0.03,
  // which falls to level 0.
  EXPECT_EQ(levelAt(32.0f), 1);
  EXPECT_EQ(levelAt(200.0f), 0);

  // Levels 4 and 2 with no level offsets meet at 2^3 on the shared edge.
  surface.m_Patches.resize(2);
  // Copied before the links are written, so patch 1 takes over the curvature but not patch 0's
  // neighbour.
  surface.m_Patches[1] = surface.m_Patches[0];
  surface.m_Patches[0].m_Neighbours[1] = 1;
  // Two bits for each edge, at twice the edge's number: patch 0's edge 1 meets edge 3 of its
  // neighbour, and patch 1's edge 3 meets edge 1.
  surface.m_Patches[0].m_NeighbourEdges = uint8_t(3 << 2);
  surface.m_Patches[1].m_Neighbours[3] = 0;
  surface.m_Patches[1].m_NeighbourEdges = uint8_t(1 << 6);
  lod.Init(&surface, 0.0f, false);
  // Levels are set by hand after Init, and UpdateEdges then derives the segment counts from them.
  lod.GetStates()[0].level = 4;
  lod.GetStates()[1].level = 2;
  lod.UpdateEdges();
  // (4 + 2) / 2 = 3, and both sides must get the same 8 segments or the border would crack.
  EXPECT_EQ(lod.GetStates()[0].edges[1], 8);
  EXPECT_EQ(lod.GetStates()[1].edges[3], 8);
  // Edges without a neighbour follow the patch's own level: 2^4 = 16 and 2^2 = 4.
  EXPECT_EQ(lod.GetStates()[0].edges[0], 16);
  EXPECT_EQ(lod.GetStates()[1].edges[0], 4);
}

}  // namespace
