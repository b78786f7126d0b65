/*
 * Keeps two grids of fuel cells, ground and canopy, each cell packing a fuel type, a coverage and
 * a base and top height into bytes. Compute fills a rectangle of cells from the burnables on the
 * terrain and from its decoration maps; GetCell and GetFuelAmountInRect read the result, and
 * Serialize and ReadCache carry both grids to and from a byte image. ReadCache reshapes the matrix
 * through Renew, but only once the image has passed its checks. Compute draws random numbers, so a
 * cached image keeps a result that computing again need not reproduce.
 */
#include "fire/FuelMatrix.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"
#include "fire/FireMatrix.h"
#include "fire/StaticBurnable.h"
#include "platform/rand/Rand.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

static_assert(std::endian::native == std::endian::little,
              "the cache file is little-endian, read and written raw");

namespace {

// CRC-32 of a cache image, in pieces the CRC routine's length takes.
uint32_t BodySum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t at = 0; at < size; at += 0x40000000) {
    size_t piece = size - at < 0x40000000 ? size - at : 0x40000000;
    sum = Crc32Update(sum, bytes + at, int32_t(piece));
  }
  return sum;
}

// Working record of one layer while a cell is computed.
struct CoverageCandidate {
  // Minus one means the layer has no fuel yet. The score starts at the largest float so that the
  // first burnable with a finite score can win.
  int32_t m_FuelType = -1;
  CStaticBurnable* m_Burnable = nullptr;
  float m_Score = 3.4028235e38f;
  float m_Base = 0.0f;
  float m_Top = 0.0f;
  float m_Weight = 1.0f;
};

// Heights are stored in steps of 0.2 m, rounded down: 2.5 m becomes 12, which stands for 2.4 m.
// Everything from 51 m up is stored as 255. The negated comparison also sends NaN to 0.
uint8_t HeightByte(float metres) {
  float v = metres * 5.0f;
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return uint8_t(v);
}

// The count must not be zero, or count - 1 would wrap; callers test the width and height first.
uint32_t ClampIndex(int32_t v, uint32_t count) {
  if (v < 0) return 0;
  return uint32_t(v) >= count ? count - 1 : uint32_t(v);
}

}  // namespace

CFuelMatrix::CFuelMatrix(uint32_t width, uint32_t height, float originX, float originY, float cellSize)
    : m_Width(width), m_Height(height), m_OriginX(originX), m_OriginY(originY), m_CellSize(cellSize) {
  m_InvCellSize = cellSize != 0.0f ? 1.0f / cellSize : 0.0f;
  size_t count = size_t(width) * height;
  m_Ground = std::make_unique<FuelCell[]>(count);  // value-initialised: zero
  m_Canopy = std::make_unique<FuelCell[]>(count);
}

CFuelMatrix::~CFuelMatrix() = default;

// Empties both layers for a new grid, reusing the arrays when the dimensions are unchanged. The
// comparison needs the old m_Width and m_Height, so they are assigned only afterwards.
void CFuelMatrix::Renew(uint32_t width, uint32_t height, float originX, float originY, float cellSize) {
  const size_t count = size_t(width) * height;
  if (width != m_Width || height != m_Height) {
    m_Ground = std::make_unique<FuelCell[]>(count);
    m_Canopy = std::make_unique<FuelCell[]>(count);
  } else if (count > 0) {
    std::memset(m_Ground.get(), 0, count * sizeof(FuelCell));
    std::memset(m_Canopy.get(), 0, count * sizeof(FuelCell));
  }
  m_Valid = 1;
  m_CRC = 0;
  m_Width = width;
  m_Height = height;
  m_OriginX = originX;
  m_OriginY = originY;
  m_CellSize = cellSize;
  m_InvCellSize = cellSize != 0.0f ? 1.0f / cellSize : 0.0f;
}

// Outside the grid the answer is a zeroed cell, whereas GetCell clamps a position to the nearest
// edge cell. Any layer other than 1 means ground.
FuelCell CFuelMatrix::GetCellAt(uint32_t column, uint32_t row, int layer) const {
  if (column >= m_Width || row >= m_Height) return FuelCell{};
  const FuelCell* cells = layer == 1 ? m_Canopy.get() : m_Ground.get();
  return cells[size_t(row) * m_Width + column];
}

void CFuelMatrix::SetCellAt(uint32_t column, uint32_t row, int layer, FuelCell cell) {
  if (column >= m_Width || row >= m_Height) return;
  FuelCell* cells = layer == 1 ? m_Canopy.get() : m_Ground.get();
  cells[size_t(row) * m_Width + column] = cell;
}

