/*
 * Picks the four corner pieces with which a ground type is blended onto a patch, from the types of
 * the patch and its eight neighbours. On first use a short rule list is spread, by turning and
 * mirroring, over buckets indexed by an eight-bit neighbour mask. GetGroundBlendKey builds such a
 * mask, takes its bucket and draws an entry by weight. A patch of a lower type than the one asked
 * for skips the table and gets its key from votes of its four sides. The buckets are shared static
 * state, filled once and then only read.
 */
#include "render/terrain/GroundBlendTable.h"

#include <array>
#include <cstring>

#include "core/diag/DebugLog.h"

namespace {
// The bits run row by row from the top left and leave out the patch itself. The array n in
// GetGroundBlendKey has the same order, with the patch's own type at index 8.
enum NeighbourBit : uint32_t {
  kTL = 1u << 0,
  kT = 1u << 1,
  kTR = 1u << 2,
  kL = 1u << 3,
  kR = 1u << 4,
  kBL = 1u << 5,
  kB = 1u << 6,
  kBR = 1u << 7,
};

// A piece and the number of quarter turns clockwise it is given.
struct Corner {
  uint8_t kind;
  uint8_t turns;
};

// One neighbour pattern and the pieces for it. Bits in set must be present, bits in either may be
// present or not, and all others must be absent. Rules for the same mask compete by weight, and
// mirror asks for the upside-down pattern as well.
struct BlendRule {
  uint32_t set;
  uint32_t either;
  Corner tl, tr, bl, br;
  float weight;
  bool mirror;
};

constexpr Corner F{kBlendFull, 0};
constexpr Corner None{kBlendNone, 0};
// The argument of this and the next helpers is the number of quarter turns. Full and None take
// none, as turning does not change them.
constexpr Corner C(uint8_t q) {
  return {kBlendCorner, q};
}
constexpr Corner IC(uint8_t q) {
  return {kBlendInvCorner, q};
}
constexpr Corner E(uint8_t q) {
  return {kBlendEdge, q};
}
constexpr Corner DC(uint8_t q) {
  return {kBlendDoubleCorner, q};
}
constexpr Corner DIC(uint8_t q) {
  return {kBlendDoubleInvCorner, q};
}

// Applied in this order; the order of entries in each bucket follows it.
constexpr BlendRule kRules[] = {
    {0, 0, C(0), C(1), C(3), C(2), 1, false},
    {kTL, 0, DIC(1), C(1), C(3), C(2), 3, false},
    {kTL, 0, DC(0), C(1), C(3), C(2), 2, false},
    {kT, 0, E(0), E(2), C(3), C(2), 5, false},
    {kTL | kT, 0, IC(1), E(2), C(3), C(2), 7, false},
    {kBL | kB, 0, C(0), C(1), IC(2), E(2), 7, false},
    {kTL | kTR, 0, DIC(1), DIC(0), C(3), C(2), 5, false},
    {kTL | kTR, 0, DC(0), DIC(0), C(3), C(2), 2, false},
    {kTL | kTR, 0, DIC(1), DC(1), C(3), C(2), 2, false},
    {kTL | kTR, 0, DC(0), DC(1), C(3), C(2), 1.5f, false},
    {kTL | kT | kTR, 0, IC(1), IC(0), C(3), C(2), 9, false},
    {kTL | kT | kTR, 0, E(3), E(3), None, None, 1, false},
    {kT | kL, kTL, F, E(2), E(3), C(2), 4, false},
    {kT | kL, kTL, IC(0), C(2), C(2), None, 1, false},
    {kT | kTR | kL, kTL, F, IC(0), E(3), C(2), 4, true},
    {kT | kTR | kL, kTL, IC(0), E(3), C(2), None, 1, true},
    {kTL | kTR | kL, 0, IC(3), DIC(0), E(3), C(2), 4, true},
    {kTL | kTR | kL, 0, IC(3), DC(1), E(3), C(2), 4, true},
    {kTL | kTR | kL, 0, E(2), C(3), C(2), None, 0.7f, true},
    {kTR | kL, 0, E(1), DIC(0), E(3), C(2), 5, true},
    {kTR | kL, 0, E(1), DC(1), E(3), C(2), 3, true},
    {kL | kR, 0, E(1), E(1), E(3), E(3), 1, true},
    {kTL | kL | kR, 0, IC(3), E(1), E(3), E(3), 1, true},
    {kT | kL | kR, kTL | kTR, F, F, E(3), E(3), 1, true},
    {kTL | kTR | kL | kR, 0, IC(3), IC(2), E(3), E(3), 1, true},
    {kTR | kBL, 0, C(0), DIC(0), DIC(0), C(2), 8, true},
    {kTR | kBL, 0, C(0), DC(1), DC(1), C(2), 1, true},
    {kTR | kBL, 0, C(0), DC(1), DIC(0), C(2), 1, true},
    {kTR | kBL, 0, C(0), DIC(0), DC(1), C(2), 1, true},
    {kTL | kTR | kBL, 0, DIC(1), DIC(0), DIC(0), C(2), 11, true},
    {kTL | kTR | kBL, 0, DC(0), DIC(0), DIC(0), C(2), 1, true},
    {kTL | kTR | kBL, 0, DC(0), DC(1), DIC(0), C(2), 1, true},
    {kTL | kTR | kBL, 0, DC(0), DIC(0), DC(1), C(2), 1, true},
    {kTL | kTR | kBL, 0, DC(0), DC(1), DC(1), C(2), 1, true},
    {kTL | kTR | kBL, 0, DIC(1), DC(1), DIC(0), C(2), 1, true},
    {kTL | kTR | kBL, 0, DIC(1), DC(1), DC(1), C(2), 1, true},
    {kTL | kTR | kBL, 0, DIC(1), DIC(0), DC(1), C(2), 1, true},
    {kT | kTR | kBL, 0, E(0), IC(0), DIC(0), C(2), 5, true},
    {kT | kTR | kBL, 0, E(0), IC(0), DC(1), C(2), 1, true},
    {kTL | kT | kTR | kBL, 0, IC(1), IC(0), DIC(0), C(2), 5, true},
    {kTL | kT | kTR | kBL, 0, IC(1), IC(0), DC(1), C(2), 1, true},
    {kTL | kTR | kL | kBL, 0, IC(3), DIC(0), IC(0), C(2), 5, true},
    {kTL | kTR | kL | kBL, 0, IC(3), DC(1), IC(0), C(2), 1, true},
    {kT | kTR | kL | kBL, kTL, F, IC(0), IC(0), C(2), 1, true},
    {kTL | kR | kBL, 0, DIC(1), E(1), DIC(0), E(3), 6, true},
    {kTL | kR | kBL, 0, DC(0), E(1), DC(1), E(3), 1, true},
    {kTL | kR | kBL, 0, DC(0), E(1), DIC(0), E(3), 1, true},
    {kTL | kR | kBL, 0, DIC(1), E(1), DC(1), E(3), 1, true},
    {kT | kR | kBL, kTR, E(0), F, DIC(0), E(3), 5, true},
    {kT | kR | kBL, kTR, E(0), F, DC(1), E(3), 1, true},
    {kTL | kT | kR | kBL, kTR, IC(1), F, DIC(0), E(3), 5, true},
    {kTL | kT | kR | kBL, kTR, IC(1), F, DC(1), E(3), 1, true},
    {kTL | kTR | kR | kBL, 0, DIC(1), IC(2), DIC(0), E(3), 6, true},
    {kTL | kTR | kR | kBL, 0, DC(0), IC(2), DC(1), E(3), 1, true},
    {kTL | kTR | kR | kBL, 0, DIC(1), IC(2), DC(1), E(3), 1, true},
    {kTL | kTR | kR | kBL, 0, DC(0), IC(2), DIC(0), E(3), 1, true},
    {kTL | kL | kR | kBL, 0, IC(3), E(1), IC(0), E(3), 1, true},
    {kT | kL | kR | kBL, kTL | kTR, F, F, IC(0), E(3), 8, true},
    {kTR | kL | kR | kBL, 0, E(1), IC(2), IC(0), E(3), 1, true},
    {kTL | kTR | kL | kR | kBL, 0, IC(3), IC(2), IC(0), E(3), 9, true},
    {kTL | kTR | kL | kR | kBL, 0, E(2), E(0), E(2), C(3), 1, true},
    {kT | kL | kR | kB, kTL | kTR | kBL | kBR, F, F, F, F, 1, true},
    {kTL | kTR | kL | kR | kB, kBL | kBR, IC(3), IC(2), F, F, 9, true},
    {kTL | kTR | kL | kR | kB, kBL | kBR, E(2), E(0), IC(3), IC(2), 0.7f, true},
    {kTL | kTR | kR | kBL | kB, kBR, DIC(1), IC(2), IC(2), F, 5, true},
    {kTL | kTR | kR | kBL | kB, kBR, DC(0), IC(2), IC(2), F, 4, true},
    {kTL | kTR | kR | kBL | kB, kBR, C(2), E(0), E(1), IC(2), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DIC(0), DIC(0), DIC(1), 5, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DIC(0), DIC(0), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DC(1), DIC(0), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DC(1), DIC(0), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DIC(0), DC(1), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DIC(0), DC(1), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DC(1), DC(1), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DC(1), DC(1), DIC(1), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DIC(0), DIC(0), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DIC(0), DIC(0), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DC(1), DIC(0), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DC(1), DIC(0), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DIC(0), DC(1), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DIC(0), DC(1), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DIC(1), DC(1), DC(1), DC(0), 1, true},
    {kTL | kTR | kBL | kBR, 0, DC(0), DC(1), DC(1), DC(0), 1, true},
    {kTL | kT | kTR | kBL | kBR, 0, IC(1), IC(0), DIC(0), DIC(1), 8, true},
    {kTL | kT | kTR | kBL | kBR, 0, IC(1), IC(0), DC(1), DIC(1), 2, true},
    {kTL | kT | kTR | kBL | kBR, 0, IC(1), IC(0), DIC(0), DC(0), 2, true},
    {kTL | kT | kTR | kBL | kBR, 0, IC(1), IC(0), DC(1), DC(0), 2, true},
    {kTL | kTR | kL | kR | kBL | kBR, 0, IC(3), IC(2), IC(0), IC(1), 7, true},
    {kTL | kTR | kL | kR | kBL | kBR, 0, E(2), E(0), E(2), E(0), 1, true},
};

// A static inside a function is made at its first use, so the table does not depend on the order
// in which files set up their globals.
std::array<std::vector<BlendKeyEntry>, kBlendBucketCount>& Buckets() {
  static std::array<std::vector<BlendKeyEntry>, kBlendBucketCount> buckets;
  return buckets;
}

// The sum may pass 3; MakeCornerCode brings it back into range.
uint8_t Code(const Corner& c, uint32_t extraTurns) {
  return MakeCornerCode(c.kind, c.turns + extraTurns);
}

// Flips the ring upside down: the three top bits trade places with the three bottom bits while
// left and right stay. kTL | kL (0x09) becomes kL | kBL (0x28).
uint32_t MirrorMask(uint32_t m) {
  return (m & (kL | kR)) | ((m & 0x07u) << 5) | ((m >> 5) & 0x07u);
}

// Gives the turn a piece needs once flipped upside down. Corners swap 0 with 3 and 1 with 2, edges
// swap 1 with 3 and keep 0 and 2, and the double pieces, which have just two distinct turns, swap
// those. The caller moves the piece between the top and bottom row.
Corner MirrorCorner(Corner c) {
  switch (c.kind) {
    case kBlendCorner:
    case kBlendInvCorner:
      c.turns = static_cast<uint8_t>(3 - (c.turns & 3));
      break;
    case kBlendEdge:
      if ((c.turns & 3) == 1)
        c.turns = 3;
      else if ((c.turns & 3) == 3)
        c.turns = 1;
      break;
    case kBlendDoubleCorner:
    case kBlendDoubleInvCorner:
      c.turns = static_cast<uint8_t>((c.turns & 1) ^ 1);
      break;
    case kBlendFull:
    case kBlendNone:
      c.turns = 0;
      break;
    default:
      break;
  }
  return c;
}

// Adds a rule's key to the bucket of each mask it covers and of that mask's quarter turns. The
// mask and the corners must turn together, or a key would end up under the wrong neighbours.
void ApplyRule(const BlendRule& rule) {
  auto& buckets = Buckets();
  uint32_t positions[8];
  uint32_t count = 0;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    if (rule.either & (1u << bit)) positions[count++] = bit;
  }
  // Counts through all subsets of the optional bits: with kTL | kTR in either, n runs from 0 to 3
  // and gives four masks.
  for (uint32_t n = 0; n < (1u << count); ++n) {
    uint32_t m = rule.set;
    for (uint32_t i = 0; i < count; ++i) {
      if (n & (1u << i)) m |= 1u << positions[i];
    }
    buckets[m].push_back(
        {MakeBlendKey(Code(rule.tl, 0), Code(rule.tr, 0), Code(rule.bl, 0), Code(rule.br, 0)), rule.weight});
    const uint32_t m90 = TurnNeighbourMask(m);
    const uint32_t m180 = TurnNeighbourMask(m90);
    const uint32_t m270 = TurnNeighbourMask(m180);
    // A clockwise turn brings the bottom left piece to the top left, and so on round, with one
    // more turn on each. The rule for kT has C(3) at the bottom left, so the entry for kR has C(0)
    // at the top left. A symmetric mask turns into itself and is not entered twice.
    if (m90 != m) {
      buckets[m90].push_back(
          {MakeBlendKey(Code(rule.bl, 1), Code(rule.tl, 1), Code(rule.br, 1), Code(rule.tr, 1)),
           rule.weight});
    }
    // For kL | kR the half turn gives the same mask again, so only the quarter turn to kT | kB
    // adds an entry.
    if (m180 != m && m180 != m90) {
      buckets[m180].push_back(
          {MakeBlendKey(Code(rule.br, 2), Code(rule.bl, 2), Code(rule.tr, 2), Code(rule.tl, 2)),
           rule.weight});
    }
    if (m270 != m && m270 != m90 && m270 != m180) {
      buckets[m270].push_back(
          {MakeBlendKey(Code(rule.tr, 3), Code(rule.br, 3), Code(rule.tl, 3), Code(rule.bl, 3)),
           rule.weight});
    }
  }
}

