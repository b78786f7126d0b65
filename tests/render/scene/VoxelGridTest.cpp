// Voxel side files: the grid a mesh reads from the ".vxl" beside its file,
// each cell's records and index lists, and files whose counts do not fit.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VoxelGrid.h"

using namespace vntest;

namespace {

using bytefields::PutU16;
using bytefields::PutU32;

void Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) PutU32(out, w);
}

std::vector<uint8_t> Header(uint32_t version, uint32_t columns, uint32_t rows) {
  std::vector<uint8_t> out;
  Put(out, {version, columns, rows, 0x11, 0x22, 0x33, 0x44});
  return out;
}

// One version-1 cell: a record {7, 2, 10, 14}, one 32-byte record, and the
// list records given (each list word its list's number x 100 + place, each
// list byte 0xB0 + list number).
void PutCell(std::vector<uint8_t>& out, const std::vector<std::array<uint32_t, 3>>& listRecords) {
  Put(out, {5, 6, 7, 1, 1, uint32_t(listRecords.size())});
  for (uint16_t v : {7, 2, 10, 14}) PutU16(out, v);
  for (uint8_t i = 0; i < 32; ++i) out.push_back(i);
  uint32_t lists = 0;
  for (const auto& r : listRecords) {
    Put(out, {r[0], r[1], r[2]});
    lists += r[1];
  }
  uint32_t list = 0;
  for (const auto& r : listRecords)
    for (uint32_t i = 0; i < r[1]; ++i, ++list)
      for (uint32_t j = 0; j < r[2]; ++j) PutU32(out, list * 100 + j);
  for (uint32_t i = 0; i < lists; ++i) out.push_back(uint8_t(0xB0 + i));
}

class VoxelGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CShadedMesh mesh;
    mesh.Init("oak", 0, 0, 0, 0, 0, 1);
    ASSERT_TRUE(mesh.Save("oak.mesh"));
  }
  void WriteSide(const std::vector<uint8_t>& bytes) {
    WriteBytes("oak.vxl", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  const CVoxelGrid* Load() {
    EXPECT_TRUE(m_Mesh.Load("oak.mesh", nullptr, 0, false, false, false));
    return m_Mesh.m_VoxelData.get();
  }

  ScopedTempDir m_Dir;
  CShadedMesh m_Mesh;
};

TEST_F(VoxelGridTest, ACellReadsItsRecordsListsAndTheListsItsRecordsName) {
  std::vector<uint8_t> file = Header(1, 1, 1);
  PutCell(file, {{1, 2, 3}});
  WriteSide(file);
  const CVoxelGrid* grid = Load();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->m_Version, 1u);
  EXPECT_EQ(grid->m_Words[3], 0x44u);
  ASSERT_EQ(grid->m_Cells.size(), 1u);
  const CVoxelCell& cell = *grid->m_Cells[0];
  EXPECT_EQ(cell.m_pOwner, &m_Mesh);
  EXPECT_EQ(cell.m_Words[1], 6u);
  ASSERT_EQ(cell.m_Records16.size(), 1u);
  EXPECT_EQ(cell.m_Records16[0].a, 7);
  EXPECT_EQ(cell.m_Records16[0].b, 2u);
  EXPECT_EQ(cell.m_Records16[0].c, 10u);
  EXPECT_EQ(cell.m_Records16[0].n, 4);
  ASSERT_EQ(cell.m_Records32.size(), 1u);
  EXPECT_EQ(cell.m_Records32[0][31], 31);
  ASSERT_EQ(cell.m_Lists.size(), 2u);
  EXPECT_EQ(cell.m_Lists[0], (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(cell.m_Lists[1], (std::vector<uint32_t>{100, 101, 102}));
  EXPECT_EQ(cell.m_ListBytes, (std::vector<uint8_t>{0xB0, 0xB1}));
  ASSERT_EQ(cell.m_ListData.size(), 1u);
  EXPECT_EQ(cell.m_ListData[0], &cell.m_Lists[1]);
  EXPECT_EQ(cell.m_ListFlags, (std::vector<uint8_t>{0xB1}));
}

// Versions other than 1 keep 16-byte records as they stand; cells follow one
// another in file order.
TEST_F(VoxelGridTest, LaterVersionsCopyTheirRecordsAndEveryCellIsRead) {
  std::vector<uint8_t> file = Header(2, 2, 1);
  for (uint32_t cell = 0; cell < 2; ++cell) {
    Put(file, {cell, 0, 0, 1, 0, 0});
    PutU16(file, 0x1234);
    PutU16(file, 0xAAAA);
    Put(file, {8 + cell, 9});
    PutU16(file, 3);
    PutU16(file, 0xBBBB);
  }
  WriteSide(file);
  const CVoxelGrid* grid = Load();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->m_Cells.size(), 2u);
  const VoxelRecord16& record = grid->m_Cells[1]->m_Records16.at(0);
  EXPECT_EQ(grid->m_Cells[1]->m_Words[0], 1u);
  EXPECT_EQ(record.a, 0x1234);
  EXPECT_EQ(record.pad0, 0xAAAA);
  EXPECT_EQ(record.b, 9u);
  EXPECT_EQ(record.c, 9u);
  EXPECT_EQ(record.n, 3);
}

TEST_F(VoxelGridTest, NoColumnsReadsOnlyTheHeader) {
  WriteSide(Header(1, 0, 5));
  const CVoxelGrid* grid = Load();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->m_Cells.empty());
  EXPECT_EQ(grid->m_Rows, 5u);
}

