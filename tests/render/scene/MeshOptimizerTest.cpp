// The vertex-buffer optimiser: sections at load, clusters and size limits,
// split boxes, the bone limit, shared corners, material order, the stored
// section table, terrain trees, the per-vertex reads and the data layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/device/Texture.h"
#include "render/scene/ShadedMesh.h"

namespace {

using vntest::LogCapture;
using vntest::ScopedTempDir;

// FLT_MAX on each axis can't be exceeded by a finite box, so tests that pass it cut by face count,
// material or bones and not by size.
const C3DVector kNoLimit(FLT_MAX, FLT_MAX, FLT_MAX);
// The rotation given to AddJoint. With no turn, a joint only shifts its box by its position, which
// keeps the expected box easy to work out.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A flat grid of nx x ny quads of the spacing at the origin, material 0,
// every corner using the texture coordinate of its vertex.
void MakeGrid(CShadedMesh& mesh, uint32_t nx, uint32_t ny, float spacing, const char* name = "grid") {
  // Each quad gives two faces, so 12 x 9 quads make 13 * 10 = 130 vertices and 216 faces. Vertex
  // numbers are 16 bits wide, so a grid must stay at or below 65,536 vertices.
  const uint32_t vertices = (nx + 1) * (ny + 1), faces = 2 * nx * ny;
  mesh.Init(name, vertices, faces, 1, 1, vertices, 1);
  for (uint32_t y = 0; y <= ny; ++y) {
    for (uint32_t x = 0; x <= nx; ++x) {
      mesh.m_AllPositions[y * (nx + 1) + x] = C3DVector(float(x) * spacing, float(y) * spacing, 0.0f);
    }
  }
  uint32_t f = 0;
  for (uint32_t y = 0; y < ny; ++y) {
    for (uint32_t x = 0; x < nx; ++x) {
      // Vertices are numbered row by row. With nx = 2, the quad at x = 1, y = 0 has a = 1, b = 2,
      // c = 1 + 3 = 4 and d = 5.
      const uint16_t a = uint16_t(y * (nx + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                     d = uint16_t(c + 1);
      // Both triangles use the diagonal a-d and wind the same way, counter-clockwise seen from +z,
      // so a flipped face shows up in FaceKey.
      for (const auto& tri : {std::array<uint16_t, 3>{a, b, d}, std::array<uint16_t, 3>{a, d, c}}) {
        mesh.m_Faces[f].m_Material = 0;
        for (int k = 0; k < 3; ++k) {
          // A face lives in two parallel arrays, its position indices here and its material and
          // corners in m_Faces. Both must be filled under the same face number.
          mesh.m_FaceIndices[f].m_Vertices[k] = tri[size_t(k)];
          // The fields are texture coordinate, normal and colour. They depend only on the vertex,
          // so corners meeting at a grid point agree in full and can become one section vertex.
          mesh.m_Faces[f].m_Corners[k] = {tri[size_t(k)], 0, 0xFFFFFFFF};
        }
        ++f;
      }
    }
  }
  // The positions were written straight into the array, so the bounds have to be brought up to
  // date afterwards. The terrain test depends on them for its cut size.
  mesh.UpdateBounds();
}

// A face as its position triple rotated to start at the smallest vertex:
// equal keys are the same face with the same winding.
std::tuple<int, int, int> FaceKey(uint16_t a, uint16_t b, uint16_t c) {
  // Taking the least of the three rotations forgets the starting corner but keeps the direction:
  // (5, 2, 7) gives (2, 7, 5), while the flipped (7, 2, 5) gives (2, 5, 7).
  return std::min({std::make_tuple(a, b, c), std::make_tuple(b, c, a), std::make_tuple(c, a, b)});
}

// A multiset and not a set, so a face that is stored twice or lost changes the result even when an
// equal face exists.
std::multiset<std::tuple<int, int, int>> FaceSet(const CShadedMesh& mesh) {
  std::multiset<std::tuple<int, int, int>> out;
  for (const MeshFaceIndices& f : mesh.m_FaceIndices)
    out.insert(FaceKey(f.m_Vertices[0], f.m_Vertices[1], f.m_Vertices[2]));
  return out;
}

// The table's invariants: sections partition the faces in order, indices lie
// in their section's vertex range, and each face's triangle names, through
// the vertex list, the face's own corners in its own winding.
void ExpectConsistentTable(const CShadedMesh& mesh) {
  // An ASSERT here leaves only this helper. The calling test records the failure and carries on
  // with its next line.
  ASSERT_TRUE(mesh.m_SectionTable);
  const CVertexSectionTable& t = *mesh.m_SectionTable;
  // Both offset lists end with a closing entry, the total, so the last section has an end like the
  // others. These checks come first because the loops below index by the offsets.
  ASSERT_EQ(t.m_FirstFaces.front(), 0u);
  ASSERT_EQ(t.m_FirstFaces.back(), mesh.m_FaceCount);
  ASSERT_EQ(t.m_FirstVertices.back(), t.m_Vertices.size());
  ASSERT_EQ(t.m_Indices.size(), 3u * mesh.m_FaceCount);
  EXPECT_EQ(mesh.m_Flags & meshflags::kSectionTable, meshflags::kSectionTable);
  EXPECT_EQ(mesh.GetRenderVertexCount(), t.m_Vertices.size());
  for (uint32_t s = 0; s < mesh.GetSectionCount(); ++s) {
    for (uint32_t i = 0; i < mesh.GetSectionFaceCount(s); ++i) {
      const uint32_t face = mesh.GetSectionFirstFace(s) + i;
      uint16_t tri[3] = {};
      mesh.GetSectionTriangle(s, i, tri);
      uint16_t positions[3];
      for (int c = 0; c < 3; ++c) {
        // Triangle indices count from the start of the whole vertex list and not from the
        // section's first vertex, so the lower bound matters as much as the upper one.
        ASSERT_GE(tri[c], mesh.GetSectionFirstVertex(s));
        ASSERT_LT(tri[c], mesh.GetSectionFirstVertex(s) + mesh.GetSectionVertexCount(s));
        // A list entry names one face corner as 3 * face + corner: 7 is corner 1 of face 2.
        // Position, normal and channels of a section vertex are all reached through it.
        const uint32_t ref = t.m_Vertices[tri[c]];
        positions[c] = mesh.m_FaceIndices[ref / 3].m_Vertices[ref % 3];
      }
      // The optimiser reorders the face arrays themselves, so face i of a section is found at the
      // section's first face plus i, with no further lookup.
      const uint16_t* own = mesh.m_FaceIndices[face].m_Vertices;
      // The triangle may start at another corner than the stored face, but it may not be flipped.
      // FaceKey allows exactly that.
      EXPECT_EQ(FaceKey(positions[0], positions[1], positions[2]), FaceKey(own[0], own[1], own[2]));
    }
  }
}

TEST(MeshOptimizer, LoadCutsAPlainMeshIntoOneSectionOfEveryFaceOnce) {
  ScopedTempDir dir;
  const std::string path = dir.Path() + "/plain.mesh";
  CShadedMesh made;
  MakeGrid(made, 12, 9, 1.0f);
  // Taken before saving, as the reference for the loaded mesh. Face order may change at load, so
  // only the set of faces can be compared.
  const auto faces = FaceSet(made);
  ASSERT_TRUE(made.Save(path.c_str()));
  EXPECT_FALSE(made.m_SectionTable);

  // The capture has to exist before Load, since the optimiser logs while the file is being read.
  LogCapture log;
  CShadedMesh mesh;
  ASSERT_TRUE(mesh.Load(path.c_str(), nullptr, 0, false, false, false));
  EXPECT_TRUE(log.Contains("Optimizing Mesh: " + path + " for Vertex Buffers\n"));
  EXPECT_FALSE(log.Contains("Num Bone Splits"));  // no skin
  EXPECT_NE(mesh.m_Flags & meshflags::kRebuiltAtLoad, 0u);
  EXPECT_EQ(mesh.GetSectionCount(), 1u);
  EXPECT_EQ(FaceSet(mesh), faces);  // every face once, windings kept
  ExpectConsistentTable(mesh);
  // 130 grid vertices, all corners equal where they meet.
  EXPECT_EQ(mesh.GetSectionVertexCount(0), 130u);

  // The order is the library's, and it is the same on every run.
  CShadedMesh again;
  ASSERT_TRUE(again.Load(path.c_str(), nullptr, 0, true, false, false));
  EXPECT_EQ(again.m_SectionTable->m_Indices, mesh.m_SectionTable->m_Indices);
  EXPECT_EQ(again.m_SectionTable->m_Vertices, mesh.m_SectionTable->m_Vertices);

  // A file that carries its table is used as read.
  const std::string saved = dir.Path() + "/sections.mesh";
  ASSERT_TRUE(mesh.Save(saved.c_str()));
  // The line from the first load would still be found otherwise, and the check below that nothing
  // was optimised would fail.
  log.Clear();
  CShadedMesh reread;
  ASSERT_TRUE(reread.Load(saved.c_str(), nullptr, 0, false, false, false));
  EXPECT_FALSE(log.Contains("Optimizing Mesh"));
  EXPECT_EQ(reread.m_SectionTable->m_Indices, mesh.m_SectionTable->m_Indices);
}

TEST(MeshOptimizer, ClustersFollowTheGrownBoxesAndTheSizeLimit) {
  // Single faces of unit size in a row along x, the gap between them given.
  const auto row = [](CShadedMesh& mesh, uint32_t count, float gap, float size) {
    // Each face has three vertices of its own, so no two faces share an index. Faces can therefore
    // only come together through the nearness of their boxes.
    mesh.Init("row", 3 * count, count, 0, 0, 1, 1);
    for (uint32_t f = 0; f < count; ++f) {
      const float x = float(f) * (size + gap);
      mesh.m_AllPositions[3 * f] = C3DVector(x, 0, 0);
      mesh.m_AllPositions[3 * f + 1] = C3DVector(x + size, 0, 0);
      mesh.m_AllPositions[3 * f + 2] = C3DVector(x, size, 0);
      mesh.m_FaceIndices[f] = {{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
    }
  };
  struct Case {
    uint32_t faces;
    float gap, size;
    uint32_t faceLimit;
    float split;
    size_t sections;
  };
  // For the first two rows, face 0 spans x = 0 to 1 and grows to 2.01. With a gap of 2.0 face 1
  // starts at 3 and grows down to 1.99, which overlaps; with 2.1 it reaches only 2.09. In the
  // sixth row the five faces are 250 long, under the split size of 300. In the last, 12 faces
  // exceed 2 * 2, and so do halves of 6, while the four quarters of 3 fit.
  const Case cases[] = {
      {2, 2.0f, 1.0f, 1, FLT_MAX, 1},    // grown boxes (1.01 a side) overlap
      {2, 2.1f, 1.0f, 1, FLT_MAX, 2},    // they do not
      {2, 2.1f, 1.0f, 2, FLT_MAX, 1},    // small clusters join their neighbour
      {4, 0.0f, 50.0f, 100, 1.0f, 1},    // 4 faces are never split by size
      {5, 0.0f, 50.0f, 100, 1.0f, 2},    // 5 are; halves of at most 4 stay
      {5, 0.0f, 50.0f, 100, 300.0f, 1},  // within the split size
      {12, 0.0f, 1.0f, 2, FLT_MAX, 4},   // over twice the face limit
  };
  for (const Case& c : cases) {
    CShadedMesh mesh;
    row(mesh, c.faces, c.gap, c.size);
    std::vector<uint32_t> all(c.faces);
    for (uint32_t f = 0; f < c.faces; ++f) all[f] = f;
    std::vector<std::vector<uint32_t>> sections;
    // Called on its own, this only sorts face numbers into lists. No section table is built and
    // the mesh's faces stay where they are.
    mesh.BuildSpatialSections(all, c.faceLimit, C3DVector(c.split, c.split, c.split), sections);
    EXPECT_EQ(sections.size(), c.sections) << c.faces << " faces, gap " << c.gap << ", split " << c.split;
    // All lists joined and sorted must equal the input, which proves that each face landed in
    // exactly one section.
    std::vector<uint32_t> seen;
    for (const auto& s : sections) seen.insert(seen.end(), s.begin(), s.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, all);
  }
}

TEST(MeshOptimizer, SplitBoxesTakeTheirFacesFirst) {
  // Three faces far apart; a split box touches the last one only at a point.
  CShadedMesh mesh;
  mesh.Init("split", 9, 3, 0, 0, 1, 1);
  for (uint32_t f = 0; f < 3; ++f) {
    // The faces start at x = 0, 10 and 20 and are 1 wide. The gaps of 9 are far beyond the growth
    // of the boxes, so none of them cluster by themselves.
    const float x = 10.0f * float(f);
    mesh.m_AllPositions[3 * f] = C3DVector(x, 0, 0);
    mesh.m_AllPositions[3 * f + 1] = C3DVector(x + 1, 0, 0);
    mesh.m_AllPositions[3 * f + 2] = C3DVector(x, 1, 0);
    mesh.m_FaceIndices[f] = {{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
  }
  // Box from (-2, -2, -2) to (0, 2, 2) about a joint at x = 20: touches
  // face 2 at x = 20.
  std::vector<uint8_t> payload;
  // The payload is six floats, the least corner and then the greatest, followed by the key text.
  // The text has no closing zero, so its length follows from the payload size alone.
  for (float v : {-2.0f, -2.0f, -2.0f, 0.0f, 2.0f, 2.0f}) bytefields::PutF32(payload, v);
  const std::string text = "sectionSplit";
  payload.insert(payload.end(), text.begin(), text.end());
  // The box is relative to the joint: x from -2 to 0 becomes 18 to 20, and face 2 begins at 20.
  // Bare contact must count as a hit for the order expected below.
  mesh.AddJoint(kIdentity, C3DVector(20, 0, 0), kJointBox, uint32_t(payload.size()), payload.data(), false,
                -1);
  // A named joint with the key but no box takes nothing.
  mesh.AddJoint(kIdentity, C3DVector(), kJointNamed, uint32_t(text.size()), text.data(), false, -1);
  std::vector<std::vector<uint32_t>> sections;
  // A face limit of 1 keeps single-face clusters from being joined to a neighbour, so the result
  // shows the binning and its order alone.
  mesh.BuildSpatialSections({0, 1, 2}, 1, kNoLimit, sections);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0], std::vector<uint32_t>{2});  // the split bin comes first
  EXPECT_EQ(sections[1], std::vector<uint32_t>{0});
  EXPECT_EQ(sections[2], std::vector<uint32_t>{1});
}

// A skin of the bone count whose vertex v is weighted by the listed bones.
void SetSkin(CShadedMesh& mesh, uint32_t bones,
             const std::vector<std::vector<std::pair<uint16_t, float>>>& weights) {
  mesh.m_Skin = std::make_unique<CSkinData>();
  CSkinData& skin = *mesh.m_Skin;
  // The bone count must exceed each bone number used in the weights. The callers pass 8 for
  // numbers up to 7 and 6 for numbers up to 5.
  skin.m_Bones.resize(bones);
  skin.m_VertexCount = uint32_t(weights.size());
  // The index holds running totals, one more than there are vertices, so vertex v owns the weights
  // from entry v up to entry v + 1. Vertices with 2, 0 and 1 influences give 0, 2, 2, 3.
  skin.m_WeightIndex = {0};
  for (const auto& vertex : weights) {
    for (const auto& [bone, weight] : vertex) {
      SkinWeight w;
      w.m_Bone = bone;
      w.m_Weight = weight;
      skin.m_Weights.push_back(w);
    }
    skin.m_WeightIndex.push_back(uint16_t(skin.m_Weights.size()));
  }
}

TEST(MeshOptimizer, TheBoneSplitKeepsSectionsWithinTheLimitAndAlwaysEnds) {
  // Vertex v of face f is 3f + c; the table gives each face's vertex bones.
  struct Case {
    const char* name;
    std::vector<std::vector<std::vector<uint16_t>>> faces;  // per face, per corner, bones
    uint32_t limit;
    size_t sections;
    bool overLimitLine;
  };
  // In "two palettes", faces 0 and 1 need six bones together, over the limit of 4, while face 2
  // uses only 0 and 1 and fits beside face 0. The second "no influences" row shows why the empty
  // corner matters: with bone 0 the faces need {0, 1, 2, 3} and must part at a limit of 3, without
  // it {1, 2, 3} would fit. In the last row face 1 alone needs five bones.
  const Case cases[] = {
      {"shared bones", {{{0}, {1}, {1}}, {{1}, {0}, {0}}}, 4, 1, false},
      {"two palettes", {{{0}, {1}, {2}}, {{3}, {4}, {5}}, {{0}, {1}, {1}}}, 4, 2, false},
      {"no influences count as bone 0", {{{}, {1}, {2}}, {{2}, {}, {1}}}, 3, 1, false},
      {"no influences count as bone 0", {{{}, {1}, {2}}, {{3}, {1}, {2}}}, 3, 2, false},
      {"a face over the limit goes alone",
       {{{0}, {1}, {2}}, {{3, 4}, {5, 6}, {7}}, {{0}, {1}, {1}}},
       4,
       2,
       true},
  };
  for (const Case& c : cases) {
    CShadedMesh mesh;
    const uint32_t faces = uint32_t(c.faces.size());
    mesh.Init("skin", 3 * faces, faces, 0, 0, 1, 1);
    std::vector<std::vector<std::pair<uint16_t, float>>> weights;
    for (uint32_t f = 0; f < faces; ++f) {
      mesh.m_FaceIndices[f] = {{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
      for (const auto& bones : c.faces[f]) {
        // The entry is added before its bones, so a corner without influences still takes its
        // place and entry 3f + c keeps belonging to corner c of face f.
        weights.emplace_back();
        for (uint16_t b : bones) weights.back().push_back({b, 1.0f});
      }
    }
    SetSkin(mesh, 8, weights);
    std::vector<uint32_t> all(faces);
    for (uint32_t f = 0; f < faces; ++f) all[f] = f;
    LogCapture log;
    std::vector<std::vector<uint32_t>> sections;
    mesh.SplitSectionByBones(all, c.limit, sections);
    EXPECT_EQ(sections.size(), c.sections) << c.name;
    EXPECT_EQ(log.Contains("more than the limit of"), c.overLimitLine) << c.name;
    std::vector<uint32_t> seen;
    for (const auto& s : sections) {
      seen.insert(seen.end(), s.begin(), s.end());
      std::set<int32_t> bones;
      for (uint32_t f : s) {
        for (const auto& corner : c.faces[f]) {
          // The count here follows the same rule as the split, or a section with an empty corner
          // would look one bone smaller than it is.
          if (corner.empty()) bones.insert(0);
          bones.insert(corner.begin(), corner.end());
        }
      }
      // A face that needs more bones than the limit can't be divided, so a section of one face is
      // exempt.
      if (s.size() > 1) {
        EXPECT_LE(bones.size(), c.limit) << c.name;
      }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, all) << c.name;
  }

  // Through the optimiser, each spatial section reports its splits.
  CShadedMesh mesh;
  MakeGrid(mesh, 2, 1, 1.0f);
  // Six vertices have one bone each. The left quad uses vertices 0, 1, 3, 4 and the right one 1,
  // 2, 4, 5, so each quad meets the limit of 4 but both together need six.
  SetSkin(mesh, 6, {{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}, {{5, 1}}});
  LogCapture log;
  mesh.OptimizeForVertexBuffers(mesh.m_FaceCount, false, kNoLimit, 4);
  EXPECT_TRUE(log.Contains("Num Bone Splits: 2, Num Bones: 6\n"));
  EXPECT_EQ(mesh.GetSectionCount(), 2u);
  ExpectConsistentTable(mesh);
}

TEST(MeshOptimizer, CornersShareAVertexOnlyWhenEverythingAgrees) {
  // Two faces on the edge 1-2; face 1's corner at vertex 1 may differ.
  enum Change { kNone, kTexCoord, kNormal, kColour, kLayer };
  const std::pair<Change, uint32_t> cases[] = {
      {kNone, 4}, {kTexCoord, 5}, {kNormal, 5}, {kColour, 5}, {kLayer, 5}};
  for (const auto& [change, vertices] : cases) {
    CShadedMesh mesh;
    mesh.Init("corners", 4, 2, 0, 0, 4, 1);
    mesh.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(1, 1, 0)};
    // The faces share vertices 1 and 2. Six corners merge to four section vertices when all agree;
    // one differing corner at vertex 1 needs a vertex of its own, making five.
    mesh.m_FaceIndices[0] = {{0, 1, 2}};
    mesh.m_FaceIndices[1] = {{2, 1, 3}};
    for (uint32_t f = 0; f < 2; ++f) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint16_t v = mesh.m_FaceIndices[f].m_Vertices[c];
        mesh.m_Faces[f].m_Corners[c] = {v, 0, 0xFF000000u};
      }
    }
    // Slots 0 and 1 stay null. As the channel reads further down show, channels 0 and 1 come from
    // the corner's texture coordinate and colour, so added layers start at slot 2.
    mesh.m_DataLayers.resize(3);
    mesh.m_DataLayers[2] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindFloat, 2, 2);
    // The layer's own elements agree where the vertices do.
    mesh.m_DataLayers[2]->m_Faces[1].m_Elements[0] = 2;
    mesh.m_DataLayers[2]->m_Faces[1].m_Elements[1] = 1;
    MeshCorner& corner = mesh.m_Faces[1].m_Corners[1];
    if (change == kTexCoord) corner.m_TexCoord = 3;
    if (change == kNormal) corner.m_Normal = 1;
    if (change == kColour) corner.m_Colour = 0xFF000001u;
    // Element 4 replaces the 1 set above, so the layer alone now separates the two corners, while
    // their texture coordinate, normal and colour still agree.
    if (change == kLayer) mesh.m_DataLayers[2]->m_Faces[1].m_Elements[1] = 4;
    // Corner 1 of face 0 is compared with corner 1 of face 1. Both lie on position vertex 1, so
    // only the attributes decide.
    EXPECT_EQ(mesh.CornersMatch(0, 1, 1, 1), change == kNone);
    mesh.OptimizeForVertexBuffers(2, false, kNoLimit, 12);
    ASSERT_EQ(mesh.GetSectionCount(), 1u);
    EXPECT_EQ(mesh.GetSectionVertexCount(0), vertices) << int(change);
    ExpectConsistentTable(mesh);
  }
}

TEST(MeshOptimizer, MaterialsAreSortedByDrawClassAndRenumberedThroughTheTree) {
  // Draw classes of single textures.
  const auto texture = [](uint32_t cls, uint8_t option, uint32_t blend) {
    auto t = std::make_unique<CTexture>();
    t->SetFlags(cls, 0, option, false);
    // The blend bits are added to the word that SetFlags has built, and the derived flags are
    // worked out last so that they see the final word.
    t->SetFlagWord(t->GetFlags() | blend);
    t->UpdateDerivedFlags();
    return t;
  };
  EXPECT_EQ(CShadedMesh::GetMaterialDrawClass(nullptr), 0u);
  EXPECT_EQ(CShadedMesh::GetMaterialDrawClass(texture(0x100, 7, 0).get()), 1u);  // opaque
  EXPECT_EQ(CShadedMesh::GetMaterialDrawClass(texture(0x100, 7, 1).get()), 3u);  // blended class 1
  EXPECT_EQ(CShadedMesh::GetMaterialDrawClass(texture(0x400, 7, 1).get()), 2u);
  EXPECT_EQ(CShadedMesh::GetMaterialDrawClass(texture(0x300, 7, 1).get()), 11u);  // 4 + sort value

  // Root materials: 0 blended class 3, 1 opaque, 2 without texture.
  CShadedMesh root;
  MakeGrid(root, 3, 1, 1.0f, "root");
  // MakeGrid set the mesh up with one material, so the counts and the texture arrays are widened
  // to three by hand and have to agree with each other.
  root.m_NumTextures = root.m_MaterialCount = 3;
  root.m_DrawTextures.resize(3);
  // release() gives up the raw pointers, so the temporaries don't destroy the textures at the end
  // of this statement.
  root.m_Textures = {texture(0x300, 2, 1).release(), texture(0x100, 0, 0).release(), nullptr};
  root.m_TextureCoverage = {10.0f, 11.0f, 12.0f};
  root.CopyTexturesToMaterials();
  // The pointers are kept because the arrays are about to be permuted; afterwards the old slot
  // numbers no longer find these textures.
  CTexture* const blended = root.m_Textures[0];
  CTexture* const opaque = root.m_Textures[1];
  // Faces 0 and 1 get material 0, faces 2 and 3 material 1, faces 4 and 5 material 2. The old
  // material can thus be had from an old face number by halving it.
  for (uint32_t f = 0; f < 6; ++f) root.m_Faces[f].m_Material = f / 2;
  // A material reference joint: material word 17, list count 16, list 19 on.
  std::vector<uint32_t> words(21, 0);
  words[16] = 2;
  words[17] = 0;
  words[19] = 1;
  words[20] = 7;  // beyond the material count: kept
  root.AddJoint(kIdentity, C3DVector(), 50001, uint32_t(4 * words.size()), words.data(), false, -1);
  auto child = std::make_unique<CShadedMesh>();
  MakeGrid(*child, 1, 1, 1.0f, "child");
  // The links are set by hand in both directions. The child's faces use the root's material
  // numbers, so they must be renumbered along with the root's own.
  child->m_Parent = &root;
  child->m_Root = &root;
  child->m_Faces[0].m_Material = 2;
  // This value means no material. It is no slot number, so the renumbering has to pass over it.
  child->m_Faces[1].m_Material = 0xFFFFFFFF;
  root.m_Children.push_back(child.get());

  std::vector<uint32_t> permutation;
  root.OptimizeForVertexBuffers(root.m_FaceCount, true, kNoLimit, 12, &permutation);
  // Order by class: 2 (none, 0), 1 (opaque, 1), 0 (blended, 6).
  EXPECT_EQ(root.m_Textures, (std::vector<CTexture*>{nullptr, opaque, blended}));
  EXPECT_EQ(root.m_DrawTextures, root.m_Textures);
  EXPECT_EQ(root.m_TextureCoverage, (std::vector<float>{12.0f, 11.0f, 10.0f}));
  // Sections follow the order: one per material.
  ASSERT_EQ(root.GetSectionCount(), 3u);
  for (uint32_t s = 0; s < 3; ++s) {
    for (uint32_t i = 0; i < root.GetSectionFaceCount(s); ++i) {
      EXPECT_EQ(root.m_Faces[root.GetSectionFirstFace(s) + i].m_Material, s);
    }
  }
  ASSERT_EQ(permutation.size(), 6u);
  // permutation[f] is the old number of the face now at f, so half of it is the old material.
  // Sorting turns 0, 1, 2 into 2, 1, 0, or 2 minus the old one: old face 4 had material 2 and now
  // has 0.
  for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(2 - permutation[f] / 2, root.m_Faces[f].m_Material);
  const auto* joint = reinterpret_cast<const uint32_t*>(root.m_Joints[0].GetPayload());
  // Old material 0 is now 2. The list entry 1 maps to itself, as the opaque material stays in the
  // middle.
  EXPECT_EQ(joint[17], 2u);
  EXPECT_EQ(joint[19], 1u);
  EXPECT_EQ(joint[20], 7u);
  EXPECT_EQ(child->m_Faces[0].m_Material, 0u);
  EXPECT_EQ(child->m_Faces[1].m_Material, 0xFFFFFFFFu);
  // The child is declared after the root and is destroyed first, so the root must not keep a
  // pointer to it.
  root.m_Children.clear();
}

TEST(MeshOptimizer, TheSectionTableIsStoredAndReadBack) {
  CShadedMesh mesh;
  MakeGrid(mesh, 5, 4, 1.0f);
  // A face limit of 7 for 40 faces forces several sections, so the offset lists hold more than a
  // start and an end when they are stored.
  mesh.OptimizeForVertexBuffers(7, false, kNoLimit, 12);
  ASSERT_GT(mesh.GetSectionCount(), 1u);
  ExpectConsistentTable(mesh);
  const CVertexSectionTable& table = *mesh.m_SectionTable;
  std::vector<uint8_t> bytes;
  table.Write(bytes);
  const size_t a = table.m_FirstFaces.size(), b = table.m_FirstVertices.size(), c = table.m_Vertices.size(),
               d = table.m_Indices.size();
  // 16 fixed bytes come first, then three lists of 32-bit values and one of 16-bit indices. One
  // section of 216 faces and 130 vertices takes 16 + 4 * (2 + 2 + 130) + 2 * 648 = 1848 bytes.
  EXPECT_EQ(bytes.size(), 16 + 4 * (a + b + c) + 2 * d);
  EXPECT_EQ(table.GetSerializedSize(), bytes.size());
  CVertexSectionTable read;
  // Read returns the number of bytes it used, so equality shows that nothing is left over. It is
  // also given the mesh's face count.
  ASSERT_EQ(read.Read(bytes.data(), bytes.size(), mesh.m_FaceCount), bytes.size());
  EXPECT_EQ(read.m_FirstFaces, table.m_FirstFaces);
  EXPECT_EQ(read.m_FirstVertices, table.m_FirstVertices);
  EXPECT_EQ(read.m_Vertices, table.m_Vertices);
  EXPECT_EQ(read.m_Indices, table.m_Indices);
}

TEST(MeshOptimizer, TerrainTreesAreCutToAQuarterOfTheRootBox) {
  for (const char* name : {"ForestTERRAIN02.mesh", "Forest02.mesh"}) {
    CShadedMesh mesh;
    MakeGrid(mesh, 16, 16, 1.0f);
    // The two meshes are alike except for the path, so the name alone brings about the different
    // cut. It has to be set before ReoptimizeTree runs.
    mesh.SetFilePath((std::string("Data\\Meshes\\") + name).c_str());
    const uint32_t faces = mesh.m_FaceCount;
    std::vector<uint8_t> buffer;
    mesh.ReoptimizeTree(&buffer);
    ExpectConsistentTable(mesh);
    const bool terrain = std::strstr(name, "TERRAIN") != nullptr;
    // The root box is 16 x 16, a quarter of which is 4 a side. That makes 4 * 4 = 16 sections for
    // terrain, while the other mesh stays whole.
    EXPECT_EQ(mesh.GetSectionCount(), terrain ? 16u : 1u) << name;
    for (uint32_t s = 0; s < mesh.GetSectionCount() && terrain; ++s) {
      CBox box;
      for (uint32_t i = 0; i < mesh.GetSectionVertexCount(s); ++i) {
        C3DVector p;
        mesh.GetVertexPosition(s, i, &p);
        // The first vertex seeds the box, so whatever a default CBox holds can't widen the
        // measured extent.
        if (i == 0) box = CBox(p, p);
        box.ExtendToPoint(p);
      }
      EXPECT_LE(box.max.x - box.min.x, 4.0f);
      EXPECT_LE(box.max.y - box.min.y, 4.0f);
    }
    // The buffer: face count, permutation, then the table.
    ASSERT_EQ(buffer.size(), 4 + 4 * size_t(faces) + mesh.m_SectionTable->GetSerializedSize());
    EXPECT_EQ(bytefields::U32(buffer.data()), faces);
    std::vector<uint8_t> table;
    mesh.m_SectionTable->Write(table);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), buffer.end() - std::ptrdiff_t(table.size())));
  }
}

