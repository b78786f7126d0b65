// The fire's fuel map: the checksum of its inputs, the cache in the level
// folder, its computation, and the fuel queries over it.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "fire/FireMatrix.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

uint32_t CrcBytes(uint32_t crc, const void* data, size_t size) {
  const uint8_t* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    int32_t piece = size > 0x40000000u ? 0x40000000 : int32_t(size);
    crc = Crc32Update(crc, at, piece);
    at += piece;
    size -= size_t(piece);
  }
  return crc;
}

// Column or row range of a box over the node grid: floor of the low side,
// ceiling of the high side, clamped to 0..count - 1. False when the box lies
// wholly beside the grid.
bool FuelRange(float lo, float hi, float origin, float inverse, uint32_t count, int32_t& first,
               int32_t& last) {
  if (count == 0) return false;
  double a = std::floor((double(lo) - origin) * inverse);
  double b = std::ceil((double(hi) - origin) * inverse);
  if (!(a == a) || !(b == b) || b < 0.0 || a > double(count - 1) || a > b) return false;
  first = a < 0.0 ? 0 : int32_t(a);
  last = b > double(count - 1) ? int32_t(count - 1) : int32_t(b);
  return true;
}

// The file still has the size and last-write time it had when its sum was
// taken.
bool GroundCacheUnchanged(const char* name, const CRenderablePatchGrid::GroundCacheSum& known) {
  plat::fs::File file;
  uint64_t writeTime = 0;
  return file.Open(name, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting) &&
         file.Size() == int64_t(known.size) && plat::fs::GetLastWriteTime(name, &writeTime) &&
         writeTime == known.writeTime;
}

}  // namespace

uint32_t CFireMatrix::CalcFuelDepenencies(const FireConstants* constants, CRenderablePatchGrid* terrain) {
  const FireConstants& k = *constants;
  uint32_t crc = 0;
  // The values as they lie in the constants' blocks on this platform: floats
  // and 32-bit integers little-endian, Booleans one byte each.
  for (uint32_t t = 0; t < GetNumFuels(k); ++t) {
    const FuelRecord* fuel = GetFuelRecord(k, int32_t(t));
    float canopy = fuel->CanopyFactor, coverage = fuel->CoverageFactor, height = fuel->FoliageHeight;
    uint8_t alpha = fuel->UseFoliageAlphaToAffectCoverage, geometry = fuel->UseFoliageGeometry;
    crc = CrcBytes(crc, &canopy, 4);
    crc = CrcBytes(crc, &coverage, 4);
    crc = CrcBytes(crc, &height, 4);
    crc = CrcBytes(crc, &alpha, 1);
    crc = CrcBytes(crc, &geometry, 1);
  }
  const uint32_t a = crc;
  // The ten node words, byte for byte as the value holds them (40 bytes: no
  // pointer among them, so the layout is the same on every platform).
  NodeConstants node;
  std::memcpy(&node, &k.Node, sizeof(node));
  crc = CrcBytes(crc, &node, sizeof(node));
  const uint32_t b = crc;
  uint32_t c = 0;
  const char* cacheName = terrain != nullptr ? terrain->GetGroundCacheName() : nullptr;
  if (cacheName != nullptr) {
    // The level knows the ground cache's own sum when it read or wrote the
    // file; while the file is as it was then, that sum stands for its bytes.
    const CRenderablePatchGrid::GroundCacheSum& known = terrain->GetGroundCacheSum();
    if (known.known && GroundCacheUnchanged(cacheName, known)) {
      crc = Crc32Continue(crc, known.crc, known.size);
      c = crc;
    } else {
      uint32_t size = 0;
      uint8_t* bytes = ReadFileRange(cacheName, &size, 0);
      if (bytes != nullptr) {
        crc = CrcBytes(crc, bytes, size);
        c = crc;
        ReleaseFileBuffer(bytes);
      }
    }
  }
  // The foliage map and description paint map fuels and place the plants:
  // their names and bytes count as well, so that a changed foliage never
  // reuses an older fuel map. A named file that cannot be read still counts
  // by its name.
  if (terrain != nullptr) {
    for (const std::string* name : {&terrain->GetFoliageMap(), &terrain->GetFoliageIni()}) {
      if (name->empty()) continue;
      crc = CrcBytes(crc, name->data(), uint32_t(name->size()));
      uint32_t size = 0;
      uint8_t* bytes = ReadFileRange(name->c_str(), &size, 0);
      if (bytes == nullptr) continue;
      crc = CrcBytes(crc, bytes, size);
      ReleaseFileBuffer(bytes);
    }
  }
  DebugPrintf("CFireMatrix::CalcFuelDepenencies - doing crc on %s (%d,%d,%d)\n",
              cacheName != nullptr ? cacheName : "(null)", int(a), int(b), int(c));
  return crc;
}

