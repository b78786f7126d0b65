// The static faces of a level in its octree: polygons per face or sections of
// 128 faces through the shared slot cache, built over a stand-in node whose
// faces the test lays out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/materials/MaterialType.h"
#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/SectionCacheSlot.h"
#include "physics/TerrainCollisionSection.h"
#include "physics/TerrainCollisionSet.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"

using namespace vntest;

namespace {

// A node of the stand-in scene: its faces with their material words, its
// children, and the alpha every texel of its texture has.
struct FakeNode {
  std::string name = "node";
  bool dynamic = false;
  // The top byte of materialFlags is the material's index and the lower bits are flags: 7u << 24
  // is material 7 with no flag set.
  struct Face {
    C3DVector corners[3];
    bool hasMaterial = false;
    uint32_t materialFlags = 0;
    uint32_t textureFlags = 0;
  };
  std::vector<Face> faces;
  // The children are not owned; they have to live as long as the walk over their parent.
  std::vector<FakeNode*> children;
  // Answers both for the corner alpha of a face and for the alpha of its colour at a point.
  uint8_t texelAlpha = 255;
  // Patches: flat squares of one metre along x at height z, each with the
  // node's patch material words.
  uint32_t patches = 0;
  float patchZ = 0.0f;
  bool partial = false;
  // The patch hook copies this for each patch and then replaces the box.
  CollisionPatch patchData;
};

// A FakeNode is no CXFormNode. The pointer only travels under that type and is cast back inside
// the hooks, so the fake hooks must be installed before a fake node is handed to the collision
// code.
FakeNode* Fake(CXFormNode* node) {
  return reinterpret_cast<FakeNode*>(node);
}
CXFormNode* AsNode(FakeNode& node) {
  return reinterpret_cast<CXFormNode*>(&node);
}

// The hooks capture nothing and read the node they are given, so one set serves all the fake
// nodes, and a change to a node shows at the next call.
CollisionNodeHooks FakeHooks() {
  CollisionNodeHooks hooks;
  hooks.nodeName = [](CXFormNode* n) { return Fake(n)->name.c_str(); };
  hooks.childCount = [](CXFormNode* n) { return uint32_t(Fake(n)->children.size()); };
  hooks.child = [](CXFormNode* n, uint32_t i) { return AsNode(*Fake(n)->children[i]); };
  hooks.isDynamic = [](CXFormNode* n) { return Fake(n)->dynamic; };
  hooks.faceCount = [](CXFormNode* n) { return uint32_t(Fake(n)->faces.size()); };
  hooks.face = [](CXFormNode* n, uint32_t i, CollisionFace& out) {
    // The checked access throws on an index past the list, so an overrun fails the test instead of
    // reading stray memory.
    const FakeNode::Face& f = Fake(n)->faces.at(i);
    for (int c = 0; c < 3; ++c) out.corners[c] = f.corners[c];
    const C3DVector cross = CrossProduct(f.corners[1] - f.corners[0], f.corners[2] - f.corners[0]);
    // Collinear corners give a zero cross product, which cannot be normalised; such a face reports
    // a zero normal.
    out.normal = cross.LengthSquared() > 0.0f ? Normalized(cross) : C3DVector(0, 0, 0);
    out.hasMaterial = f.hasMaterial;
    out.materialFlags = f.materialFlags;
    out.textureFlags = f.textureFlags;
    out.cornerAlpha = Fake(n)->texelAlpha;
    return true;
  };
  // The face and the position are ignored: the colour is a fixed grey under the node's alpha, so
  // alpha 100 gives 0x64808080.
  hooks.faceColour = [](CXFormNode* n, uint32_t, float, float) {
    return (uint32_t(Fake(n)->texelAlpha) << 24) | 0x00808080u;
  };
  hooks.patchCount = [](CXFormNode* n) { return Fake(n)->patches; };
  hooks.partialRender = [](CXFormNode* n) { return Fake(n)->partial; };
  hooks.patch = [](CXFormNode* n, uint32_t i, CollisionPatch& out) {
    const FakeNode& node = *Fake(n);
    // The copy has to come before the box, which it would otherwise overwrite.
    out = node.patchData;
    out.box = CBox(C3DVector(float(i), 0, node.patchZ), C3DVector(float(i) + 1, 1, node.patchZ));
    // An index past the count answers false, though the output has been filled by then.
    return i < node.patches;
  };
  // Fills grid * grid points row by row, with the last row and column on the far edges. The grid
  // needs at least 2 points a side, because the step is 1 / (grid - 1): with 5 points, column 2 of
  // patch 3 lies at x = 3 + 2 / 4 = 3.5.
  hooks.patchSurface = [](CXFormNode* n, uint32_t i, uint32_t grid, C3DVector* out) {
    for (uint32_t r = 0; r < grid; ++r)
      for (uint32_t c = 0; c < grid; ++c)
        out[r * grid + c] =
            C3DVector(float(i) + float(c) / float(grid - 1), float(r) / float(grid - 1), Fake(n)->patchZ);
    return true;
  };
  return hooks;
}

// Upward-facing unit triangles in a row along x, one per metre, at height z.
void AddFloor(FakeNode& node, uint32_t count, float z = 0.0f) {
  for (uint32_t i = 0; i < count; ++i) {
    // x starts at 0 again on every call, so a second call with another z stacks its faces over the
    // first ones while their indices run on.
    const float x = float(i);
    node.faces.push_back({{C3DVector(x, 0, z), C3DVector(x + 1, 0, z), C3DVector(x, 1, z)}});
  }
}

// A vertical ray 20 metres long by default, so a hit at height z has t = (10 - z) / 20: 0.5 at z 0
// and 0.25 at z 5. A floor face covers just the half of its square metre next to its first corner,
// which is why the tests aim at offsets such as 0.2, 0.2.
RayInfo Down(float x, float y, float top = 10.0f, float bottom = -10.0f) {
  return RayInfo(C3DVector(x, y, top), C3DVector(x, y, bottom));
}

class TerrainCollision : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are shared by the whole process, so the former ones are kept and put back in
    // TearDown.
    m_Saved = GetCollisionNodeHooks();
    SetCollisionNodeHooks(FakeHooks());
    // Long enough in x for the longest floor put into the octree, 300 metres.
    m_Octree.Init(CBox(C3DVector(-100, -100, -100), C3DVector(1200, 1200, 100)));
  }
  void TearDown() override {
    // The set goes first, while the octree and the fake hooks are still there. The nodes were
    // locals of the test body and are gone by now, so nothing that runs here may read one.
    m_Set.reset();
    SetCollisionNodeHooks(m_Saved);
  }
  // Created on first use, so tests that work with single polygons, sections or a set of their own
  // never make one. It is declared after the octree and so cannot outlive it.
  CTerrainCollisionSet& Set() {
    if (!m_Set) m_Set = std::make_unique<CTerrainCollisionSet>();
    return *m_Set;
  }

  CollisionNodeHooks m_Saved;
  COctree m_Octree;
  std::unique_ptr<CTerrainCollisionSet> m_Set;
};

