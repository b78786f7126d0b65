#pragma once
// The bicubic patch surface a source mesh may carry beside its triangles:
// control points shared by patches of 4 x 4 points, per-patch records with
// neighbour links and curvature bytes, material records and extra records
// that cover ranges of the mesh's faces. This holds the data and its stored
// form; evaluation (defined with the patch code, PatchLodMesh.cpp) reads
// the patches straight from it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

// Neighbour words of a patch record: no neighbour, and an edge whose
// segment count follows its own level offset.
inline constexpr uint16_t kPatchNoNeighbour = 0xFFFF;
inline constexpr uint16_t kPatchFixedEdge = 0xFFFE;

struct PatchLodControlPoint {
  float m_Position[3] = {};
  float m_U = 0.0f;
  float m_V = 0.0f;
};
static_assert(sizeof(PatchLodControlPoint) == 20, "control points are stored as they are");

// Control point (row r, column c) is m_FirstControlPoint + m_RowStride * r
// + c. Edge 0 is the row v = 0, edge 1 the column u = 1, edge 2 the row
// v = 1, edge 3 the column u = 0; u runs along the columns, v along the rows.
struct PatchRecord {
  uint32_t m_FirstControlPoint = 0;
  uint16_t m_RowStride = 4;
  uint8_t m_Flags = 0;           // bit 0: the patch collapses to the origin
  uint8_t m_NeighbourEdges = 0;  // bits 2k, 2k + 1: the neighbour's edge touching edge k
  uint16_t m_Neighbours[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  uint8_t m_LevelOffsets[4] = {};
  int16_t m_Material = -1;
  uint8_t m_Curvature[4] = {};  // angles in units of pi / 256
  uint16_t m_Padding = 0;
};
static_assert(sizeof(PatchRecord) == 28, "patch records are stored as they are");

struct PatchMaterialRecord {
  uint16_t m_Word = 0;
  uint16_t m_Materials[3] = {0xFFFF, 0xFFFF, 0xFFFF};
};
static_assert(sizeof(PatchMaterialRecord) == 8, "material records are stored as they are");

struct PatchExtraSubRecord {
  float m_A[3] = {};
  float m_B[3] = {};
  uint32_t m_Words[3] = {};
};
static_assert(sizeof(PatchExtraSubRecord) == 36, "sub-records are stored as they are");

struct PatchExtraRecord {
  uint32_t m_Words[6] = {};
  uint32_t m_FirstFace = 0;
  uint32_t m_EndFace = 0;  // exclusive
  uint32_t m_MoreWords[2] = {};
  std::vector<PatchExtraSubRecord> m_SubRecords;
};

class CPatchLodData {
 public:
  uint32_t m_Header = 0;
  uint32_t m_Words[6] = {};
  std::vector<PatchLodControlPoint> m_ControlPoints;
  std::vector<PatchRecord> m_Patches;
  std::vector<PatchMaterialRecord> m_Materials;
  std::vector<PatchExtraRecord> m_Extras;

  size_t GetSerializedSize() const;
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the data left empty) when the stored form
  // does not fit, or when a patch's 4 x 4 control points, its neighbours or
  // its material record lie outside the tables.
  size_t Read(const uint8_t* data, size_t size);

  // Control point (row r, column c) of a patch; null when the patch reaches
  // past the point table.
  const PatchLodControlPoint* GetControlRow(const PatchRecord& patch, int c, int r) const;
  // The surface point of a patch at (u, v); the origin for a collapsed or
  // broken patch.
  C3DVector Evaluate(size_t patch, float u, float v) const;
};
