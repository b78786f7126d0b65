// Source mesh normals (face, light, vertex, uniform), texture coverage, the
// frame change of a mesh, texture sampling in a face, data-layer welding and
// what a load completes in a record that lacks them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "RecordingRasterizer.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

using vntest::LogCapture;
using vntest::ScopedTempDir;

// Looks the direction up by using the code directly as the table index, with no range check. A
// 16-bit code can only approximate a direction, so the tests compare decoded normals by dot
// product against a threshold, and compare codes only with other codes.
C3DVector Decode(uint16_t code) {
  return GetUnitDirectionTable()[code];
}

// The cube of corners (+-1, +-1, +-1), two faces per side, every face facing
// out; vertex v has x from bit 2, y from bit 1 and z from bit 0. Face 2s + t
// lies on side s (axis s / 2, far side when s is odd).
void MakeCube(CShadedMesh& mesh, uint32_t frames = 1) {
  // Every frame gets the same positions; a test that wants motion overwrites the later frames
  // before it computes normals. No normals are computed here.
  mesh.Init("cube", 8, 12, 1, 1, 1, frames);
  for (uint32_t k = 0; k < frames; ++k) {
    for (uint32_t v = 0; v < 8; ++v) {
      mesh.m_AllPositions[k * 8 + v] =
          C3DVector(v & 4 ? 1.0f : -1.0f, v & 2 ? 1.0f : -1.0f, v & 1 ? 1.0f : -1.0f);
    }
  }
  // The vertex-number bit that selects the far side of each axis: 4 for x, 2 for y, 1 for z.
  const uint32_t bits[3] = {4, 2, 1};
  for (uint32_t side = 0; side < 6; ++side) {
    const uint32_t axis = side / 2;
    // The side's four corners share the bit of its own axis and run through the other two. Side 3
    // has axis 1 and base 2, with u = 1 and w = 4, which gives the loop 2, 3, 7, 6 around y = +1.
    const uint32_t base = side % 2 ? bits[axis] : 0;
    const uint32_t u = bits[(axis + 1) % 3];
    const uint32_t w = bits[(axis + 2) % 3];
    uint16_t quad[4] = {uint16_t(base), uint16_t(base + u), uint16_t(base + u + w), uint16_t(base + w)};
    const C3DVector n = CSimpleMesh::FaceNormal(mesh.m_AllPositions[quad[0]], mesh.m_AllPositions[quad[1]],
                                                mesh.m_AllPositions[quad[2]]);
    // The sum of two opposite corners is twice the side's centre, so it points outwards. A normal
    // against it means the loop runs the wrong way; swapping corners 1 and 3 reverses the winding
    // and keeps the diagonal 0-2 that both triangles share.
    const C3DVector centre = mesh.m_AllPositions[quad[0]] + mesh.m_AllPositions[quad[2]];
    if (n.Dot(centre) < 0.0f) std::swap(quad[1], quad[3]);
    mesh.m_FaceIndices[2 * side] = {{quad[0], quad[1], quad[2]}};
    mesh.m_FaceIndices[2 * side + 1] = {{quad[0], quad[2], quad[3]}};
  }
  for (MeshFace& face : mesh.m_Faces) {
    face.m_Material = 0;
    for (MeshCorner& corner : face.m_Corners) corner.m_TexCoord = 0;
  }
}