TEST_F(TerrainCollision, SectionsCoverTheFacesInRunsOf128) {
  FakeNode node;
  AddFloor(node, 300);
  // The three switches at the end are the draw mark, sections instead of one polygon per face, and
  // whether moving nodes are forced in.
  BuildTerrainCollisionFromNode(Set(), &m_Octree, AsNode(node), nullptr, nullptr, true, true, false);
  const auto& sections = Set().GetSections();
  ASSERT_EQ(sections.size(), 3u);
  // 300 faces split into 128 + 128 + 44; the last section takes the remainder.
  const uint32_t counts[3] = {128, 128, 44};
  for (size_t s = 0; s < 3; ++s) {
    const CTerrainCollisionSection& section = *sections[s];
    EXPECT_EQ(section.GetFaceCount(), counts[s]);
    EXPECT_EQ(section.GetFirstFace(), s * 128);
    // A container in the octree, added as static, holding no slot once built.
    EXPECT_EQ(section.GetFlags() & (kBoundedContainer | kCollisionAdded | kBoundedRegistered),
              kBoundedContainer | kCollisionAdded | kBoundedRegistered);
    EXPECT_EQ(section.GetSlot(), -1);
    // With one face per metre the bounds in x read as face numbers: section 2 runs from 256 to
    // 300.
    EXPECT_FLOAT_EQ(section.GetBounds().min.x, float(s * 128));
    EXPECT_FLOAT_EQ(section.GetBounds().max.x, float(s * 128 + counts[s]));
  }
  // The set itself holds no polygons in this mode; those the queries return come from the
  // sections' slots.
  EXPECT_EQ(Set().GetPolygonCount(), 0u);

  // The octree's walks reach the faces through the sections.
  BoundedObjectList all;
  m_Octree.CollectAll(&all, kTerrainPolygonClass, false);
  EXPECT_EQ(all.size(), 300u);
  BoundedObjectList near;
  // The box straddles x = 128, where section 0 ends and section 1 begins, so the two faces come
  // from different sections.
  m_Octree.QueryBox(CBox(C3DVector(127.5f, 0.1f, -1), C3DVector(128.5f, 0.2f, 1)), &near, 0, 0);
  ASSERT_EQ(near.size(), 2u);
  std::vector<int32_t> faces;
  for (CBoundedObject* object : near) faces.push_back(static_cast<CTerrainPolygon*>(object)->GetFaceIndex());
  // The order in which the walk finds the faces does not matter, so they are sorted before
  // comparing.
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<int32_t>{127, 128}));
}