void BuildTable() {
  for (const BlendRule& rule : kRules) {
    ApplyRule(rule);
    if (!rule.mirror) continue;
    const uint32_t mirroredSet = MirrorMask(rule.set);
    uint32_t turned = rule.set;
    bool same = mirroredSet == turned;
    // If the mirrored set is just a turn of the original, ApplyRule has already filled its
    // buckets, and a second pass would add to them again. kL | kR mirrors into itself and stops
    // here; kT | kTR | kL mirrors into kL | kB | kBR, which no turn reaches, and goes on.
    for (int i = 0; i < 3 && !same; ++i) {
      turned = TurnNeighbourMask(turned);
      same = mirroredSet == turned;
    }
    if (same) continue;
    // Top and bottom pieces change places, matching the flipped mask.
    const BlendRule mirrored{
        mirroredSet,           MirrorMask(rule.either), MirrorCorner(rule.bl), MirrorCorner(rule.br),
        MirrorCorner(rule.tl), MirrorCorner(rule.tr),   rule.weight,           false};
    ApplyRule(mirrored);
  }
  // Masks without any entry are written to the debug log, which shows a gap in the rules.
  int empty = 0;
  for (int i = 0; i < kBlendBucketCount; ++i) {
    if (Buckets()[i].empty()) {
      DebugPrintf("Empty Entry: %x\n", i);
      ++empty;
    }
  }
  DebugPrintf("%d Empty Entries.\n", empty);
  // Has to come after the last rule, since an entry added later would carry a plain weight among
  // running sums.
  for (auto& bucket : Buckets()) MakeWeightsCumulative(bucket);
}

