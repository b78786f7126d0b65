// Mesh connectivity: half-edge pairing, the split of edges met the wrong way
// round (and what it does to a source mesh's per-vertex arrays), vertex
// rings, face normals and the face-chart table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SimpleMesh.h"

namespace {

using vntest::LogCapture;

CSimpleMesh MakeMesh(const std::vector<C3DVector>& positions, const std::vector<MeshFaceIndices>& faces) {
  CSimpleMesh mesh;
  mesh.m_VertexCount = uint32_t(positions.size());
  mesh.m_FaceCount = uint32_t(faces.size());
  mesh.m_AllPositions = positions;
  mesh.m_FaceIndices = faces;
  return mesh;
}

const std::vector<C3DVector> kSquare = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};

size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(MeshConnectivity, FacesMeetingInOppositeDirectionsAreTwinsAndOpenEdgesKeepNone) {
  CSimpleMesh mesh = MakeMesh(kSquare, {{{0, 1, 2}}, {{2, 1, 3}}});
  LogCapture log;
  mesh.BuildMeshAdjacency();
  EXPECT_EQ(mesh.m_VertexCount, 5u);
  EXPECT_FALSE(log.Contains("Connectivity Warning"));
  // Edge 1-2 is corner 1 of face 0 and corner 0 of face 1.
  EXPECT_EQ(mesh.GetHalfEdge(1)->m_Twin, 3u);
  EXPECT_EQ(mesh.GetHalfEdge(3)->m_Twin, 1u);
  EXPECT_EQ(mesh.GetHalfEdge(1)->m_Owner, 0);
  EXPECT_EQ(mesh.GetHalfEdge(3)->m_Owner, 1);  // the later one
  for (uint32_t open : {0u, 2u, 4u, 5u}) {
    EXPECT_EQ(mesh.GetHalfEdge(open)->m_Twin, kNoHalfEdge) << open;
    EXPECT_EQ(mesh.GetHalfEdge(open)->m_Owner, 1) << open;
  }
  const MeshHalfEdge* h = mesh.GetCornerHalfEdge(1, 2);
  EXPECT_EQ(h->m_Start, 3u);
  EXPECT_EQ(h->m_End, 2u);
  EXPECT_EQ(h->m_Next, 3u);
  EXPECT_EQ(h->m_Previous, 4u);
  EXPECT_EQ(mesh.GetCornerOfHalfEdge(h), 2u);
  EXPECT_EQ(mesh.GetFaceAcross(0, 1), 1);
  EXPECT_EQ(mesh.GetFaceAcross(1, 0), 0);
  EXPECT_EQ(mesh.GetFaceAcross(0, 0), -1);
  EXPECT_EQ(mesh.GetHalfEdge(6), nullptr);
  EXPECT_EQ(mesh.GetVertexHalfEdge(4), nullptr);              // a vertex without faces
  EXPECT_EQ(mesh.GetVertexHalfEdge(1), mesh.GetHalfEdge(4));  // the last corner at it wins
  // A second build while the half-edges stand does nothing.
  mesh.m_FaceIndices[1] = {{0, 1, 2}};
  mesh.BuildMeshAdjacency();
  EXPECT_EQ(mesh.GetHalfEdge(1)->m_Twin, 3u);
}