TEST_F(TerrainCollision, PolygonsPerFaceLeaveOutADegenerateFace) {
  FakeNode node;
  AddFloor(node, 3);
  // Face 1 with collinear corners.
  node.faces[1].corners[2] = C3DVector(3.0f, 0, 0);
  LogCapture log;
  BoundedObjectList out;
  BuildTerrainCollisionFromNode(Set(), &m_Octree, AsNode(node), &out, nullptr, true, false, false);
  EXPECT_TRUE(log.Contains("Degenerate Polygon at Face 1\n"));
  EXPECT_FALSE(log.Contains("at Face 0"));
  ASSERT_EQ(out.size(), 2u);
  BoundedObjectList all;
  m_Octree.CollectAll(&all, 0, false);
  ASSERT_EQ(all.size(), 2u);
  for (CBoundedObject* object : all) {
    const auto* polygon = dynamic_cast<CTerrainPolygon*>(object);
    ASSERT_NE(polygon, nullptr);
    // The surviving polygons keep the face numbers of the node, 0 and 2; they are not renumbered
    // around the gap.
    EXPECT_NE(polygon->GetFaceIndex(), 1);
    EXPECT_EQ(polygon->GetFlags() & (kCollisionAdded | kBoundedDrawFlag400 | kCollisionPolygonReady),
              kCollisionAdded | kBoundedDrawFlag400 | kCollisionPolygonReady);
  }
  RayInfo ray = Down(0.2f, 0.2f);
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Octree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(static_cast<CTerrainPolygon*>(hit)->GetFaceIndex(), 0);
  // z 0 lies halfway down the 20-metre ray.
  EXPECT_NEAR(ray.hit.t, 0.5f, 1e-5f);
}

TEST_F(TerrainCollision, MovingNodesAreSkippedUnlessForcedAndChildrenAreWalked) {
  FakeNode root, child;
  root.name = "root";
  root.dynamic = true;
  AddFloor(root, 2);
  AddFloor(child, 3, 5.0f);
  root.children.push_back(&child);
  {
    LogCapture log;
    BoundedObjectList out;
    // Without an octree the polygons go only to the list. The moving root's two faces are skipped,
    // but the walk still goes down to its child, which gives three.
    BuildTerrainCollisionFromNode(Set(), nullptr, AsNode(root), &out, nullptr, false, false, false);
    EXPECT_TRUE(log.Contains("Terrain: No Collision Geometry added for node root\n"));
    EXPECT_EQ(out.size(), 3u);
    // Without a container the mark still sets or clears the draw bit.
    for (CBoundedObject* object : out) EXPECT_EQ(object->GetFlags() & kBoundedDrawFlag400, 0u);
  }
  BoundedObjectList forced;
  // Forcing takes the root's faces as well: 2 + 3 = 5.
  BuildTerrainCollisionFromNode(Set(), nullptr, AsNode(root), &forced, nullptr, true, false, true);
  EXPECT_EQ(forced.size(), 5u);
}