FuelCell CFuelMatrix::GetCell(float x, float y, int layer) const {
  if (m_Width == 0 || m_Height == 0) return FuelCell{};
  uint32_t i = ClampIndex(FireTruncToInt((x - m_OriginX) * m_InvCellSize), m_Width);
  uint32_t j = ClampIndex(FireTruncToInt((y - m_OriginY) * m_InvCellSize), m_Height);
  return GetCellAt(i, j, layer);
}

void CFuelMatrix::Compute(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow,
                          CFireMatrix* fire, CRenderablePatchGrid* terrain) {
  if (m_Width == 0 || m_Height == 0 || fire == nullptr) return;
  // A rectangle wholly off the grid has to be turned away before clamping, which would otherwise
  // move it onto the edge cells and recompute those.
  if (lastColumn < 0 || lastRow < 0 || firstColumn > int32_t(m_Width - 1) ||
      firstRow > int32_t(m_Height - 1)) {
    return;
  }
  const uint32_t c0 = ClampIndex(firstColumn, m_Width), c1 = ClampIndex(lastColumn, m_Width);
  const uint32_t r0 = ClampIndex(firstRow, m_Height), r1 = ClampIndex(lastRow, m_Height);
  const FireConstants& k = *fire->GetConstants();
  const uint32_t numFuels = GetNumFuels(k);
  // A cell stores its fuel type in one byte.
  auto usable = [&](int32_t t) { return t >= 0 && uint32_t(t) < numFuels && t <= 255; };

  CTerrainDecorationReader* reader = terrain != nullptr ? terrain->GetDecorationReader() : nullptr;

  // Static so that its storage is reused from cell to cell. The row query and the cell queries
  // both overwrite it, and calls of Compute share it, so they must not overlap.
  static std::vector<CRenderablePatchSquare*> patches;
  const float half = m_CellSize * 0.5f;
  auto centreOf = [&](uint32_t i, uint32_t j) {
    return C3DVector(m_OriginX + (float(i) + 0.5f) * m_CellSize, m_OriginY + (float(j) + 0.5f) * m_CellSize,
                     0.0f);
  };
  auto cellBoxOf = [&](const C3DVector& centre) {
    CBox box;
    box.SetFromCenterRadius(centre, half);
    // The centre has z = 0, so the box is stretched vertically to take in terrain well above and
    // below that.
    box.min.z -= 1000.0f;
    box.max.z += 1000.0f;
    return box;
  };
  for (uint32_t j = r0; j <= r1; ++j) {
    // The patches under the whole row hold those under each of its cells. A
    // row without any ground draw interface there has no burnable to weigh,
    // and its cells skip their own patch queries.
    bool rowDecorated = false;
    if (terrain != nullptr) {
      CBox rowBox = cellBoxOf(centreOf(c0, j));
      rowBox.Union(cellBoxOf(centreOf(c1, j)));
      // The margin must match that of the cell query below; with a smaller one, a row could be
      // skipped although one of its cells would have found a patch.
      rowBox.Grow(C3DVector(8.0f, 8.0f, 0.0f));
      patches.clear();
      terrain->GetPatchesInBox(rowBox, patches, true);
      for (CRenderablePatchSquare* patch : patches) rowDecorated = rowDecorated || !patch->GetGDIs().empty();
    }
    for (uint32_t i = c0; i <= c1; ++i) {
      C3DVector centre = centreOf(i, j);
      const CBox cellBox = cellBoxOf(centre);
      CBox queryBox = cellBox;
      queryBox.Grow(C3DVector(8.0f, 8.0f, 0.0f));

      // Index 0 is the ground layer and 1 the canopy; a fuel goes to the canopy when its
      // CanopyFactor is above zero.
      CoverageCandidate candidates[2];

      if (terrain != nullptr && rowDecorated) {
        patches.clear();
        terrain->GetPatchesInBox(queryBox, patches, true);
        for (CRenderablePatchSquare* patch : patches) {
          for (CGroundDrawInterface* gdi : patch->GetGDIs()) {
            auto* burnable = dynamic_cast<CStaticBurnable*>(gdi);
            if (burnable == nullptr) continue;
            int32_t t = burnable->GetFuelType();
            if (!usable(t) || t == k.NullFuel) continue;
            const FuelRecord* fuel = GetFuelRecord(k, t);
            if (!fuel->UseFoliageGeometry) continue;
            float r = burnable->GetCoverageRadius(fire);
            C3DVector out;
            // The distance is taken to the cell itself, not to the widened query box, and only
            // horizontally. A burnable standing outside the cell counts if its coverage radius
            // reaches it.
            burnable->GetDistanceFromBox(out, fire, cellBox);
            float d2 = out.x * out.x + out.y * out.y;
            if (d2 > r * r) continue;
            CoverageCandidate& c = candidates[fuel->CanopyFactor > 0.0f ? 1 : 0];
            // The lowest score wins, favouring dense fuel and burnables near the cell relative to
            // their radius: density 0.5, distance 3 and radius 5.99 give 0.5 * 3 / 6 = 0.25. The
            // added 0.01 keeps a zero radius from dividing by zero.
            float score = (1.0f - fuel->DensityFactor) * std::sqrt(d2) / (r + 0.01f);
            float base = 0.0f, top = 0.0f, weight = 0.0f;
            // The profile is asked for only when the score is better, and a burnable that has none
            // leaves the earlier candidate in place. On equal scores the first one found stays.
            if (score < c.m_Score && burnable->GetFuelProfile(fire, centre, base, top, weight)) {
              c = CoverageCandidate{t, burnable, score, base, top, weight};
            }
          }
        }
      }

      // The maps come second because they only fill in: fuels with foliage geometry are left to
      // the burnables above, and a layer already won by such a fuel is not replaced.
      if (reader != nullptr) {
        float u = 0.0f, v = 0.0f;
        PointToTerrainUV(u, v, centre, *terrain);
        for (CTexture* map : reader->GetMaps()) {
          if (map == nullptr) continue;
          uint32_t texel = 0;
          CColor colour(map->SamplePixel(texel, u, v));
          const CTerrainColorEntry* entry = reader->GetType(reader->FindEntry(colour));
          if (entry == nullptr) continue;
          int32_t t = entry->m_FuelType;
          if (!usable(t)) continue;
          const FuelRecord* fuel = GetFuelRecord(k, t);
          if (fuel->UseFoliageGeometry) continue;
          CoverageCandidate& c = candidates[fuel->CanopyFactor > 0.0f ? 1 : 0];
          if (c.m_FuelType >= 0 && GetFuelRecord(k, c.m_FuelType)->UseFoliageGeometry) continue;
          float alpha = float(colour.Alpha()) / 255.0f;
          float coverage = fuel->CoverageFactor;
          if (fuel->UseFoliageAlphaToAffectCoverage) coverage *= alpha;
          // Coverage acts as a probability, so a factor of 0.3 plants the fuel in roughly three
          // cells of ten.
          float draw = float(plat::rand::Rand()) / float(plat::rand::RandMax);
          if (draw <= coverage) {
            // Alpha is used once, either in the chance above or as the stored weight. With alpha
            // 0.5 and a CoverageFactor of 0.6, the chance is 0.3 at weight 1, or 0.6 at weight
            // 0.5.
            float w = fuel->UseFoliageAlphaToAffectCoverage ? 1.0f : alpha;
            // An empty candidate has weight 1, so it needs its own test or a fainter fuel could
            // never enter. On equal weights the later map wins.
            if (c.m_FuelType < 0 || w >= c.m_Weight) {
              // A FoliageHeight of 10 and a CanopyFactor of 0.5 give a base of 5 and a top of 10,
              // stored as 25 and 50.
              c = CoverageCandidate{
                  t, nullptr, 0.0f, fuel->FoliageHeight * fuel->CanopyFactor, fuel->FoliageHeight, w};
            }
          }
        }
      }

      for (int layer = 0; layer < 2; ++layer) {
        const CoverageCandidate& c = candidates[layer];
        FuelCell cell{};
        if (c.m_FuelType >= 0) {
          // A profile weight beyond 0..1 would wrap the byte.
          float weight = ClampFloat(c.m_Weight, 0.0f, 1.0f);
          cell.m_FuelType = uint8_t(c.m_FuelType);
          // The self-comparison fails only for NaN, whose conversion to int is undefined; such a
          // cell gets coverage 0. A weight of 0.5 is stored as 127.
          cell.m_Coverage = weight == weight ? uint8_t(int(weight * 255.0f)) : 0;
          cell.m_Base = HeightByte(c.m_Base);
          cell.m_Top = HeightByte(c.m_Top);
        }
        // Written even when nothing was found, so that a recomputed cell loses its old fuel.
        SetCellAt(i, j, layer, cell);
      }
    }
  }
}

