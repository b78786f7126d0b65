// The renderable patch grid: its tree built from a terrain mesh's patch
// block, its sections, their tessellation and its part of the ground cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "render/device/Texture.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The patch block of a terrain mesh of nx x ny patches of 8 m sharing one
// lattice of (3 nx + 1) x (3 ny + 1) control points on the surface z = h(x,
// y). A leaf takes its column c from column 3 - c of the record's window,
// so the mesh's columns run along -x for the ground to face up.
template <class Height>
CPatchLodData PlaneBlock(int nx, int ny, Height h) {
  CPatchLodData data;
  const int stride = 3 * nx + 1;
  for (int j = 0; j <= 3 * ny; ++j)
    for (int i = 0; i < stride; ++i) {
      PatchLodControlPoint p;
      p.m_Position[0] = 8.0f * float(stride - 1 - i) / 3.0f;
      p.m_Position[1] = 8.0f * float(j) / 3.0f;
      p.m_Position[2] = h(p.m_Position[0], p.m_Position[1]);
      p.m_U = float(i);
      p.m_V = float(j);
      data.m_ControlPoints.push_back(p);
    }
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      PatchRecord record;
      record.m_FirstControlPoint = uint32_t(3 * y * stride + 3 * x);
      record.m_RowStride = uint16_t(stride);
      data.m_Patches.push_back(record);
    }
  return data;
}

// Writes the block as a mesh file and reads it back through the mesh reader.
std::unique_ptr<CShadedMesh> LoadPatchMesh(const CPatchLodData& block, const char* name) {
  std::vector<uint8_t> bytes;
  block.Write(bytes);
  vntest::WritePatchMeshFile(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  auto mesh = std::make_unique<CShadedMesh>();
  EXPECT_TRUE(mesh->Load(name, nullptr, 0, false, false, false));
  EXPECT_NE(mesh->m_PatchData, nullptr);
  return mesh;
}

std::unique_ptr<CRenderablePatchGrid> DefaultGrid() {
  return std::make_unique<CRenderablePatchGrid>(80, 0, 512, 289, 256, 256);
}

auto Slope = [](float x, float y) { return 2.0f + 0.25f * x - 0.125f * y; };

TEST(PatchGridMesh, AMeshOfLoosePatchesBuildsALinkedGroundOnItsSurface) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  std::unique_ptr<CShadedMesh> mesh = LoadPatchMesh(PlaneBlock(3, 2, Slope), "slope.mesh");
  auto grid = DefaultGrid();
  grid->BuildPatchTree(mesh.get());
  ASSERT_NE(grid->GetRoot(), nullptr);
  ASSERT_EQ(grid->GetPatchList().size(), 6u);
  for (const char* line :
       {"Computing initial bounds: ", "Initializing leaf data: ", "Building initial tree from leafs: ",
        "Recomputing bounds 1: ", "Fixing leaf connectivity: ", "Rebuilding as balanced tree: "})
    EXPECT_TRUE(log.Contains(line)) << line;
  const CBox& box = grid->GetBounds();
  EXPECT_NEAR(box.min.x, 0.0f, 1e-4f);
  EXPECT_NEAR(box.max.x, 24.0f, 1e-4f);
  EXPECT_NEAR(box.max.y, 16.0f, 1e-4f);
  // The ground lies on the plane everywhere inside, at levels 0 and 2.
  const float probes[][2] = {{1, 1}, {12, 8}, {23, 15}, {8, 8}, {17.5f, 3.25f}};
  for (const auto& xy : probes)
    for (int level : {0, 2}) {
      C3DVector point, normal;
      ASSERT_TRUE(grid->GetGroundPointAndNormal(xy[0], xy[1], point, normal, level)) << xy[0] << "," << xy[1];
      EXPECT_NEAR(point.z, Slope(point.x, point.y), 1e-3f) << xy[0] << "," << xy[1] << " level " << level;
      EXPECT_NEAR(normal.z, 1.0f / std::sqrt(1.0f + 0.0625f + 0.015625f), 1e-3f);
    }
  // Neighbours are linked across the shared edges: 7 inner edges, each seen
  // from both sides.
  int links = 0;
  for (const CRenderablePatchSquare* patch : grid->GetPatchList())
    for (const CPatchSquare* n : patch->m_Neighbours) links += n != nullptr ? 1 : 0;
  EXPECT_EQ(links, 14);
}

