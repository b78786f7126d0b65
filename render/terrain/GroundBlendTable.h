#pragma once
// How one ground type fades into a patch from its eight neighbours. Each
// patch is split into four quadrants; each quadrant gets one mask piece at
// one of four quarter turns. The table maps the pattern of neighbours that
// carry the type to a weighted list of piece combinations, and a seeded
// generator picks one, so large areas of one type do not repeat one tile.
//
// Corner code (one byte): bits 0-3 the piece kind, bits 4-5 quarter turns
// clockwise. Blend key: four codes, top-left in bits 24-31, top-right 16-23,
// bottom-left 8-15, bottom-right 0-7. Neighbour mask bits in row order:
// 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
// 7 bottom-right.

#include <cstdint>
#include <vector>

enum BlendPiece : uint8_t {
  kBlendFull = 0,
  kBlendCorner = 1,
  kBlendInvCorner = 2,
  kBlendEdge = 3,
  kBlendDoubleCorner = 4,
  kBlendDoubleInvCorner = 5,
  kBlendNoPiece = 6,
  kBlendNone = 7,
};

using CGroundBlendKey = uint32_t;

struct BlendKeyEntry {
  uint32_t key = 0xFFFFFFFFu;
  float weight = 1.0f;
};

// A neighbour outside the terrain; ranks above every real type.
inline constexpr uint32_t kMissingGroundType = 0xFFFFFFFFu;
inline constexpr int kBlendBucketCount = 256;

// Replaces each weight by the running sum up to and including it over the
// total, so the last is 1; a list whose weights sum to 0 keeps them.
template <class Entry>
void MakeWeightsCumulative(std::vector<Entry>& entries) {
  float total = 0.0f;
  for (const Entry& e : entries) total += e.weight;
  if (total == 0.0f) return;
  const float scale = 1.0f / total;
  float running = 0.0f;
  for (Entry& e : entries) {
    running += e.weight;
    e.weight = running * scale;
  }
}

// A corner code with its turn count normalised for its kind.
uint8_t MakeCornerCode(uint8_t kind, uint32_t quarterTurns);
CGroundBlendKey MakeBlendKey(uint8_t topLeft, uint8_t topRight, uint8_t bottomLeft, uint8_t bottomRight);

// The ground's random generator: one linear congruential step, and the unit
// value in [0, 1) that step yields from the mantissa of 1.0.
inline uint32_t StepGroundSeed(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}
float GroundSeedUnit(uint32_t seed);
inline float NextGroundUnit(uint32_t& seed) {
  return GroundSeedUnit(StepGroundSeed(seed));
}

// The one table of the program, built on first use (the first ground type
// constructed asks for it). Weights are cumulative fractions.
const std::vector<BlendKeyEntry>& GetGroundBlendBucket(uint32_t mask);
void EnsureGroundBlendTable();

// Turns a neighbour mask a quarter clockwise.
uint32_t TurnNeighbourMask(uint32_t mask);

// The blend key of ground type `type` over a patch whose neighbourhood is
// the eight neighbours in mask order and then the patch's own type. The
// caller sets the entry to key 0xFFFFFFFF, weight 1 first. False (and no
// generator step) when the type does not touch the patch; forcedIndex -1
// picks at random.
bool GetGroundBlendKey(BlendKeyEntry& entry, uint32_t type, const uint32_t neighbourhood[9], uint32_t& seed,
                       int32_t forcedIndex);