TEST(MeshOptimizer, FaultsOfTheInputGiveSoundResults) {
  // The same face three times still gives a permutation of the faces.
  CShadedMesh twice;
  MakeGrid(twice, 2, 1, 1.0f);
  // Positions and corners are both copied, so faces 0, 1 and 2 can't be told apart by content.
  // Matching output faces to input faces must still use each number once, or the sorted
  // permutation would repeat one.
  twice.m_FaceIndices[1] = twice.m_FaceIndices[0];
  twice.m_FaceIndices[2] = twice.m_FaceIndices[0];
  twice.m_Faces[1] = twice.m_Faces[2] = twice.m_Faces[0];
  std::vector<uint32_t> permutation;
  twice.OptimizeForVertexBuffers(twice.m_FaceCount, false, kNoLimit, 12, &permutation);
  std::sort(permutation.begin(), permutation.end());
  EXPECT_EQ(permutation, (std::vector<uint32_t>{0, 1, 2, 3}));
  ExpectConsistentTable(twice);

  // More than 65,536 section vertices: no table, a log line, faces kept.
  CShadedMesh wide;
  const uint32_t faces = 21846;  // 65,538 corners, all different
  wide.Init("wide", 3, faces, 0, 0, 3 * faces, 1);
  wide.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)};
  for (uint32_t f = 0; f < faces; ++f) {
    wide.m_FaceIndices[f] = {{0, 1, 2}};
    // The three positions are shared by all faces, but each corner has its own texture coordinate,
    // so no corners merge and the vertex count is three times the face count.
    for (uint32_t c = 0; c < 3; ++c) wide.m_Faces[f].m_Corners[c].m_TexCoord = 3 * f + c;
  }
  wide.m_Faces[0].m_Material = 5;  // marks the first face
  LogCapture log;
  wide.OptimizeForVertexBuffers(faces, false, kNoLimit, 12);
  EXPECT_FALSE(wide.m_SectionTable);
  EXPECT_EQ(wide.m_Flags & meshflags::kSectionTable, 0u);
  EXPECT_TRUE(log.Contains("more than 65536 section vertices"));
  // The mark is still on face 0, so the order of the faces was left alone when the table was given
  // up.
  EXPECT_EQ(wide.m_Faces[0].m_Material, 5u);
  // One face fewer fits exactly: 65,535 vertices.
  wide.m_FaceCount = faces - 1;
  wide.m_Faces.pop_back();
  wide.m_FaceIndices.pop_back();
  wide.OptimizeForVertexBuffers(faces - 1, false, kNoLimit, 12);
  ASSERT_TRUE(wide.m_SectionTable);
  EXPECT_EQ(wide.m_SectionTable->m_Vertices.size(), 3u * (faces - 1));

  // No faces: nothing happens.
  CShadedMesh empty;
  empty.Init("empty", 0, 0, 0, 0, 0, 1);
  empty.OptimizeForVertexBuffers(0, true, kNoLimit, 12);
  EXPECT_FALSE(empty.m_SectionTable);
}