TEST(PatchGridMesh, MaterialsMapToGroundTypesAndBrokenInputBuildsNothingWrong) {
  vntest::ScopedTempDir dir;
  CPatchLodData block = PlaneBlock(2, 1, Slope);
  block.m_Materials.resize(2);
  block.m_Materials[0].m_Materials[0] = 1;  // a texture of material type 7
  block.m_Materials[1].m_Materials[0] = 9;  // beyond the texture list
  block.m_Patches[0].m_Material = 0;
  block.m_Patches[1].m_Material = 1;
  std::unique_ptr<CShadedMesh> mesh = LoadPatchMesh(block, "materials.mesh");
  CTexture plain, typed;
  typed.SetFlagWord(0x07000000u);
  mesh->m_Textures = {&plain, &typed};
  auto grid = DefaultGrid();
  for (int32_t material : {3, 7, 7}) {
    auto type = std::make_unique<CGroundType>();
    type->materialType = material;
    grid->AddGroundType(std::move(type));
  }
  {
    vntest::LogCapture log;
    grid->BuildPatchTree(mesh.get());
    EXPECT_TRUE(log.Contains("Unmapped patches found.\n"));
  }
  ASSERT_EQ(grid->GetPatchList().size(), 2u);
  std::vector<int32_t> types;
  for (const CRenderablePatchSquare* patch : grid->GetPatchList()) types.push_back(patch->GetGroundType());
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int32_t>{0, 1})) << "the first type of material 7, and 0 when unmapped";

  // A mesh without patches leaves the grid's terrain as it was.
  CShadedMesh empty;
  grid->BuildPatchTree(&empty);
  EXPECT_EQ(grid->GetPatchList().size(), 2u);
  // A patch whose window reaches past the points is left out.
  CShadedMesh cut;
  cut.m_PatchData = std::make_unique<CPatchLodData>(PlaneBlock(2, 1, Slope));
  cut.m_PatchData->m_Patches[1].m_FirstControlPoint = 5;
  grid->BuildPatchTree(&cut);
  EXPECT_EQ(grid->GetPatchList().size(), 1u);
  mesh->m_Textures.clear();  // the fixture's own
}

// A grid of the given budgets over an nx x ny mesh terrain of 8 m patches
// whose control points lie on a bumpy surface.
std::unique_ptr<CRenderablePatchGrid> Sectioned(uint32_t sections, uint32_t faces, uint32_t verts, int nx,
                                                int ny) {
  auto grid = std::make_unique<CRenderablePatchGrid>(sections, 0, faces, verts, 256, 256);
  CShadedMesh mesh;
  mesh.m_PatchData = std::make_unique<CPatchLodData>(PlaneBlock(
      nx, ny, [](float x, float y) { return 3.0f * std::sin(x * 0.2f) + 2.0f * std::cos(y * 0.15f); }));
  grid->BuildPatchTree(&mesh);
  return grid;
}

CCamera CameraAt(float x, float y, float z) {
  CCamera camera;
  camera.m_Orientation.position.Set(x, y, z);
  return camera;
}