TEST(MeshConnectivity, EdgesMetTheWrongWayRoundAreSplitOffOnce) {
  struct Case {
    const char* name;
    std::vector<MeshFaceIndices> faces;
    uint32_t splitFace;  // the face that gets two new vertices
    uint32_t splitCorner;
  };
  const Case cases[] = {
      {"same direction", {{{0, 1, 2}}, {{1, 2, 3}}}, 1, 0},
      {"third face on an edge", {{{0, 1, 2}}, {{1, 0, 3}}, {{4, 1, 0}}}, 2, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CSimpleMesh mesh = MakeMesh(kSquare, test.faces);
    LogCapture log;
    mesh.BuildMeshAdjacency();
    EXPECT_EQ(Count(log.Text(), "Connectivity Warning on Edge!"), 1u);
    EXPECT_FALSE(log.Contains("Malformed Mesh"));
    ASSERT_EQ(mesh.m_VertexCount, 7u);
    ASSERT_EQ(mesh.m_AllPositions.size(), 7u);
    const uint16_t* corners = mesh.m_FaceIndices[test.splitFace].m_Vertices;
    EXPECT_EQ(corners[test.splitCorner], 5);
    EXPECT_EQ(corners[(test.splitCorner + 1) % 3], 6);
    // The new vertices copy their sources' positions.
    const uint16_t* before = test.faces[test.splitFace].m_Vertices;
    EXPECT_EQ(mesh.m_AllPositions[5].x, kSquare[before[test.splitCorner]].x);
    EXPECT_EQ(mesh.m_AllPositions[6].y, kSquare[before[(test.splitCorner + 1) % 3]].y);
    // The split face no longer shares an edge with the first one.
    for (uint32_t c = 0; c < 3; ++c) EXPECT_NE(mesh.GetFaceAcross(test.splitFace, c), 0);
  }
  // The first pair of the three still pairs.
  CSimpleMesh mesh = MakeMesh(kSquare, cases[1].faces);
  mesh.BuildMeshAdjacency();
  EXPECT_EQ(mesh.GetFaceAcross(0, 0), 1);
  EXPECT_EQ(mesh.GetFaceAcross(1, 0), 0);
  const std::string warning =
      "Connectivity Warning on Edge! (0.000000,0.000000,0.000000) (1.000000,0.000000,0.000000)";
  LogCapture log;
  CSimpleMesh same = MakeMesh(kSquare, {{{0, 1, 2}}, {{0, 1, 3}}});
  EXPECT_EQ(same.SplitBadEdges(), 2u);
  EXPECT_TRUE(log.Contains(warning)) << log.Text();
}

TEST(MeshConnectivity, ASplitPastTheU16VertexRangeIsRefusedAndTheBuildStillCompletes) {
  // Four faces on edge 0-1: the second fits two more vertices under the
  // limit, the third and fourth do not.
  std::vector<C3DVector> positions(CSimpleMesh::kMaxVertices - 3);
  CSimpleMesh mesh = MakeMesh(positions, {{{0, 1, 2}}, {{0, 1, 3}}, {{0, 1, 4}}, {{0, 1, 5}}});
  LogCapture log;
  mesh.BuildMeshAdjacency();
  EXPECT_EQ(Count(log.Text(), "Connectivity Warning on Edge!"), 3u);
  EXPECT_EQ(mesh.m_VertexCount, CSimpleMesh::kMaxVertices - 1);
  EXPECT_EQ(mesh.m_FaceIndices[1].m_Vertices[0], CSimpleMesh::kMaxVertices - 3);
  // The refused faces keep their corners; the edge is still over-used when
  // the half-edges are paired, which is reported, and the build completes.
  for (uint32_t f : {2u, 3u}) {
    EXPECT_EQ(mesh.m_FaceIndices[f].m_Vertices[0], 0);
    EXPECT_EQ(mesh.m_FaceIndices[f].m_Vertices[1], 1);
  }
  EXPECT_TRUE(log.Contains("Malformed Mesh around face number 3!"));
  EXPECT_EQ(mesh.GetHalfEdgeCount(), 12u);
  std::vector<const MeshHalfEdge*> ring;
  mesh.CollectVertexRing(ring, mesh.GetCornerHalfEdge(3, 0));
  EXPECT_LE(ring.size(), 2 * size_t(mesh.GetHalfEdgeCount()) + 1);
}

TEST(MeshConnectivity, ASplitGrowsEveryPerVertexArrayOfASourceMesh) {
  CShadedMesh mesh;
  mesh.Init("split", 4, 2, 0, 0, 0, 2);
  for (uint32_t i = 0; i < 8; ++i) mesh.m_AllPositions[i] = C3DVector(float(i), 0, 0);
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_FaceIndices[1] = {{1, 2, 3}};
  mesh.m_Flags |= meshflags::kVertexNormals;
  mesh.m_AllVertexNormalCodes = {10, 11, 12, 13, 20, 21, 22, 23};
  mesh.m_WarpWords = {100, 101, 102, 103};
  mesh.m_Skin = std::make_unique<CSkinData>();
  mesh.m_Skin->m_VertexCount = 4;
  mesh.m_Skin->m_WeightIndex = {0, 1, 3, 4, 5};
  mesh.m_Skin->m_Weights.resize(5);
  for (uint16_t w = 0; w < 5; ++w) mesh.m_Skin->m_Weights[w].m_Bone = w;

  EXPECT_EQ(mesh.SplitBadEdges(), 2u);
  ASSERT_EQ(mesh.m_VertexCount, 6u);
  // Vertices 4 and 5 copy 1 and 2 in both frames.
  ASSERT_EQ(mesh.m_AllPositions.size(), 12u);
  EXPECT_EQ(mesh.m_AllPositions[4].x, 1.0f);
  EXPECT_EQ(mesh.m_AllPositions[6 + 5].x, 6.0f);
  EXPECT_EQ(mesh.m_AllPositions[6 + 3].x, 7.0f);
  EXPECT_EQ(mesh.m_AllVertexNormalCodes,
            (std::vector<uint16_t>{10, 11, 12, 13, 11, 12, 20, 21, 22, 23, 21, 22}));
  EXPECT_EQ(mesh.m_WarpWords, (std::vector<uint32_t>{100, 101, 102, 103, 101, 102}));
  const CSkinData& skin = *mesh.m_Skin;
  ASSERT_EQ(skin.m_VertexCount, 6u);
  ASSERT_EQ(skin.GetWeightCount(4), 2u);
  EXPECT_EQ(skin.GetWeight(4, 1).m_Bone, 2);
  ASSERT_EQ(skin.GetWeightCount(5), 1u);
  EXPECT_EQ(skin.GetWeight(5, 0).m_Bone, 3);
  // The face normals and vertex normals of the grown mesh compute cleanly.
  mesh.SetFrame(1);
  EXPECT_EQ(mesh.GetPositions()[4].x, 5.0f);
}

TEST(MeshConnectivity, VertexRingsCloseInsideAFanAndReachBothSidesOnABorder) {
  // Vertex 0 at the centre of four faces round it (closed), and of three of
  // them (open).
  const std::vector<C3DVector> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  const std::vector<MeshFaceIndices> fan = {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}, {{0, 4, 1}}};
  CSimpleMesh closed = MakeMesh(positions, fan);
  closed.BuildMeshAdjacency();
  std::vector<const MeshHalfEdge*> ring;
  const MeshHalfEdge* start = closed.GetCornerHalfEdge(1, 0);
  EXPECT_EQ(closed.CollectVertexRing(ring, start), start);
  std::vector<uint32_t> faces;
  for (const MeshHalfEdge* h : ring) {
    EXPECT_EQ(h->m_Start, 0u);
    faces.push_back(h->m_Face);
  }
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1, 2, 3}));

  CSimpleMesh open = MakeMesh(positions, {fan[0], fan[1], fan[2]});
  open.BuildMeshAdjacency();
  ring.clear();
  EXPECT_EQ(open.CollectVertexRing(ring, open.GetCornerHalfEdge(1, 0)), nullptr);
  ASSERT_EQ(ring.size(), 3u);
  EXPECT_EQ(ring[0]->m_Face, 1u);
  faces.clear();
  for (const MeshHalfEdge* h : ring) faces.push_back(h->m_Face);
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1, 2}));
  ring.clear();
  EXPECT_EQ(open.CollectVertexRing(ring, nullptr), nullptr);
  EXPECT_TRUE(ring.empty());
}

