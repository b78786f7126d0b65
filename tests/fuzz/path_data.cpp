// Feeds arbitrary bytes to the path grid's saved record "[PATH_DATA]". The
// record is read within its bytes; one that is taken leaves the grid's
// origin and square size as they were, so a region refresh afterwards ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "units/GameGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  CGameGrid grid;
  grid.m_Columns = grid.m_Rows = 2;
  grid.m_SquareSize = 16;
  grid.m_Origin.Set(0, 0, 0);
  grid.AllocSquares(4);
  for (int32_t i = 0; i < 4; ++i) grid.GetSquareByIndex(i)->SetPosition(i % 2, i / 2, grid.m_Origin, 16);
  for (PathBitMask* mask : {&grid.m_Unwalkable, &grid.m_Unbuildable, &grid.m_CameraBounds, &grid.m_Obstacles})
    mask->Create(32, 32);
  const bool taken = grid.Serialize(file, false);
  std::fclose(file);
  if (taken) {
    if (grid.GetMetersPerGrid() != 16 || !(grid.m_Origin == C3DVector(0, 0, 0))) __builtin_trap();
    grid.RefreshRegion(CBox(C3DVector(0, 0, 0), C3DVector(31, 31, 0)));
  }
  return 0;
}