TEST(PatchGridSections, TheKeysMakeEverySectionOnceAndKeepIndexesIn16Bits) {
  CRenderablePatchGrid hd(80, 2, 512, 289, 256, 512);
  ASSERT_EQ(hd.GetSections().size(), 80u);
  const std::vector<CPatchSectionRecord>& sections = hd.GetSections();
  EXPECT_EQ(sections[0].m_TextureSize, 512u);
  EXPECT_EQ(sections[1].m_TextureSize, 512u);
  EXPECT_EQ(sections[2].m_TextureSize, 256u);
  EXPECT_EQ(sections[79].m_Faces.size(), 512u);
  EXPECT_EQ(sections[79].m_Vertices.size(), 289u);
  EXPECT_EQ(sections[79].m_Faces[0].m_End, 65535);
  EXPECT_EQ(sections[79].m_Vertices[0].m_Patch, 0xFFFFFFFFu);
  EXPECT_EQ(hd.GetSectionFirstVertex(3), 3u * 289u);
  EXPECT_EQ(hd.GetSectionFirstFace(3), 3u * 512u);

  vntest::LogCapture log;
  CRenderablePatchGrid wide(300, 0, 512, 289, 256, 256);
  EXPECT_EQ(wide.GetSections().size(), 226u) << "226 x 289 is the most below 65,536";
  EXPECT_TRUE(log.Contains("pass 16-bit indexes"));
}

TEST(PatchGridSections, LevelsFollowTheBudgetsAndNeighboursShareTheCoarserEdge) {
  {
    auto one = Sectioned(80, 512, 289, 1, 1);
    one->PrepareFrame(nullptr, CameraAt(4, 4, 30), nullptr, 0.0f);
    const CPatchSectionRecord& section = one->GetSections()[0];
    ASSERT_NE(section.m_Node, nullptr);
    EXPECT_EQ(section.m_Level, 12u) << "the budget would allow 16";
    EXPECT_EQ(section.m_VerticesUsed, 169u);
    EXPECT_EQ(section.m_FacesUsed, 288u);
    float uv[2];
    EXPECT_TRUE(one->GetVertexUV(0, 0, 0, uv));
    EXPECT_FALSE(one->GetVertexUV(0, 0, 1, uv));
  }
  {
    // 18 x 18 patches have 361 distinct corners: no level fits one section.
    vntest::LogCapture log;
    auto big = Sectioned(1, 512, 289, 18, 18);
    big->PrepareFrame(nullptr, CameraAt(0, 0, 30), nullptr, 0.0f);
    EXPECT_EQ(big->GetSections()[0].m_Level, 0u);
    EXPECT_EQ(big->GetSections()[0].m_FacesUsed, 0u);
    EXPECT_TRUE(log.Contains("Not Enough Buffer Space to Tesselate All Patches!\n"));
    EXPECT_TRUE(log.Contains(
        "NumPatches: 324, SharedEdges: 612, SharedCorners: 289, MinVerts: 361, MinFaces: 648!\n"));
  }
  // Seven sections over 8 x 8 patches: the root's four quarters, the nearest
  // split again: three quarters of 16 patches at level 4 and four blocks of
  // four at level 7 (a 2 x 2 block counts no shared corners).
  auto grid = Sectioned(7, 512, 289, 8, 8);
  grid->PrepareFrame(nullptr, CameraAt(1, 1, 10), nullptr, 0.0f);
  std::map<uint32_t, int> levels;
  for (const CPatchSectionRecord& section : grid->GetSections()) {
    ASSERT_NE(section.m_Node, nullptr);
    EXPECT_GT(section.m_FacesUsed, 0u);
    ++levels[section.m_Level];
  }
  EXPECT_EQ(levels, (std::map<uint32_t, int>{{4, 3}, {7, 4}}));
  // Along a border between sections the coarser count wins on both sides.
  struct Case {
    int own, other, shared;
  } cases[] = {{7, 4, 4}, {4, 7, 4}, {8, 4, 4}, {4, 8, 4}, {8, 8, 8}, {12, 3, 3}};
  CRenderablePatchSquare* a = nullptr;
  int side = -1;
  for (CRenderablePatchSquare* patch : grid->GetPatchList())
    for (int k = 0; k < 4 && a == nullptr; ++k) {
      const CPatchSquare* n = patch->m_Neighbours[k];
      if (n != nullptr && n->GetSectionIndex() != patch->GetSectionIndex()) a = patch, side = k;
    }
  ASSERT_NE(a, nullptr);
  auto* b = static_cast<CRenderablePatchSquare*>(a->m_Neighbours[side]);
  EXPECT_EQ(a->m_EdgeState.edges[side], 4) << "as tessellated";
  const int32_t keep[4] = {a->m_TessellationU, a->m_TessellationV, b->m_TessellationU, b->m_TessellationV};
  for (const Case& c : cases) {
    a->m_TessellationU = a->m_TessellationV = c.own;
    b->m_TessellationU = b->m_TessellationV = c.other;
    CPatchLodState state;
    a->GetEdgeTessellation(state);
    EXPECT_EQ(state.edges[side], c.shared) << c.own << " against " << c.other;
  }
  a->m_TessellationU = keep[0], a->m_TessellationV = keep[1], b->m_TessellationU = keep[2],
  b->m_TessellationV = keep[3];
}