// Adds up the coverage of one fuel type over both layers and scales it to an amount. The rectangle
// is inclusive and clipped to the grid. Empty cells hold type 0 but also coverage 0, so they add
// nothing when type 0 is asked for.
float CFuelMatrix::GetFuelAmountInRect(int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                                       int32_t lastRow, const CFireMatrix* fire, int32_t fuelType) const {
  if (firstRow > lastRow || firstColumn > lastColumn || m_Width == 0 || m_Height == 0 || fire == nullptr)
    return 0.0f;
  if (lastColumn < 0 || lastRow < 0 || firstColumn > int32_t(m_Width - 1) ||
      firstRow > int32_t(m_Height - 1)) {
    return 0.0f;
  }
  const FireConstants& k = *fire->GetConstants();
  const FuelRecord* fuel = GetFuelRecord(k, fuelType);
  if (fuel == nullptr) return 0.0f;
  const uint32_t c0 = ClampIndex(firstColumn, m_Width), c1 = ClampIndex(lastColumn, m_Width);
  const uint32_t r0 = ClampIndex(firstRow, m_Height), r1 = ClampIndex(lastRow, m_Height);
  uint64_t sum = 0;
  for (uint32_t j = r0; j <= r1; ++j) {
    for (uint32_t i = c0; i <= c1; ++i) {
      FuelCell g = GetCellAt(i, j, 0), c = GetCellAt(i, j, 1);
      if (g.m_FuelType == fuelType) sum += g.m_Coverage;
      if (c.m_FuelType == fuelType) sum += c.m_Coverage;
    }
  }
  // A coverage of 255 counts as one full cell. Four such cells with density 0.5 and a NodeArea of
  // 4 give 1020 * 0.5 * 4 / 255 = 8.
  return float(double(sum) * fuel->DensityFactor * k.Node.NodeArea / 255.0);
}