TEST(MeshOptimizer, SectionVerticesReadTheirCorners) {
  CShadedMesh mesh;
  mesh.Init("reads", 3, 1, 0, 0, 2, 1);
  mesh.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(3, 0, 0), C3DVector(0, 3, 0)};
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_TexCoords = {{0.25f, 0.5f}, {1.0f, 2.0f}};
  // Corner 0 takes texture coordinate 1 and the others take 0, and the colours all differ, so a
  // read from the wrong corner gives a visibly wrong value.
  mesh.m_Faces[0].m_Corners[0] = {1, 0, 0x11223344u};
  mesh.m_Faces[0].m_Corners[1] = {0, 0, 0x55667788u};
  mesh.m_Faces[0].m_Corners[2] = {0, 0, 0x99AABBCCu};
  mesh.m_LightGroups = {{0, 0, 3}};
  mesh.m_AllLightNormalCodes = {17};
  mesh.m_DataLayers.resize(4);
  // One face of four-byte elements needs 12 bytes. Filled with 0 to 11, the element of corner c
  // starts with the value 4c.
  mesh.m_DataLayers[3] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindByte, 4, 1);
  for (size_t i = 0; i < 12; ++i) mesh.m_DataLayers[3]->m_Data[i] = uint8_t(i);
  // There is one word per position vertex and not per corner, so the expected value below is 0xA0
  // plus the vertex number.
  mesh.m_WarpWords = {0xA0, 0xA1, 0xA2};
  mesh.OptimizeForVertexBuffers(1, false, kNoLimit, 12);
  ASSERT_EQ(mesh.GetSectionVertexCount(0), 3u);
  C3DVector centre;
  mesh.GetSectionFaceCenter(0, 0, &centre);
  // The x values 0, 3 and 0 add up to 3, which gives 0.9999 and not 1.
  EXPECT_FLOAT_EQ(centre.x, 3.0f * 0.3333f);  // the constant, not a third
  for (uint32_t i = 0; i < 3; ++i) {
    // The optimiser may put the corners in another order, so each section vertex is traced back to
    // its corner before values are compared. With a single face, the remainder by 3 is enough.
    const uint32_t ref = mesh.m_SectionTable->m_Vertices[i];
    const uint32_t corner = ref % 3;
    C3DVector p, n;
    mesh.GetVertexPosition(0, i, &p);
    EXPECT_EQ(p.x, mesh.m_AllPositions[mesh.m_FaceIndices[0].m_Vertices[corner]].x);
    mesh.GetVertexNormal(0, i, &n);
    EXPECT_NEAR(n.Length(), 1.0f, 1e-4f);
    float uv[2];
    ASSERT_TRUE(mesh.GetVertexChannel(0, i, 0, uv));
    EXPECT_EQ(uv[0], corner == 0 ? 1.0f : 0.25f);
    uint32_t colour = 0;
    ASSERT_TRUE(mesh.GetVertexChannel(0, i, 1, &colour));
    EXPECT_EQ(colour, mesh.m_Faces[0].m_Corners[corner].m_Colour);
    uint8_t element[4];
    ASSERT_TRUE(mesh.GetVertexChannel(0, i, 3, element));
    EXPECT_EQ(element[0], 4 * corner);
    EXPECT_FALSE(mesh.GetVertexChannel(0, i, 2, element));  // empty slot
    EXPECT_FALSE(mesh.GetVertexChannel(0, i, 4, element));  // no slot
    uint32_t warp = 1;
    mesh.GetVertexWarp(&warp, 0, i);
    EXPECT_EQ(warp, 0xA0u + mesh.m_FaceIndices[0].m_Vertices[corner]);
    uint32_t weights = 9, indices = 9;
    // Both values go in as 9, so a sum of 18 shows that neither was written.
    mesh.GetVertexSkinWeights(0, i, &weights, &indices);  // no skin: untouched
    EXPECT_EQ(weights + indices, 18u);
  }
  uint32_t warp = 1;
  // warp starts at 1, so the 0 checked below must have been written by the call and isn't left
  // over.
  mesh.GetVertexWarp(&warp, 1, 0);  // no such section
  EXPECT_EQ(warp, 0u);
}

