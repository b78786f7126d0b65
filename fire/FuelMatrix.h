#pragma once
// The fuel map of a fire: one cell per fire node position, with a ground and
// a canopy coverage entry per cell, computed from the burnable decorations
// and the terrain's foliage maps and cached in the level folder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CFireMatrix;
class CRenderablePatchGrid;

// One coverage entry; all zero means no fuel.
struct FuelCell {
  uint8_t m_FuelType;  // index into the Fuels list
  uint8_t m_Coverage;  // weight x 255
  uint8_t m_Base;      // fuel base above the ground, units of 0.2 m
  uint8_t m_Top;       // fuel top above the ground, units of 0.2 m
};
static_assert(sizeof(FuelCell) == 4);

// The grid a cache must match to be used.
struct FuelGridShape {
  uint32_t m_Width;
  uint32_t m_Height;
  float m_OriginX;
  float m_OriginY;
  float m_CellSize;
};

class CFuelMatrix {
 public:
  // Size of the cache file's header.
  static constexpr size_t kHeaderSize = 32;
  // The cache file's first word. Files marked 1 came before the cells
  // carried a checksum and are rebuilt.
  static constexpr uint32_t kCacheFormat = 2;
  // The CRC-32 of everything before it, after the cells.
  static constexpr size_t kTrailerSize = 4;

  CFuelMatrix(uint32_t width, uint32_t height, float originX, float originY, float cellSize);
  ~CFuelMatrix();
  // Makes this a fresh matrix of the given grid, as the constructor would,
  // keeping the cell arrays when their size fits (a recomputation then
  // spends no time on allocating and faulting in fresh memory).
  void Renew(uint32_t width, uint32_t height, float originX, float originY, float cellSize);
  CFuelMatrix(const CFuelMatrix&) = delete;
  CFuelMatrix& operator=(const CFuelMatrix&) = delete;

  // The entry under a world point (layer 0 ground, 1 canopy); points outside
  // the grid read the nearest edge cell. An empty matrix answers a zero entry.
  FuelCell GetCell(float x, float y, int layer) const;
  FuelCell GetCellAt(uint32_t column, uint32_t row, int layer) const;
  void SetCellAt(uint32_t column, uint32_t row, int layer, FuelCell cell);

  // Recomputes the inclusive rectangle of cells (columns and rows clamped to
  // the matrix).
  void Compute(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow, CFireMatrix* fire,
               CRenderablePatchGrid* terrain);

  // Sum of the coverage of the fuel type's entries in the inclusive
  // rectangle, times DensityFactor x NodeArea / 255.
  float GetFuelAmountInRect(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow,
                            const CFireMatrix* fire, int32_t fuelType) const;

  // The cache file's bytes: header then ground and canopy cells.
  std::vector<uint8_t> Serialize() const;
  // Reads a cache. The cache is used only when its header describes exactly
  // the grid given (flag 1, sizes, origin and cell size) and the bytes hold
  // every cell; anything else leaves the matrix as it was and answers false.
  // storedCrc receives the cache's checksum whenever the header could be read.
  bool ReadCache(const uint8_t* bytes, size_t size, const FuelGridShape& expected, uint32_t* storedCrc);

  uint32_t GetCRC() const { return m_CRC; }
  void SetCRC(uint32_t crc) { m_CRC = crc; }
  uint32_t GetWidth() const { return m_Width; }
  uint32_t GetHeight() const { return m_Height; }
  float GetOriginX() const { return m_OriginX; }
  float GetOriginY() const { return m_OriginY; }
  float GetCellSize() const { return m_CellSize; }
  bool IsValid() const { return m_Valid == 1; }

 private:
  uint32_t m_Valid = 1;
  uint32_t m_CRC = 0;
  uint32_t m_Width;
  uint32_t m_Height;
  float m_OriginX;
  float m_OriginY;
  float m_CellSize;
  float m_InvCellSize;
  std::unique_ptr<FuelCell[]> m_Ground;
  std::unique_ptr<FuelCell[]> m_Canopy;
};