TEST_F(VoxelGridTest, NoSideFileNoGridAndNoLine) {
  LogCapture log;
  EXPECT_EQ(Load(), nullptr);
  EXPECT_FALSE(log.Contains("vxl") || log.Contains("Error")) << log.Text();
  // A reload after the side file went leaves the mesh without its old grid.
  WriteSide(Header(1, 0, 0));
  ASSERT_NE(Load(), nullptr);
  ASSERT_EQ(std::remove("oak.vxl"), 0);
  EXPECT_EQ(Load(), nullptr);
}

// Counts the file cannot hold, or that name lists the cell does not have,
// drop the grid with a line; products of counts past 32 bits too.
TEST_F(VoxelGridTest, CountsThatDoNotFitDropTheGrid) {
  std::vector<uint8_t> good = Header(1, 1, 1);
  PutCell(good, {{1, 2, 3}});
  std::vector<uint8_t> wideGrid = Header(1, 0x10000, 0x10000);
  PutCell(wideGrid, {});
  // Two lists of 2^31 words: 2^32 words, 0 in 32 bits, which would leave
  // only the two list bytes to find in the file.
  std::vector<uint8_t> longLists = Header(1, 1, 1);
  Put(longLists, {0, 0, 0, 0, 0, 1, 0, 2, 0x80000000u});
  longLists.insert(longLists.end(), {0xB0, 0xB1});
  std::vector<uint8_t> badNumber = Header(1, 1, 1);
  PutCell(badNumber, {{2, 2, 3}});
  std::vector<uint8_t> twoCellsOneThere = Header(1, 2, 1);
  PutCell(twoCellsOneThere, {});
  std::vector<uint8_t> manyRecords = good;
  manyRecords[28 + 12] = 0xFF;  // A, the 16-byte record count
  std::vector<uint8_t> cutLists = good;
  cutLists.resize(cutLists.size() - 3);  // one list byte and part of a word short
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 27)},
      {"columns x rows past 32 bits", wideGrid},
      {"count x length past 32 bits", longLists},
      {"a list number past the cell's lists", badNumber},
      {"more cells than the file holds", twoCellsOneThere},
      {"more records than the file holds", manyRecords},
      {"lists cut short", cutLists},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSide(c.file);
    LogCapture log;
    EXPECT_EQ(Load(), nullptr);
    EXPECT_TRUE(log.Contains("Bad voxel file oak.vxl")) << log.Text();
  }
  WriteSide(good);
  EXPECT_NE(Load(), nullptr) << "the unbroken file reads";
}

}  // namespace