TEST(MeshOptimizer, SkinWeightsArePackedIntoPaletteSlotsAndBytes) {
  CShadedMesh mesh;
  mesh.Init("skin", 3, 1, 0, 0, 1, 1);
  mesh.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)};
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  SetSkin(mesh, 6, {{{5, 0.5f}, {2, 0.3f}, {4, 0.2f}}, {{3, 0.0f}}, {}});
  mesh.OptimizeForVertexBuffers(1, false, kNoLimit, 12);
  // The palettes come after the optimiser because they belong to its sections, and before the
  // weight reads because those return slots and not bone numbers.
  mesh.BuildBonePalettes(8);  // palette {2, 3, 4, 5, -1, ...}
  // Results are keyed by position vertex, since the order of the section's vertices is the
  // optimiser's choice while the weights were given per position.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> byVertex;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t ref = mesh.m_SectionTable->m_Vertices[i];
    uint32_t weights = 9, indices = 9;
    mesh.GetVertexSkinWeights(0, i, &weights, &indices);
    byVertex[mesh.m_FaceIndices[ref / 3].m_Vertices[ref % 3]] = {weights, indices};
  }
  // 0.5, 0.3, 0.2 give 127, 76, 51; the missing 1 goes to the last: 52.
  // Bytes 2, 1, 0 in influence order; slots x 3.
  EXPECT_EQ(byVertex[0].first, (127u << 16) | (76u << 8) | 52u);
  // Bone 5 sits in slot 3, bone 2 in slot 0 and bone 4 in slot 2; times 3 these give 9, 0 and 6.
  EXPECT_EQ(byVertex[0].second, (9u << 16) | (0u << 8) | 6u);
  EXPECT_EQ(byVertex[1].first, 0u);  // zero sum: no weights, the index kept
  EXPECT_EQ(byVertex[1].second, 3u << 16);
  EXPECT_EQ(byVertex[2].first, 0u);  // no influences
  EXPECT_EQ(byVertex[2].second, 0u);
}