// Every edge of the drawn triangles inside the terrain's outline belongs to
// exactly two triangles, matched by position: no crack and no T-junction
// between patches or sections.
void ExpectWatertight(const CRenderablePatchGrid& grid) {
  const CBox box = grid.GetBounds();
  using Key = std::tuple<long, long, long>;
  auto key = [](const C3DVector& p) {
    return Key(std::lround(p.x * 1000.0f), std::lround(p.y * 1000.0f), std::lround(p.z * 1000.0f));
  };
  std::map<std::pair<Key, Key>, int> edges;
  std::map<std::pair<Key, Key>, std::pair<C3DVector, C3DVector>> where;
  uint32_t triangles = 0;
  for (uint32_t s = 0; s < grid.GetSectionCount(); ++s)
    for (uint32_t f = 0; f < grid.GetSectionFaceCount(s); ++f) {
      uint16_t v[3];
      grid.GetSectionTriangle(s, f, v);
      C3DVector p[3];
      for (int k = 0; k < 3; ++k) {
        ASSERT_GE(v[k], grid.GetSectionFirstVertex(s));
        ASSERT_LT(v[k] - grid.GetSectionFirstVertex(s), grid.GetSectionVertexCount(s));
        grid.GetVertexPosition(s, v[k] - grid.GetSectionFirstVertex(s), &p[k]);
      }
      ++triangles;
      for (int k = 0; k < 3; ++k) {
        Key a = key(p[k]), b = key(p[(k + 1) % 3]);
        if (b < a) std::swap(a, b);
        ++edges[{a, b}];
        where[{a, b}] = {p[k], p[(k + 1) % 3]};
      }
    }
  EXPECT_GT(triangles, 0u);
  auto onOutline = [&](const C3DVector& a, const C3DVector& b) {
    auto same = [](float x, float y) { return std::fabs(x - y) < 1e-3f; };
    return (same(a.x, box.min.x) && same(b.x, box.min.x)) || (same(a.x, box.max.x) && same(b.x, box.max.x)) ||
           (same(a.y, box.min.y) && same(b.y, box.min.y)) || (same(a.y, box.max.y) && same(b.y, box.max.y));
  };
  int open = 0;
  for (const auto& [edge, count] : edges) {
    const auto& [a, b] = where[edge];
    if (onOutline(a, b)) continue;
    if (count != 2 && ++open <= 3)
      ADD_FAILURE() << "edge (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ") in " << count
                    << " triangles";
  }
  EXPECT_EQ(open, 0);
}