// The order and sizes of the writes are the file format, and ReadCache reads the same offsets. Any
// change here must be made there too, along with the header size and the format number.
std::vector<uint8_t> CFuelMatrix::Serialize() const {
  const size_t count = size_t(m_Width) * m_Height;
  std::vector<uint8_t> bytes(kHeaderSize + 8 * count + kTrailerSize);
  uint8_t* at = bytes.data();
  auto put = [&at](const void* data, size_t n) {
    std::memcpy(at, data, n);
    at += n;
  };
  put(&kCacheFormat, 4);
  put(&m_CRC, 4);
  put(&m_Width, 4);
  put(&m_Height, 4);
  put(&m_OriginX, 4);
  put(&m_OriginY, 4);
  put(&m_CellSize, 4);
  put(&m_InvCellSize, 4);
  if (count > 0) {
    put(m_Ground.get(), 4 * count);
    put(m_Canopy.get(), 4 * count);
  }
  // The sum covers the header and both layers but not itself, so it has to be taken after they are
  // written.
  const uint32_t sum = BodySum(bytes.data(), bytes.size() - kTrailerSize);
  put(&sum, 4);
  return bytes;
}

// Nothing in the matrix changes until every check has passed, so a refused image leaves the old
// cells in place.
bool CFuelMatrix::ReadCache(const uint8_t* bytes, size_t size, const FuelGridShape& expected,
                            uint32_t* storedCrc) {
  if (bytes == nullptr || size < kHeaderSize) return false;
  uint32_t valid, crc, width, height;
  float originX, originY, cellSize;
  std::memcpy(&valid, bytes + 0, 4);
  std::memcpy(&crc, bytes + 4, 4);
  std::memcpy(&width, bytes + 8, 4);
  std::memcpy(&height, bytes + 12, 4);
  std::memcpy(&originX, bytes + 16, 4);
  std::memcpy(&originY, bytes + 20, 4);
  std::memcpy(&cellSize, bytes + 24, 4);
  // Handed out before the checks, so the caller gets the stored value even from an image refused
  // below, though not from one shorter than the header.
  if (storedCrc != nullptr) *storedCrc = crc;

  // The header must describe the grid the fire has now, bit for bit, and the
  // file must hold exactly its cells: a cache of another grid, or a short or
  // padded file, is stale.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, 4) == 0; };
  if (valid != kCacheFormat || width != expected.m_Width || height != expected.m_Height ||
      !same(originX, expected.m_OriginX) || !same(originY, expected.m_OriginY) ||
      !same(cellSize, expected.m_CellSize)) {
    return false;
  }
  // Counted in 64 bits, and bounded before the multiplication by 8, so that a huge header cannot
  // wrap round to a matching size. A 100 by 50 grid needs 40000 bytes of cells. The exact size
  // match also ensures the trailer can be read.
  const uint64_t count = uint64_t(width) * height;
  if (count > (uint64_t(SIZE_MAX) - kHeaderSize - kTrailerSize) / 8 ||
      size != kHeaderSize + 8 * count + kTrailerSize) {
    return false;
  }
  // Flipped bytes in the cells would give wrong fuel without a trace.
  uint32_t sum;
  std::memcpy(&sum, bytes + size - kTrailerSize, 4);
  if (sum != BodySum(bytes, size - kTrailerSize)) {
    DebugPrintf("CFuelMatrix: the fuel coverage cache is damaged (checksum); computing it again.\n");
    return false;
  }
  // Renew sets m_CRC to 0, so the stored value goes in after it. It also works out the inverse
  // cell size afresh, which is why that header field is not read.
  Renew(width, height, originX, originY, cellSize);
  m_Valid = 1;
  m_CRC = crc;
  if (count > 0) {
    std::memcpy(m_Ground.get(), bytes + kHeaderSize, size_t(4 * count));
    std::memcpy(m_Canopy.get(), bytes + kHeaderSize + 4 * count, size_t(4 * count));
  }
  return true;
}
