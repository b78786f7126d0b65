/*
 * Checks the C3DPath graph through its edits, queries and file format, and CAIManager's loading
 * and saving of it. Nodes and edges refer to one another by index: a node names its first outgoing
 * edge, and an edge names its end nodes, its twin the other way and its neighbours in the ring
 * around its start node. Removal leaves holes until Compact renumbers these references. A written
 * image is a 36-byte header, 16 bytes per node, 32 per edge and then zero-ended labels, and
 * several tests read or damage it at offsets worked out from those sizes. BuildSample supplies the
 * usual graph and ExpectSameGraph compares two of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/scene/RenderContext.h"
#include "units/3DPath.h"
#include "units/AIManager.h"

namespace {

using namespace bytefields;

// A graph of labelled edges: a square of four nodes and one diagonal.
void BuildSample(C3DPath& path) {
  // Points within 0.5 of an existing node reuse it, so the first three calls close a triangle over
  // nodes 0 to 2 and the fourth adds a spur to node 3. Each call makes an edge both ways: four
  // nodes and eight edges, with call n making edges 2n and 2n + 1 counted from 0.
  path.CreateEdge(C3DVector(0, 0, 0), C3DVector(4, 0, 0), "road", 0.5f, true);
  path.CreateEdge(C3DVector(4, 0, 0), C3DVector(4, 3, 1), "road", 0.5f, true);
  // An empty label is stored as a label of its own, whereas the null one below stores nothing and
  // leaves the edge's label index at -1.
  path.CreateEdge(C3DVector(4, 3, 1), C3DVector(0, 0, 0), "", 0.5f, true);
  path.CreateEdge(C3DVector(0, 0, 0), C3DVector(-2, 5, 0), nullptr, 0.5f, true);
  path.m_HeaderWord = 0xC0FFEE;
}

void ExpectSameGraph(const C3DPath& a, const C3DPath& b) {
  // Equal counts are required first because the loops index both graphs by the first one's size. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  ASSERT_EQ(a.GetNumNodes(), b.GetNumNodes());
  ASSERT_EQ(a.GetNumEdges(), b.GetNumEdges());
  for (int32_t i = 0; i < a.GetNumNodes(); ++i) {
    EXPECT_EQ(a.m_Nodes[size_t(i)]->position, b.m_Nodes[size_t(i)]->position) << i;
    EXPECT_EQ(a.m_Nodes[size_t(i)]->m_FirstEdge, b.m_Nodes[size_t(i)]->m_FirstEdge) << i;
  }
  for (int32_t i = 0; i < a.GetNumEdges(); ++i) {
    const PathEdge& x = *a.m_Edges[size_t(i)];
    const PathEdge& y = *b.m_Edges[size_t(i)];
    EXPECT_EQ(x.from, y.from) << i;
    EXPECT_EQ(x.to, y.to) << i;
    EXPECT_EQ(x.twin, y.twin) << i;
    EXPECT_EQ(x.next, y.next) << i;
    EXPECT_EQ(x.previous, y.previous) << i;
    EXPECT_EQ(x.label, y.label) << i;
    // Exact comparison is right for these floats, since the file holds their bits and nothing is
    // recomputed or rounded.
    EXPECT_EQ(x.length, y.length) << i;
  }
  EXPECT_EQ(a.m_Labels, b.m_Labels);
}

TEST(PathGraph, WrittenGraphReadsBackWithItsFreshGuid) {
  C3DPath path;
  BuildSample(path);
  // A value the writer must replace: the version in the graph becomes 101 along with the one in
  // the file.
  path.m_Version = 7;
  uint8_t before[16];
  std::memcpy(before, path.m_Guid, 16);
  std::vector<uint8_t> image;
  path.Serialize(image);
  EXPECT_EQ(path.m_Version, 101u);
  EXPECT_NE(std::memcmp(before, path.m_Guid, 16), 0) << "every write takes a new GUID";
  // 36 + 64 + 256 bytes for header, nodes and edges, then "road" with its zero and the lone zero
  // of the empty label: 362 in all.
  ASSERT_EQ(image.size(), 36u + 16u * 4 + 32u * 8 + 5u + 1u);
  EXPECT_EQ(U32(image.data()), 101u);
  EXPECT_EQ(U32(image.data() + 8), 4u);
  EXPECT_EQ(U32(image.data() + 12), 8u);
  EXPECT_EQ(U32(image.data() + 16), 2u);  // "road" and the empty label

  C3DPath copy;
  ASSERT_TRUE(copy.Deserialize(image.data(), uint32_t(image.size())));
  ExpectSameGraph(path, copy);
  EXPECT_EQ(copy.m_Version, 101u);
  EXPECT_EQ(copy.m_HeaderWord, 0xC0FFEEu);
  EXPECT_EQ(std::memcmp(copy.m_Guid, path.m_Guid, 16), 0);
  EXPECT_EQ(copy.m_Labels[1], "");
  // Edge 6 is the forward edge of the fourth call, the one made with a null label.
  EXPECT_EQ(copy.m_Edges[6]->label, -1);
  EXPECT_EQ(copy.GetBounds().min, C3DVector(-2, 0, 0));
  EXPECT_EQ(copy.GetBounds().max, C3DVector(4, 5, 1));
}

TEST(PathGraph, VersionHundredFileIsReadAndWrittenAsVersionHundredOne) {
  // Two nodes of 44 bytes (first edge in word 3, position in words 9 to 11)
  // and one edge.
  std::vector<uint8_t> file;
  for (uint32_t v : {100u, 5u, 2u, 1u, 1u}) PutU32(file, v);
  // Five words take 20 bytes; the filler stands where the 16-byte GUID goes and brings the header
  // to 36.
  file.resize(36, 0xAB);
  const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const int32_t firstEdges[2] = {0, -1};
  for (int n = 0; n < 2; ++n) {
    // The filler makes a reader that takes a wrong word of the old, longer node show up as a wrong
    // position or first edge.
    std::vector<uint8_t> node(44, 0x55);
    std::memcpy(node.data() + 8, &firstEdges[n], 4);
    std::memcpy(node.data() + 32, positions[n], 12);
    file.insert(file.end(), node.begin(), node.end());
  }
  // After the first word come from 0, to 1, no twin, next 0, previous 0 and label 0. As the only
  // edge leaving node 0, it is its own next and previous, a ring of one.
  for (int32_t v : {0, 0, 1, -1, 0, 0, 0}) PutI32(file, v);
  // The distance between the two nodes: 3 along each axis, so the square root of 27.
  PutF32(file, 5.196f);
  file.insert(file.end(), {'o', 'l', 'd', 0});

  C3DPath path;
  ASSERT_TRUE(path.Deserialize(file.data(), uint32_t(file.size())));
  // Loading keeps the old version number; only writing moves the graph to 101.
  EXPECT_EQ(path.m_Version, 100u);
  EXPECT_EQ(path.m_HeaderWord, 5u);
  ASSERT_EQ(path.GetNumNodes(), 2);
  EXPECT_EQ(path.m_Nodes[1]->position, C3DVector(4, 5, 6));
  EXPECT_EQ(path.m_Nodes[0]->m_FirstEdge, 0);
  EXPECT_EQ(path.m_Nodes[1]->m_FirstEdge, -1);
  ASSERT_EQ(path.GetNumEdges(), 1);
  EXPECT_EQ(path.m_Edges[0]->to, 1);
  EXPECT_STREQ(path.GetLabel(0), "old");

  std::vector<uint8_t> image;
  path.Serialize(image);
  // The 44-byte nodes shrink to 16, a first edge and three floats, so node 1 starts at 36 + 16 =
  // 52 and its z is 12 bytes further on.
  ASSERT_EQ(image.size(), 36u + 2 * 16 + 32 + 4);
  EXPECT_EQ(U32(image.data()), 101u);
  EXPECT_EQ(I32(image.data() + 36), 0);
  EXPECT_EQ(F32(image.data() + 36 + 4), 1.0f);
  EXPECT_EQ(I32(image.data() + 52), -1);
  EXPECT_EQ(F32(image.data() + 52 + 12), 6.0f);
}

// The ring of a node's outgoing edges, sorted.
std::vector<int32_t> Ring(const C3DPath& path, int32_t node) {
  std::vector<int32_t> ring;
  const int32_t first = path.m_Nodes[size_t(node)]->m_FirstEdge;
  // Ends on return to the first edge, on -1 or after 20 entries, so a ring broken by a faulty edit
  // fails the comparison and does not hang the test.
  for (int32_t k = first; k != -1 && ring.size() < 20;) {
    ring.push_back(k);
    k = path.m_Edges[size_t(k)]->next;
    if (k == first) break;
  }
  std::sort(ring.begin(), ring.end());
  return ring;
}

// RemoveEdge only empties a slot, so indices stay valid until Compact closes the gaps. After that
// an edge or node index kept from before may name something else.
TEST(PathGraph, CompactRenumbersEveryEdgeReference) {
  // Three nodes and six one-way edges: 0 A>B, 1 B>A, 2 B>C, 3 C>B, 4 C>A,
  // 5 A>C.
  C3DPath path;
  // The negative radius asks for a new node each time, with no merging into a near one.
  for (float x : {0.0f, 1.0f, 2.0f}) path.FindOrAddNode(C3DVector(x, 0, 0), -1.0f);
  const int32_t ends[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
  // Adding an edge whose opposite already exists pairs the two as twins, on both sides.
  for (const auto& e : ends) path.AddEdge(e[0], e[1], path.AllocEdge(), false);
  ASSERT_EQ(path.m_Edges[4]->twin, 5);
  ASSERT_EQ(path.m_Edges[3]->twin, 2);

  path.RemoveEdge(3);
  EXPECT_EQ(path.m_Edges[2]->twin, -1) << "the twin's back link is cleared";
  EXPECT_EQ(path.m_Edges[3]->from, -1);
  path.Compact();
  ASSERT_EQ(path.GetNumEdges(), 5);
  ASSERT_EQ(path.GetNumNodes(), 3);
  // Old 4 (C>A) and 5 (A>C) are now 3 and 4: in the edges, the rings, the
  // twins and the nodes' first edges.
  EXPECT_EQ(path.m_Edges[3]->from, 2);
  // With slot 3 gone, edges 0 to 2 keep their numbers and each later one moves down by one.
  EXPECT_EQ(path.m_Edges[3]->to, 0);
  EXPECT_EQ(path.m_Edges[3]->twin, 4);
  EXPECT_EQ(path.m_Edges[4]->twin, 3);
  EXPECT_EQ(path.m_Nodes[2]->m_FirstEdge, 3);
  EXPECT_EQ(Ring(path, 0), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(Ring(path, 1), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Ring(path, 2), (std::vector<int32_t>{3}));
  EXPECT_EQ(path.FindEdge(0, 2), 4);
  EXPECT_EQ(path.FindEdge(2, 1), -1);

  // A node whose edges all went is dropped and later nodes move down.
  path.DeleteNode(0);
  // Node 0 takes the four edges to and from it along, which leaves just B>C. B and C move from 1
  // and 2 to 0 and 1, and their edge becomes 0.
  path.Compact();
  EXPECT_EQ(path.GetNumNodes(), 2);
  ASSERT_EQ(path.GetNumEdges(), 1);
  EXPECT_EQ(path.m_Edges[0]->from, 0);
  EXPECT_EQ(path.m_Edges[0]->to, 1);
}

TEST(PathGraph, EditingAndQueries) {
  C3DPath path;
  // Both points near one existing node: no edge, though the new label stays.
  path.CreateEdge(C3DVector(0, 0, 0), C3DVector(10, 0, 0), "a", 0.5f, true);
  // Both points are within 0.5 of node 0, so the edge would lead from the node to itself.
  EXPECT_EQ(path.CreateEdge(C3DVector(0.1f, 0, 0), C3DVector(0, 0.2f, 0), "b", 0.5f, true), -1);
  EXPECT_EQ(path.GetNumEdges(), 2);
  EXPECT_EQ(path.m_Labels.size(), 2u);
  // A duplicate is reported and answered, not added.
  {
    vntest::LogCapture log;
    EXPECT_EQ(path.CreateEdge(C3DVector(0, 0, 0), C3DVector(10, 0, 0), "a", 0.5f, true), 0);
    EXPECT_TRUE(log.Contains("C3DPath: warning adding dup edge!!!\n"));
  }
  EXPECT_EQ(path.GetNumEdges(), 2);
  // Two edges at equal distance from the point: the lower index wins.
  path.CreateEdge(C3DVector(0, 4, 0), C3DVector(10, 4, 0), "a", 0.5f, true);
  // The point is 2 away from both lines, y = 0 with edges 0 and 1 and y = 4 with edges 2 and 3.
  // Excluding the first pair then gives 2, again the lower of its pair.
  EXPECT_EQ(path.FindNearestEdge(C3DVector(5, 2, 0), nullptr), 0);
  const std::vector<int32_t> excluded = {0, 1};
  EXPECT_EQ(path.FindNearestEdge(C3DVector(5, 2, 0), &excluded), 2);
  std::vector<int32_t> near;
  // Nodes 0 and 2 are exactly 2 away, so the radius includes its boundary.
  path.GetNodesNear(C3DVector(0, 2, 0), 2.0f, nullptr, near);
  EXPECT_EQ(near, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(path.FindNearestNode(C3DVector(9, 3.5f, 0), nullptr), 3);
  EXPECT_EQ(path.GetNodeByIndex(4), nullptr);
}

// Each case changes one thing in a good image of 4 nodes, 8 edges and 2 labels, and must give an
// empty graph that keeps its name, with that name in the log. Many of the values sit just past the
// limit, such as edge 8 where 0 to 7 exist. The huge edge count, 0x08000000 times 32 bytes, is
// 2^32 and would wrap to 0 in 32-bit arithmetic.
TEST(PathGraph, BadFilesGiveTheEmptyGraphOfTheirName) {
  C3DPath sample;
  BuildSample(sample);
  std::vector<uint8_t> good;
  sample.Serialize(good);
  const size_t edges = 36 + 16 * 4;
  struct Case {
    const char* name;
    size_t offset;  // a u32 to overwrite; SIZE_MAX to cut the file instead
    uint32_t value;
  } cases[] = {
      {"node count past the bytes", 8, 5},           {"edge count past the bytes", 12, 0x08000000},
      {"label count past the bytes", 16, 40},        {"first edge past the edges", 36, 8},
      {"from past the nodes", edges + 4, 4},         {"to past the nodes", edges + 8, 0x80000000},
      {"twin past the edges", edges + 12, 8},        {"next past the edges", edges + 16, 9},
      {"previous below -1", edges + 20, 0xFFFFFFFE}, {"label past the labels", edges + 24, 2},
      {"last label not ended", SIZE_MAX, 1},         {"header cut", SIZE_MAX, uint32_t(good.size() - 20)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Here the value is the number of bytes to drop: 1 takes the closing zero of the last label,
    // and the other cut leaves 20 bytes, less than a header.
    if (c.offset == SIZE_MAX)
      bytes.resize(bytes.size() - c.value);
    else
      std::memcpy(bytes.data() + c.offset, &c.value, 4);
    C3DPath path;
    path.m_Name = "Trail";
    vntest::LogCapture log;
    EXPECT_FALSE(path.Deserialize(bytes.data(), uint32_t(bytes.size()))) << c.name;
    EXPECT_EQ(path.GetNumNodes(), 0) << c.name;
    EXPECT_EQ(path.GetNumEdges(), 0) << c.name;
    EXPECT_TRUE(path.m_Labels.empty()) << c.name;
    EXPECT_EQ(path.m_Name, "Trail") << c.name;
    EXPECT_TRUE(log.Contains("Trail")) << c.name;
  }
  // Another version is the empty graph too, without complaint.
  std::vector<uint8_t> other = good;
  // The version is stored low byte first, so this turns 101 into 99.
  other[0] = 99;
  C3DPath path;
  EXPECT_TRUE(path.Deserialize(other.data(), uint32_t(other.size())));
  EXPECT_EQ(path.GetNumNodes(), 0);
}

// The next index written here is within range, so the file loads; the harm is only in the ring's
// shape. Node 1 starts at edge 1, which leads to edge 0, whose next is itself. A walk that waits
// to see edge 1 again would never stop, so walks need a bound of their own.
TEST(PathGraph, WalksOverDamagedRingsEnd) {
  // Edge 1's next leads into edge 0's ring of another node, which never
  // returns to node 1's first edge.
  C3DPath sample;
  sample.CreateEdge(C3DVector(0, 0, 0), C3DVector(1, 0, 0), "", 0.1f, true);
  std::vector<uint8_t> bytes;
  sample.Serialize(bytes);
  const size_t edge1 = 36 + 16 * 2 + 32;
  const int32_t zero = 0;
  std::memcpy(bytes.data() + edge1 + 16, &zero, 4);  // next of edge 1 = 0
  C3DPath path;
  ASSERT_TRUE(path.Deserialize(bytes.data(), uint32_t(bytes.size())));
  std::vector<PathStep> out;
  path.GetNeighbours(path.m_Nodes[1].get(), out);
  EXPECT_LE(out.size(), 2u);
  EXPECT_EQ(path.FindEdge(1, 5), -1);
  // There is nothing to compare afterwards: the check is that the call returns.
  path.RemoveNode(path.m_Nodes[1].get());
}

// The directory is set up before the managers, so their files land in it. The second manager has
// not seen the graph and must read it from disk. Asking for "patrol.path" shows that the extension
// is dropped from the name, that its case is kept as asked, and that the file is found despite its
// capital letter.
TEST(PathGraph, AIManagerLoadsAndSavesTheFileFormat) {
  vntest::ScopedTempDir dir;
  CAIManager manager;
  // No such file exists yet; the manager still answers with a graph, which is then filled and
  // saved.
  C3DPath* path = manager.LoadPath("Patrol");
  ASSERT_NE(path, nullptr);
  BuildSample(*path);
  ASSERT_TRUE(manager.SavePath(path));
  const std::vector<unsigned char> bytes = vntest::ReadBytes("Patrol.path");
  ASSERT_GE(bytes.size(), 36u);
  EXPECT_EQ(U32(bytes.data()), 101u);
  CAIManager reader;
  C3DPath* loaded = reader.LoadPath("patrol.path");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_Name, "patrol");
  ExpectSameGraph(*path, *loaded);

  // A damaged file is still registered under its name, empty.
  std::vector<unsigned char> bad(bytes.begin(), bytes.begin() + 40);
  vntest::WriteBytes("Broken.path", bad);
  vntest::LogCapture log;
  C3DPath* broken = reader.LoadPath("Broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->GetNumNodes(), 0);
  EXPECT_TRUE(log.Contains("Broken"));
}

// Colours must depend on the key alone, yet drawing may neither reseed nor use up std::rand. The
// first number after seeding is noted, the same seed is set again, and that number must still come
// next once the graph is drawn.
TEST(PathGraph, DebugColoursLeaveTheSharedGeneratorAlone) {
  C3DPath path;
  BuildSample(path);
  path.m_Nodes[0]->m_ColourKey = 3;
  path.m_Nodes[1]->m_ColourKey = 3;
  path.m_Nodes[2]->m_ColourKey = 4;
  EXPECT_EQ(DebugNodeColour(3), DebugNodeColour(3));
  EXPECT_NE(DebugNodeColour(3), DebugNodeColour(4));
  std::srand(1234);
  const int expected = std::rand();
  std::srand(1234);
  // The eye within ten units of every node: each gets its sphere.
  CRecordingScene context(C3DVector(-5, 0, 0));
  path.Render(&context.context);
  // The graph has eight edges, so more than eight lines means that spheres were drawn too and
  // their colours were really asked for. The farthest node, (4, 3, 1), is about 9.5 from the eye.
  EXPECT_GT(context.rasterizer.m_Lines.size(), 8u);
  EXPECT_EQ(std::rand(), expected);
}

}  // namespace