// A leaf ranks by its priority negated: it sinks below every inner node, so
// the ranking opens every inner node it has room for before a leaf stops it.
// With room for all 16 patches of a 4 x 4 terrain every patch is ranked,
// the one under the camera first, and each gets a section of its own.
TEST(PatchGridSections, LeavesRankBelowInnerNodesSoEveryNodeWithRoomIsOpened) {
  auto grid = Sectioned(20, 512, 289, 4, 4);
  const CCamera camera = CameraAt(4, 4, 6);
  const CPatchNode* root = grid->GetRoot();
  ASSERT_NE(root, nullptr);
  const CPatchChild* quarter = root->m_Children[0];
  ASSERT_NE(quarter, nullptr);
  ASSERT_FALSE(quarter->IsLeaf());
  const CPatchChild* leaf = grid->GetPatch(0, 0);
  ASSERT_TRUE(leaf != nullptr && leaf->IsLeaf());
  EXPECT_GT(grid->GetNodePriority(camera, nullptr, quarter), 0.0f);
  EXPECT_LT(grid->GetNodePriority(camera, nullptr, leaf), 0.0f);

  std::vector<CPatchChild*> ranked;
  const float largest = grid->RankSectionNodes(-1.0f, 16, false, camera, ranked, true);
  ASSERT_EQ(ranked.size(), 16u);
  for (const CPatchChild* node : ranked) EXPECT_TRUE(node->IsLeaf());
  EXPECT_EQ(ranked[0], leaf) << "the patch under the camera ranks first";
  EXPECT_FLOAT_EQ(largest, -grid->GetNodePriority(camera, nullptr, leaf));

  grid->PrepareFrame(nullptr, camera, nullptr, 0.0f);
  size_t used = 0;
  for (const CPatchSectionRecord& section : grid->GetSections()) {
    if (section.m_Node == nullptr) continue;
    ++used;
    EXPECT_TRUE(section.m_Node->IsLeaf());
  }
  EXPECT_EQ(used, 16u);
}

TEST(PatchGridSections, SectionsOfDifferentLevelsMeetWithoutCracks) {
  auto grid = Sectioned(7, 512, 289, 8, 8);
  grid->PrepareFrame(nullptr, CameraAt(1, 1, 10), nullptr, 0.0f);
  ExpectWatertight(*grid);
  // The camera moves to the far corner: other nodes become the small ones.
  grid->PrepareFrame(nullptr, CameraAt(63, 63, 10), nullptr, 0.1f);
  ExpectWatertight(*grid);
  auto many = Sectioned(20, 512, 289, 8, 8);
  many->PrepareFrame(nullptr, CameraAt(20, 30, 6), nullptr, 0.0f);
  ExpectWatertight(*many);
}

TEST(PatchGridSections, TheIncrementalChoiceSplitsIntoEverySectionAndKeepsThemWhole) {
  auto grid = Sectioned(7, 512, 289, 8, 8);
  grid->ResetSections();
  grid->SetIncrementalSelection(true);
  // Frame 1 splits the root into its quarters and the best quarter again;
  // frames up to 8 (the first merge attempt) keep a whole, crack-free cover.
  for (int frame = 1; frame <= 9; ++frame) {
    const float x = frame < 5 ? 1.0f : 63.0f;
    grid->PrepareFrame(nullptr, CameraAt(x, x, 10), nullptr, float(frame));
    int32_t covered = 0;
    for (const CPatchSectionRecord& section : grid->GetSections()) {
      ASSERT_NE(section.m_Node, nullptr) << "frame " << frame;
      covered += section.m_Node->GetLeafCount();
      EXPECT_EQ(section.m_Node->m_SectionIndex, uint16_t(&section - grid->GetSections().data()));
    }
    EXPECT_EQ(covered, 64) << "frame " << frame;
    ExpectWatertight(*grid);
  }
  // The merge at frame 7 gave the blocks near the old view back to their
  // quarter, and the freed sections went to the new view's corner.
  auto sectionLeavesAt = [&](float x, float y) {
    for (const CRenderablePatchSquare* patch : grid->GetPatchList()) {
      const CBox& b = patch->GetBounds();
      if (x >= b.min.x && x <= b.max.x && y >= b.min.y && y <= b.max.y)
        return grid->GetSections()[patch->GetSectionIndex()].m_Node->GetLeafCount();
    }
    return -1;
  };
  EXPECT_EQ(sectionLeavesAt(1, 1), 16);
  EXPECT_EQ(sectionLeavesAt(63, 63), 4);
  const std::vector<CPatchSectionRecord>& sections = grid->GetSections();
  const float before = sections[0].m_RebuildTime;
  grid->PrepareFrame(nullptr, CameraAt(63, 63, 10), nullptr, 10.0f);
  EXPECT_EQ(sections[0].m_RebuildTime, before) << "an unchanged cover is not re-made";
}

