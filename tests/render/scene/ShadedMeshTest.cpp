// The source mesh: its file (every block, tree order, older records), the
// materials archive, loading through the read cache and mapped, refusing
// bad files, joints, bounds, bone palettes and the renderer's material
// records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AnimationFixtures.h"
#include "TestSupport.h"
#include "UnopenableFiles.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "render/device/Texture.h"
#include "render/scene/MeshLoader.h"
#include "render/scene/ShadedMesh.h"

namespace {

using vntest::LogCapture;
using vntest::ReadBytes;
using vntest::ScopedTempDir;
using vntest::WriteBytes;

std::vector<uint8_t> Bytes(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Overwrites four bytes in the host's byte order. memcpy is used because offsets such as 242 are
// not aligned for a uint32_t. Nothing is checked, so the caller must keep offset + 4 within the
// buffer. Where the file holds 16-bit values, one call replaces two of them.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// A node that uses every block of the file: two frames of four vertices, two
// faces, light-normal groups, charts, smoothing, joints (one animated, one
// without payload), vertex normals, coverage, patch data, key tracks, skin,
// sections, joint bones, a data layer beside an empty slot, and warp data.
void FillRichNode(CShadedMesh& mesh, const char* name) {
  // The counts are 4 vertices, 2 faces, one texture and one material slot, 3 texture coordinates
  // and 2 frames. The arrays filled below must agree with them.
  mesh.Init(name, 4, 2, 1, 1, 3, 2);
  // Both frames share one array, 4 vertices each, so frame 1 starts at index 4 and its first x is
  // 4. The round trip test looks for that value after SetFrame(1).
  for (uint32_t i = 0; i < 8; ++i) mesh.m_AllPositions[i] = C3DVector(float(i), float(i % 3), -float(i));
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_FaceIndices[1] = {{2, 1, 3}};
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    // The indices stay in range on purpose: c is below the 3 texture coordinates and f below the 2
    // light groups, so a load has no corner to repair.
    for (uint32_t c = 0; c < 3; ++c) mesh.m_Faces[f].m_Corners[c] = {c, f, 0xFF00FF00u + c};
  }
  mesh.m_TexCoords = {{0.0f, 0.5f}, {1.0f, 2.0f}, {-3.0f, 0.25f}};
  // One normal per face and frame: 2 x 2 = 4.
  mesh.m_AllFaceNormals.assign(4, C3DVector(0, 0, 1));
  mesh.m_Flags |= meshflags::kLightNormalGroups | meshflags::kPackedCornerReferences;
  // The last two numbers of a group are the start and end of its range in m_CornerReferences: 0 to
  // 4 for the first group and 4 to 6 for the second, which together cover the six references.
  mesh.m_LightGroups = {{0, 0, 4}, {3, 4, 6}};
  // Packed references are face x 4 + corner, so face 0 gives 0, 1, 2 and face 1 gives 4, 5, 6. The
  // value 3 is skipped because a face has only three corners.
  mesh.m_CornerReferences = {0, 1, 2, 4, 5, 6};
  // One code per group and frame, 2 x 2 = 4. The last is 5119, the highest code a load accepts;
  // the damage table further down uses 5120 as the first one refused.
  mesh.m_AllLightNormalCodes = {1, 2, 3, 5119};
  mesh.m_FaceCharts = std::make_unique<CFaceChartTable>();
  mesh.m_FaceCharts->m_FaceCount = 2;
  mesh.m_FaceCharts->m_FaceCharts = {0, 0};
  // The one chart lists its faces as 1, 0 and not in rising order, so a load that sorted them
  // would show up in the byte comparison.
  mesh.m_FaceCharts->m_ChartFaces = {{1, 0}};
  mesh.m_SmoothingMasks = {1, 3};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const char text[] = "exhaust01 color=red";
  // sizeof(text) counts the closing zero, so the stored payload can be read back as a C string.
  // The final 1 is the joint's bone, which GetJointBone(0) must return.
  mesh.AddJoint(identity, C3DVector(1, 2, 3), kJointNamed, sizeof(text), text, true, 1);
  // The second joint is the bare case: type 77, no payload, not animated and -1 for no bone. Its
  // frame list must still be empty after a load.
  mesh.AddJoint(identity, C3DVector(), 77, 0, nullptr, false, -1);
  mesh.m_JointFrames[0][1].position = C3DVector(5, 5, 5);
  // Each of these five flags goes with data filled in below; a flag and its data have to be
  // changed together.
  mesh.m_Flags |= meshflags::kVertexNormals | meshflags::kTextureCoverage | meshflags::kPatchData |
                  meshflags::kKeyTracks | meshflags::kSkin;
  // One code per vertex and frame: 4 x 2 = 8.
  mesh.m_AllVertexNormalCodes = {0, 1, 2, 3, 4, 5, 6, 7};
  mesh.m_TextureCoverage = {0.75f};
  mesh.m_PatchData = std::make_unique<CPatchLodData>();
  mesh.m_PatchData->m_ControlPoints.resize(16);
  mesh.m_PatchData->m_Patches.resize(1);
  mesh.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  mesh.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
  mesh.m_KeyTracks->m_Tracks[0]->m_PositionKeys.push_back({0.0f, 1.0f, {1, 2, 3}});
  mesh.m_Skin = std::make_unique<CSkinData>();
  mesh.m_Skin->m_Bones.resize(2);
  mesh.m_Skin->m_Bones[1].m_Parent = 0;
  mesh.m_Skin->m_VertexCount = 4;
  // The index has one entry more than there are vertices: the weights of vertex v run from entry v
  // up to entry v + 1. Here each vertex owns exactly one weight, so weight 3, set to bone 1 below,
  // belongs to vertex 3.
  mesh.m_Skin->m_WeightIndex = {0, 1, 2, 3, 4};
  mesh.m_Skin->m_Weights.resize(4);
  mesh.m_Skin->m_Weights[3].m_Bone = 1;
  auto sections = std::make_unique<CVertexSectionTable>();
  // Both start tables carry a closing entry that serves as the total. The single section covers
  // faces 0 and 1, so back() is the triangle count 2, and the 4 below is the render vertex count.
  sections->m_FirstFaces = {0, 2};
  sections->m_FirstVertices = {0, 4};
  sections->m_Vertices = {0, 1, 2, 5};
  sections->m_Indices = {0, 1, 2, 2, 1, 3};
  mesh.SetSectionTable(std::move(sections));
  // Slots 0 and 1 stay null and only slot 2 gets a layer. A load must keep the empty slots, or the
  // layer would move to another index.
  mesh.m_DataLayers.resize(3);
  mesh.m_DataLayers[2] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindFloat, 2, 2);
  mesh.m_WarpBlock = std::make_unique<MeshWarpBlock>();
  mesh.m_WarpBlock->m_Values[0] = 4.0f;
  mesh.m_WarpWords = {1, 2, 3, 0xFF000000u};
  // This comes last because the bounds are worked out from the positions and also take account of
  // key tracks, both of which are set above.
  mesh.UpdateBounds();
}