// What a face's material words make of its flags.
TEST_F(TerrainCollision, MaterialWordsSetThePolygonFlags) {
  // The set bits must all be present and the clear bits all absent; a bit named in neither goes
  // unchecked by that row.
  struct Case {
    const char* what;
    bool hasMaterial;
    uint32_t materialFlags, textureFlags;
    uint8_t texelAlpha;
    uint32_t set, clear;
    uint32_t material;
  };
  const uint32_t water = kMaterialWater << 24;
  // The wanted material is the top byte of the material word, so the grass row expects 7 and rows
  // with low flag bits alone expect 0.
  const Case cases[] = {
      {"no material: solid, plain, queryable", false, 0, 0, 255, 0x1000 | 0x100 | 0x4 | 0x100000 | 0x2000,
       0x8000000 | 0x20000, 0},
      {"grass: ground", true, 7u << 24, 0, 255, 0x1000 | 0x20000 | 0x100, 0x8000000, 7},
      {"water", true, water, 0, 255, 0x8000000, 0, kMaterialWater},
      {"water-like flag", true, 0x4000, 0, 255, 0x8000000, 0x20000, 0},
      {"not queryable", true, 0x1000, 0, 255, 0x100000, 0x4 | 0x20000, 0},
      {"not rendered", true, 0x400, 0, 255, 0, 0x200 | 0x20000, 0},
      {"blended material is not solid", true, 0x1, 0, 255, 0x20000, 0x1000, 0},
      {"see-through first texel is not solid", true, 0, 0, 200, 0, 0x1000, 0},
      {"alpha texture is tested two-sided", true, 0, 0x100000, 255, 0, 0x100, 0},
      {"not plain", true, 0x800, 0, 255, 0, 0x100, 0},
      {"hidden texture", true, 0, 0x10000, 255, 0, 0x10000000 | 0x800 | 0x400, 0},
  };
  for (const Case& c : cases) {
    FakeNode node;
    AddFloor(node, 1);
    node.faces[0].hasMaterial = c.hasMaterial;
    node.faces[0].materialFlags = c.materialFlags;
    node.faces[0].textureFlags = c.textureFlags;
    node.texelAlpha = c.texelAlpha;
    CTerrainPolygon polygon;
    // Init alone works out the flags, so the polygon needs neither a set nor an octree here.
    polygon.Init(AsNode(node), 0, nullptr);
    const uint32_t flags = polygon.GetFlags();
    EXPECT_EQ(flags & c.set, c.set) << c.what;
    EXPECT_EQ(flags & c.clear, 0u) << c.what;
    EXPECT_EQ(flags & kCollisionPolygonReady, kCollisionPolygonReady) << c.what;
    EXPECT_EQ(polygon.GetMaterialIndex(), c.material) << c.what;
    // Compares addresses: the polygon points at the shared record of its material and holds no
    // copy.
    EXPECT_EQ(polygon.GetMaterialRecord(), &GetMaterialTypeRecord(c.material)) << c.what;
  }

  // A polygon set up again for another face keeps nothing of the first.
  FakeNode node;
  AddFloor(node, 2);
  node.faces[0].hasMaterial = true;
  node.faces[0].materialFlags = water;
  CTerrainPolygon polygon;
  polygon.Init(AsNode(node), 0, nullptr);
  polygon.Init(AsNode(node), 1, nullptr);
  EXPECT_EQ(polygon.GetFlags() & kCollisionWater, 0u);
  EXPECT_EQ(polygon.GetMaterialIndex(), 0u);
}

TEST_F(TerrainCollision, AnOwnerShapesTheRenderFlags) {
  FakeNode node;
  AddFloor(node, 1);
  struct Case {
    uint32_t ownerFlags;
    uint32_t set, clear;
  };
  // The owner's bit 0x400 works in reverse: an owner without it gives the polygon 0x400, and an
  // owner with it takes the bit away. Bit 0x1000 is carried over as it stands, and 0x800 takes
  // away 0x10000000.
  const Case cases[] = {
      {0, kCollisionOwned | kCollisionOwnerSet | 0x400, 0x1000},  // not solid without the owner's bit 12
      {0x1000, 0x1000, 0},
      {0x400, 0, 0x400},
      {0x800, 0, 0x10000000},
  };
  for (const Case& c : cases) {
    // The polygon keeps a pointer to its owner, so the owner is declared first and outlives it.
    CBoundedObject owner;
    owner.m_Flags = c.ownerFlags;
    CTerrainPolygon polygon;
    polygon.Init(AsNode(node), 0, &owner);
    EXPECT_EQ(polygon.GetOwner(), &owner);
    EXPECT_EQ(polygon.GetFlags() & c.set, c.set) << c.ownerFlags;
    EXPECT_EQ(polygon.GetFlags() & c.clear, 0u) << c.ownerFlags;
  }
}

