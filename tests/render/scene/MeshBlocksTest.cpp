// The stored forms of the mesh's separate blocks: face charts, vertex
// sections, data layers and patch data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/scene/FaceChartTable.h"
#include "render/scene/MeshDataLayer.h"
#include "render/scene/PatchLodData.h"
#include "render/scene/VertexSectionTable.h"

namespace {

CFaceChartTable Charts() {
  CFaceChartTable table;
  table.m_FaceCount = 3;
  table.m_FaceCharts = {1, 0, 1};
  table.m_ChartFaces = {{1}, {2, 0}};
  return table;
}

CVertexSectionTable Sections() {
  // Two sections over three faces: face 0 in the first, faces 1 and 2 in
  // the second.
  CVertexSectionTable table;
  table.m_FirstFaces = {0, 1, 3};
  table.m_FirstVertices = {0, 3, 7};
  table.m_Vertices = {0, 1, 2, 3, 4, 5, 7};
  table.m_Indices = {0, 1, 2, 3, 4, 5, 4, 5, 6};
  return table;
}

CMeshDataLayer Layer() {
  CMeshDataLayer layer(CMeshDataLayer::kKindFloat, 2, 2);
  layer.m_Data[5] = 7;
  layer.m_Faces[1].m_Key = 3;
  layer.m_Range = 1.5f;
  layer.m_InverseRange = 1.0f / 1.5f;
  return layer;
}

CPatchLodData Patches() {
  CPatchLodData data;
  data.m_Header = 9;
  data.m_Words[5] = 11;
  data.m_ControlPoints.resize(16);
  data.m_ControlPoints[15].m_Position[2] = 4.0f;
  data.m_Patches.resize(1);
  data.m_Patches[0].m_Material = 0;
  data.m_Patches[0].m_Neighbours[1] = 0xFFFE;
  data.m_Materials.resize(1);
  data.m_Extras.resize(2);
  data.m_Extras[0].m_FirstFace = 2;
  data.m_Extras[0].m_EndFace = 5;
  data.m_Extras[0].m_SubRecords.resize(2);
  data.m_Extras[0].m_SubRecords[1].m_Words[2] = 6;
  return data;
}

struct BlockCase {
  const char* name;
  std::function<std::vector<uint8_t>()> write;
  std::function<size_t()> size;
  // Reads the bytes, writes what it read, answers the bytes taken.
  std::function<size_t(const std::vector<uint8_t>&, std::vector<uint8_t>&)> reread;
  // Offset of a word that, set to the value, makes the block contradict
  // itself.
  size_t badOffset;
  uint32_t badValue;
  size_t countOffset;  // a count of records
};

template <typename T, typename... Extra>
BlockCase Case(const char* name, T block, size_t badOffset, uint32_t badValue, size_t countOffset,
               Extra... extra) {
  return BlockCase{name,
                   [block]() {
                     std::vector<uint8_t> out;
                     block.Write(out);
                     return out;
                   },
                   [block]() { return block.GetSerializedSize(); },
                   [extra...](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
                     T read;
                     const size_t used = read.Read(in.data(), in.size(), extra...);
                     if (used != 0) read.Write(out);
                     return used;
                   },
                   badOffset,
                   badValue,
                   countOffset};
}

std::vector<BlockCase> Cases() {
  return {
      // chart of face 1 named 2 of 2 charts
      Case("charts", Charts(), 12, 2, 0),
      // the second section's first vertex moved past its indices
      Case("sections", Sections(), 16 + 12 + 4, 6, 8, uint32_t(3)),
      // face 1's corner 2 names element 6 of 6
      Case("layer", Layer(), 28 + 48 + 8 + 6, 6, 0),
      // the patch's first control point moved so its last point is past the end
      Case("patches", Patches(), 44 + 20 * 16, 1, 40),
  };
}

TEST(MeshBlocks, EachStoredFormReadsBackAsWrittenAndHasItsStatedSize) {
  for (const BlockCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.write();
    EXPECT_EQ(bytes.size(), c.size());
    std::vector<uint8_t> again;
    // Bytes after the block are not taken.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0xAB);
    EXPECT_EQ(c.reread(longer, again), bytes.size());
    EXPECT_EQ(again, bytes);
  }
}

TEST(MeshBlocks, AFormCutShortOrContradictingItselfIsRefused) {
  for (const BlockCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.write();
    std::vector<uint8_t> out;
    for (size_t cut : {size_t(0), size_t(4), bytes.size() - 1}) {
      const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
      EXPECT_EQ(c.reread(shorter, out), 0u) << "cut at " << cut;
    }
    std::vector<uint8_t> bad = bytes;
    // The layer's bad value is a 16-bit corner index in the block's last
    // two bytes: only the bytes inside the block are set.
    ASSERT_LT(c.badOffset, bad.size());
    std::memcpy(bad.data() + c.badOffset, &c.badValue, std::min<size_t>(4, bad.size() - c.badOffset));
    EXPECT_EQ(c.reread(bad, out), 0u);
    // Counts far beyond the bytes are refused before anything is reserved.
    std::vector<uint8_t> huge = bytes;
    const uint32_t many = 0x40000000;
    std::memcpy(huge.data() + c.countOffset, &many, 4);
    EXPECT_EQ(c.reread(huge, out), 0u);
  }
}

TEST(MeshBlocks, PatchExtraRecordsTakeTheirSubRecordCountFromTheStoredExtent) {
  std::vector<uint8_t> bytes;
  Patches().Write(bytes);
  // The first extra record's extent words sit at 40 and 44 of its 52 bytes.
  const size_t extra = 44 + 20 * 16 + 28 + 8;
  uint32_t start = 0, end = 0;
  std::memcpy(&start, bytes.data() + extra + 40, 4);
  std::memcpy(&end, bytes.data() + extra + 44, 4);
  EXPECT_EQ(end - start, 72u);
  // Any start with the same difference reads the same records.
  const uint32_t moved[2] = {1000, 1072};
  std::memcpy(bytes.data() + extra + 40, moved, 8);
  CPatchLodData read;
  ASSERT_EQ(read.Read(bytes.data(), bytes.size()), bytes.size());
  ASSERT_EQ(read.m_Extras.size(), 2u);
  EXPECT_EQ(read.m_Extras[0].m_SubRecords.size(), 2u);
  EXPECT_EQ(read.m_Extras[0].m_SubRecords[1].m_Words[2], 6u);
  EXPECT_EQ(read.m_Extras[0].m_EndFace, 5u);
  EXPECT_TRUE(read.m_Extras[1].m_SubRecords.empty());
}

}  // namespace