// The records of a file, read one after another.
std::vector<std::string> NodeNames(const std::vector<uint8_t>& file) {
  std::vector<std::string> names;
  size_t position = 0;
  while (position < file.size()) {
    CShadedMesh node;
    if (!node.ReadNode(file.data(), file.size(), position)) break;
    names.emplace_back(node.m_Name);
  }
  return names;
}

// The nodes are owned by keep, and the parent only gets a plain pointer. Growing keep moves the
// unique_ptrs but not the nodes, so earlier pointers stay valid. Each child's joint number is its
// position among its siblings, so the second child gets 1. The child's parent and root links are
// not set here.
CShadedMesh* AddChild(CShadedMesh& parent, std::vector<std::unique_ptr<CShadedMesh>>& keep,
                      const char* name) {
  keep.push_back(std::make_unique<CShadedMesh>());
  keep.back()->Init(name, 0, 0, 0, 0, 0, 1);
  parent.m_Children.push_back(keep.back().get());
  parent.m_ChildJoints.push_back(uint32_t(parent.m_Children.size() - 1));
  return keep.back().get();
}

TEST(ShadedMesh, EveryBlockOfASavedNodeReadsBackToTheSameBytes) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "rich");
  ASSERT_TRUE(mesh.Save("rich.mesh"));
  const std::vector<uint8_t> file = Bytes("rich.mesh");

  // The mapped and the read path must give the same mesh, so the same checks run over both.
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "read");
    LogCapture log;
    CShadedMesh loaded;
    ASSERT_TRUE(loaded.Load("rich.mesh", nullptr, 0, mapped, true, false));
    std::vector<uint8_t> again;
    loaded.WriteNode(again);
    // Writing the loaded mesh again and comparing bytes covers every stored field at once. The
    // expectations that follow look at what the bytes cannot show: the state the load derives in
    // memory.
    EXPECT_EQ(again, file);
    // A complete record must be taken as it is. An update line in the log or the rebuilt flag
    // would mean that the load had replaced stored data.
    EXPECT_FALSE(log.Contains("Updating Mesh"));
    EXPECT_EQ(loaded.m_Flags & meshflags::kRebuiltAtLoad, 0u);
    EXPECT_EQ(loaded.GetJointData(0), std::string("exhaust01 color=red"));
    EXPECT_EQ(loaded.GetJointData(1), nullptr);  // no payload
    EXPECT_EQ(loaded.m_JointFrames[0][1].position.x, 5.0f);
    EXPECT_TRUE(loaded.m_JointFrames[1].empty());
    EXPECT_EQ(loaded.GetJointBone(0), 1);
    EXPECT_EQ(loaded.m_DrawMode, 3u);  // key tracks without smooth fades
    EXPECT_EQ(loaded.GetRenderVertexCount(), 4u);
    // The renderer reads the loaded mesh as a source: its counts, packing
    // ranges, bounds and flags are the ones the mesh keeps.
    const CRenderableSource& source = loaded;
    ASSERT_NE(loaded.m_SectionTable, nullptr);
    EXPECT_EQ(source.m_VertexCount, 4u);
    EXPECT_EQ(source.m_TriangleCount, loaded.m_SectionTable->m_FirstFaces.back());
    EXPECT_GT(source.m_TriangleCount, 0u);
    EXPECT_GT(source.m_Radius, 0.0f);
    EXPECT_EQ(source.m_Radius, loaded.GetRadius());
    EXPECT_EQ(source.m_Bounds.max.x, loaded.GetBounds().max.x);
    EXPECT_EQ(source.m_PositionRange, loaded.m_Quantization.m_Scales[1]);
    EXPECT_EQ(source.m_Decompress[2], loaded.m_Quantization.m_Scales[1]);
    EXPECT_EQ(source.m_Decompress[3], loaded.m_Quantization.m_Scales[3]);
    EXPECT_NE(source.m_SourceFlags & kSourceMesh, 0u);
    ASSERT_EQ(loaded.m_DataLayers.size(), 3u);
    EXPECT_EQ(loaded.m_DataLayers[1], nullptr);
    EXPECT_NE(loaded.m_DataLayers[2], nullptr);
    loaded.SetFrame(1);
    // With 4 vertices per frame, frame 1 begins at stored position 4, whose x is 4.
    EXPECT_EQ(loaded.GetPositions()[0].x, 4.0f);
    // Codes are laid out by frame and then group: 1 x 2 + 1 = 3, the stored code 5119.
    EXPECT_EQ(loaded.GetLightNormalCodes()[1], 5119);
    loaded.SetFrame(2);  // beyond the frames: unchanged
    EXPECT_EQ(loaded.m_CurrentFrame, 1u);
  }
}