void CFireMatrix::CalcFuelCoverage() {
  if (m_FuelMatrix) {
    m_FuelMatrix->Renew(m_NodesX, m_NodesY, m_GridBox.min.x, m_GridBox.min.y,
                        m_Constants->Node.NodeResolution);
  } else {
    m_FuelMatrix = std::make_unique<CFuelMatrix>(m_NodesX, m_NodesY, m_GridBox.min.x, m_GridBox.min.y,
                                                 m_Constants->Node.NodeResolution);
  }
  plat::debug::OutputDebugString("CFuelMatrix: Calculating Fuel Coverage...\n");
  if (m_NodesX > 0 && m_NodesY > 0) {
    m_FuelMatrix->Compute(0, int32_t(m_NodesX - 1), 0, int32_t(m_NodesY - 1), this, m_Terrain);
  }
  plat::debug::OutputDebugString("CFuelMatrix: Done.\n");
}

void CFireMatrix::LoadOrComputeFuelCoverage() {
  const uint32_t crc = CalcFuelDepenencies(m_Constants, m_Terrain);
  const FuelGridShape shape{m_NodesX, m_NodesY, m_GridBox.min.x, m_GridBox.min.y,
                            m_Constants->Node.NodeResolution};
  m_FuelMatrix = std::make_unique<CFuelMatrix>(shape.m_Width, shape.m_Height, shape.m_OriginX,
                                               shape.m_OriginY, shape.m_CellSize);
  const char* path = m_FuelCoveragePath.c_str();
  uint32_t storedCrc = 0;
  bool good = false;
  if (!m_FuelCoveragePath.empty() && plat::fs::Exists(path)) {
    uint32_t size = 0;
    uint8_t* bytes = ReadFileRange(path, &size, 0);
    if (bytes != nullptr) {
      uint32_t crcRead = 0;
      bool fits = m_FuelMatrix->ReadCache(bytes, size, shape, &crcRead);
      storedCrc = crcRead;
      good = fits && crcRead == crc;
      ReleaseFileBuffer(bytes);
    }
  }
  DebugPrintf("OldCRC: %d, NewCRC: %d\n", int(storedCrc), int(crc));
  if (good) return;

  CalcFuelCoverage();
  m_FuelMatrix->SetCRC(crc);
  if (m_FuelCoveragePath.empty()) {
    plat::debug::OutputDebugString("CFireMatrix: the level has no folder; the fuel coverage is not cached.\n");
    return;
  }
  // The new cache goes to a temporary file and replaces the old one only once
  // it is complete; a cache that cannot be written (a full disk, a folder
  // that is read-only) costs the next load the same work, and says so.
  plat::debug::OutputDebugString("CFireMatrix: Saving Fuel Coverage!\n");
  std::vector<uint8_t> bytes = m_FuelMatrix->Serialize();
  plat::fs::ClearLastError();
  if (!plat::fs::WriteFileAtomically(m_FuelCoveragePath, bytes.data(), bytes.size())) {
    const int error = plat::fs::GetLastError();
    DebugPrintf("CFireMatrix: the fuel coverage cache '%s' could not be written (%s); it is worked out again "
                "next time.\n",
                path, error != 0 ? std::strerror(error) : "unknown error");
    return;
  }
  DropCachedFile(path);
}

void CFireMatrix::RecalcFuelInBox(const CBox& box) {
  if (!m_FuelMatrix) return;
  const NodeConstants& k = m_Constants->Node;
  uint32_t width = std::min(m_NodesX, m_FuelMatrix->GetWidth());
  uint32_t height = std::min(m_NodesY, m_FuelMatrix->GetHeight());
  int32_t c0, c1, r0, r1;
  if (!FuelRange(box.min.x, box.max.x, m_GridBox.min.x, k.OneOverMinRes, width, c0, c1)) return;
  if (!FuelRange(box.min.y, box.max.y, m_GridBox.min.y, k.OneOverMinRes, height, r0, r1)) return;
  m_FuelMatrix->Compute(c0, c1, r0, r1, this, m_Terrain);

  std::vector<FireNode*> nodes;
  GetNodesInBox(box, nodes, false, true, false);
  for (FireNode* node : nodes) {
    PutOutNode(node);
    if (node->m_Canopy) PutOutNode(node->m_Canopy);
    node->Init(node->m_Position.x, node->m_Position.y, this, GetNodeContainer(node));
    MarkForSpread(node);
  }
}

float CFireMatrix::GetFuelAmountInBox(const CBox& box, int32_t fuelType) const {
  if (!m_FuelMatrix) return 0.0f;
  const NodeConstants& k = m_Constants->Node;
  int32_t c0, c1, r0, r1;
  if (!FuelRange(box.min.x, box.max.x, m_GridBox.min.x, k.OneOverMinRes, m_FuelMatrix->GetWidth(), c0, c1)) {
    return 0.0f;
  }
  if (!FuelRange(box.min.y, box.max.y, m_GridBox.min.y, k.OneOverMinRes, m_FuelMatrix->GetHeight(), r0, r1)) {
    return 0.0f;
  }
  return m_FuelMatrix->GetFuelAmountInRect(c0, c1, r0, r1, this, fuelType);
}

uint8_t CFireMatrix::GetFuelTypeAt(const C3DVector& point, int layer) const {
  if (!m_FuelMatrix) return 0;
  return m_FuelMatrix->GetCell(point.x, point.y, layer).m_FuelType;
}
