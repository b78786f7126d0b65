#pragma once
// The voxel side data of a mesh: a grid of cells laid over the mesh, read
// from the ".vxl" file beside the ".mesh" file. Each cell carries three
// arrays of fixed-size records and a table of index lists. The grid is kept
// as read: nothing in the game queries its cells yet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CShadedMesh;

struct VoxelRecord16 {
  uint16_t a = 0;
  uint16_t pad0 = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint16_t n = 0;
  uint16_t pad1 = 0;
};
static_assert(sizeof(VoxelRecord16) == 16, "kept in the file's in-memory form");

using VoxelRecord32 = std::array<uint8_t, 32>;

struct VoxelListRecord {
  uint32_t m_ListNumber = 0;
  uint32_t m_ListCount = 0;
  uint32_t m_ListLength = 0;
};

class CVoxelCell {
 public:
  CVoxelCell() = default;
  // The list data entries point into the cell's own lists.
  CVoxelCell(const CVoxelCell&) = delete;
  CVoxelCell& operator=(const CVoxelCell&) = delete;

  CShadedMesh* m_pOwner = nullptr;
  uint32_t m_Words[3] = {0, 0xFFFFFFFFu, 0};
  std::vector<VoxelRecord16> m_Records16;
  std::vector<VoxelRecord32> m_Records32;
  std::vector<VoxelListRecord> m_ListRecords;
  // Every list of every list record, in file order, and one byte per list.
  std::vector<std::vector<uint32_t>> m_Lists;
  std::vector<uint8_t> m_ListBytes;
  // Per list record: the list and the list byte its list number names.
  std::vector<const std::vector<uint32_t>*> m_ListData;
  std::vector<uint8_t> m_ListFlags;
};

class CVoxelGrid {
 public:
  // Reads the side file's bytes into the grid. Every count is checked
  // against the bytes the file has, every list number against the cell's
  // lists, and the products of counts are worked out in 64 bits; false (the
  // grid left empty) when anything disagrees, so that the caller drops it.
  bool Read(const uint8_t* data, size_t size, CShadedMesh* owner);

  uint32_t m_Version = 2;
  uint32_t m_Columns = 0;
  uint32_t m_Rows = 0;
  uint32_t m_Words[4] = {};
  std::vector<std::unique_ptr<CVoxelCell>> m_Cells;
};