TEST(ShadedMesh, TheTreeIsWrittenDepthFirstLastChildFirstAndReadBackTheSame) {
  ScopedTempDir dir;
  std::vector<std::unique_ptr<CShadedMesh>> keep;
  CShadedMesh root;
  root.Init("root", 0, 0, 0, 0, 0, 1);
  CShadedMesh* child0 = AddChild(root, keep, "child0");
  CShadedMesh* child1 = AddChild(root, keep, "child1");
  AddChild(*child0, keep, "child0_child");
  AddChild(*child1, keep, "child1_child");
  ASSERT_TRUE(root.Save("tree.mesh"));
  // NodeNames reads the records one by one without building a tree, so it shows the order in the
  // file. Child 1 and what hangs below it come before child 0.
  EXPECT_EQ(NodeNames(Bytes("tree.mesh")),
            (std::vector<std::string>{"root", "child1", "child1_child", "child0", "child0_child"}));

  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("tree.mesh", nullptr, 0, false, false, false));
  ASSERT_EQ(loaded.m_Children.size(), 2u);
  // Although child 1 comes first in the file, each child must return to its own slot, with its
  // parent link set and its root link naming the top node, not the direct parent.
  for (int i = 0; i < 2; ++i) {
    CShadedMesh* child = loaded.m_Children[size_t(i)];
    EXPECT_EQ(std::string(child->m_Name), "child" + std::to_string(i));
    EXPECT_EQ(child->m_Parent, &loaded);
    ASSERT_EQ(child->m_Children.size(), 1u);
    EXPECT_EQ(std::string(child->m_Children[0]->m_Name), "child" + std::to_string(i) + "_child");
    EXPECT_EQ(child->m_Children[0]->m_Root, &loaded);
  }
  EXPECT_EQ(loaded.FindChildByName("child1_child"), loaded.m_Children[1]->m_Children[0]);
  EXPECT_EQ(loaded.m_ChildJoints, (std::vector<uint32_t>{0, 1}));
}

TEST(ShadedMesh, RecordsAreRepairedWhereTheFormatSaysSo) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "fix");
  // Three faces and no texture coordinates; corner 7 of 5 coordinates.
  mesh.Init("fix", 3, 3, 0, 0, 0, 1);
  // Index 7 is invalid in both of the first two saves: first there are no coordinates at all, then
  // there are five, with 4 as the last valid index.
  mesh.m_Faces[1].m_Corners[2].m_TexCoord = 7;
  ASSERT_TRUE(mesh.Save("nocoords.mesh"));
  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("nocoords.mesh", nullptr, 0, false, false, false));
  // The empty table is given one coordinate so that index 0, to which every corner is reset,
  // refers to something.
  ASSERT_EQ(loaded.m_TexCoords.size(), 1u);
  EXPECT_EQ(loaded.m_TexCoords[0].u, 0.0f);
  for (const MeshFace& face : loaded.m_Faces) {
    for (const MeshCorner& corner : face.m_Corners) EXPECT_EQ(corner.m_TexCoord, 0u);
  }

  mesh.m_TexCoords.assign(5, MeshTexCoord{std::nanf(""), 2.0f});
  ASSERT_TRUE(mesh.Save("sevenoffive.mesh"));
  // The same object is loaded again, so each load must replace what the one before it left behind.
  ASSERT_TRUE(loaded.Load("sevenoffive.mesh", nullptr, 0, false, false, false));
  // Repairs are made value by value: the corner goes to coordinate 0, and below only the u that is
  // not a number becomes 0 while its v keeps 2.
  EXPECT_EQ(loaded.m_Faces[1].m_Corners[2].m_TexCoord, 0u);
  EXPECT_EQ(loaded.m_TexCoords[4].u, 0.0f);  // not a number
  EXPECT_EQ(loaded.m_TexCoords[4].v, 2.0f);

  // Corner references stored as face x 3 + corner are repacked.
  mesh.m_Flags |= meshflags::kLightNormalGroups;
  // Clearing this flag marks the references as the older form, which tells the load to convert
  // them.
  mesh.m_Flags &= ~meshflags::kPackedCornerReferences;
  mesh.m_LightGroups = {{0, 0, 9}};
  // The nine entries name every corner of the three faces. Entry 7 is 2 x 3 + 1 and becomes 2 x 4
  // + 1 = 9; the last, 8, is 2 x 3 + 2 and becomes 10. Starting with 7 shows that the list is
  // converted in place and not sorted.
  mesh.m_CornerReferences = {7, 0, 1, 2, 3, 4, 5, 6, 8};
  mesh.m_AllLightNormalCodes = {12};
  // Every corner in that one group (a corner without one is rebuilt).
  for (MeshFace& face : mesh.m_Faces) {
    for (MeshCorner& corner : face.m_Corners) corner.m_Normal = 0;
  }
  ASSERT_TRUE(mesh.Save("threes.mesh"));
  ASSERT_TRUE(loaded.Load("threes.mesh", nullptr, 0, false, false, false));
  EXPECT_EQ(loaded.m_CornerReferences[0], 9u);  // face 2, corner 1
  EXPECT_EQ(loaded.m_CornerReferences[8], 10u);
  EXPECT_NE(loaded.m_Flags & meshflags::kPackedCornerReferences, 0u);
}

TEST(ShadedMesh, OlderRecordsLackTheLayerAndQuantisationBlocks) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "old");
  // Without warp data the quantisation block has a fixed length and ends the record, so it can be
  // removed by cutting 32 bytes off the end.
  mesh.m_WarpBlock.reset();
  mesh.m_WarpWords.clear();
  std::vector<uint8_t> record;
  mesh.WriteNode(record);
  // Version 54: the 32-byte quantisation block (no warp data) goes.
  std::vector<uint8_t> v54(record.begin(), record.end() - 32);
  PutWord(v54, 0, 54);
  // The stored centre radius is set to zero so that finding the right value after the load proves
  // it was computed and not merely read.
  PutWord(v54, 72, 0);  // centre radius
  WriteBytes("v54.mesh", std::vector<unsigned char>(v54.begin(), v54.end()));
  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("v54.mesh", nullptr, 0, false, false, false));
  EXPECT_EQ(loaded.m_DataLayers.size(), 3u);
  EXPECT_EQ(loaded.m_Flags & meshflags::kRebuiltAtLoad, 0u);
  // Its bounds are recomputed.
  EXPECT_EQ(loaded.m_Quantization.m_CentreRadius, mesh.m_Quantization.m_CentreRadius);
  EXPECT_EQ(loaded.m_Quantization.m_Scales[1], loaded.m_Radius);

  // Version 53: the layer block (4 + 4 x 3 + the layer) goes too.
  const size_t layerBytes = 4 + 12 + mesh.m_DataLayers[2]->GetSerializedSize();
  // The layer block stood directly before the quantisation block, so after the first cut it is the
  // end of the record. Only slot 2 has layer bytes to add to the count and the three slot words.
  std::vector<uint8_t> v53(v54.begin(), v54.end() - long(layerBytes));
  PutWord(v53, 0, 53);
  WriteBytes("v53.mesh", std::vector<unsigned char>(v53.begin(), v53.end()));
  ASSERT_TRUE(loaded.Load("v53.mesh", nullptr, 0, false, false, false));
  EXPECT_TRUE(loaded.m_DataLayers.empty());
}