TEST_F(TerrainCollision, AlphaTestedQueriesPassThroughTransparentTexels) {
  FakeNode node;
  AddFloor(node, 1);
  node.faces[0].hasMaterial = true;
  struct Case {
    const char* what;
    uint8_t alpha;
    uint32_t materialFlags, queryFlags;
    bool hit;
  };
  // The cut lies between 64 and 65: a texel of 64 lets the ray through and one of 65 stops it.
  // Keeping a transparent face takes both the material's 0x2000 and the query's kKeepFlagged.
  const Case cases[] = {
      {"opaque texel", 255, 0, terrainquery::kAlphaTest, true},
      {"just above the cut", 65, 0, terrainquery::kAlphaTest, true},
      {"at the cut", 64, 0, terrainquery::kAlphaTest, false},
      {"transparent texel", 0, 0, terrainquery::kAlphaTest, false},
      {"no alpha test", 0, 0, 0, true},
      {"kept by the material and the query", 0, 0x2000, terrainquery::kAlphaTest | terrainquery::kKeepFlagged,
       true},
      {"material flag alone keeps nothing", 0, 0x2000, terrainquery::kAlphaTest, false},
  };
  for (const Case& c : cases) {
    node.texelAlpha = c.alpha;
    node.faces[0].materialFlags = c.materialFlags;
    // The material words turn into flags in Init, so each case sets up a fresh polygon after
    // changing the node.
    CTerrainPolygon polygon;
    polygon.Init(AsNode(node), 0, nullptr);
    RayInfo ray = Down(0.2f, 0.2f);
    ray.flags |= c.queryFlags;
    EXPECT_EQ(polygon.Intersect(ray), c.hit) << c.what;
  }

  // The colour requests fill the hit's colour.
  node.texelAlpha = 100;
  node.faces[0].materialFlags = 0;
  CTerrainPolygon polygon;
  polygon.Init(AsNode(node), 0, nullptr);
  RayInfo colour = Down(0.2f, 0.2f);
  colour.flags |= terrainquery::kSurfaceColour;
  ASSERT_TRUE(polygon.Intersect(colour));
  // 0x64 is the node's alpha of 100, over the fixed grey of the fake colour hook.
  EXPECT_EQ(colour.hit.colour.value, 0x64808080u);
  // Without an alpha texture the alpha request reads full alpha.
  RayInfo alpha = Down(0.2f, 0.2f);
  alpha.flags |= terrainquery::kAlphaColour;
  alpha.hit.colour.value = 0x00123456u;
  ASSERT_TRUE(polygon.Intersect(alpha));
  // Only the top byte is replaced and the colour below it stays. The alpha is 0xFF although the
  // texel's is 100, as the face's texture flags are zero.
  EXPECT_EQ(alpha.hit.colour.value, 0xFF123456u);
}