// Checks both ways of grouping corners: by crease angle, and by smoothing masks in the rows whose
// crease is -1. Group counts alone could hide wrong links, so every corner is also traced to its
// group, its vertex and its normal.
TEST(MeshNormals, LightNormalGroupsFollowTheCreaseOrTheSmoothingMasks) {
  struct Case {
    const char* name;
    float crease;
    int masks;  // 0 none, 1 all faces mask 1, 2 one bit per side
    size_t groups;
  };
  // Sides meet at 90 degrees, so a crease of 60 keeps them apart while the two coplanar triangles
  // of a side still merge: 8 vertices x 3 sides = 24. A crease of 180 merges all corners at a
  // vertex into 8 groups. Without masks nothing merges: 12 faces x 3 corners = 36.
  const Case cases[] = {
      {"crease pi/3", 1.0471975803375244f, 0, 24},
      {"crease pi", 3.1415927410125732f, 0, 8},
      {"one mask", -1.0f, 1, 8},
      {"mask per side", -1.0f, 2, 24},
      {"no masks", -1.0f, 0, 36},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CShadedMesh mesh;
    MakeCube(mesh);
    if (test.masks == 1) mesh.m_SmoothingMasks.assign(12, 1);
    if (test.masks == 2) {
      // Faces 2s and 2s + 1 share bit s, so faces 6 and 7 both get 1 << 3 and smooth only with
      // each other.
      for (uint32_t f = 0; f < 12; ++f) mesh.m_SmoothingMasks.push_back(1u << (f / 2));
    }
    mesh.ComputeLightNormals(test.crease);
    EXPECT_EQ(mesh.m_LightGroups.size(), test.groups);
    EXPECT_EQ(mesh.m_CornerReferences.size(), 36u);
    EXPECT_EQ(mesh.m_Flags & meshflags::kLightNormalGroups, meshflags::kLightNormalGroups);
    ASSERT_EQ(mesh.m_AllLightNormalCodes.size(), test.groups);
    // Every corner is in the group of its vertex, and lit by a normal that
    // leans towards its own face.
    for (uint32_t f = 0; f < 12; ++f) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t g = mesh.m_Faces[f].m_Corners[c].m_Normal;
        ASSERT_LT(g, test.groups);
        const LightNormalGroup& group = mesh.m_LightGroups[g];
        EXPECT_EQ(group.m_Vertex, mesh.m_FaceIndices[f].m_Vertices[c]);
        bool listed = false;
        // A group owns the half-open range of references from first to end. A reference packs face
        // and corner as face * 4 + corner, so corner 2 of face 5 is 22.
        for (uint32_t r = group.m_FirstReference; r < group.m_EndReference; ++r) {
          listed = listed || mesh.m_CornerReferences[r] == f * 4 + c;
        }
        EXPECT_TRUE(listed);
        const C3DVector normal = Decode(mesh.GetLightNormalCodes()[g]);
        const C3DVector& face = mesh.m_AllFaceNormals[f];
        // With 8 groups the ideal normal is the cube's diagonal, whose dot with each side is 1 /
        // sqrt(3) = 0.577. Counting triangles equally would fail: where one side contributes two
        // triangles and the others one, the weaker dot would be 1 / sqrt(6) = 0.41. Split groups
        // are flat and must match their face.
        EXPECT_GT(normal.Dot(face), test.groups == 8 ? 0.55f : 0.99f);
      }
    }
  }
}

// Uses two frames with different positions, so normals taken from the wrong frame show up. Vertex
// 4 moves from (1, -1, -1) to (1, 1, -1); its frame 0 normal would give a dot of only 1/3 in frame
// 1.
TEST(MeshNormals, NormalsOfEveryFrameComeFromThatFramesPositions) {
  CShadedMesh mesh;
  MakeCube(mesh, 2);
  // Frame 1 is frame 0 turned a quarter round z: (x, y) -> (-y, x).
  for (uint32_t v = 0; v < 8; ++v) {
    const C3DVector p = mesh.m_AllPositions[v];
    mesh.m_AllPositions[8 + v] = C3DVector(-p.y, p.x, p.z);
  }
  mesh.ComputeLightNormals(3.1415927410125732f);
  mesh.ComputeVertexNormals();
  // Per-frame arrays lie one frame after another: 12 faces, 8 groups and 8 vertices, each times 2
  // frames.
  ASSERT_EQ(mesh.m_AllFaceNormals.size(), 24u);
  ASSERT_EQ(mesh.m_AllLightNormalCodes.size(), 16u);
  ASSERT_EQ(mesh.m_AllVertexNormalCodes.size(), 16u);
  EXPECT_EQ(mesh.m_Flags & meshflags::kVertexNormals, meshflags::kVertexNormals);
  // Cube corners have length sqrt(3), so this factor turns a position into the expected unit
  // normal.
  const float diagonal = 1.0f / std::sqrt(3.0f);
  for (uint32_t v = 0; v < 8; ++v) {
    for (uint32_t k = 0; k < 2; ++k) {
      // The getters below read the current frame, so it has to be selected before each comparison.
      mesh.SetFrame(k);
      const C3DVector out = mesh.GetPositions()[v] * diagonal;
      EXPECT_GT(mesh.GetVertexNormal(v).Dot(out), 0.99f) << v << " frame " << k;
    }
  }
  for (uint32_t g = 0; g < 8; ++g) {
    // Groups are shared by the frames and only the codes differ: group g of frame 1 is at 8 + g.
    // Turning the frame 0 normal by the same quarter turn must give the frame 1 normal.
    const C3DVector a = Decode(mesh.m_AllLightNormalCodes[g]);
    const C3DVector b = Decode(mesh.m_AllLightNormalCodes[8 + g]);
    EXPECT_GT(C3DVector(-a.y, a.x, a.z).Dot(b), 0.99f) << g;
  }
  // Face normals follow the frame as well, and the pointers the current one.
  mesh.SetFrame(1);
  EXPECT_EQ(mesh.GetFaceNormals(), mesh.m_AllFaceNormals.data() + 12);
  EXPECT_EQ(mesh.GetVertexNormalCodes(), mesh.m_AllVertexNormalCodes.data() + 8);
  EXPECT_EQ(mesh.GetLightNormalCodes(), mesh.m_AllLightNormalCodes.data() + 8);
}