TEST(ShadedMesh, BadFilesFailTheLoadAndLeaveTheMeshEmpty) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "bad");
  std::vector<uint8_t> good;
  mesh.Save("good.mesh");
  good = Bytes("good.mesh");
  // The offsets follow from the counts of the rich node. Two faces of three 16-bit indices take 12
  // bytes, and eight positions of 12 bytes take 96, so positions start at 252 and the face records
  // at 348.
  const size_t faces = 240, positions = faces + 12, records = positions + 96;
  struct Damage {
    const char* name;
    size_t offset;  // SIZE_MAX: cut the file by one byte
    uint32_t value;
  };
  // After the positions come 80 bytes of face records, 24 of texture coordinates and 48 of face
  // normals, then the light groups at 500. The end of the second group is at 500 + 12 + 8 = 520;
  // writing 7 there goes past the six references. Skipping both groups and the references, 24
  // bytes each, leads to the normal codes at 548. The face case writes 4, the first index that
  // four vertices do not have.
  const Damage damages[] = {
      {"cut short", SIZE_MAX, 0},
      {"face vertex beyond V", faces + 2, 4},
      {"vertex count beyond the file", 8, 0x10000000},
      {"frame count zero", 196, 0},
      {"joint count beyond the file", 148, 0x01000000},
      {"child count beyond the file", 176, 0x00100000},
      {"texture coordinates beyond the file", 116, 0x40000000},
      {"light group reference past the corners", records + 80 + 24 + 48 + 12 + 8, 7},
      {"normal code beyond the table", records + 80 + 24 + 48 + 24 + 24, 5120},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bad = good;
    if (d.offset == SIZE_MAX) {
      bad.pop_back();
    } else {
      PutWord(bad, d.offset, d.value);
    }
    WriteBytes("bad.mesh", std::vector<unsigned char>(bad.begin(), bad.end()));
    DropCachedFile("bad.mesh");  // the cache knows files by name alone
    LogCapture log;
    CShadedMesh loaded;
    EXPECT_FALSE(loaded.Load("bad.mesh", nullptr, 0, false, false, false));
    // A failed load must not leave half a mesh behind: counts and joints are empty, and only the
    // file name is kept as the name.
    EXPECT_EQ(loaded.m_FaceCount, 0u);
    EXPECT_TRUE(loaded.m_Joints.empty());
    EXPECT_STREQ(loaded.GetName(), "bad.mesh");
    // The loader function reports the same failure by returning null.
    EXPECT_EQ(LoadShadedMesh("bad.mesh", 0), nullptr);
  }
}

// A mesh file that is there but cannot be opened, mapped or read, gives a
// line naming what is in the way; the advice to check the name is left for a
// file that is missing. A mapped file is found whatever its name's spelling.
TEST(ShadedMesh, AFileThatCannotBeOpenedNamesTheCauseMappedOrRead) {
  ScopedTempDir dir;
  int number = 0;
  for (const vntest::UnopenableFile& c : vntest::MissingOrUnopenableFiles(nullptr)) {
    // Each cause gets a file name of its own, so no case can meet a file planted or cached for an
    // earlier one.
    const std::string name = "m" + std::to_string(++number) + ".mesh";
    c.plant(name);
    for (bool mapped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (mapped ? ", mapped" : ", read"));
      // A null cause stands for the missing file, the one case that gets the advice to check the
      // name. The two paths word that advice differently, and the line below also differs in its
      // quotes and its ending.
      const std::string cause = c.cause != nullptr ? c.cause
                                : mapped           ? "Check path and file name"
                                                   : "Check Path and File Exists";
      const std::string line = mapped ? "Error Loading File: \"" + name + "\" - " + cause + "!\n\t\t\t\t"
                                      : "Error Loading File: '" + name + "' - " + cause + "!\n";
      LogCapture log;
      CShadedMesh mesh;
      EXPECT_FALSE(mesh.Load(name.c_str(), nullptr, 0, mapped, false, false));
      EXPECT_TRUE(log.Contains(line)) << log.Text();
    }
  }
  CShadedMesh saved;
  FillRichNode(saved, "oak");
  std::filesystem::create_directories("Data/Trees");
  saved.Save("Data/Trees/Oak.mesh");
  CShadedMesh loaded;
  EXPECT_TRUE(loaded.Load("data\\trees\\OAK.MESH", nullptr, 0, true, false, false));
}

