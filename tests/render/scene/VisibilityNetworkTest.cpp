/*
 * Builds small visibility networks from hand-made shapes and checks which regions, links and
 * occluders they form and what a camera placed in them sees. A test hands Build a list of shapes;
 * these become mesh-shape joints of one mesh, and the network made from its instance sorts them
 * into regions, portals and occluders inside the octree's world. Query then turns a camera into an
 * expression tree, or null, and Sees probes that tree with a small box through global query state.
 * The fixture owns octree, mesh, instance and network, so a second Build invalidates the pointers
 * taken from the first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "core/spatial/SpacialQuery.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

// The first word of the text, in upper or lower case, decides whether the shape becomes a region,
// a portal or an occluder; words after it, as in "REGION b", do not change that.
struct Shape {
  const char* text;
  C3DVector lo, hi;
  std::vector<C3DVector> points = {};  // instead of the box, when given
};

std::vector<C3DVector> BoxCorners(const C3DVector& lo, const C3DVector& hi) {
  // Bit 0 of the mask picks x, bit 1 y and bit 2 z, so mask 5 gives (hi.x, lo.y, hi.z).
  std::vector<C3DVector> out;
  for (int mask = 0; mask < 8; ++mask)
    out.push_back({(mask & 1) ? hi.x : lo.x, (mask & 2) ? hi.y : lo.y, (mask & 4) ? hi.z : lo.z});
  return out;
}

// A mesh-shape block as a level mesh carries it: the head, the property
// text, then the vertex array.
std::vector<uint8_t> ShapeBlock(const char* text, const std::vector<C3DVector>& points) {
  // The 16-byte head holds the version at byte 0, the vertex count at 4 and the vertex offset at
  // 6; the rest stays zero.
  std::vector<uint8_t> out(16, 0);
  const uint32_t version = 1000;
  std::memcpy(out.data(), &version, 4);
  // The closing zero is copied along, and padding then brings the vertices to a multiple of four.
  // "region" takes 7 bytes, so 16 + 7 = 23 is padded to 24, the offset stored in the head.
  out.insert(out.end(), text, text + std::strlen(text) + 1);
  while (out.size() % 4 != 0) out.push_back(0);
  // The offset has to be read after the padding and before the first vertex goes in. Both values
  // are 16 bits wide, so the block must stay below 65536 bytes up to the vertices.
  const uint16_t count = uint16_t(points.size()), offset = uint16_t(out.size());
  std::memcpy(out.data() + 4, &count, 2);
  std::memcpy(out.data() + 6, &offset, 2);
  for (const C3DVector& p : points) {
    // Three packed floats make each vertex exactly 12 bytes, whatever the layout of C3DVector.
    const float xyz[3] = {p.x, p.y, p.z};
    const auto* b = reinterpret_cast<const uint8_t*>(xyz);
    out.insert(out.end(), b, b + 12);
  }
  return out;
}

// A world of 200 x 200 x 100 around the origin and one environment mesh
// whose mesh-shape joints are the given shapes.
class VisibilityNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Octree.Init(CBox(C3DVector(-100, -100, -50), C3DVector(100, 100, 50))); }

  // Replaces whatever an earlier call built, so one test can build several worlds. The returned
  // reference lasts until the next call or until m_Network is reset.
  CVisibilityNetwork& Build(const std::vector<Shape>& shapes) {
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // What depends on something goes first: the network was built on the instance and the instance
    // on the mesh, which the assignment below destroys.
    m_Network.reset();
    m_Instance.reset();
    m_Mesh = std::make_unique<CShadedMesh>();
    m_Mesh->Init("level", 0, 0, 0, 0, 0, 1);
    for (const Shape& s : shapes) {
      const std::vector<uint8_t> block =
          ShapeBlock(s.text, s.points.empty() ? BoxCorners(s.lo, s.hi) : s.points);
      // An identity rotation and a zero position leave the points as given, so the tests can write
      // shapes directly in world coordinates.
      m_Mesh->AddJoint(rotation, C3DVector(), kJointMeshShape, uint32_t(block.size()), block.data(), false,
                       -1);
    }
    m_Instance = std::make_unique<CMeshInstance>();
    m_Instance->Init(m_Mesh.get(), nullptr, nullptr);
    m_Network = std::make_unique<CVisibilityNetwork>();
    m_Network->Build(&m_Octree, {m_Instance.get()});
    return *m_Network;
  }

  // Index 0 is the world region; regions made from shapes follow in the order given. Portals and
  // occluders take no index here, and neither does a flat region.
  CVisRegion* Region(size_t i) const { return m_Network->GetRegions()[i].get(); }

  static CCamera CameraAt(const C3DVector& position) {
    CCamera camera;
    camera.m_Orientation.position = position;  // looking along +x
    // Far beyond the world's edge at 100, so that regions and not the far plane limit the view.
    camera.m_Far = 1000.0f;
    return camera;
  }

  // Whether a box of half size 0.25 at the point passes the expression.
  static bool Sees(CSpacialQuery* root, const C3DVector& at) {
    // Query returns null for a camera outside the world; such a camera sees nothing.
    if (root == nullptr) return false;
    CBoundedBase object;
    object.m_Bounds = CBox(at - C3DVector(0.25f, 0.25f, 0.25f), at + C3DVector(0.25f, 0.25f, 0.25f));
    // Evaluate takes no arguments and finds the tested object through this global. The object is a
    // local, so the pointer is cleared again before returning; otherwise it would dangle.
    g_QueryBounds = &object;
    // Both switches are global too, so they are set on each call rather than taken as another
    // query left them.
    g_QueryStoreResults = false;
    g_QueryUseStored = false;
    const bool seen = root->Evaluate();
    g_QueryBounds = nullptr;
    return seen;
  }

  static size_t CountType(const CSpacialQuery* node, uint32_t type) {
    if (node == nullptr) return 0;
    size_t n = node->m_Type == type ? 1 : 0;
    // Operand pointers are followed just for types from kAnd upwards. This relies on the enum
    // listing the leaf types before the operators.
    if (node->m_Type >= CSpacialQuery::kAnd) n += CountType(node->m_A, type) + CountType(node->m_B, type);
    return n;
  }

  // Members are destroyed in reverse order, so the network goes first and can still take its
  // regions out of the octree. Moving m_Octree below m_Network would break that.
  COctree m_Octree;
  std::unique_ptr<CShadedMesh> m_Mesh;
  std::unique_ptr<CMeshInstance> m_Instance;
  std::unique_ptr<CVisibilityNetwork> m_Network;
};

}  // namespace

TEST_F(VisibilityNetworkTest, WithoutJointsTheWorldRegionCullsByTheFrustum) {
  vntest::LogCapture log;
  CVisibilityNetwork& net = Build({});
  ASSERT_EQ(net.GetRegions().size(), 1u);
  EXPECT_EQ(Region(0)->m_Depth, 0);
  EXPECT_TRUE(net.GetLinks().empty());
  EXPECT_TRUE(net.GetOccluders().empty());
  EXPECT_NE(Region(0)->GetFlags() & kBoundedVisRegion, 0u);

  // With one region and no occluders there is nothing to combine, so the whole tree is a single
  // leaf.
  CSpacialQuery* root = net.Query(CameraAt({0, 0, 0}));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_Type, uint32_t(CSpacialQuery::kNotOutside));
  ASSERT_EQ(net.GetViewVolumeCount(), 1u);
  // Compared by address: the node points at the volume the network holds and not at a copy of it.
  EXPECT_EQ(root->m_Volume, &net.GetViewVolume(0).clipped);
  // The frustum reaches 1000 away; the world region ends at x = 100.
  EXPECT_NEAR(root->m_Volume->GetBounds().max.x, 100.0f, 1e-3f);
  EXPECT_TRUE(Sees(root, {50, 0, 0}));
  EXPECT_FALSE(Sees(root, {-50, 0, 0})) << "behind the camera";
  EXPECT_EQ(net.Query(CameraAt({500, 0, 0})), nullptr) << "outside the world region";
  EXPECT_TRUE(log.Text().empty()) << log.Text();
}

TEST_F(VisibilityNetworkTest, FlatRegionsAreSkippedAndLonePortalsDropped) {
  vntest::LogCapture log;
  // All four points have z = 0, so the shape encloses no volume. It is left out without a log
  // line, and just the world region remains.
  CVisibilityNetwork& net = Build({{"region", {}, {}, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}}});
  EXPECT_EQ(net.GetRegions().size(), 1u);
  EXPECT_TRUE(log.Text().empty()) << log.Text();

  // This box lies in the world region alone, so it has no second region to join and no link is
  // made.
  Build({{"Portal", {0, 0, 0}, {2, 2, 2}}});
  EXPECT_TRUE(log.Contains("CVisibilityNetwork: Portal Must Intersect 2 Regions!\n"));
  EXPECT_TRUE(m_Network->GetLinks().empty());
}

// The rooms share the slab from x = 8 to x = 10. No portal shape is given, so the network makes
// the portal itself from that slab.
TEST_F(VisibilityNetworkTest, OverlappingRoomsAreLinkedThroughTheirOverlapOnce) {
  CVisibilityNetwork& net =
      Build({{"region a", {0, 0, 0}, {10, 10, 10}}, {"REGION b", {8, 0, 0}, {18, 10, 10}}});
  ASSERT_EQ(net.GetRegions().size(), 3u);
  ASSERT_EQ(net.GetLinks().size(), 1u);
  const CPortalLink& link = *net.GetLinks()[0];
  ASSERT_EQ(link.m_Portals.size(), 1u);
  const CBox& overlap = link.m_Portals[0]->m_Shape.GetBounds();
  EXPECT_NEAR(overlap.min.x, 8.0f, 1e-4f);
  EXPECT_NEAR(overlap.max.x, 10.0f, 1e-4f);
  EXPECT_NEAR(overlap.max.y, 10.0f, 1e-4f);
  // Build has already linked the pair. Asking again from either side must find that link instead
  // of adding a second one.
  net.ConnectTouchingRegions(Region(2));
  net.ConnectTouchingRegions(Region(1));
  EXPECT_EQ(net.GetLinks().size(), 1u);
  EXPECT_EQ(Region(1)->m_SameLevelLinks.size(), 1u);
}

// The rooms meet at the plane x = 10, and each portal reaches from 9 to 11, so it cuts into both.
// The second portal joins the link the first one made, and each room lists that link once.
TEST_F(VisibilityNetworkTest, PortalsBetweenTheSameRoomsShareALink) {
  CVisibilityNetwork& net = Build({{"region", {0, 0, 0}, {10, 10, 10}},
                                   {"region", {10, 0, 0}, {20, 10, 10}},
                                   {"portal", {9, 2, 0}, {11, 4, 5}},
                                   {"portal", {9, 6, 0}, {11, 8, 5}}});
  ASSERT_EQ(net.GetLinks().size(), 1u);
  const CPortalLink& link = *net.GetLinks()[0];
  EXPECT_EQ(link.m_Portals.size(), 2u);
  EXPECT_EQ(link.Other(Region(1)), Region(2));
  EXPECT_EQ(Region(1)->m_SameLevelLinks.size(), 1u);
  EXPECT_EQ(Region(2)->m_SameLevelLinks.size(), 1u);
}

TEST_F(VisibilityNetworkTest, NestingDepthsAndOccluderOwners) {
  vntest::LogCapture log;
  CVisibilityNetwork& net = Build({{"region house", {0, 0, 0}, {20, 20, 20}},
                                   {"region room", {2, 2, 2}, {10, 10, 10}},
                                   {"region twin", {30, 0, 0}, {40, 10, 10}},
                                   {"region twin", {30, 0, 0}, {40, 10, 10}},
                                   {"occluder", {4, 4, 4}, {6, 6, 6}},
                                   {"portal door", {1, 4, 2}, {3, 6, 6}}});
  ASSERT_EQ(net.GetRegions().size(), 5u);
  CVisRegion* world = Region(0);
  CVisRegion* house = Region(1);
  CVisRegion* room = Region(2);
  EXPECT_EQ(world->m_Depth, 0);
  EXPECT_EQ(house->m_Depth, 1);
  EXPECT_EQ(room->m_Depth, 2);
  ASSERT_EQ(house->m_Enclosing.size(), 1u);
  EXPECT_EQ(house->m_Enclosing[0], world);
  ASSERT_EQ(room->m_Enclosing.size(), 1u);
  EXPECT_EQ(room->m_Enclosing[0], house);
  EXPECT_EQ(std::count(world->m_Nested.begin(), world->m_Nested.end(), house), 1);
  // m_Nested holds direct children, so the room appears under the house and not under the world.
  EXPECT_EQ(std::count(world->m_Nested.begin(), world->m_Nested.end(), room), 0);
  // Identical regions do not contain each other.
  EXPECT_EQ(Region(3)->m_Depth, 1);
  EXPECT_EQ(Region(4)->m_Depth, 1);
  EXPECT_TRUE(Region(3)->m_Nested.empty());
  EXPECT_FALSE(log.Contains("Do Not Form a Tree"));

  ASSERT_EQ(net.GetOccluders().size(), 1u);
  const COccluder* occluder = net.GetOccluders()[0].get();
  // The occluder lies inside world, house and room alike, and the deepest of them alone takes it.
  EXPECT_EQ(room->m_Occluders, std::vector<COccluder*>{const_cast<COccluder*>(occluder)});
  EXPECT_TRUE(house->m_Occluders.empty());
  EXPECT_TRUE(world->m_Occluders.empty());

  // The door joins the room and the house around it.
  ASSERT_EQ(room->m_UpLinks.size(), 1u);
  // The link is filed by direction: the deeper room has it among its up links, the house around it
  // among its down links.
  EXPECT_EQ(room->m_UpLinks[0]->Other(room), house);
  ASSERT_EQ(house->m_DownLinks.size(), 1u);
}

// A room inside two overlapping houses has no single enclosing region
// (depth -1): the camera in it starts from one of the houses instead.
TEST_F(VisibilityNetworkTest, ARegionOutsideTheTreeRanksLowestAsStart) {
  vntest::LogCapture log;
  CVisibilityNetwork& net = Build({{"region", {0, 0, 0}, {20, 20, 20}},
                                   {"region", {10, 0, 0}, {30, 20, 20}},
                                   {"region", {12, 2, 2}, {18, 8, 8}}});
  EXPECT_TRUE(log.Contains("CVisibilityNetwork: Warning! Nested Regions Do Not Form a Tree!\n"));
  // Index 3 is the small room: it lies within x = 10 to 20, where the two houses overlap, so
  // neither is its sole parent.
  ASSERT_EQ(Region(3)->m_Depth, -1);
  ASSERT_NE(net.Query(CameraAt({15, 5, 5})), nullptr);
  // The room ends at x = 18 and the houses at 20 and 30, so a volume reaching past 19 cannot have
  // been clipped to the room.
  EXPECT_GT(net.GetViewVolume(0).clipped.GetBounds().max.x, 19.0f) << "clipped to a house, not the room";
}

TEST_F(VisibilityNetworkTest, AChainOfRoomsAlternatesSlots) {
  CVisibilityNetwork& net = Build({{"region", {0, 0, 0}, {10, 10, 10}},
                                   {"region", {9, 0, 0}, {20, 10, 10}},
                                   {"region", {19, 0, 0}, {30, 10, 10}},
                                   {"region", {29, 0, 0}, {40, 10, 10}},
                                   {"occluder", {12, 2, 2}, {14, 4, 4}}});
  ASSERT_EQ(net.GetRegions().size(), 5u);
  EXPECT_EQ(net.GetLinks().size(), 3u);
  // The first entry is the world. The four rooms after it alternate, so no two linked rooms have
  // the same slot.
  const int want[] = {0, 0, 1, 0, 1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Region(i)->m_Slot, want[i]) << i;
  // The second room's neighbours use slot 0, the room itself 1: its occluder
  // takes the least used of the rest.
  EXPECT_EQ(net.GetOccluders()[0]->m_Slot, 2);
}

// Seen from the origin, the big box covers slopes up to 10 / 20 = 0.5, while the small one needs 1
// / 40 = 0.025. It adds nothing to the shadow, so it is not activated and its volume stays empty.
TEST_F(VisibilityNetworkTest, AnOccluderInABiggerOnesShadowGetsNoNode) {
  CVisibilityNetwork& net =
      Build({{"occluder", {20, -10, -10}, {22, 10, 10}}, {"occluder", {40, -1, -1}, {41, 1, 1}}});
  CSpacialQuery* root = net.Query(CameraAt({0, 0, 0}));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(net.GetActiveOccluders().size(), 1u);
  EXPECT_EQ(net.GetActiveOccluders()[0], net.GetOccluders()[0].get());
  EXPECT_EQ(CountType(root, CSpacialQuery::kNotInside), 1u);
  EXPECT_TRUE(net.GetOccluders()[1]->m_Volume.IsEmpty());
  EXPECT_FALSE(Sees(root, {60, 0, 0})) << "behind the big one";
  // At x = 60 the shadow ends at y = 60 x 0.5 = 30. The probe reaches to 30.25 and so is not
  // wholly inside, which is enough to be seen.
  EXPECT_TRUE(Sees(root, {60, 30, 0}));
  EXPECT_TRUE(Sees(root, {10, 0, 0})) << "in front of it";
}

// The occluder stands where the rooms overlap, x = 20 to 30, so both list it and a walk through
// both meets it twice.
TEST_F(VisibilityNetworkTest, AnOccluderOfTwoRegionsIsActivatedOnce) {
  CVisibilityNetwork& net = Build({{"region", {0, -10, -10}, {30, 10, 10}},
                                   {"region", {20, -10, -10}, {60, 10, 10}},
                                   {"occluder", {24, -2, -2}, {26, 2, 2}}});
  ASSERT_EQ(Region(1)->m_Occluders.size(), 1u);
  ASSERT_EQ(Region(2)->m_Occluders.size(), 1u);
  // The second pass shows that marks left by one query neither hide the occluder from the next nor
  // make it count double.
  for (int frame = 0; frame < 2; ++frame) {
    CSpacialQuery* root = net.Query(CameraAt({2, 0, 0}));
    ASSERT_NE(root, nullptr);
    EXPECT_GE(net.GetViewVolumeCount(), 2u) << "the walk went on into the second room";
    EXPECT_EQ(net.GetActiveOccluders().size(), 1u);
    EXPECT_EQ(CountType(root, CSpacialQuery::kNotInside), 1u);
    EXPECT_FALSE(Sees(root, {50, 0, 0}));
  }
}

// A house (a nested region) in front of the camera with a door portal.
TEST_F(VisibilityNetworkTest, InsideAHouseOnlyWhatTheDoorShows) {
  // The house spans x = 20 to 30. The first door cuts its near wall at 20, the second its far wall
  // at 30, which the camera at x = 0 sees from inside.
  struct Case {
    const char* what;
    C3DVector doorLo, doorHi;
    bool seesInLine;
  } cases[] = {
      {"door facing the camera", {19, -1, 0}, {21, 1, 4}, true},
      {"door facing away", {29, -1, 0}, {31, 1, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVisibilityNetwork& net =
        Build({{"region house", {20, -5, 0}, {30, 5, 10}}, {"portal", c.doorLo, c.doorHi}});
    ASSERT_EQ(Region(1)->m_Depth, 1);
    ASSERT_EQ(Region(1)->m_UpLinks.size(), 1u);
    CSpacialQuery* root = net.Query(CameraAt({0, 0, 2}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Sees(root, {25, 0, 2}), c.seesInLine) << "inside, in line with the door";
    // Through the near door the view at x = 25 spreads to about 1.3 either side of y = 0 and up to
    // about z = 4.6, so a probe at y = 4, z = 8 falls outside.
    EXPECT_FALSE(Sees(root, {25, 4, 8})) << "inside, off the door's line";
    EXPECT_FALSE(Sees(root, {40, 0, 2})) << "behind the house";
    EXPECT_TRUE(Sees(root, {25, 20, 2})) << "beside the house";
    EXPECT_TRUE(Sees(root, {10, 0, 2})) << "in front of the house";
  }
}

// The smaller portal sits within the larger one and belongs to the same link, so a walk that did
// not remember its portals could pass back and forth between the rooms.
TEST_F(VisibilityNetworkTest, TwoPortalsInLineArePassedOncePerPath) {
  CVisibilityNetwork& net = Build({{"region", {0, -10, 0}, {10, 10, 10}},
                                   {"region", {10, -10, 0}, {20, 10, 10}},
                                   {"portal", {9, -2, 3}, {11, 2, 7}},
                                   {"portal", {9.5f, -1, 4}, {10.5f, 1, 6}}});
  ASSERT_EQ(net.GetLinks().size(), 1u);
  ASSERT_EQ(net.GetLinks()[0]->m_Portals.size(), 2u);
  CSpacialQuery* root = net.Query(CameraAt({2, 0, 5}));
  ASSERT_NE(root, nullptr);
  // One volume for the start region and at least one for each portal.
  ASSERT_GE(net.GetViewVolumeCount(), 3u) << "both portals were passed";
  for (uint32_t v = 0; v < net.GetViewVolumeCount(); ++v) {
    std::vector<const CPortal*> path;
    // Walks from a volume back to the start through the parent indices; 0xFFFFFFFF marks a volume
    // without a parent. A volume with no entry portal is skipped, but the loop still moves on to
    // its parent.
    for (uint32_t at = v; at != 0xFFFFFFFF; at = net.GetViewVolume(at).parent) {
      const CPortal* entry = net.GetViewVolume(at).entry;
      if (entry == nullptr) continue;
      EXPECT_EQ(std::count(path.begin(), path.end(), entry), 0) << "volume " << v;
      path.push_back(entry);
    }
  }
  EXPECT_TRUE(Sees(root, {15, 0, 5}));
  // The larger door's near edge gives a slope of 2 / 7, so at x = 15, 13 units from the camera,
  // the beam reaches about 3.7 to each side; y = 8 is well outside.
  EXPECT_FALSE(Sees(root, {15, 8, 1})) << "in the second room, outside the door's beam";
}

TEST_F(VisibilityNetworkTest, DestroyingTheNetworkTakesItsRegionsOutOfTheHierarchy) {
  Build({{"region", {0, 0, 0}, {10, 10, 10}}});
  BoundedObjectList found;
  m_Octree.QueryBox(CBox(C3DVector(1, 1, 1), C3DVector(2, 2, 2)), &found, kBoundedVisRegion, 0);
  // The world region and the room both contain the probed box.
  EXPECT_EQ(found.size(), 2u);
  // Destroys the network alone. The octree lives on and must hold no pointers to the deleted
  // regions.
  m_Network.reset();
  found.clear();
  m_Octree.QueryBox(CBox(C3DVector(1, 1, 1), C3DVector(2, 2, 2)), &found, kBoundedVisRegion, 0);
  EXPECT_TRUE(found.empty());
}