TEST(MeshOptimizer, TextureClassesMarkTheTree) {
  const auto texture = [](uint32_t cls) {
    auto t = std::make_unique<CTexture>();
    t->SetFlags(cls, 0, 0, false);
    return t.release();
  };
  CShadedMesh root;
  MakeGrid(root, 1, 1, 1.0f, "root");
  root.m_Textures = {texture(0x100)};
  root.m_NumTextures = root.m_MaterialCount = 1;
  root.CopyTexturesToMaterials();
  auto child = std::make_unique<CShadedMesh>();
  MakeGrid(*child, 1, 1, 1.0f, "child");
  child->m_Root = &root;
  child->m_Parent = &root;
  root.m_Children.push_back(child.get());
  // A mesh without faces, to fix the result of the class test when there is nothing to test.
  auto empty = std::make_unique<CShadedMesh>();
  empty->m_Root = &root;
  empty->m_Parent = &root;
  root.m_Children.push_back(empty.get());

  root.ClassifyTextures();
  // Class 0x100 sets none of the three flags on the root.
  EXPECT_EQ(
      root.m_Flags & (meshflags::kFlaggedTexture | meshflags::kTreeFlaggedTexture | meshflags::kAllClass200),
      0u);
  // No face contradicts the condition, so it holds for the empty mesh.
  EXPECT_NE(empty->m_Flags & meshflags::kAllClass200, 0u);  // no faces
  EXPECT_EQ(empty->m_Flags & meshflags::kFlaggedTexture, 0u);

  root.m_Textures[0]->SetFlags(0x300, 0, 0, false);  // sorted class: flagged
  // One face without a material must not upset the pass. The child's other face still uses
  // material 0, which is now flagged.
  child->m_Faces[1].m_Material = 0xFFFFFFFF;
  root.ClassifyTextures();
  EXPECT_NE(root.m_Flags & meshflags::kFlaggedTexture, 0u);
  EXPECT_NE(root.m_Flags & meshflags::kTreeFlaggedTexture, 0u);
  EXPECT_NE(root.m_SourceFlags & 0x10, 0u);
  // The test gives the child no textures, so its flag comes from the root's, through its faces'
  // material numbers.
  EXPECT_NE(child->m_Flags & meshflags::kFlaggedTexture, 0u);
  // Both children are destroyed before the root, so their pointers are dropped first.
  root.m_Children.clear();
}