// A fuzzed root (found by the mesh fuzz target) whose second face names
// vertex 512 of 4, with one child in a file of its own. The file is sound
// otherwise: with the face mended it loads.
TEST(ShadedMesh, AFaceBeyondTheVertexCountFailsTheLoadWhateverFollowsIt) {
  ScopedTempDir dir;
  // The fixture is found from the source directory, so its path does not depend on the temporary
  // directory the test works in.
  const std::vector<uint8_t> fuzzed =
      Bytes(std::string(VN_SOURCE_DIR) + "/tests/render/scene/fixtures/face-beyond-vertices.mesh");
  ASSERT_EQ(fuzzed.size(), 1077u);
  // A face is three 16-bit indices, 6 bytes, so the second face starts at 246. Its middle index is
  // in bytes 2 and 3, low byte first: a high byte of 2 gives 512, and the mended bytes 3 and 0
  // give vertex 3.
  const size_t secondFace = 240 + 6;
  ASSERT_EQ(fuzzed[secondFace + 3], 2);  // vertex 0x200
  std::vector<uint8_t> mended = fuzzed;
  mended[secondFace + 3] = 0;
  mended[secondFace + 2] = 3;
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "read");
    WriteBytes("fuzzed.mesh", std::vector<unsigned char>(fuzzed.begin(), fuzzed.end()));
    DropCachedFile("fuzzed.mesh");
    LogCapture log;
    CShadedMesh mesh;
    EXPECT_FALSE(mesh.Load("fuzzed.mesh", nullptr, 0, mapped, false, false));
    // The children are checked too: the record announces one, but a refused root must not leave a
    // slot for it.
    EXPECT_TRUE(mesh.m_FaceIndices.empty());
    EXPECT_TRUE(mesh.m_Children.empty());

    WriteBytes("fuzzed.mesh", std::vector<unsigned char>(mended.begin(), mended.end()));
    DropCachedFile("fuzzed.mesh");
    // The object whose load has just failed is used again, so a failure must leave it fit for
    // another load.
    ASSERT_TRUE(mesh.Load("fuzzed.mesh", nullptr, 0, mapped, false, false));
    ASSERT_EQ(mesh.m_FaceIndices.size(), 2u);
    EXPECT_EQ(mesh.m_FaceIndices[1].m_Vertices[1], 3);
    // Its child file does not exist: the slot holds an empty mesh.
    ASSERT_EQ(mesh.m_Children.size(), 1u);
    EXPECT_EQ(mesh.m_Children[0]->m_FaceCount, 0u);
  }

  // The same face in a child file empties that child only; in a one-file
  // tree it fails the whole load.
  WriteBytes("fuzzed.mesh", std::vector<unsigned char>(mended.begin(), mended.end()));
  // The suffix of child 0 is "-a", so this is the file the root's only child is read from.
  WriteBytes("fuzzed-a.mesh", std::vector<unsigned char>(fuzzed.begin(), fuzzed.end()));
  DropCachedFile("fuzzed.mesh");
  CShadedMesh split;
  ASSERT_TRUE(split.Load("fuzzed.mesh", nullptr, 0, false, false, false));
  EXPECT_TRUE(split.m_Children[0]->m_FaceIndices.empty());
  CShadedMesh root;
  root.Init("root", 0, 0, 0, 0, 0, 1);
  // With this flag the children's records follow the root's in the same file. The null child makes
  // the root count one child without writing a record for it, so that the loop below can append a
  // good or a bad one.
  root.m_Flags |= meshflags::kWholeTree;
  root.m_Children.assign(1, nullptr);
  root.m_ChildJoints = {0};
  std::vector<uint8_t> tree;
  root.WriteNode(tree);
  for (bool bad : {false, true}) {
    std::vector<uint8_t> file = tree;
    const std::vector<uint8_t>& child = bad ? fuzzed : mended;
    // The child record without its own child.
    std::vector<uint8_t> lone = child;
    // The word at 176 is the child count. Left at 1, it would make the reader look for a further
    // record that this file does not have.
    PutWord(lone, 176, 0);
    file.insert(file.end(), lone.begin(), lone.end());
    WriteBytes("tree.mesh", std::vector<unsigned char>(file.begin(), file.end()));
    DropCachedFile("tree.mesh");
    LogCapture log;
    CShadedMesh loaded;
    EXPECT_EQ(loaded.Load("tree.mesh", nullptr, 0, false, false, false), !bad);
  }
}

// Found by the mesh fuzz target: a root of 512 material slots read from a
// file of 1,812 bytes, but not from its own record of fewer bytes written
// again. What follows a record must not change whether it reads.
TEST(ShadedMesh, SlotCountsAreBoundedTheSameWhateverTheFileSize) {
  ScopedTempDir dir;
  const std::vector<uint8_t> fuzzed =
      Bytes(std::string(VN_SOURCE_DIR) + "/tests/render/scene/fixtures/materials-beyond-file-size.mesh");
  WriteBytes("fuzzed.mesh", std::vector<unsigned char>(fuzzed.begin(), fuzzed.end()));
  CShadedMesh mesh;
  ASSERT_TRUE(mesh.Load("fuzzed.mesh", nullptr, 0, false, false, false));
  EXPECT_EQ(mesh.m_MaterialCount, 512u);
  std::vector<uint8_t> record;
  // (The load completes the mesh, so its record is no longer smaller than
  // its slot count; the table below has records that are.)
  mesh.WriteNode(record);
  CShadedMesh again;
  size_t position = 0;
  EXPECT_TRUE(again.ReadNode(record.data(), record.size(), position));
  EXPECT_EQ(again.m_DrawTextures.size(), 512u);

  struct Case {
    uint32_t textures, materials;
    bool loads;
  } cases[] = {{65536, 3, true}, {2, 65536, true}, {65537, 3, false}, {2, 65537, false}};
  // The limit of 65536 is inclusive and applies to textures and materials separately: each is
  // tried at the limit and one above it while the other stays small.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textures << " textures, " << c.materials << " materials");
    CShadedMesh slots;
    slots.Init("slots", 0, 0, 0, 0, 0, 1);
    // The counts are set directly, without filling the tables, which gives a record far smaller
    // than the number of slots it announces.
    slots.m_NumTextures = c.textures;
    slots.m_MaterialCount = c.materials;
    record.clear();
    slots.WriteNode(record);
    LogCapture log;
    CShadedMesh read;
    position = 0;
    EXPECT_EQ(read.ReadNode(record.data(), record.size(), position), c.loads);
    // A refused record must not leave a texture table behind, even though the count itself could
    // be read.
    EXPECT_EQ(read.m_Textures.size(), c.loads ? c.textures : 0u);
  }
}