// No normals are computed beforehand, so the call has to build the light groups itself. The masks
// put every face in one smoothing set: 8 groups over 2 frames make 16 codes. The input of length 5
// must encode like the unit vector.
TEST(MeshNormals, AUniformNormalReplacesEveryLightAndVertexNormal) {
  CShadedMesh mesh;
  MakeCube(mesh, 2);
  mesh.m_SmoothingMasks.assign(12, 1);
  mesh.SetUniformNormal(0.0f, 0.0f, 5.0f);
  const uint16_t up = EncodeNormal(C3DVector(0, 0, 1));
  EXPECT_EQ(mesh.m_LightGroups.size(), 8u);
  EXPECT_EQ(mesh.m_AllLightNormalCodes, std::vector<uint16_t>(16, up));
  EXPECT_EQ(mesh.m_AllVertexNormalCodes, std::vector<uint16_t>(16, up));

  // Three vertices without a face: there are no corners to group, yet each vertex still gets its
  // code.
  CShadedMesh empty;
  empty.Init("empty", 3, 0, 0, 0, 0, 1);
  empty.SetUniformNormal(0.0f, 0.0f, 0.0f);  // too short: (1, 0, 0)
  EXPECT_TRUE(empty.m_LightGroups.empty());
  EXPECT_EQ(empty.m_AllVertexNormalCodes, std::vector<uint16_t>(3, EncodeNormal(C3DVector(1, 0, 0))));
}

// Draws one arrow on its own first to learn how many lines it takes, so the test does not depend
// on the shape of the arrow head.
TEST(MeshNormals, TheDebugViewDrawsAnArrowAlongEveryLightingVertexsNormal) {
  CShadedMesh mesh;
  MakeCube(mesh);
  mesh.ComputeLightNormals(3.1415927410125732f);
  // The lines that reach the renderer, carried back into the world.
  CRecordingScene arrow;
  DrawArrow(arrow.context, C3DVector(), C3DVector(1, 0, 0), 1.0f, 7);
  const size_t perArrow = arrow.WorldLines().size();
  ASSERT_GT(perArrow, 0u);

  CRecordingScene scene;
  DrawMeshNormals(&scene.context, &mesh, 2.0f, 0xFFFFFFFF);
  const std::vector<CRecordingScene::WorldLine> lines = scene.WorldLines();
  ASSERT_EQ(lines.size(), 8 * perArrow);
  for (size_t g = 0; g < 8; ++g) {
    // Arrows come in group order and each begins with its shaft, so the shaft of group g is line g
    // * perArrow.
    const CRecordingScene::WorldLine& shaft = lines[g * perArrow];
    const C3DVector corner = mesh.m_AllPositions[mesh.m_LightGroups[g].m_Vertex];
    EXPECT_NEAR(shaft.from.x, corner.x, 1e-3f);
    // The shaft has length 2 and follows the corner's diagonal, whose length is sqrt(3), so the
    // dot is 2 * sqrt(3), about 3.46, only if both length and direction are right.
    EXPECT_NEAR((shaft.to - shaft.from).Dot(corner), 2.0f * std::sqrt(3.0f), 0.05f);
    EXPECT_EQ(shaft.colour, 0xFFFFFFFF);
  }
  CShadedMesh bare;
  DrawMeshNormals(&scene.context, &bare, 2.0f, 1);  // no normals: nothing
  DrawMeshNormals(&scene.context, nullptr, 2.0f, 1);
  EXPECT_EQ(scene.WorldLines().size(), 8 * perArrow);
}