TEST(PatchGridSections, OnlyChangedOrDirtySectionsAreRemade) {
  auto grid = Sectioned(7, 512, 289, 8, 8);
  grid->PrepareFrame(nullptr, CameraAt(1, 1, 10), nullptr, 1.0f);
  auto rebuilt = [&] {
    std::vector<float> times;
    for (const CPatchSectionRecord& section : grid->GetSections()) times.push_back(section.m_RebuildTime);
    return times;
  };
  EXPECT_EQ(rebuilt(), std::vector<float>(7, 1.0f));
  grid->PrepareFrame(nullptr, CameraAt(1, 1, 10), nullptr, 2.0f);
  EXPECT_EQ(rebuilt(), std::vector<float>(7, 1.0f)) << "the same view re-makes nothing";
  // A patch whose ground must be redrawn makes its section lose and regain
  // its node.
  CRenderablePatchSquare* patch = grid->GetPatchList()[0];
  const uint16_t section = patch->GetSectionIndex();
  ASSERT_LT(section, 7u);
  patch->SetRedraw(true);
  grid->PrepareFrame(nullptr, CameraAt(1, 1, 10), nullptr, 3.0f);
  int remade = 0;
  for (const CPatchSectionRecord& record : grid->GetSections())
    remade += record.m_RebuildTime == 3.0f ? 1 : 0;
  EXPECT_EQ(remade, 1);
  ASSERT_LT(patch->GetSectionIndex(), 7u);
  EXPECT_EQ(grid->GetSections()[patch->GetSectionIndex()].m_RebuildTime, 3.0f);
  ExpectWatertight(*grid);
  // Every section with faces is visible without a visibility query.
  for (uint32_t s = 0; s < 7; ++s) EXPECT_TRUE(grid->IsSectionDrawn(s));
}

TEST(PatchGridCache, TheRecordAlwaysCarriesAReaderAndUnknownGroundTypesReadAsZero) {
  vntest::ScopedTempDir dir;
  auto grid = Sectioned(7, 512, 289, 2, 2);
  grid->GetGroundTypeTable().assign(3, 1);
  grid->GetPatchList()[1]->SetGroundType(2, false);
  grid->GetPatchList()[2]->SetGroundType(1, false);
  EXPECT_EQ(grid->GetDecorationReader(), nullptr);
  std::FILE* file = std::fopen("cache.bin", "wb");
  ASSERT_TRUE(grid->SerializeTerrain(file, true));
  std::fclose(file);
  EXPECT_NE(grid->GetDecorationReader(), nullptr) << "written with a reader";

  auto read = std::make_unique<CRenderablePatchGrid>(7, 0, 512, 289, 256, 256);
  read->GetGroundTypeTable().assign(2, 1);  // type 2 no longer exists
  vntest::LogCapture log;
  file = std::fopen("cache.bin", "rb");
  ASSERT_TRUE(read->SerializeTerrain(file, false));
  std::fclose(file);
  ASSERT_EQ(read->GetPatchList().size(), 4u);
  EXPECT_EQ(read->GetPatchList()[1]->GetGroundType(), 0);
  EXPECT_EQ(read->GetPatchList()[2]->GetGroundType(), 1);
  EXPECT_TRUE(log.Contains("ground type 2 of 2"));
  EXPECT_EQ(read->GetSections()[0].m_Node, read->GetRoot()) << "a loaded tree starts as section 0";
}