// What a patch's material words make of its flags, and its surface under
// rays.
TEST_F(TerrainCollision, PatchesTakeTheirFlagsFromTheirMaterialAndAnswerWithTheirSurface) {
  // These are bits of the patch's own flags. The material words in the table use some of the same
  // numbers for other things: a material's 0x1000 takes away kQuery, and its 0x400 takes away
  // kRender.
  constexpr uint32_t kReady = 0x20000000, kRender = 0x200, kPlain = 0x100, kQuery = 0x4, kWater = 0x8000000,
                     kSolid = 0x1000, kGround = 0x20000, kNoBox = 0x100000;
  struct Case {
    const char* what;
    bool hasMaterial;
    uint32_t materialFlags;
    bool groupAlpha;
    bool partial;  // the node draws in part
    uint32_t set;
    uint32_t clear;
  };
  // The rows ask for kRender only where the node draws in part and the material lacks 0x400.
  // kGround also needs a material that is neither out of queries (0x1000) nor water-like (0x4000).
  const Case cases[] = {
      {"no material", false, 0, false, false, kReady | kPlain | kQuery | kSolid | kNoBox | 0x40 | 0x2000,
       kGround | kRender},
      {"granite", true, 2u << 24, false, false, kReady | kPlain | kQuery | kSolid | kNoBox, kWater | kGround},
      {"granite drawn in part", true, 2u << 24, false, true, kRender | kGround | kQuery, kWater},
      {"group with alpha", true, 0, true, true, kReady | kQuery | kGround | kRender, kPlain | kSolid},
      {"0x400 not rendered", true, 0x400, false, true, kQuery | kNoBox, kRender | kGround},
      {"0x800 not plain", true, 0x800, false, false, kQuery, kPlain},
      {"0x1000 not queried", true, 0x1000, false, true, kReady | kPlain | kRender, kQuery | kNoBox | kGround},
      {"0x4000 water-like", true, 0x4000, false, true, kWater | kQuery | kNoBox | kRender, kGround},
  };
  for (const Case& c : cases) {
    FakeNode node;
    node.patches = 2;
    node.patchZ = 3.0f;
    node.patchData.hasMaterial = c.hasMaterial;
    node.patchData.materialFlags = c.materialFlags;
    node.patchData.groupAlpha = c.groupAlpha;
    node.partial = c.partial;
    // Each case has its own set, whose patches at z 3 must leave the octree when it is destroyed
    // at the end of the pass. Otherwise the rays further down would meet them before the patch at
    // z 2.
    CTerrainCollisionSet set;
    BoundedObjectList out;
    BuildTerrainCollisionFromNode(set, &m_Octree, AsNode(node), &out, nullptr, true, true, false);
    ASSERT_EQ(out.size(), 2u) << c.what;
    ASSERT_EQ(set.GetPatchCount(), 2u);
    // The second patch is the telling one: its index 1 and its box starting at x = 1 show that the
    // index reaches the hooks.
    auto* patch = dynamic_cast<CTerrainPatch*>(out[1]);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetFlags() & c.set, c.set) << c.what;
    EXPECT_EQ(patch->GetFlags() & c.clear, 0u) << c.what;
    EXPECT_EQ(patch->GetFlags() & 0x80002u, 0x80002u) << c.what;
    EXPECT_EQ(patch->GetPatchIndex(), 1);
    EXPECT_EQ(patch->GetBounds().min, C3DVector(1, 0, 3));
    EXPECT_EQ(patch->GetMaterialIndex(), c.hasMaterial ? (c.materialFlags >> 24) : 0u) << c.what;
  }

  // A ray meets the patch's surface where it is, from above only unless the
  // group has alpha; the octree finds the nearer of two stacked patches.
  FakeNode low, high;
  low.patches = high.patches = 1;
  low.patchZ = 1.0f;
  high.patchZ = 2.0f;
  // One set takes both builds, so the second adds to the first instead of replacing it.
  CTerrainCollisionSet set;
  BuildTerrainCollisionFromNode(set, &m_Octree, AsNode(low), nullptr, nullptr, true, true, false);
  BuildTerrainCollisionFromNode(set, &m_Octree, AsNode(high), nullptr, nullptr, true, true, false);
  RayInfo down = Down(0.3f, 0.6f);
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Octree.RayPick(down, &hit, kReady, false, 0));
  EXPECT_NEAR(down.hit.point.z, 2.0f, 1e-4f);
  auto* top = dynamic_cast<CTerrainPatch*>(hit);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetNode(), AsNode(high));
  RayInfo up(C3DVector(0.3f, 0.6f, -5.0f), C3DVector(0.3f, 0.6f, 5.0f));
  EXPECT_FALSE(m_Octree.RayPick(up, &hit, kReady, false, 0));
  // The only patch of either node ends at x = 1.
  RayInfo beside = Down(3.5f, 0.5f);
  EXPECT_FALSE(m_Octree.RayPick(beside, &hit, kReady, false, 0));
  // A patch holding a nearer hit already is not taken.
  RayInfo held = Down(0.3f, 0.6f);
  // On this ray the patch at z 2 lies at t = (10 - 2) / 20 = 0.4, farther than the held 0.1. The
  // refused hit must leave t as it was.
  held.hit.t = 0.1f;
  EXPECT_FALSE(top->Intersect(held));
  EXPECT_EQ(held.hit.t, 0.1f);
}