TEST(MeshOptimizer, DataLayersSampleMatchAndGo) {
  CMeshDataLayer layer(CMeshDataLayer::kKindFloat, 2, 2);
  // Corner A is at (0, 0), B at (1, 0) and C at (0, 1), so a sample inside the triangle returns
  // its own u and v and is easy to check.
  const float elements[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  std::memcpy(layer.m_Data.data(), elements, sizeof(elements));
  float out[2];
  layer.SampleUV(0, 0.5f, 0.25f, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  // Plain weights of 1 and 0.5 would give (1, 0.5). The expected second value of 0 shows that v
  // adds nothing here.
  layer.SampleUV(0, 1.0f, 0.5f, out);  // u = 1 is corner B
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  CMeshDataLayer narrow(CMeshDataLayer::kKindFloat, 1, 1);
  // out still holds (1, 0) from the sample before, so a sum of 0 shows that a layer with one
  // component writes zeros instead of leaving the buffer alone.
  narrow.SampleUV(0, 0.5f, 0.5f, out);
  EXPECT_EQ(out[0] + out[1], 0.0f);
  // A kind of 2 ends up as float, so three components take 3 * 4 = 12 bytes.
  CMeshDataLayer odd(2, 3, 1);
  EXPECT_EQ(odd.m_Kind, CMeshDataLayer::kKindFloat);
  EXPECT_EQ(odd.m_ElementSize, 12u);
  EXPECT_EQ(odd.GetComponentCount(), 3u);
  EXPECT_FALSE(layer.CornersMatch(0, 1, 1, 1));
  // Face 1 starts with another element at this corner, which is why the match above fails.
  // Pointing it at element 1, as face 0 does, makes the two agree.
  layer.m_Faces[1].m_Elements[1] = 1;
  EXPECT_TRUE(layer.CornersMatch(0, 1, 1, 1));

  CShadedMesh root, child;
  for (CShadedMesh* mesh : {&root, &child}) {
    mesh->m_DataLayers.resize(4);
    mesh->m_DataLayers[2] = std::make_unique<CMeshDataLayer>(0, 2, 0);
    mesh->m_DataLayers[3] = std::make_unique<CMeshDataLayer>(0, 2, 0);
  }
  root.m_Children.push_back(&child);
  // The second argument carries the removal on to the children. Slot 3 is still in use, so the
  // list keeps its length and the later layer its number.
  root.RemoveLayer(2, true);  // a null slot in the middle stays
  EXPECT_EQ(root.m_DataLayers.size(), 4u);
  EXPECT_FALSE(child.m_DataLayers[2]);
  // Slots 0 to 2 are already null, so once slot 3 goes the whole list is trailing nulls and
  // shrinks to nothing. The child isn't reached this time and keeps its four slots.
  root.RemoveLayer(3, false);  // trailing null slots go
  EXPECT_TRUE(root.m_DataLayers.empty());
  EXPECT_EQ(child.m_DataLayers.size(), 4u);
  root.m_Children.clear();
}

}  // namespace