// Whether any of the ring cells in `cells` (mask bits) holds the type.
bool AnyIs(const uint32_t n[9], uint32_t cells, uint32_t type) {
  for (uint32_t bit = 0; bit < 8; ++bit) {
    if ((cells & (1u << bit)) && n[bit] == type) return true;
  }
  return false;
}

// The ring cells beside each neighbour, by mask bit.
constexpr uint32_t kAdjacent[8] = {
    kT | kL, kTL | kTR | kL | kR, kT | kR, kTL | kT | kBL | kB, kT | kTR | kB | kBR,
    kL | kB, kL | kR | kBL | kBR, kR | kB,
};
}  // namespace

// Packs the kind into the low four bits and the turns into the two above. Turns that make no
// difference are dropped so that equal pieces get equal codes: a double corner turned 3 times is
// stored with 1, and a full piece with 0.
uint8_t MakeCornerCode(uint8_t kind, uint32_t quarterTurns) {
  uint32_t turns = quarterTurns & 3u;
  if (kind == kBlendFull || kind == kBlendNone) turns = 0;
  if (kind == kBlendDoubleCorner || kind == kBlendDoubleInvCorner) turns &= 1u;
  return static_cast<uint8_t>((kind & 0x0Fu) | (turns << 4));
}

// The top left code takes the highest byte and the bottom right the lowest: 1, 2, 3, 4 give
// 0x01020304.
CGroundBlendKey MakeBlendKey(uint8_t topLeft, uint8_t topRight, uint8_t bottomLeft, uint8_t bottomRight) {
  return (static_cast<uint32_t>(topLeft) << 24) | (static_cast<uint32_t>(topRight) << 16) |
         (static_cast<uint32_t>(bottomLeft) << 8) | bottomRight;
}

