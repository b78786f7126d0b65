// Wave-warp data: the wave's defaults and the designer's "wavewarp" joint,
// amplitudes from the warp joints' shapes, open-edge distances and locking,
// and the data's life with the mesh file.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/scene/ShadedMesh.h"

namespace {

using vntest::ScopedTempDir;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A flat open grid of n x n unit quads from the origin.
void MakeSheet(CShadedMesh& mesh, uint32_t n) {
  const uint32_t row = n + 1;
  mesh.Init("sheet", row * row, 2 * n * n, 0, 0, 1, 1);
  for (uint32_t y = 0; y < row; ++y) {
    for (uint32_t x = 0; x < row; ++x) mesh.m_AllPositions[y * row + x] = C3DVector(float(x), float(y), 0.0f);
  }
  uint32_t f = 0;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const uint16_t a = uint16_t(y * row + x), b = uint16_t(a + 1), c = uint16_t(a + row),
                     d = uint16_t(c + 1);
      mesh.m_FaceIndices[f++] = {{a, b, d}};
      mesh.m_FaceIndices[f++] = {{a, d, c}};
    }
  }
  mesh.UpdateBounds();
}

// A joint of the type: shape words first, then the text.
void AddWarpJoint(CShadedMesh& mesh, uint32_t type, const std::vector<float>& shape, const std::string& text,
                  const C3DVector& at = C3DVector()) {
  std::vector<uint8_t> payload;
  for (float v : shape) bytefields::PutF32(payload, v);
  payload.insert(payload.end(), text.begin(), text.end());
  mesh.AddJoint(kIdentity, at, type, uint32_t(payload.size()), payload.data(), false, -1);
}

uint32_t Byte(uint32_t word, int shift) {
  return (word >> shift) & 0xFF;
}

TEST(ShadedMeshWarp, TheWaveTakesItsDefaultsFromTheWidth) {
  // Width 2 gives period 3 below 6: period 6, slope 0.05; width 10 gives 15.
  const std::pair<uint32_t, std::pair<float, float>> cases[] = {{2, {6.0f, 0.05f}}, {10, {15.0f, 0.13f}}};
  for (const auto& [width, expected] : cases) {
    CShadedMesh mesh;
    MakeSheet(mesh, width);
    AddWarpJoint(mesh, kJointNamed, {}, "warp\nin = 1");
    mesh.BuildWarpData();
    ASSERT_TRUE(mesh.m_WarpBlock);
    const float* b = mesh.m_WarpBlock->m_Values;
    EXPECT_FLOAT_EQ(b[1], expected.first) << width;
    EXPECT_FLOAT_EQ(b[2], 1.0f / expected.first);
    EXPECT_FLOAT_EQ(b[3], expected.second);
    EXPECT_FLOAT_EQ(b[0], 4.0f);
    EXPECT_EQ(b[15], 1.0f);  // direction 1 = x
    EXPECT_EQ(b[19], 1.0f);  // direction 2 = y
    ASSERT_EQ(mesh.m_WarpWords.size(), mesh.m_VertexCount);
  }

  // The designer's joint replaces them; a single value fills all three axes.
  CShadedMesh mesh;
  MakeSheet(mesh, 2);
  AddWarpJoint(mesh, kJointNamed, {}, "warp\nin = 1");
  AddWarpJoint(mesh, kJointNamed, {},
               "WaveWarp\nwarp_direction1 = 3\nwavespeed = 2.5\ndefault_period = -1\nmax_slope = 0.2");
  mesh.BuildWarpData();
  const float* b = mesh.m_WarpBlock->m_Values;
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b[15 + k], 1.0f / std::sqrt(3.0f));
  EXPECT_EQ(b[18], 1.0f);  // absent: too short, so x
  EXPECT_FLOAT_EQ(b[0], 2.5f);
  EXPECT_EQ(b[1], 0.0f);  // not positive: no period
  EXPECT_EQ(b[2], 0.0f);
  EXPECT_FLOAT_EQ(b[3], 0.2f);

  // Without warp joints the data goes.
  mesh.m_Flags |= meshflags::kWarpKept;
  mesh.m_Joints.clear();
  mesh.BuildWarpData();
  EXPECT_FALSE(mesh.m_WarpBlock);
  EXPECT_TRUE(mesh.m_WarpWords.empty());
  EXPECT_EQ(mesh.m_Flags & meshflags::kWarpKept, 0u);
}