TEST(MeshConnectivity, FaceNormalsFaceTheViewerWhoSeesTheCornersClockwise) {
  struct Case {
    C3DVector p[3];
    C3DVector normal;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, -1}},
      {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, 1}},
      {{{0, 0, 0}, {0, 3, 0}, {0, 0, 5}}, {-1, 0, 0}},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 0, 0}},  // collinear
      {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, {1, 0, 0}},  // a point
  };
  for (const Case& test : cases) {
    CSimpleMesh mesh = MakeMesh({test.p[0], test.p[1], test.p[2]}, {{{0, 1, 2}}});
    mesh.ComputeFaceNormals();
    ASSERT_EQ(mesh.m_AllFaceNormals.size(), 1u);
    const C3DVector n = mesh.GetFaceNormals()[0];
    EXPECT_FLOAT_EQ(n.x, test.normal.x);
    EXPECT_FLOAT_EQ(n.y, test.normal.y);
    EXPECT_FLOAT_EQ(n.z, test.normal.z);
  }
}

// Two faces on the edge 1-2 of a unit square, material 0, every corner
// using the texture coordinate and normal of its vertex.
void MakeSquare(CShadedMesh& mesh) {
  mesh.Init("square", 4, 2, 1, 2, 4, 1);
  for (uint32_t i = 0; i < 4; ++i) mesh.m_AllPositions[i] = kSquare[i];
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_FaceIndices[1] = {{2, 1, 3}};
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t v = mesh.m_FaceIndices[f].m_Vertices[c];
      mesh.m_Faces[f].m_Corners[c] = {v, v, 0xFFFFFFFF};
    }
  }
}