// Puts the low 23 bits of the seed into the fraction of a float between 1 and 2, then takes 1
// away, giving 0 up to but not including 1. A seed of 0x400000 makes 1.5 and so returns 0.5. The
// bits are copied with memcpy because reading them through a float pointer would be undefined.
float GroundSeedUnit(uint32_t seed) {
  const uint32_t bits = 0x3F800000u | (seed & 0x7FFFFFu);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value - 1.0f;
}

// kL | kT becomes kT | kR, and four turns give back the starting mask.
uint32_t TurnNeighbourMask(uint32_t m) {
  // Each neighbour moves one place clockwise round the ring.
  constexpr uint32_t kTo[8] = {kTR, kR, kBR, kT, kB, kTL, kL, kBL};
  uint32_t out = 0;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    if (m & (1u << bit)) out |= kTo[bit];
  }
  return out;
}

void EnsureGroundBlendTable() {
  static bool built = false;
  // A second build would add every rule again to buckets whose weights are already running sums.
  if (built) return;
  built = true;
  BuildTable();
}

// Builds the table if needed, so callers need no set-up call. Bits above the low eight are
// ignored, and the reference stays valid because the buckets are static.
const std::vector<BlendKeyEntry>& GetGroundBlendBucket(uint32_t mask) {
  EnsureGroundBlendTable();
  return Buckets()[mask & 0xFFu];
}