TEST(ShadedMesh, TheSequenceTableIsThePayloadOfTheJointOfType63) {
  ScopedTempDir dir;
  CAnimSequenceTable table = vntest::MakeSequenceTable({{"idle", 1}, {"walk", 0, 2.0f}});
  std::vector<uint8_t> payload;
  table.Write(payload);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case {
    const char* name;
    size_t cut;  // bytes taken off the payload
    bool loads;
  } cases[] = {{"whole", 0, true}, {"a record short", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShadedMesh mesh;
    mesh.Init("anim", 0, 0, 0, 0, 0, 1);
    // The payload is handed over with its length reduced by the cut, so the second case ends one
    // byte before the table does.
    mesh.AddJoint(identity, C3DVector(), 63, uint32_t(payload.size() - c.cut), payload.data(), false, -1);
    ASSERT_TRUE(mesh.Save("anim.mesh"));
    LogCapture log;
    CShadedMesh loaded;
    // The mesh loads in both cases. A bad table costs only the sequences: it is reported in the
    // log and m_HasSequenceTable stays false.
    ASSERT_TRUE(loaded.Load("anim.mesh", nullptr, 0, false, false, false));
    EXPECT_EQ(loaded.m_HasSequenceTable, c.loads);
    EXPECT_EQ(log.Contains("Bad Sequence Table in anim.mesh\n"), !c.loads);
    if (!c.loads) continue;
    ASSERT_EQ(loaded.m_SequenceTable.m_Records.size(), 4u);
    // The lookup finds "walk" from "WALK", so letter case does not matter here.
    EXPECT_STREQ(FindAnimSequence(&loaded.m_SequenceTable, "WALK", false)->m_Name, "walk");
  }
}

TEST(ShadedMesh, AChildFileIsNeverARootAndSplitTreesReadEachChildFromItsFile) {
  ScopedTempDir dir;
  // The suffix is the index written in base 26 with a as zero: 25 is z, 26 = 1 x 26 + 0 is "ba",
  // and 676 = 26 x 26 is "baa". A leading a therefore never appears in a longer suffix.
  EXPECT_EQ(CShadedMesh::GetChildFileSuffix(0), "-a");
  EXPECT_EQ(CShadedMesh::GetChildFileSuffix(25), "-z");
  EXPECT_EQ(CShadedMesh::GetChildFileSuffix(26), "-ba");
  EXPECT_EQ(CShadedMesh::GetChildFileSuffix(27), "-bb");
  EXPECT_EQ(CShadedMesh::GetChildFileSuffix(676), "-baa");

  // A root of two children in files of their own; the second file is
  // missing.
  CShadedMesh root;
  root.Init("split", 0, 0, 0, 0, 0, 1);
  // Null children are enough to write a child count of 2. The joint list needs one entry for each
  // of them.
  root.m_Children.assign(2, nullptr);
  root.m_ChildJoints = {0, 0};
  std::vector<uint8_t> bytes;
  root.WriteNode(bytes);
  WriteBytes("oak.mesh", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  CShadedMesh child;
  child.Init("first", 0, 0, 0, 0, 0, 1);
  bytes.clear();
  child.WriteNode(bytes);
  WriteBytes("oak-a.mesh", std::vector<unsigned char>(bytes.begin(), bytes.end()));

  CShadedMesh lone;
  // This record was written in the same way as the root's, yet it must be refused when it is
  // loaded on its own.
  EXPECT_FALSE(lone.Load("oak-a.mesh", nullptr, 0, false, false, false));
  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("oak.mesh", nullptr, 0, false, false, false));
  ASSERT_EQ(loaded.m_Children.size(), 2u);
  EXPECT_STREQ(loaded.m_Children[0]->m_Name, "first");
  EXPECT_EQ(loaded.m_Children[0]->m_Root, &loaded);
  // A missing child file does not fail the root's load. The slot keeps a mesh named after the file
  // that was looked for, so later children do not shift.
  EXPECT_STREQ(loaded.m_Children[1]->GetName(), "oak-b.mesh");  // stays empty
  EXPECT_EQ(loaded.m_Children[1]->m_VertexCount, 0u);
}

TEST(ShadedMesh, TheMaterialsArchiveHoldsOneChunkPerTextureSlot) {
  ScopedTempDir dir;
  std::string path;
  // The extension is dropped and "_materials.mob" added, while the folder stays as it was.
  CShadedMesh::GetMaterialsFilePath("data/objects/oak.mesh", path);
  EXPECT_EQ(path, "data/objects/oak_materials.mob");

  CShadedMesh mesh;
  mesh.Init("textured", 0, 0, 4, 4, 0, 1);
  const std::vector<uint32_t> texels(16, 0xFF336699u);
  // Slot 2 is left out on purpose, to see how an empty slot is stored.
  for (uint32_t slot : {0u, 1u, 3u}) {
    auto texture = std::make_unique<CTexture>();
    texture->Create(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                    ("t" + std::to_string(slot)).c_str(), true);
    // release() gives the texture to the mesh. The tests that use textures on the stack set
    // kTexturesNotOwned instead, since those must not be deleted by the mesh.
    mesh.SetTexture(slot, texture.release());
  }
  ASSERT_TRUE(mesh.Save("oak.mesh"));
  EXPECT_STREQ(mesh.m_MaterialsFileName, "oak_materials.mob");
  const std::vector<uint8_t> archive = Bytes("oak_materials.mob");
  ASSERT_GE(archive.size(), 8u + 4 * sizeof(CChunkFileEntry));
  CChunkFileEntry entries[4];
  // The entry table starts 8 bytes into the archive, with one entry per slot in slot order.
  std::memcpy(entries, archive.data() + 8, sizeof(entries));
  EXPECT_STREQ(entries[2].m_Name, "Texture2.map");
  // The empty slot still has its named entry, of size 0 and with the offset of the next one, so an
  // entry's index remains its slot number.
  EXPECT_EQ(entries[2].m_Size, 0u);
  EXPECT_EQ(entries[2].m_Offset, entries[3].m_Offset);
  EXPECT_GT(entries[3].m_Size, 0u);

  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("oak.mesh", nullptr, 0, false, true, false));
  EXPECT_STREQ(loaded.m_MaterialsFileName, "oak_materials.mob");
  ASSERT_EQ(loaded.GetTextureCount(), 4u);
  EXPECT_NE(loaded.GetTexture(0), nullptr);
  EXPECT_EQ(loaded.GetTexture(2), nullptr);
  EXPECT_NE(loaded.GetTexture(3), nullptr);
  EXPECT_EQ(loaded.m_DrawTextures[3], loaded.GetTexture(3));
}