TEST(ShadedMeshWarp, ShapesGiveTheAmplitudeOfTheirVertices) {
  // Vertex 0 at the joint, vertex 1 one unit away along x.
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<float> shape;
    std::string text;
    float largest;     // the block's largest amplitude
    uint32_t centre;   // x byte of vertex 0
    uint32_t outside;  // x byte of vertex 1
  };
  const Case cases[] = {
      {"sphere in 1 out 0", kJointSphere, {1.0f}, "warp\nin = 1\nout = 0", 1.0f, 255, 0},
      {"sphere beyond its radius", kJointSphere, {0.5f}, "warp\nin = 1", 1.0f, 255, 0},
      {"named joint", kJointNamed, {}, "warp\nin = -0.5\nout = 3", 0.5f, 255, 255},
      // Shapes of no extent and joints without a shape use t = 0: "in".
      {"two-word joint", kJointTwoWords, {0, 0}, "warp\nin = 0.5\nout = 1", 0.5f, 255, 255},
      {"flat box", kJointBox, {-2, -2, 0, 2, 2, 0}, "warp\nin = 0.5\nout = 1", 0.5f, 255, 255},
      {"point sphere", kJointSphere, {0.0f}, "warp\nin = 0.5\nout = 1", 0.5f, 255, 0},
      {"thin cylinder", kJointCylinder, {1.0f, 0.0f}, "warp\nin = 0.5\nout = 1", 0.5f, 255, 0},
      {"three-word joint", kJointThreeWords, {0, 0, 0}, "warp\nin = 1", 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    CShadedMesh mesh;
    mesh.Init("two", 3, 1, 0, 0, 1, 1);
    mesh.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(5, 5, 5)};
    mesh.m_FaceIndices[0] = {{0, 1, 2}};
    mesh.UpdateBounds();
    AddWarpJoint(mesh, c.type, c.shape, c.text);
    mesh.BuildWarpData();
    ASSERT_TRUE(mesh.m_WarpBlock) << c.name;
    EXPECT_FLOAT_EQ(mesh.m_WarpBlock->m_Values[10], c.largest) << c.name;
    EXPECT_EQ(Byte(mesh.m_WarpWords[0], 16), c.centre) << c.name;
    EXPECT_EQ(Byte(mesh.m_WarpWords[1], 16), c.outside) << c.name;
  }

  // The tangent narrows the axis along the direction; joints take the least.
  CShadedMesh mesh;
  mesh.Init("box", 3, 1, 0, 0, 1, 1);
  mesh.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(0, 0, 1), C3DVector(0, 0, 2)};
  mesh.m_FaceIndices[0] = {{0, 1, 2}};
  AddWarpJoint(mesh, kJointBox, {-1, -1, 0, 1, 1, 2}, "warp\nin = 1\nout = 1\ntangent = 0.5");
  AddWarpJoint(mesh, kJointNamed, {}, "warp\nin = 2");
  mesh.BuildWarpData();
  // t = 0, 0.5, 1 along z: z amplitude 1, 0.75, 0.5; x and y stay 1.
  const uint32_t z[3] = {255, 191, 127};
  for (uint32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(Byte(mesh.m_WarpWords[v], 0), z[v]) << v;
    EXPECT_EQ(Byte(mesh.m_WarpWords[v], 16), 255u) << v;
  }
  EXPECT_FLOAT_EQ(mesh.m_WarpBlock->m_Values[14], 1.0f);
}

TEST(ShadedMeshWarp, OpenEdgesGiveDistancesAndLocking) {
  // A 4 x 4 sheet: the centre vertex is 2 units from the border.
  CShadedMesh mesh;
  MakeSheet(mesh, 4);
  AddWarpJoint(mesh, kJointNamed, {}, "warp\nin = 1");
  AddWarpJoint(mesh, kJointNamed, {}, "wavewarp\nLockType = Edge\nLockAmount = 0.25\nLockDist = 2.0");
  mesh.BuildWarpData();
  EXPECT_FLOAT_EQ(mesh.m_WarpBlock->m_Values[4], 2.0f);
  const uint32_t edge = 0, inner = 6, centre = 12;     // (0,0), (1,1), (2,2)
  EXPECT_EQ(Byte(mesh.m_WarpWords[edge], 16), 63u);    // a quarter of 255
  EXPECT_EQ(Byte(mesh.m_WarpWords[inner], 16), 159u);  // g = 0.5: 0.625
  EXPECT_EQ(Byte(mesh.m_WarpWords[centre], 16), 255u);
  EXPECT_EQ(Byte(mesh.m_WarpWords[edge], 24), 0u);
  EXPECT_EQ(Byte(mesh.m_WarpWords[inner], 24), 127u);
  EXPECT_EQ(Byte(mesh.m_WarpWords[centre], 24), 255u);

  // Centre locking holds the middle instead.
  mesh.m_Joints.pop_back();
  AddWarpJoint(mesh, kJointNamed, {}, "wavewarp\nLockType = Center\nLockAmount = 0.25\nLockDist = 2.0");
  mesh.BuildWarpData();
  EXPECT_EQ(Byte(mesh.m_WarpWords[edge], 16), 255u);
  EXPECT_EQ(Byte(mesh.m_WarpWords[centre], 16), 63u);

  // A closed surface has no open edge: every distance byte is 0.
  CShadedMesh closed;
  closed.Init("tetra", 4, 4, 0, 0, 1, 1);
  closed.m_AllPositions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1)};
  closed.m_FaceIndices = {{{0, 2, 1}}, {{0, 1, 3}}, {{1, 2, 3}}, {{0, 3, 2}}};
  closed.UpdateBounds();
  AddWarpJoint(closed, kJointNamed, {}, "warp\nin = 1");
  closed.BuildWarpData();
  EXPECT_EQ(closed.m_WarpBlock->m_Values[4], 0.0f);
  for (uint32_t word : closed.m_WarpWords) EXPECT_EQ(word, 0x00FFFFFFu);
}

TEST(ShadedMeshWarp, OlderFilesGetWarpDataWhenWrittenAndRead) {
  ScopedTempDir dir;
  const std::string path = dir.Path() + "/old.mesh";
  CShadedMesh mesh;
  MakeSheet(mesh, 2);
  AddWarpJoint(mesh, kJointNamed, {}, "warp\nin = 1");
  mesh.m_Version = 54;
  ASSERT_TRUE(mesh.Save(path.c_str()));
  EXPECT_TRUE(mesh.m_WarpBlock);
  CShadedMesh read;
  ASSERT_TRUE(read.Load(path.c_str(), nullptr, 0, false, false, false));
  ASSERT_TRUE(read.m_WarpBlock);
  EXPECT_EQ(read.m_WarpWords, mesh.m_WarpWords);
  // A current file is written as it is.
  mesh.m_WarpWords.assign(mesh.m_VertexCount, 7);
  ASSERT_TRUE(mesh.Save(path.c_str()));
  EXPECT_EQ(mesh.m_WarpWords[0], 7u);
}

}  // namespace