// Returns false when the type does not show on this patch. A negative forcedIndex draws an entry
// by weight, any other value names the entry.
bool GetGroundBlendKey(BlendKeyEntry& entry, uint32_t type, const uint32_t n[9], uint32_t& seed,
                       int32_t forcedIndex) {
  const uint32_t own = n[8];
  if (own < type) {
    // The type lies above the patch and reaches only into its corners: a
    // quadrant is covered when both of its edge neighbours vote for it.
    enum { kQTL = 1, kQTR = 2, kQBL = 4, kQBR = 8 };
    uint32_t votes[4] = {0, 0, 0, 0};  // top, right, bottom, left
    // Each row names a side, its neighbour's index in n, and for both ends of that side the two
    // ring cells next to it and the quadrant it touches.
    const struct {
      int side;
      uint32_t cellBit;
      uint32_t firstRing, firstQuadrant, secondRing, secondQuadrant;
    } sides[4] = {
        {0, 1, kTL | kL, kQTL, kTR | kR, kQTR},
        {1, 4, kT | kTR, kQTR, kB | kBR, kQBR},
        {2, 6, kR | kBR, kQBR, kL | kBL, kQBL},
        {3, 3, kBL | kB, kQBL, kTL | kT, kQTL},
    };
    for (const auto& s : sides) {
      const uint32_t cell = n[s.cellBit];
      // A neighbour of the type votes for both quadrants on its side. A higher one votes only at
      // an end where the type lies beside it, and a lower one not at all.
      if (cell == type) {
        votes[s.side] = s.firstQuadrant | s.secondQuadrant;
      } else if (cell > type) {
        if (AnyIs(n, s.firstRing, type)) votes[s.side] |= s.firstQuadrant;
        if (AnyIs(n, s.secondRing, type)) votes[s.side] |= s.secondQuadrant;
      }
    }
    // For type 3 on a patch of type 1 with 3 above and to the left and 0 elsewhere, top votes for
    // both upper quadrants and left for both left ones, so only the top left is covered.
    const uint32_t covered = (votes[0] & votes[3] & kQTL) | (votes[0] & votes[1] & kQTR) |
                             (votes[2] & votes[3] & kQBL) | (votes[1] & votes[2] & kQBR);
    if (covered == 0) return false;
    const uint8_t none = MakeCornerCode(kBlendNone, 0);
    // Each corner stands half a turn from the one the first rule has in that place: 2 instead of 0
    // at the top left.
    entry.key = MakeBlendKey((covered & kQTL) ? MakeCornerCode(kBlendCorner, 2) : none,
                             (covered & kQTR) ? MakeCornerCode(kBlendCorner, 3) : none,
                             (covered & kQBL) ? MakeCornerCode(kBlendCorner, 1) : none,
                             (covered & kQBR) ? MakeCornerCode(kBlendCorner, 0) : none);
    // There is nothing to choose between here, so the seed is not used and the weight is a plain
    // 1.
    entry.weight = 1.0f;
    return true;
  }

  uint32_t mask = 0;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    const uint32_t cell = n[bit];
    // On a patch of the type itself, higher neighbours count as covered too. On a patch of a
    // higher type, such a neighbour counts only if the type lies next to it in the ring.
    if (own == type) {
      if (cell >= type) mask |= 1u << bit;
    } else if (cell == type || (cell > type && AnyIs(n, kAdjacent[bit], type))) {
      mask |= 1u << bit;
    }
  }
  // On a patch of the type itself an empty mask is valid: it is the lone patch of the first rule.
  if (own != type && mask == 0) return false;

  const std::vector<BlendKeyEntry>& bucket = GetGroundBlendBucket(mask);
  // Drawn before the exits below, so a forced or empty pick also takes its number.
  const float r = NextGroundUnit(seed);
  // The entry is left as the caller passed it.
  if (bucket.empty()) return true;
  if (forcedIndex >= 0) {
    // An index past the end takes the last entry: 7 in a bucket of three gives entry 2.
    entry = bucket[static_cast<size_t>(forcedIndex) < bucket.size() ? static_cast<size_t>(forcedIndex)
                                                                    : bucket.size() - 1];
    return true;
  }
  for (const BlendKeyEntry& candidate : bucket) {
    // The weights are running sums, so the first one that reaches r is the pick, and a larger step
    // between sums is hit more often.
    if (candidate.weight >= r) {
      entry = candidate;
      return true;
    }
  }
  // Reached when r lies above the last sum.
  entry = bucket.front();
  return true;
}