TEST(ShadedMesh, SavingReportsAFailedWriteLeavesNoCutFileAndRefreshesTheReadCache) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "first");
  ASSERT_TRUE(mesh.Save("keep.mesh"));
  CShadedMesh loaded;
  ASSERT_TRUE(loaded.Load("keep.mesh", nullptr, 0, false, false, false));  // now cached
  const std::vector<uint8_t> before = Bytes("keep.mesh");
  {
    // Half the file's size lets the write begin but not finish. The limit ends with this block, so
    // the later save is not affected.
    vntest::ScopedFileSizeLimit limit(before.size() / 2);
    LogCapture log;
    EXPECT_FALSE(mesh.Save("keep.mesh"));
  }
  // The failed save must leave the earlier file as it was, byte for byte, not cut short or
  // removed.
  EXPECT_EQ(Bytes("keep.mesh"), before);

  std::strcpy(mesh.m_Name, "second");
  ASSERT_TRUE(mesh.Save("keep.mesh"));
  // The cache is not dropped by hand here. If Save did not refresh it, this load would still give
  // the name "first".
  ASSERT_TRUE(loaded.Load("keep.mesh", nullptr, 0, false, false, false));
  EXPECT_STREQ(loaded.m_Name, "second");
}

TEST(ShadedMesh, FilesBelow999999BytesGoThroughTheReadCache) {
  ScopedTempDir dir;
  CShadedMesh mesh;
  FillRichNode(mesh, "padded");
  std::vector<uint8_t> record;
  mesh.WriteNode(record);
  // The two sizes stand on either side of the limit: 999998 bytes still go through the cache and
  // 999999 do not.
  for (size_t size : {size_t(999998), size_t(999999)}) {
    std::vector<unsigned char> file(record.begin(), record.end());
    file.resize(size, 0);  // bytes after the record are not read
    WriteBytes("padded.mesh", file);
    // Both rounds use one file name, so the entry from the first must go before the second can
    // show anything.
    DropCachedFile("padded.mesh");
    CShadedMesh loaded;
    ASSERT_TRUE(loaded.Load("padded.mesh", nullptr, 0, false, false, false));
    EXPECT_EQ(GetReadCacheFileName() == "padded.mesh", size == 999998) << size;
  }
}

TEST(ShadedMesh, NamesJointsAndBounds) {
  // A name with both marks has a class of its own, 1, and not a sum of the 4 for internal and the
  // 2 for LOD. The lower case name shows that case is ignored.
  EXPECT_EQ(CShadedMesh::ClassifyName("Tree_LOD_INTERNAL"), 1u);
  EXPECT_EQ(CShadedMesh::ClassifyName("rock_INTERNAL"), 4u);
  EXPECT_EQ(CShadedMesh::ClassifyName("Rock_lod"), 2u);

  CShadedMesh mesh;
  FillRichNode(mesh, "joints");
  // The name asked for is in another case and lacks the number of "exhaust01", yet it matches. A
  // null name, an unknown name and a joint index out of range give -1.
  EXPECT_EQ(mesh.FindNamedJoint("EXHAUST"), 0);
  EXPECT_EQ(mesh.FindNamedJoint(nullptr), -1);
  EXPECT_EQ(mesh.FindNamedJoint("intake"), -1);
  EXPECT_EQ(mesh.GetJointBone(9), -1);
  EXPECT_EQ(mesh.FindJointIndex(77), 1);
  ASSERT_EQ(mesh.m_JointRecords.size(), 2u);
  // The record's name is the payload up to the first space, without the "color=red" that follows.
  EXPECT_EQ(mesh.m_JointRecords[0].m_Name, "exhaust01");
  // The array starts with nines, so zeros afterwards show that the call cleared it although the
  // mesh has no such joint.
  uint32_t imposter[4] = {9, 9, 9, 9};
  mesh.GetImposterJointData(imposter);
  EXPECT_EQ(imposter[0] + imposter[1] + imposter[2] + imposter[3], 0u);

  // One key track whose scale keys hold 0.5 on the diagonal halves the
  // centre radius.
  CShadedMesh box;
  box.Init("box", 2, 0, 0, 0, 0, 1);
  box.m_AllPositions = {C3DVector(-1, 0, 0), C3DVector(3, 0, 0)};
  box.UpdateBounds();
  // The centre is (-1 + 3) / 2 = 1. The radius is measured from the origin, where the farthest
  // vertex lies at 3, while the centre radius is measured from the centre: 3 - 1 = 2.
  EXPECT_EQ(box.m_Centre.x, 1.0f);
  EXPECT_EQ(box.m_Radius, 3.0f);
  EXPECT_EQ(box.m_Quantization.m_CentreRadius, 2.0f);
  box.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  box.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
  box.m_KeyTracks->m_Tracks[0]->m_ScaleKeys.push_back({0.0f, 0.0f, {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}});
  box.UpdateBounds();
  EXPECT_EQ(box.m_Quantization.m_CentreRadius, 1.0f);
}