TEST_F(TerrainCollision, SectionTreesHaveTheDepthOfTheirFaceCount) {
  FakeNode one, many;
  AddFloor(one, 1, 2.0f);
  AddFloor(many, 44);
  // These sections are made directly, outside a set and an octree; the number is the section's
  // index, so both begin at face 0.
  CTerrainCollisionSection first(AsNode(many), 0, nullptr);
  CTerrainCollisionSection single(AsNode(one), 0, nullptr);
  // One face: depth 0, the face's own box.
  EXPECT_EQ(single.GetBounds().min, C3DVector(0, 0, 2));
  EXPECT_EQ(single.GetBounds().max, C3DVector(1, 1, 2));
  // Also in a slot that held the 44 faces just before.
  first.Acquire();
  // Remembered to show that the released slot is the next one handed out, with the tree of 44
  // faces still in it when the other section takes it.
  const int32_t used = first.GetSlot();
  first.Release();
  SectionCacheSlot& reused = single.Acquire();
  EXPECT_EQ(single.GetSlot(), used);
  // The depth has to come from the new section's single face; keeping the old depth would send the
  // walk into boxes of the other node.
  EXPECT_EQ(reused.m_Depth, 0);
  EXPECT_EQ(reused.m_FirstLeaf, 0);
  EXPECT_EQ(reused.NodeBox(0, 0).m_Bounds.max, C3DVector(1, 1, 2));
  RayInfo ray = Down(0.2f, 0.2f);
  CTerrainPolygon* polygon = nullptr;
  ASSERT_TRUE(single.TestQuery(ray, &polygon, 0, true, 0));
  EXPECT_EQ(polygon->GetFaceIndex(), 0);
  EXPECT_EQ(polygon->GetNode(), AsNode(one));
  EXPECT_NEAR(ray.hit.point.z, 2.0f, 1e-5f);

  // 44 faces: depth 6, 64 leaves of which 20 do not exist for the walks.
  SectionCacheSlot& slot = first.Acquire();
  EXPECT_EQ(slot.m_Depth, 6);
  // The tree is a full binary one stored level by level, with 2^6 - 1 = 63 inner boxes ahead of
  // the leaves. Depth 6 is the least that fits, since depth 5 has only 32 leaves for the 44 faces.
  EXPECT_EQ(slot.m_FirstLeaf, 63);
  BoundedObjectList every;
  first.ContainerCollect(every, 0);
  EXPECT_EQ(every.size(), 44u);
  BoundedObjectList boxed;
  // The box holds the whole floor, so the 20 padding leaves would show up as repeats if the walk
  // did not leave them out.
  first.ContainerQueryBox(CBox(C3DVector(-10, -10, -10), C3DVector(100, 100, 10)), boxed, 0, 0);
  EXPECT_EQ(boxed.size(), 44u);
  // The padding leaves share the last face's box: a ray there meets face 43.
  RayInfo last = Down(43.2f, 0.2f);
  ASSERT_TRUE(first.TestQuery(last, &polygon, 0, true, 0));
  EXPECT_EQ(polygon->GetFaceIndex(), 43);
  EXPECT_EQ(first.GetBounds().max.x, 44.0f);
}

TEST_F(TerrainCollision, TheLeastRecentlyUsedSlotGoesToTheNextSection) {
  FakeNode node;
  // One section more than the cache has slots: 256 can hold their trees at once, and the 257th has
  // to take one away.
  AddFloor(node, 257 * 128);
  std::vector<std::unique_ptr<CTerrainCollisionSection>> sections;
  for (uint32_t s = 0; s < 257; ++s)
    sections.push_back(std::make_unique<CTerrainCollisionSection>(AsNode(node), s, nullptr));
  for (uint32_t s = 0; s < 257; ++s) {
    // Aims at the first face of each section: section 2 is asked at x = 256.2 and must answer with
    // face 256.
    RayInfo ray = Down(float(s * 128) + 0.2f, 0.2f);
    CTerrainPolygon* polygon = nullptr;
    // Each query makes its section the most recently used, so section 0 is the oldest when the
    // last one needs a slot.
    ASSERT_TRUE(sections[s]->TestQuery(ray, &polygon, 0, true, 0)) << s;
    EXPECT_EQ(polygon->GetFaceIndex(), int32_t(s * 128)) << s;
  }
  // The last took the first's slot; the rest keep theirs.
  EXPECT_EQ(sections[0]->GetSlot(), -1);
  for (uint32_t s = 1; s < 257; ++s) EXPECT_GE(sections[s]->GetSlot(), 0) << s;
  // Asked again, the first rebuilds (taking the second's slot) and answers.
  RayInfo again = Down(100.2f, 0.2f);
  CTerrainPolygon* polygon = nullptr;
  ASSERT_TRUE(sections[0]->TestQuery(again, &polygon, 0, true, 0));
  // The ray at x = 100.2 asks for another face than before, so the answer needs the rebuilt tree
  // and not just the first leaf.
  EXPECT_EQ(polygon->GetFaceIndex(), 100);
  EXPECT_EQ(sections[1]->GetSlot(), -1);
}

