/*
 * Checks how a set of distant meshes is arranged in a box tree, cut into textured sections of
 * camera-facing quads, faded, and cached as bytes. The fixture places box meshes in a row, and
 * MakeSet adds them to a set in that order, which fixes their indexes. Build makes the tree or
 * loads it from the cache; Select can be called without it, then chooses the cut and draws or
 * re-faces the sections. Instances carry their index in the set, so they belong to one set at a
 * time and have to outlive it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/Intersection.h"
#include "core/spatial/SpacialQuery.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// Passes every box, or none.
class FixedVolume : public GenericIntersection {
 public:
  explicit FixedVolume(bool pass) : m_Pass(pass) {}
  bool TestBox(const CBox&) override { return m_Pass; }
  bool TestTriangle(const C3DVector&, const C3DVector&, const C3DVector&, const C3DVector&, bool,
                    uint32_t) override {
    return m_Pass;
  }
  bool TestTriangleTwoSided(const C3DVector&, const C3DVector&, const C3DVector&, const C3DVector&, bool,
                            uint32_t) override {
    return m_Pass;
  }
  bool TestSphere(const C3DVector&, float) override { return m_Pass; }
  bool TestCustom(const void*, const void*) override { return m_Pass; }

 private:
  bool m_Pass;
};

// Box meshes placed in a row along x, 20 units apart from x = 200, each
// 2 x 2 wide and `height` tall.
class ImposterSetTest : public ::testing::Test {
 protected:
  // Adds members of a new mesh after those placed before.
  void Place(uint32_t count, float height = 6.0f) {
    // Each call makes its own mesh, so Place(2) then Place(1) gives two members sharing one mesh
    // and a third with another. The pointers kept by the instances stay good when this vector
    // grows, since it holds the meshes by unique_ptr.
    m_Meshes.push_back(std::make_unique<CShadedMesh>());
    vntest::BuildBoxMesh(*m_Meshes.back(), CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, height)));
    for (uint32_t i = 0; i < count; ++i) {
      // The position counts on from the instances already placed: the first stands at x = 200, the
      // fourth at 260, whichever call made them.
      const float x = 200.0f + 20.0f * float(m_Instances.size());
      const COrientation place = vntest::PlacedAt(C3DVector(x, 0, 0));
      auto instance = std::make_unique<CMeshInstance>();
      instance->Init(m_Meshes.back().get(), &place, nullptr);
      m_Instances.push_back(std::move(instance));
    }
  }
  // Adds the instances placed so far; those placed later need their own AddObject. The 64 is the
  // texture size that the quad test's coordinates divide by, 10.0f the near distance, and an empty
  // cache name is used by tests that need no file.
  std::unique_ptr<CImposterSet> MakeSet(uint32_t sections = 4, uint32_t quads = 8, const char* cache = "") {
    auto set = std::make_unique<CImposterSet>();
    set->Init(sections, quads, 64, 10.0f, 0.1f, cache);
    for (auto& instance : m_Instances) set->AddObject(instance.get());
    return set;
  }
  // At the origin looking along +x.
  static CCamera Eye(float x = 0.0f) {
    CCamera camera;
    camera.m_Orientation.position.Set(x, 0, 3);
    return camera;
  }
  // Changes the instance alone. A set that already has its tree learns of the move through
  // UpdateObject.
  void Move(uint32_t i, const C3DVector& to) { m_Instances[i]->SetLocalTransform(vntest::PlacedAt(to)); }

  // Meshes outlive the instances made of them.
  std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
  // A set is a local of its test and so goes before these instances, which matters because its
  // destructor writes their m_ImposterIndex.
  std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
};

}  // namespace

// The inner nodes fill a whole binary tree, one fewer than the object count rounded up to a power
// of two, and the leaves follow. Five objects round up to 8, giving 7 inner nodes and 12 in total.
// With the children of node i at 2i + 1 and 2i + 2, node 6 would have 13 and 14, past the last
// node 11, so it is the invalid one.
TEST_F(ImposterSetTest, TreeHoldsInnerNodesThenOneLeafPerObject) {
  struct Case {
    uint32_t objects, nodes, inner;
    std::vector<uint32_t> invalid;
  } cases[] = {
      {1, 1, 0, {}},
      {2, 3, 1, {}},
      {5, 12, 7, {6}},
      {8, 15, 7, {}},
  };
  for (const Case& c : cases) {
    // Instances go before the meshes they point to, the same order in which the fixture destroys
    // them.
    m_Instances.clear();
    m_Meshes.clear();
    Place(c.objects);
    auto set = MakeSet();
    set->Build();
    const auto& nodes = set->GetNodes();
    ASSERT_EQ(nodes.size(), c.nodes) << c.objects;
    for (uint32_t i = 0; i < c.nodes; ++i) {
      const bool leaf = i >= c.inner;
      const bool invalid = std::find(c.invalid.begin(), c.invalid.end(), i) != c.invalid.end();
      EXPECT_EQ(nodes[i].valid, invalid ? 0 : 1) << c.objects << " node " << i;
      EXPECT_EQ(nodes[i].object != nullptr, leaf) << c.objects << " node " << i;
      EXPECT_EQ(nodes[i].colour >> 24, invalid ? 0u : 0xFFu) << c.objects << " node " << i;
    }
    for (const ImposterObjectEntry& entry : set->GetObjects()) {
      // An assertion rather than an expectation, because the next line indexes with this leaf and
      // kImposterNoIndex would run past the nodes.
      ASSERT_LT(entry.leaf, c.nodes);
      EXPECT_EQ(nodes[entry.leaf].object, entry.instance);
    }
    // The root spans every member.
    EXPECT_FLOAT_EQ(nodes[0].box.min.x, 199.0f);
    // Boxes reach 1 unit either side of their place, so five objects end at 201 + 80 = 281.
    EXPECT_FLOAT_EQ(nodes[0].box.max.x, 201.0f + 20.0f * float(c.objects - 1));
  }
}

TEST_F(ImposterSetTest, CutsFollowSizeLimitsAndVisibility) {
  {
    // One object: the leaf is root and cut.
    Place(1);
    auto set = MakeSet();
    set->Select(nullptr, Eye(), nullptr, 0.0f);
    ASSERT_EQ(set->GetDrawOrderCount(), 1u);
    EXPECT_EQ(set->GetSections()[set->GetDrawOrder()[0]].node, 0u);
  }
  {
    // The cut never holds more nodes than sections, the largest split first.
    m_Instances.clear();
    m_Meshes.clear();
    Place(8);
    // Three sections allow two splits: the root becomes two nodes, then one of those becomes two
    // more. A further split would need a fourth section.
    auto set = MakeSet(3);
    set->Select(nullptr, Eye(), nullptr, 0.0f);
    EXPECT_EQ(set->GetDrawOrderCount(), 3u);
    // Draw order: nearest first.
    const auto& sections = set->GetSections();
    float previous = -1e9f;
    for (uint32_t i = 0; i < set->GetDrawOrderCount(); ++i) {
      const ImposterNode& node = set->GetNodes()[sections[set->GetDrawOrder()[i]].node];
      // The eye is at x = 0 looking along the row, so a larger centre x means farther away.
      const float x = (node.box.min.x + node.box.max.x) * 0.5f;
      EXPECT_GT(x, previous);
      previous = x;
    }
    // A root whose children all fail the visibility test gives an empty cut
    // (and the walk ends).
    CSpacialQuery none;
    none.Set(CSpacialQuery::kFalse, nullptr, nullptr, nullptr, 0);
    std::vector<ImposterNode*> cut;
    // Called directly with root 0 and a limit of 3. The tree must exist by now, which the Select
    // above has seen to.
    set->SelectCut(0, 3, 0.0f, &none, Eye(), cut);
    EXPECT_TRUE(cut.empty());
    // Everything within the near distance is drawn as meshes.
    for (auto& instance : m_Instances) set->RemoveObject(instance.get());
    CImposterSet near;
    // A near distance of 1000 takes in the whole row, which ends at x = 341, so no section is left
    // to draw.
    near.Init(3, 8, 64, 1000.0f, 0.1f, "");
    for (auto& instance : m_Instances) near.AddObject(instance.get());
    near.Select(nullptr, Eye(), nullptr, 0.0f);
    EXPECT_EQ(near.GetDrawOrderCount(), 0u);
    EXPECT_EQ(near.GetNearNodes().size(), 2u) << "the root's two children";
  }
}

TEST_F(ImposterSetTest, SectionsAreRenderedOnlyWhenNewOrDirty) {
  Place(4);
  // Two sections for four members, so the cut is the root's two children with two members each.
  auto set = MakeSet(2, 4);
  set->Select(nullptr, Eye(), nullptr, 0.0f);
  EXPECT_EQ(set->GetRenderedCount(), 2u);
  EXPECT_EQ(set->GetFrameCounter(), 1u);
  // The same view: both sections keep their textures and are re-faced.
  set->Select(nullptr, Eye(), nullptr, 0.1f);
  // The counts are those of the latest Select, not running totals: the 2 rendered before has gone
  // back to 0.
  EXPECT_EQ(set->GetRenderedCount(), 0u);
  EXPECT_EQ(set->GetRefilledCount(), 2u);
  // A member under a quad moves: only its section is drawn again.
  Move(3, C3DVector(270, 1, 0));
  // Without this call the set would not be told of the move, and the section would keep its old
  // picture.
  set->UpdateObject(m_Instances[3].get());
  set->Select(nullptr, Eye(), nullptr, 0.2f);
  EXPECT_EQ(set->GetRenderedCount(), 1u);
  // Seen from the side, the stored direction is more than the threshold away:
  // nothing is re-faced.
  CCamera side;
  // The eye now looks from 1000 units off to the side of the row, about a right angle away from
  // the direction of the earlier views.
  side.m_Orientation.position.Set(230, -1000, 3);
  set->Select(nullptr, side, nullptr, 0.3f);
  EXPECT_EQ(set->GetRenderedCount(), 0u);
  EXPECT_EQ(set->GetRefilledCount(), 0u);
  // InvalidateAll draws every section afresh.
  set->InvalidateAll();
  set->Select(nullptr, Eye(), nullptr, 0.5f);
  EXPECT_EQ(set->GetRenderedCount(), 2u);
}

TEST_F(ImposterSetTest, CellsFormTheSmallestSquareGrid) {
  std::vector<ImposterCell> cells;
  // Five cells need a 3 x 3 grid, as 2 x 2 holds only four. Cell 4 is the middle one, and its
  // edges fit thirds of 255, the last texel: 85 and 170.
  CImposterSet::LayoutCells(5, 256, cells);
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[4].x0, 85);
  EXPECT_EQ(cells[4].y0, 85);
  EXPECT_EQ(cells[4].x1, 170);
  EXPECT_EQ(cells[4].y1, 170);
  // The vector is reused on purpose: the layout replaces the nine earlier cells instead of adding
  // to them.
  CImposterSet::LayoutCells(1, 256, cells);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].x0, 0);
  EXPECT_EQ(cells[0].y0, 0);
  EXPECT_EQ(cells[0].x1, 255);
  EXPECT_EQ(cells[0].y1, 255);
  CImposterSet::LayoutCells(2, 256, cells);
  EXPECT_EQ(cells.size(), 4u);
}

TEST_F(ImposterSetTest, QuadsStandInTheMiddleOfTheirLeavesFacingTheEye) {
  Place(1);
  // One section with one quad, so the quad's cell covers the whole 64 x 64 texture.
  auto set = MakeSet(1, 1);
  set->Select(nullptr, Eye(), nullptr, 0.0f);
  ASSERT_EQ(set->GetSectionFaceCount(0), 2u);
  uint16_t triangle[3];
  set->GetSectionTriangle(0, 1, triangle);
  EXPECT_EQ(triangle[0], 0);
  EXPECT_EQ(triangle[2], 3);
  C3DVector corners[4];
  for (uint32_t v = 0; v < 4; ++v) set->GetVertexPosition(0, v, &corners[v]);
  // The leaf spans x 199..201, y -1..1, z 0..6; the eye looks along +x.
  for (const C3DVector& c : corners) EXPECT_NEAR(c.x, 200.0f, 0.05f);
  EXPECT_NEAR(corners[0].z, 0.0f, 0.1f);
  EXPECT_NEAR(corners[1].z, 6.0f, 0.1f);
  // Corners 0 and 2 are diagonal to each other, so their distance in y is the full width of the
  // box.
  EXPECT_NEAR(std::abs(corners[0].y - corners[2].y), 2.0f, 0.1f);
  C3DVector normal;
  set->GetVertexNormal(0, 0, &normal);
  EXPECT_LT(normal.x, -0.9f);
  float uv[2];
  ASSERT_TRUE(set->GetVertexChannel(0, 0, kChannelTexture0, uv));
  // Coordinates sit on texel centres, half a texel inside the cell: texel 0 gives 0.5 / 64 and
  // texel 63 gives 63.5 / 64. The second coordinate runs downwards, so the bottom corner 0 has the
  // larger value.
  EXPECT_FLOAT_EQ(uv[0], 0.5f / 64);
  EXPECT_FLOAT_EQ(uv[1], 63.5f / 64);
  ASSERT_TRUE(set->GetVertexChannel(0, 2, kChannelTexture0, uv));
  EXPECT_FLOAT_EQ(uv[0], 63.5f / 64);
  EXPECT_FLOAT_EQ(uv[1], 0.5f / 64);
  // Only the first texture channel is supplied; a request for another is answered with false.
  EXPECT_FALSE(set->GetVertexChannel(0, 0, kChannelTexture1, uv));
}

TEST_F(ImposterSetTest, OnlyMembersTallerThanFourFadeAndComeBack) {
  // Exactly 4.0 tall, to pin the limit as strict: this member must keep its full opacity.
  Place(1, 4.0f);
  Place(1, 4.5f);
  auto set = MakeSet(1);
  FixedVolume all(true);
  // Fades towards 0.2 at 1.0 per second. The first half second brings 1.0 down to 0.5, and the
  // second would reach 0.0 but stops at 0.2.
  set->UpdateAlphaCheck(all, 0.2f, 1.0f);
  ASSERT_EQ(set->GetFaded().size(), 1u);
  EXPECT_EQ((*set->GetFaded().begin())->object, m_Instances[1].get());
  set->Tick(0.5f);
  EXPECT_FLOAT_EQ(m_Instances[1]->GetOpacity(), 0.5f);
  set->Tick(0.5f);
  EXPECT_FLOAT_EQ(m_Instances[1]->GetOpacity(), 0.2f);
  EXPECT_FLOAT_EQ(m_Instances[0]->GetOpacity(), 1.0f);
  FixedVolume nothing(false);
  set->UpdateAlphaCheck(nothing, 0.2f, 1.0f);
  EXPECT_TRUE(set->GetFaded().empty());
  EXPECT_EQ(set->GetFadingBack().size(), 1u);
  set->Tick(0.5f);
  // Fading back uses the same rate: 0.2 + 0.5 = 0.7, and the next half second is held at 1.0
  // instead of reaching 1.2.
  EXPECT_FLOAT_EQ(m_Instances[1]->GetOpacity(), 0.7f);
  set->Tick(0.5f);
  set->Tick(0.1f);
  EXPECT_FLOAT_EQ(m_Instances[1]->GetOpacity(), 1.0f);
  EXPECT_TRUE(set->GetFadingBack().empty());
}

TEST_F(ImposterSetTest, MembersLeaveWithTheirIndexes) {
  Place(3);
  auto set = MakeSet();
  EXPECT_EQ(m_Instances[2]->m_ImposterIndex, 2);
  set->Build();
  set->RemoveObject(m_Instances[1].get());
  EXPECT_EQ(m_Instances[1]->m_ImposterIndex, -1);
  // Removal leaves an empty slot so that the other indexes stay valid. The next Build closes the
  // gap, and member 2 becomes index 1.
  EXPECT_EQ(set->GetObjects()[1].instance, nullptr);
  set->Build();
  EXPECT_EQ(set->GetObjects().size(), 2u);
  EXPECT_EQ(m_Instances[2]->m_ImposterIndex, 1);
  set.reset();
  for (auto& instance : m_Instances) EXPECT_EQ(instance->m_ImposterIndex, -1);
}

TEST_F(ImposterSetTest, AMemberAddedAfterABuildTakesTheTreeApart) {
  Place(3);
  auto set = MakeSet();
  set->Build();
  for (const ImposterObjectEntry& entry : set->GetObjects()) EXPECT_NE(entry.leaf, kImposterNoIndex);
  Place(2);
  // MakeSet ran before these two were placed, so they have to be added by hand.
  set->AddObject(m_Instances[3].get());
  set->AddObject(m_Instances[4].get());
  ASSERT_EQ(set->GetObjects().size(), 5u);
  // The older members lose their leaves as well, so leaf indexes must not be used between an
  // AddObject and the next Build.
  for (const ImposterObjectEntry& entry : set->GetObjects()) EXPECT_EQ(entry.leaf, kImposterNoIndex);
  set->Build();
  for (const ImposterObjectEntry& entry : set->GetObjects()) EXPECT_NE(entry.leaf, kImposterNoIndex);
}

// --- the cache file

TEST_F(ImposterSetTest, CacheRoundTripKeepsTheTree) {
  vntest::ScopedTempDir dir;
  Place(5);
  auto built = MakeSet(4, 8, "CachedImposters.bin");
  vntest::LogCapture log;
  built->Build();
  EXPECT_TRUE(log.Contains("ImposterSet: Saving to File.")) << log.Text();
  const std::vector<unsigned char> bytes = vntest::ReadBytes("CachedImposters.bin");
  // Four header words, one 4-byte leaf index for each of the 5 objects and 28 bytes for each of
  // the 12 nodes: 16 + 20 + 336 = 372.
  EXPECT_EQ(bytes.size(), 16u + 5 * 4 + 12 * 28);

  // A second set of the same members loads it instead of building.
  for (auto& instance : m_Instances) built->RemoveObject(instance.get());
  // MakeSet adds the members in the same order and they have not moved, so the checksum still
  // matches the file's.
  auto loaded = MakeSet(4, 8, "CachedImposters.bin");
  log.Clear();
  loaded->Build();
  EXPECT_TRUE(log.Contains("ImposterSet: Loaded From File.")) << log.Text();
  EXPECT_FALSE(log.Contains("Building AABB")) << log.Text();
  ASSERT_EQ(loaded->GetNodes().size(), 12u);
  built->Build();
  for (size_t i = 0; i < 12; ++i) {
    const ImposterNode& a = loaded->GetNodes()[i];
    EXPECT_EQ(a.valid, i == 6 ? 0 : 1) << i;
  }
  for (const ImposterObjectEntry& entry : loaded->GetObjects())
    EXPECT_EQ(loaded->GetNodes()[entry.leaf].object, entry.instance);
}

TEST_F(ImposterSetTest, CacheRoundTripKeepsBoxesAndColours) {
  Place(3);
  auto set = MakeSet();
  set->Build();
  // A copy, not a reference, since the set's own nodes are cleared and loaded again below.
  const std::vector<ImposterNode> before = set->GetNodes();
  std::vector<uint8_t> bytes;
  set->WriteCacheBytes(bytes);
  // Emptied first, so that the comparison cannot pass on nodes left over from Build.
  set->GetNodes().clear();
  ASSERT_TRUE(set->LoadCacheFromBytes(bytes.data(), bytes.size()));
  ASSERT_EQ(set->GetNodes().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const ImposterNode& a = before[i];
    const ImposterNode& b = set->GetNodes()[i];
    EXPECT_EQ(a.colour, b.colour) << i;
    EXPECT_EQ(a.object, b.object) << i;
    EXPECT_EQ(a.valid, b.valid) << i;
    EXPECT_FLOAT_EQ(a.box.min.x, b.box.min.x) << i;
    EXPECT_FLOAT_EQ(a.box.max.z, b.box.max.z) << i;
  }
}

TEST_F(ImposterSetTest, StaleOrDamagedCacheIsRebuilt) {
  Place(5);
  auto set = MakeSet();
  set->Build();
  std::vector<uint8_t> good;
  set->WriteCacheBytes(good);
  // The words at 0, 4, 8 and 12 are version, checksum, object count and node count; leaf indexes
  // start at 16 and node records at 36. Leaf 12 is one past the last node, 11. Leaf 7 is the first
  // leaf, given here to the second object too. The longer cut leaves 349 of 372 bytes, 5 into the
  // last record.
  struct Case {
    const char* what;
    size_t offset;  // little-endian word to overwrite, or the new size
    uint32_t value;
    bool truncate;
  } cases[] = {
      {"version 2", 0, 2, false},
      {"another checksum", 4, 0x12345678, false},
      {"another object count", 8, 4, false},
      {"more nodes than the file holds", 12, 13, false},
      {"a leaf index past the nodes", 16, 12, false},
      {"two objects on one leaf", 20, 7, false},
      {"cut inside the node records", 16 + 20 + 11 * 28 + 5, 0, true},
      {"cut inside the header", 15, 0, true},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so a refusal comes from that one change.
    std::vector<uint8_t> bytes = good;
    if (c.truncate) {
      bytes.resize(c.offset);
    } else {
      for (int i = 0; i < 4; ++i) bytes[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
    }
    EXPECT_FALSE(set->LoadCacheFromBytes(bytes.data(), bytes.size())) << c.what;
  }
  // The undamaged bytes still load after the refusals, which shows that the cases failed for their
  // damage and that a refusal does not spoil the set.
  EXPECT_TRUE(set->LoadCacheFromBytes(good.data(), good.size()));
}

TEST_F(ImposterSetTest, ChecksumFollowsPlacesOrderAndMeshIdentity) {
  Place(2);
  Place(1);
  CShadedMesh& other = *m_Meshes.back();
  auto set = MakeSet();
  const uint32_t base = set->ComputeChecksum();
  EXPECT_EQ(set->ComputeChecksum(), base) << "stable";

  Move(0, C3DVector(200, 0.5f, 0));
  EXPECT_NE(set->ComputeChecksum(), base) << "one member moved";
  Move(0, C3DVector(200, 0, 0));
  EXPECT_EQ(set->ComputeChecksum(), base);

  // Members 0 and 1 share a mesh, so the exchange leaves the same meshes at the same places; only
  // the order of the members tells the two states apart.
  Move(0, C3DVector(220, 0, 0));
  Move(1, C3DVector(200, 0, 0));
  EXPECT_NE(set->ComputeChecksum(), base) << "two members exchanged";
  // Both go back to their places, so that the mesh identity is the only difference from base in
  // the next check.
  Move(0, C3DVector(200, 0, 0));
  Move(1, C3DVector(220, 0, 0));

  MeshJointRecord identity;
  identity.m_Type = kJointImposter;
  identity.m_Data.assign(16, 7);
  other.m_JointRecords.push_back(identity);
  EXPECT_NE(set->ComputeChecksum(), base) << "another mesh identity";
  for (auto& instance : m_Instances) set->RemoveObject(instance.get());
}

TEST_F(ImposterSetTest, UnwritableFolderLeavesNoCacheAndSaysSo) {
  vntest::LogCapture log;
  Place(2);
  // The /proc tree belongs to the Linux kernel and takes no new folders, even from root, so
  // creating the file fails whoever runs the test.
  auto set = MakeSet(4, 8, "/proc/no-such-folder/CachedImposters.bin");
  set->Build();
  EXPECT_EQ(set->GetNodes().size(), 3u) << "the tree is still built";
  const std::string line = "Error Creating File: '/proc/no-such-folder/CachedImposters.bin'";
  EXPECT_TRUE(log.Contains(line)) << log.Text();
  // The first and the last occurrence are at the same position only if the line appears once.
  EXPECT_EQ(log.Text().find(line), log.Text().rfind(line)) << "said once\n" << log.Text();
}