// One textured triangle pair of material 0: a square of the side in world
// units over [0, 1] of texture.
void MakeQuad(CShadedMesh& mesh, float side, uint32_t materials = 1) {
  // Texture coordinates have the same numbers as the vertices. Every edge is then side times as
  // long in the world as in the texture, so the expected coverage is simply the side.
  mesh.Init("quad", 4, 2, 1, materials, 4, 1);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t v = 0; v < 4; ++v) {
    mesh.m_AllPositions[v] = C3DVector(uv[v][0] * side, uv[v][1] * side, 0.0f);
    mesh.m_TexCoords[v] = {uv[v][0], uv[v][1]};
  }
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_FaceIndices[1] = {{0, 2, 3}};
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c)
      mesh.m_Faces[f].m_Corners[c].m_TexCoord = mesh.m_FaceIndices[f].m_Vertices[c];
  }
}

// Each row alters a 10-unit quad, or rebuilds it at another size, before coverage is computed. A
// warning is expected for a coverage of 0 and for one above 1000, while exactly 1000 passes
// quietly.
TEST(MeshNormals, TextureCoverageIsTheLargestWorldLengthPerTextureLength) {
  struct Case {
    const char* name;
    void (*change)(CShadedMesh&);
    float coverage;
    bool reported;
  };
  const Case cases[] = {
      {"10 x 10 quad", [](CShadedMesh&) {}, 10.0f, false},
      {"diagonal only",
       [](CShadedMesh& m) {
         // The sides' texture lengths vanish; the diagonal of 14.14 over
         // 1.414 remains.
         m.m_TexCoords = {{0, 0}, {0, 0}, {1, 1}, {1, 1}};
       },
       10.0f, false},
      {"coincident coordinates",
       [](CShadedMesh& m) {
         // Every edge has texture length 0, so no edge can give a ratio and the coverage stays 0.
         m.m_TexCoords.assign(4, {0.5f, 0.5f});
       },
       0.0f, true},
      {"no material",
       [](CShadedMesh& m) {
         m.m_Faces[0].m_Material = 0xFFFFFFFF;
         m.m_Faces[1].m_Material = 7;  // beyond the materials
       },
       0.0f, true},
      {"exactly 1000", [](CShadedMesh& m) { MakeQuad(m, 1000.0f); }, 1000.0f, false},
      {"just over 1000", [](CShadedMesh& m) { MakeQuad(m, 1000.1f); }, 1000.1f, true},
      {"scaled by key tracks",
       [](CShadedMesh& m) {
         m.m_KeyTracks = std::make_unique<CKeyTrackSet>();
         m.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
         // The scale is 2, 3 and 2 along the axes; the largest counts, so 10 * 3 = 30.
         m.m_KeyTracks->m_Tracks[0]->m_ScaleKeys.push_back({0.0f, 1.0f, {2, 0, 0, 0, 3, 0, 0, 0, 2}});
       },
       30.0f, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CShadedMesh mesh;
    MakeQuad(mesh, 10.0f);
    test.change(mesh);
    LogCapture log;
    mesh.ComputeTextureCoverage();
    ASSERT_EQ(mesh.m_TextureCoverage.size(), 1u);
    EXPECT_NEAR(mesh.m_TextureCoverage[0], test.coverage, 1e-3);
    EXPECT_EQ(log.Contains("Warning: Texture Coverage Suspicious Value (#0 = "), test.reported) << log.Text();
    EXPECT_EQ(mesh.m_Flags & meshflags::kTextureCoverage, meshflags::kTextureCoverage);
  }
}

// Called on the child, the computation must still cover the whole tree and store its result in the
// root alone.
TEST(MeshNormals, TextureCoverageSpansTheTreeFromAnyNode) {
  // The root's quad of 10 units under its own scale of 2 gives 20 for
  // material 0; the child's quad of 20 units, whose own key tracks do not
  // scale, takes the root's scale too: 40 for material 1, which the root's
  // faces do not use.
  CShadedMesh root;
  MakeQuad(root, 10.0f, 2);
  root.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  root.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
  root.m_KeyTracks->m_Tracks[0]->m_ScaleKeys.push_back({0.0f, 1.0f, {2, 0, 0, 0, 2, 0, 0, 0, 2}});
  CShadedMesh child;
  MakeQuad(child, 20.0f);
  // The child was made with one material, so number 1 is valid only against the root's two.
  for (MeshFace& face : child.m_Faces) face.m_Material = 1;
  child.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  child.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
  child.m_Parent = &root;
  child.m_Root = &root;
  root.m_Children.push_back(&child);
  child.ComputeTextureCoverage();
  EXPECT_EQ(root.m_TextureCoverage, (std::vector<float>{20.0f, 40.0f}));
  EXPECT_TRUE(child.m_TextureCoverage.empty());
  // The root holds a plain pointer to a local that is destroyed before it, so the link is cut
  // first.
  root.m_Children.clear();
}

// First a pure shift, which must move every stored position and leave directions alone, then a
// pure turn, which must change normals as well.
TEST(MeshNormals, TransformIntoFrameReexpressesEveryPositionJointAndBounds) {
  CShadedMesh mesh;
  MakeCube(mesh, 2);
  mesh.ComputeLightNormals(1.0471975803375244f);
  mesh.ComputeVertexNormals();
  const float box[6] = {100, 0, 0, 150, 10, 10};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.AddJoint(identity, C3DVector(100, 5, 5), kJointBoundsBox, sizeof(box), box, true, -1);
  mesh.AddJoint(identity, C3DVector(-1, 0, 0), kJointNamed, 4, "tag", false, -1);
  mesh.m_Skin = std::make_unique<CSkinData>();
  mesh.m_Skin->m_Weights.resize(1);
  mesh.m_Skin->m_Weights[0].m_Position[0] = 3.0f;
  mesh.m_Skin->m_Weights[0].m_Normal[1] = 1.0f;
  // Copies only the base-class part, which holds the positions needed for the comparison.
  const CSimpleMesh before = mesh;
  const std::vector<uint16_t> lightCodes = mesh.m_AllLightNormalCodes;
  const std::vector<uint16_t> vertexCodes = mesh.m_AllVertexNormalCodes;

  COrientation frame;
  frame.SetIdentity();
  frame.position = C3DVector(100, 0, 0);
  mesh.TransformIntoFrame(frame);
  for (size_t i = 0; i < mesh.m_AllPositions.size(); ++i) {
    EXPECT_EQ(mesh.m_AllPositions[i].x, before.m_AllPositions[i].x - 100.0f);
    EXPECT_EQ(mesh.m_AllPositions[i].y, before.m_AllPositions[i].y);
  }
  EXPECT_EQ(mesh.m_AllLightNormalCodes, lightCodes);
  EXPECT_EQ(mesh.m_AllVertexNormalCodes, vertexCodes);
  EXPECT_EQ(mesh.m_Joints[0].m_Position.x, 0.0f);
  EXPECT_EQ(mesh.m_Joints[1].m_Position.x, -101.0f);
  // This entry has the x of joint 0, 100 - 100 = 0, and not that of joint 1, which is now at -101.
  EXPECT_EQ(mesh.m_JointFrames[0][1].position.x, 0.0f);
  float moved[6];
  // The bounds box lives in the joint's payload as raw bytes, minimum corner then maximum corner,
  // and has to move with the joint: x runs from 100..150 to 0..50, while y keeps its 10.
  std::memcpy(moved, mesh.m_Joints[0].GetPayload(), sizeof(moved));
  EXPECT_EQ(moved[0], 0.0f);
  EXPECT_EQ(moved[3], 50.0f);
  EXPECT_EQ(moved[4], 10.0f);
  EXPECT_EQ(mesh.m_Skin->m_Weights[0].m_Position[0], -97.0f);
  EXPECT_EQ(mesh.GetBounds().min.x, -101.0f);

  // A quarter turn about z: points and normals are expressed in the turned
  // frame, (x, y) -> (y, -x).
  COrientation turn;
  // The rows are the new axes in old coordinates, so a point's new x is its dot with row 0. Vertex
  // 1 at (10, 0, 0) becomes (0, -10, 0).
  turn.SetIdentity();
  turn.rows[0] = C3DVector(0, 1, 0);
  turn.rows[1] = C3DVector(-1, 0, 0);
  CShadedMesh quad;
  MakeQuad(quad, 10.0f);
  quad.ComputeFaceNormals();
  quad.ComputeVertexNormals();
  // The quad's own normals lie along z, which a turn about z does not change. A normal along x
  // makes the turn visible: it must come out as (0, -1, 0).
  quad.m_AllVertexNormalCodes.assign(4, EncodeNormal(C3DVector(1, 0, 0)));
  quad.TransformIntoFrame(turn);
  EXPECT_NEAR(quad.m_AllPositions[1].x, 0.0f, 1e-5);
  EXPECT_NEAR(quad.m_AllPositions[1].y, -10.0f, 1e-5);
  EXPECT_GT(quad.GetVertexNormal(0).Dot(C3DVector(0, -1, 0)), 0.99f);
}

// The expected values are T0 + t * (T1 - T0) + s * (T2 - T0): t = 0.5 and s = 0.25 give (0.75,
// 0.25). At t = 1 the answer is T1 itself, even in the row where s is 0.7.
TEST(MeshNormals, SamplingAFaceInterpolatesItsTextureCoordinates) {
  CShadedMesh mesh;
  MakeQuad(mesh, 10.0f);  // face 0: T0 (0, 0), T1 (1, 0), T2 (1, 1)
  struct Case {
    float t, s;
    float u, v;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 0.7f, 1, 0}, {0, 1, 1, 1}, {0.5f, 0.25f, 0.5f + 0.25f, 0.25f}};
  for (const Case& test : cases) {
    float out[2];
    mesh.SampleFaceUV(out, 0, test.t, test.s);
    EXPECT_FLOAT_EQ(out[0], test.u) << test.t << "," << test.s;
    EXPECT_FLOAT_EQ(out[1], test.v) << test.t << "," << test.s;
  }
  mesh.m_Faces[0].m_Corners[2].m_TexCoord = 0xFFFFFFFF;
  // Starting from 5 proves that a corner without a coordinate makes the call write zeros instead
  // of leaving the output untouched.
  float out[2] = {5, 5};
  mesh.SampleFaceUV(out, 0, 0.5f, 0.25f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

// At a tolerance of 0.1, element 2 merges into 0 and element 3 into 1. The kept elements 0, 1, 4
// and 5 are renumbered 0 to 3, so face 1 becomes 1, 2 and, for its invalid index 9, 0. Element 5
// is 0.2 away and stays.
TEST(MeshNormals, WeldingMergesCloseElementsAndPointsFacesAtTheKeptOnes) {
  CMeshDataLayer layer(CMeshDataLayer::kKindFloat, 2, 2);
  const float elements[6][2] = {{0, 0}, {1, 0}, {0.05f, 0}, {1, 0}, {3, -4}, {0, 0.2f}};
  std::memcpy(layer.m_Data.data(), elements, sizeof(elements));
  layer.m_Faces[1].m_Elements[2] = 9;  // no such element

  // A tolerance of 0 welds nothing, not even elements 1 and 3, which are equal.
  CMeshDataLayer same = layer;
  EXPECT_EQ(same.WeldElements(0.0f), 0u);
  EXPECT_EQ(same.m_CornerCount, 6u);

  EXPECT_EQ(layer.WeldElements(0.1f), 2u);
  EXPECT_EQ(layer.m_CornerCount, 4u);
  // Four elements of two 4-byte floats: the data shrinks together with the count.
  ASSERT_EQ(layer.m_Data.size(), 32u);
  const uint16_t expected[2][3] = {{0, 1, 0}, {1, 2, 0}};
  for (uint32_t f = 0; f < 2; ++f) {
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(layer.m_Faces[f].m_Elements[c], expected[f][c]) << f << c;
  }
  layer.MeasureRange();
  // The range is the largest absolute component, here from the -4.
  EXPECT_EQ(layer.m_Range, 4.0f);
  EXPECT_EQ(layer.m_InverseRange, 0.25f);

  // Byte layers are left alone whatever the tolerance, and measure a range of 0; a float layer
  // with no data written measures 1.
  CMeshDataLayer colours(CMeshDataLayer::kKindByte, 4, 1);
  EXPECT_EQ(colours.WeldElements(10.0f), 0u);
  EXPECT_EQ(colours.m_CornerCount, 3u);
  colours.MeasureRange();
  EXPECT_EQ(colours.m_Range, 0.0f);
  CMeshDataLayer small(CMeshDataLayer::kKindFloat, 2, 1);
  small.MeasureRange();
  EXPECT_EQ(small.m_Range, 1.0f);
}

// Three loads: a record lacking everything, the same mesh saved after completion, and one with a
// single bad corner. Each must rebuild just what is missing or invalid.
TEST(MeshNormals, ALoadCompletesWhatARecordLacksOnceAndASavedMeshNeedsNothing) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  MakeCube(mesh);
  mesh.m_Flags &= ~(meshflags::kVertexNormals | meshflags::kTextureCoverage);
  ASSERT_TRUE(mesh.Save("cube.mesh"));

  CShadedMesh loaded;
  {
    LogCapture log;
    ASSERT_TRUE(loaded.Load("cube.mesh", nullptr, 0, false, false, false));
    EXPECT_TRUE(log.Contains("Updating Mesh: Computing Texture Coverage...\n"));
    EXPECT_TRUE(log.Contains("Updating Mesh: Computing Vertex Normals...\n"));
    EXPECT_TRUE(log.Contains("Updating Mesh: Computing Light Normals...\n"));
  }
  EXPECT_EQ(loaded.m_Flags & meshflags::kRebuiltAtLoad, meshflags::kRebuiltAtLoad);
  EXPECT_EQ(loaded.m_LightGroups.size(), 24u);  // one frame: crease pi/3
  EXPECT_EQ(loaded.m_AllVertexNormalCodes.size(), 8u);
  ASSERT_EQ(loaded.m_TextureCoverage.size(), 1u);
  // Saved after the load completed it, so this record carries the normals and the coverage, and
  // loading it must log no update.
  ASSERT_TRUE(loaded.Save("again.mesh"));

  CShadedMesh twice;
  LogCapture log;
  ASSERT_TRUE(twice.Load("again.mesh", nullptr, 0, false, false, false));
  EXPECT_FALSE(log.Contains("Updating Mesh")) << log.Text();
  EXPECT_EQ(twice.m_LightGroups.size(), 24u);

  // Corners that name a group the record does not carry are rebuilt too.
  loaded.m_Faces[3].m_Corners[1].m_Normal = 24;
  ASSERT_TRUE(loaded.Save("bad.mesh"));
  log.Clear();
  ASSERT_TRUE(twice.Load("bad.mesh", nullptr, 0, false, false, false));
  EXPECT_TRUE(log.Contains("Updating Mesh: Computing Light Normals...\n"));
  // The vertex normals in the record are still good, so the bad corner must not cause them to be
  // computed again.
  EXPECT_FALSE(log.Contains("Computing Vertex Normals"));
  EXPECT_LT(twice.m_Faces[3].m_Corners[1].m_Normal, 24u);
}

}  // namespace