TEST_F(TerrainCollision, RaysTakeTheNearestFaceBeforeWhatTheQueryHolds) {
  FakeNode node;
  // Two floors over one spot: face 0 at z 0, face 1 at z 5, in one section.
  AddFloor(node, 1, 0.0f);
  AddFloor(node, 1, 5.0f);
  CTerrainCollisionSection section(AsNode(node), 0, nullptr);
  CTerrainPolygon* polygon = nullptr;

  RayInfo nearest = Down(0.2f, 0.2f);
  ASSERT_TRUE(section.TestQuery(nearest, &polygon, 0, true, 0));
  EXPECT_EQ(polygon->GetFaceIndex(), 1);
  // z 5 is met at (10 - 5) / 20 = 0.25, ahead of z 0 at 0.5.
  EXPECT_NEAR(nearest.hit.t, 0.25f, 1e-6f);

  // The hit at exactly the held distance is not taken; the query keeps it.
  RayInfo held = Down(0.2f, 0.2f);
  held.hit.t = 0.25f;
  EXPECT_FALSE(section.TestQuery(held, &polygon, 0, true, 0));
  // The pointer still named face 1 from the query before, so a miss has to clear it.
  EXPECT_EQ(polygon, nullptr);
  EXPECT_EQ(held.hit.t, 0.25f);
  // Just beyond it, it is.
  RayInfo beyond = Down(0.2f, 0.2f);
  beyond.hit.t = 0.2501f;
  EXPECT_TRUE(section.TestQuery(beyond, &polygon, 0, true, 0));

  // Without nearest the first face hit ends the search; an excluded bit
  // leaves every face out.
  RayInfo first = Down(0.2f, 0.2f);
  // Which of the two faces comes back is left open, as either may be met first.
  ASSERT_TRUE(section.TestQuery(first, &polygon, 0, false, 0));
  RayInfo excluded = Down(0.2f, 0.2f);
  // Both faces carry the queryable bit, so excluding it leaves nothing to hit.
  EXPECT_FALSE(section.TestQuery(excluded, &polygon, 0, true, kCollisionQueryable));
  RayInfo required = Down(0.2f, 0.2f);
  // Neither face is water, so requiring that bit finds nothing either.
  EXPECT_FALSE(section.TestQuery(required, &polygon, kCollisionWater, true, 0));
}

TEST_F(TerrainCollision, OctreeRayPicksMeetFacesThroughSections) {
  FakeNode node;
  AddFloor(node, 200, 0.0f);
  AddFloor(node, 1, 5.0f);  // face 200 over face 0
  // 201 faces make two sections of 128 and 73. Face 200 lies over face 0 but belongs to the second
  // section, so the pick below has to compare hits across sections.
  BuildTerrainCollisionFromNode(Set(), &m_Octree, AsNode(node), nullptr, nullptr, true, true, false);
  CBoundedObject* hit = nullptr;
  RayInfo ray = Down(0.2f, 0.2f);
  ASSERT_TRUE(m_Octree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(static_cast<CTerrainPolygon*>(hit)->GetFaceIndex(), 200);
  EXPECT_NEAR(ray.hit.point.z, 5.0f, 1e-4f);

  // Only the lower floor lies here, and face 150 is in the second section, past the 128 faces of
  // the first.
  RayInfo far = Down(150.2f, 0.2f);
  ASSERT_TRUE(m_Octree.RayPick(far, &hit, 0, false, 0));
  EXPECT_EQ(static_cast<CTerrainPolygon*>(hit)->GetFaceIndex(), 150);
  // Beyond the 200 metres of floor but still inside the octree's box, so the miss comes from there
  // being no face and not from leaving the tree.
  RayInfo none = Down(500.0f, 0.2f);
  EXPECT_FALSE(m_Octree.RayPick(none, &hit, 0, false, 0));
}

}  // namespace