TEST(ShadedMesh, BonePalettesGroupTheBonesOfEachSection) {
  // Face f uses vertices whose single weights name the section's bones.
  CShadedMesh mesh;
  mesh.Init("skinned", 6, 2, 0, 0, 0, 1);
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  mesh.m_FaceIndices[1] = {{3, 4, 5}};
  mesh.m_Skin = std::make_unique<CSkinData>();
  mesh.m_Skin->m_Bones.resize(5);
  mesh.m_Skin->m_VertexCount = 6;
  mesh.m_Skin->m_WeightIndex = {0, 1, 2, 3, 4, 5, 6};
  // Each vertex has one weight, so this list is also the bone of each vertex: face 0 meets 2, 0, 1
  // and face 1 meets 4, 3, 3.
  const uint16_t bones[6] = {2, 0, 1, 4, 3, 3};
  for (uint16_t bone : bones) {
    SkinWeight weight;
    weight.m_Bone = bone;
    mesh.m_Skin->m_Weights.push_back(weight);
  }
  std::vector<int32_t> faceBones;
  mesh.GetFaceBones(0, faceBones);
  // The bones come back in rising order and not in the order in which the vertices name them.
  EXPECT_EQ(faceBones, (std::vector<int32_t>{0, 1, 2}));

  auto sections = std::make_unique<CVertexSectionTable>();
  sections->m_FirstFaces = {0, 1, 2};
  sections->m_FirstVertices = {0, 3, 6};
  mesh.SetSectionTable(std::move(sections));
  // Each palette has 4 places, and those left over hold -1. Face 1 names bone 3 twice, but it
  // takes one place, which gives 3, 4, -1, -1.
  mesh.BuildBonePalettes(4);
  ASSERT_EQ(mesh.m_Skin->m_Palettes.size(), 2u);
  EXPECT_EQ(mesh.m_Skin->GetPalette(0), (std::vector<int32_t>{0, 1, 2, -1}));
  EXPECT_EQ(mesh.m_Skin->GetPalette(1), (std::vector<int32_t>{3, 4, -1, -1}));
}

TEST(ShadedMesh, MaterialRecordsAreTheRootsAndFollowItsTextureSlots) {
  // Slot 0 holds a still texture, slot 1 one whose coordinates move (a key
  // track) and that lights itself.
  CTexture still, moving;
  moving.SetExtraBlock(std::make_unique<CKeyTrack>());
  // The new bit is joined to the flags already there, because SetFlagWord is given the whole word.
  moving.SetFlagWord(moving.GetFlags() | kMaterialSelfLit);
  CShadedMesh root, child;
  root.Init("root", 0, 0, 2, 2, 0, 1);
  root.m_Flags |= meshflags::kTexturesNotOwned;
  root.SetTexture(0, &still);
  root.SetTexture(1, &moving);
  child.Init("child", 0, 0, 0, 0, 0, 1);
  // The child has no slots of its own. Through its root link it must return the very same records
  // as the root, which the pointer comparisons check.
  child.m_Parent = child.m_Root = &root;

  const CMaterial* first = root.GetMaterial(0);
  const CMaterial* second = root.GetMaterial(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->m_Texture, &still);
  EXPECT_EQ(first->m_TextureTransform, nullptr);
  EXPECT_FALSE(first->IsSelfLit());
  EXPECT_EQ(second->m_Texture, &moving);
  EXPECT_NE(second->m_TextureTransform, nullptr);
  EXPECT_TRUE(second->IsSelfLit());
  EXPECT_EQ(root.GetMaterial(2), nullptr);
  EXPECT_EQ(child.GetMaterial(0), first);
  EXPECT_EQ(child.GetMaterial(1), second);
  EXPECT_EQ(child.GetMaterial(2), nullptr);

  // New textures in the slots: the same records answer for them.
  root.SetTexture(0, &moving);
  root.SetTexture(1, nullptr);
  EXPECT_EQ(child.GetMaterial(0), first);
  EXPECT_EQ(first->m_Texture, &moving);
  EXPECT_NE(first->m_TextureTransform, nullptr);
  EXPECT_EQ(root.GetMaterial(1), second);
  // Emptying a slot also clears what came from its old texture: the transform and the self-lit
  // state must not linger.
  EXPECT_EQ(second->m_Texture, nullptr);
  EXPECT_EQ(second->m_TextureTransform, nullptr);
  EXPECT_FALSE(second->IsSelfLit());
}

TEST(ShadedMesh, ARecordReadsTheSameAloneAsInsideALargerFile) {
  // A root's table counts are bounded by a fixed limit, not by the bytes
  // that follow the record.
  CShadedMesh mesh;
  mesh.Init("tables", 0, 0, 600, 600, 0, 1);
  std::vector<uint8_t> record;
  mesh.WriteNode(record);
  // With fewer bytes than the 600 slots it announces, this record would be refused by a reader
  // that measured the count against the bytes left.
  ASSERT_LT(record.size(), 600u);
  CShadedMesh read;
  size_t position = 0;
  ASSERT_TRUE(read.ReadNode(record.data(), record.size(), position));
  EXPECT_EQ(read.m_MaterialCount, 600u);
  // The value is one above the inclusive limit of 65536.
  PutWord(record, 232, 65537);  // beyond any table
  CShadedMesh refused;
  position = 0;
  EXPECT_FALSE(refused.ReadNode(record.data(), record.size(), position));
}

}  // namespace

// A frame the stored normal codes do not reach gives no codes (the vertex
// fetch then takes its default normal) instead of a pointer past the array.
TEST(ShadedMesh, NormalCodesOfAFrameBeyondTheStoredOnesAreAbsent) {
  CShadedMesh mesh;
  // The fields are set directly, without Init, to get a state with codes for one frame only: 4
  // vertex codes and 2 group codes.
  mesh.m_VertexCount = 4;
  mesh.m_LightGroups.resize(2);
  mesh.m_AllVertexNormalCodes.assign(4, 7);  // one frame
  mesh.m_AllLightNormalCodes.assign(2, 9);
  EXPECT_EQ(mesh.GetVertexNormalCodes(), mesh.m_AllVertexNormalCodes.data());
  EXPECT_EQ(mesh.GetLightNormalCodes(), mesh.m_AllLightNormalCodes.data());
  // The frame is written directly because SetFrame ignores a frame the mesh does not have. Frame 1
  // would need vertex codes 4 to 7, but only 0 to 3 are stored.
  mesh.m_CurrentFrame = 1;
  EXPECT_EQ(mesh.GetVertexNormalCodes(), nullptr);
  EXPECT_EQ(mesh.GetLightNormalCodes(), nullptr);
}
