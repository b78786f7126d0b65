#pragma once
// The spread's candidate tests in vector lanes: for a burning node, the offsets
// of its reach band are tested 16 at a time (AVX-512, where the processor has
// it), the candidates a visit would change are packed (the others' spread bits
// are clear), and those are heated 16 at a time; the candidates that take heat
// or hold a canopy node are handed back for the caller to apply in offset
// order. Other processors walk the offsets one by one (the scalar path in
// FireTick.cpp), which is faster there than eight lanes that must gather each
// field; it reads no spread bit, so the two paths check each other.

#include <cstdint>

struct FuelHeatRecord;

enum class FireSpreadPath : int32_t { Scalar, Avx512 };

// Whether this processor can run a path (Scalar always).
bool FireSpreadPathAvailable(FireSpreadPath path);
// The path the spread takes: the widest available unless one was chosen.
FireSpreadPath GetFireSpreadPath();
// Chooses a path (an unavailable one falls back to Scalar); tests run each.
void SetFireSpreadPath(FireSpreadPath path);

// One burning node's band of offsets and what the tests need of it.
struct SpreadLaneJob {
  // The band's offsets: count (a multiple of 16) column and row offsets
  // with their wind terms.
  const int32_t* m_Columns;
  const int32_t* m_Rows;
  const float* m_F;
  const float* m_D2;
  uint32_t m_Count;
  // The burning node's cell and the node range a candidate must lie in
  // (column - colMin <= colRange, unsigned; likewise rows).
  int32_t m_Column, m_Row;
  int32_t m_ColMin, m_RowMin;
  uint32_t m_ColRange, m_RowRange;
  // Blocks: a candidate's block is (column >> log2) - c0 + ((row >> log2) -
  // r0) * blockColumns, at most 16 of them; each block's first node lies
  // m_BlockDelta[b] * 8 bytes from m_Base (kNoBlock: not allocated).
  int32_t m_Log2, m_Mask;
  int32_t m_C0, m_R0, m_BlockColumns;
  int32_t m_BlockDelta[16];
  // Each block's spread bits (CFireMatrix::m_SpreadBits; all set
  // where the block has none) and where they are kept (null: none kept). A
  // candidate whose bit is clear is passed by; the lanes clear the bits of
  // the candidates they find may be passed by.
  uint64_t m_BlockBits[16];
  uint64_t* m_BlockBitsAt[16];
  char* m_Base;
  // The fuels' heat records (m_NumHeats of them, then the record of no fuel).
  const FuelHeatRecord* m_Heats;
  uint32_t m_NumHeats;
  // The same records by field when there are at most 16 of them (the
  // maximum intensities, the heat limits, the inverse densities, 16 each);
  // null otherwise.
  const float* m_HeatColumns;
  // The burning node's terms.
  float m_R2, m_InverseR2;
  float m_Z, m_ZSlope, m_Convection, m_Depth, m_Reach;
  float m_Lee, m_OneMinusLee, m_Intensity;
  // What the heat of a candidate needs: the fuel burnt, the cap, the
  // evaporation factor, the ambient temperature; and the node below (its
  // place in 8-byte units from m_Base; kNoBlock for none).
  float m_Burnt, m_Cap, m_Evaporation, m_Ambient;
  int32_t m_Below;
};

constexpr int32_t kNoBlock = INT32_MIN;

// The lanes look at the candidates within reach, range and allocated blocks
// whose spread bit is set (or that are the node below), packed in offset
// order, and heat those that take heat. What is left for the caller, per
// packed candidate: its offset (an index of the band's), its node (8-byte
// units from m_Base) and, where it took heat, its share; per group of 16
// packed candidates g, the lanes that took heat and are not listed or are
// the node below (bits 0..15 of m_Masks[g]) and the lanes whose node holds a
// canopy node (bits 16..31). m_D2 and m_F hold the packed candidates' terms,
// m_Bits their spread bits (block << 8 | bit).
// Every array but m_Masks holds the band's count plus 16.
struct SpreadLaneResult {
  uint32_t* m_Masks;
  int32_t* m_Offsets;
  int32_t* m_Nodes;
  float* m_Shares;
  float* m_D2;
  float* m_F;
  uint32_t* m_Bits;
};

// For a path with lanes (Avx512): packs the candidates to look at (their
// offsets, nodes, terms and bits) and returns their number; then, unless the
// caller visits so few itself, heats them and leaves the rest for the caller.
uint32_t PackSpreadLanes(FireSpreadPath path, const SpreadLaneJob& job, const SpreadLaneResult& out);
void HeatSpreadLanes(FireSpreadPath path, const SpreadLaneJob& job, const SpreadLaneResult& out, uint32_t packed);
constexpr uint32_t kNotPacked = ~0u;