TEST(PatchGridLayers, GroundWithNoExtentOrOverflowingDimensionsIsRefusedWithALine) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    float dimensions[3];
    bool builds;
  };
  const Case cases[] = {
      {{64, 32, 10}, true},   {{64, 32, 0}, true},      {{64, 32, -5}, true},      {{0, 32, 10}, false},
      {{64, 0, 10}, false},   {{-64, 32, 10}, false},   {{nan, 32, 10}, false},    {{64, inf, 10}, false},
      {{64, 32, nan}, false}, {{3e38f, 32, 10}, false}, {{64, 32, -3e38f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dimensions[0] << ", " << c.dimensions[1] << ", " << c.dimensions[2]);
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), 1.0f, 0, 0);
    const float good[3] = {16, 16, 1};
    grid.BuildPatchTreeFromLayers(nullptr, good, 2, 2);
    ASSERT_EQ(grid.GetPatchList().size(), 4u);
    vntest::LogCapture log;
    grid.BuildPatchTreeFromLayers(nullptr, c.dimensions, 4, 4);
    EXPECT_EQ(grid.GetPatchList().size(), c.builds ? 16u : 0u) << "the old terrain goes either way";
    EXPECT_EQ(log.Contains("are not usable; no terrain built"), !c.builds);
  }
}

}  // namespace

// The sections are drawn nearest the prepared camera first, visible ones
// before the rest, each once.
TEST(PatchGridSections, SectionsDrawNearestTheCameraFirst) {
  auto grid = Sectioned(7, 512, 289, 8, 8);
  const C3DVector middle = (GetPatchGridRootBox(grid.get()).min + GetPatchGridRootBox(grid.get()).max) * 0.5f;
  for (const float side : {-1.0f, 1.0f}) {
    CCamera camera = CameraAt(middle.x + side * 200.0f, middle.y + side * 30.0f, 40.0f);
    camera.m_Orientation.LookAtWithUp(middle, C3DVector(0, 0, 1));
    grid->PrepareFrame(nullptr, camera, nullptr, 0.0f);
    const uint32_t count = grid->GetSectionCount();
    std::vector<uint32_t> order;
    std::vector<float> depths;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t s = grid->GetSectionId(i);
      order.push_back(s);
      const CPatchChild* node = grid->GetSections()[s].m_Node;
      ASSERT_NE(node, nullptr);
      depths.push_back(((node->GetBox().min + node->GetBox().max) * 0.5f - camera.m_Orientation.position)
                           .Dot(camera.m_Orientation.rows[0]));
    }
    EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end())) << "from side " << side;
    std::sort(order.begin(), order.end());
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
    EXPECT_LT(depths.front(), depths.back());
  }
}

// Whether the ground fills a view: every corner ray from above the ground
// and over the map reaches the ground's floor inside the map before the far
// plane.
TEST(PatchGridQueries, TheGroundFillsAViewLookingDownOverTheMapOnly) {
  const CBox ground(C3DVector(0, 0, 0), C3DVector(1024, 1024, 100));
  struct Case {
    const char* what;
    C3DVector eye, target;
    float far;
    bool orthographic, fills;
  } cases[] = {
      {"looking down over the middle", {512, 400, 400}, {512, 600, 0}, 2000, false, true},
      {"towards the horizon", {512, 400, 400}, {512, 1400, 380}, 2000, false, false},
      {"over the edge, looking out", {512, 950, 400}, {512, 1200, 0}, 2000, false, false},
      {"from beside the map", {-50, 512, 400}, {200, 512, 0}, 2000, false, false},
      {"below the highest ground", {512, 400, 90}, {512, 450, 0}, 2000, false, false},
      {"a far plane short of the floor", {512, 400, 400}, {512, 600, 0}, 300, false, false},
      {"orthographic", {512, 400, 400}, {512, 600, 0}, 2000, true, false},
  };
  for (const Case& c : cases) {
    CCamera camera;
    camera.SetFov(1.0f);
    camera.m_Far = c.far;
    camera.SetOrthographic(c.orthographic);
    camera.m_Orientation.position = c.eye;
    camera.m_Orientation.LookAtWithUp(c.target, C3DVector(0, 0, 1));
    EXPECT_EQ(GroundFillsView(camera, ground), c.fills) << c.what;
  }
  CCamera down;
  down.SetFov(1.0f);
  down.m_Orientation.position = C3DVector(512, 400, 400);
  down.m_Orientation.LookAtWithUp(C3DVector(512, 600, 0), C3DVector(0, 0, 1));
  EXPECT_FALSE(GroundFillsView(down, CBox())) << "no ground";
}
