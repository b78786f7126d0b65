// Fuzz target: a mesh's voxel side file (".vxl"). Whatever grid is kept
// must hold columns x rows cells, and every cell's lists, list bytes and the
// entries its list records name must agree.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VoxelGrid.h"

namespace {

// Ends in a dot, so adding "vxl" or "mesh" gives two names that differ only in extension. The
// process id keeps fuzzers running side by side out of each other's files.
std::string g_Stem;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  g_Stem = "/tmp/vn-fuzz-vxl-" + std::to_string(getpid()) + ".";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string side = g_Stem + "vxl";
  FILE* file = std::fopen(side.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Every input reuses this path, so anything cached from the previous one has to go before
  // LoadVoxelData reads it.
  DropCachedFile(side.c_str());
  CShadedMesh mesh;
  mesh.Init("oak", 0, 0, 0, 0, 0, 1);
  mesh.m_FileName = g_Stem + "mesh";
  mesh.LoadVoxelData();
  // No grid means there is nothing to check; only a grid that was kept has to be consistent.
  if (const CVoxelGrid* grid = mesh.m_VoxelData.get()) {
    // The cast widens the product to 64 bits: 65536 x 65536 compares as 4294967296, where 32 bits
    // would wrap to 0.
    Require(grid->m_Cells.size() == uint64_t(grid->m_Columns) * grid->m_Rows);
    for (const auto& cell : grid->m_Cells) {
      Require(cell->m_pOwner == &mesh);
      Require(cell->m_ListBytes.size() == cell->m_Lists.size());
      Require(cell->m_ListData.size() == cell->m_ListRecords.size());
      Require(cell->m_ListFlags.size() == cell->m_ListRecords.size());
      for (size_t r = 0; r < cell->m_ListRecords.size(); ++r) {
        const uint32_t number = cell->m_ListRecords[r].m_ListNumber;
        // Has to come before the next two checks, which use the number as an index into m_Lists
        // and m_ListBytes.
        Require(number < cell->m_Lists.size());
        Require(cell->m_ListData[r] == &cell->m_Lists[number]);
        Require(cell->m_ListFlags[r] == cell->m_ListBytes[number]);
      }
    }
  }
  std::remove(side.c_str());
  return 0;
}