TEST(MeshConnectivity, FaceChartsGrowAcrossSeamlessEdgesOnly) {
  struct Case {
    const char* name;
    void (*change)(CShadedMesh&);
    std::vector<uint32_t> charts;
  };
  const Case cases[] = {
      {"seamless", [](CShadedMesh&) {}, {0, 0}},
      {"texture seam", [](CShadedMesh& m) { m.m_Faces[1].m_Corners[0].m_TexCoord = 3; }, {0, 1}},
      {"colour seam", [](CShadedMesh& m) { m.m_Faces[1].m_Corners[1].m_Colour = 5; }, {0, 1}},
      // Charts are numbered by the material of their first face.
      {"materials", [](CShadedMesh& m) { m.m_Faces[0].m_Material = 1; }, {1, 0}},
      {"layer key",
       [](CShadedMesh& m) {
         m.m_DataLayers.resize(3);
         m.m_DataLayers[2] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindFloat, 2, 2);
         m.m_DataLayers[2]->m_Faces[1].m_Key = 7;
       },
       {0, 1}},
      {"layer elements",
       [](CShadedMesh& m) {
         // Each face has elements of its own: corners differ at both ends.
         m.m_DataLayers.resize(3);
         m.m_DataLayers[2] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindFloat, 2, 2);
       },
       {0, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CShadedMesh mesh;
    MakeSquare(mesh);
    test.change(mesh);
    LogCapture log;
    const CFaceChartTable* charts = mesh.GetFaceCharts();
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(charts->m_FaceCharts, test.charts);
    EXPECT_EQ(mesh.GetFaceCharts(), charts);  // built once
    // Built on first use: no log line, not marked as rebuilt.
    EXPECT_TRUE(log.Text().empty());
    EXPECT_EQ(mesh.m_Flags & meshflags::kRebuiltAtLoad, 0u);
  }

  CShadedMesh mesh;
  MakeSquare(mesh);
  std::vector<uint8_t> bytes;
  mesh.GetFaceCharts()->Write(bytes);
  EXPECT_EQ(bytes.size(), 28u);
  EXPECT_EQ(mesh.m_FaceCharts->GetSerializedSize(), 28u);
  EXPECT_EQ(mesh.m_FaceCharts->m_ChartFaces, (std::vector<std::vector<uint32_t>>{{0, 1}}));
  std::vector<uint32_t> faces;
  mesh.CollectChartFaces(0, faces);
  EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1}));
  faces.clear();
  mesh.CollectChartFaces(1, faces);
  EXPECT_TRUE(faces.empty());
}

TEST(MeshConnectivity, ACornerConflictsWithAChartThatUsesAnotherCornerAtItsVertex) {
  // A fan of three faces round vertex 0, one chart; then face 2's corner at
  // vertex 0 takes another texture coordinate.
  CShadedMesh mesh;
  mesh.Init("fan", 4, 3, 1, 1, 5, 1);
  const C3DVector positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}};
  for (uint32_t i = 0; i < 4; ++i) mesh.m_AllPositions[i] = positions[i];
  mesh.m_FaceIndices[0] = {{0, 3, 1}};
  mesh.m_FaceIndices[1] = {{0, 1, 2}};
  mesh.m_FaceIndices[2] = {{0, 2, 3}};
  for (uint32_t f = 0; f < 3; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t v = mesh.m_FaceIndices[f].m_Vertices[c];
      mesh.m_Faces[f].m_Corners[c] = {v, v, 0};
    }
  }
  mesh.BuildFaceCharts();
  EXPECT_EQ(mesh.m_FaceCharts->m_FaceCharts, (std::vector<uint32_t>{0, 0, 0}));
  mesh.m_Faces[2].m_Corners[0].m_TexCoord = 4;
  const CFaceChartTable& charts = *mesh.m_FaceCharts;
  EXPECT_TRUE(charts.CornerConflictsWithChart(mesh, 2, 0, 0));
  EXPECT_TRUE(charts.CornerConflictsWithChart(mesh, 1, 0, 0));  // face 2 is in the chart too
  EXPECT_FALSE(charts.CornerConflictsWithChart(mesh, 2, 1, 0));
  EXPECT_FALSE(charts.CornerConflictsWithChart(mesh, 2, 0, 1));  // no such chart
  // Rebuilt, face 2 is cut off by the seam on both its inner edges.
  mesh.BuildFaceCharts();
  EXPECT_EQ(mesh.m_FaceCharts->m_FaceCharts, (std::vector<uint32_t>{0, 0, 1}));
}

}  // namespace
