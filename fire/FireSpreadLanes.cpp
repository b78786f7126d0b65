// The spread's candidate tests in lanes (see FireSpreadLanes.h). Each test and
// each term is the scalar visit's, in the same order of operations, so every
// lane reaches the scalar path's result to the last bit: no multiply-add is
// fused (the arithmetic is spelt with explicit rounding, which the compiler
// never contracts), and std::min (a, b) is min (b, a) of the instruction set,
// which keeps the scalar choice between equal values and NaNs.
//
// A node is one cache line of 16 words, so the lanes read the 16 candidates
// of a group whole, one load each, and turn the 16 rows into one vector per
// field; gathering each field apart costs several times more on the
// processors measured.

#include "fire/FireSpreadLanes.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the AVX-512 intrinsics' deliberately undefined start values
// for uninitialised ones.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define VN_FIRE_LANES 1
#endif

#include "fire/FireMatrix.h"
#include "fire/FireNode.h"

namespace {

FireSpreadPath BestPath() {
#if defined(VN_FIRE_LANES)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return FireSpreadPath::Avx512;
#endif
  return FireSpreadPath::Scalar;
}

FireSpreadPath& ChosenPath() {
  static FireSpreadPath path = BestPath();
  return path;
}

#if defined(VN_FIRE_LANES)

// Byte offsets of the fields the lanes read and write (the compiler folds
// them).
struct Fields {
  ptrdiff_t m_Z, m_Depth, m_Type, m_Remaining, m_Retardant, m_Intensity, m_Heat, m_PrevLink, m_Canopy;
  ptrdiff_t m_HeatLimit, m_InverseDensity, m_MaxIntensity;
};
inline Fields FieldOffsets() {
  alignas(FireNode) static const char storage[sizeof(FireNode)] = {};
  alignas(FuelHeatRecord) static const char heatStorage[sizeof(FuelHeatRecord)] = {};
  const FireNode* n = reinterpret_cast<const FireNode*>(storage);
  const FuelHeatRecord* h = reinterpret_cast<const FuelHeatRecord*>(heatStorage);
  auto at = [](const void* field, const void* start) {
    return reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(start);
  };
  return {at(&n->m_Position.z, n),    at(&n->m_FuelDepth, n),      at(&n->m_FuelType, n),
          at(&n->m_RemainingFuel, n), at(&n->m_Retardant, n),      at(&n->m_Intensity, n),
          at(&n->m_Heat, n),          at(&n->m_PrevLink, n),       at(&n->m_Canopy, n),
          at(&h->m_HeatLimit, h),     at(&h->m_InverseDensity, h), at(&h->m_MaxIntensity, h)};
}
static_assert(sizeof(FuelHeatRecord) == 5 * sizeof(float), "a heat record is five floats");

constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

__attribute__((target("avx512f"))) inline __m512 Add(__m512 a, __m512 b) {
  return _mm512_add_round_ps(a, b, kRound);
}
__attribute__((target("avx512f"))) inline __m512 Sub(__m512 a, __m512 b) {
  return _mm512_sub_round_ps(a, b, kRound);
}
__attribute__((target("avx512f"))) inline __m512 Mul(__m512 a, __m512 b) {
  return _mm512_mul_round_ps(a, b, kRound);
}

// The sixteen nodes of a group as rows of 16 words, turned into one vector
// per field (field f of row i in lane i). Only the fields the tests read are
// made: the height, fuel depth, fuel type, remaining fuel, retardant,
// intensity, heat and the two words of each of the list link and canopy
// pointer.
struct NodeColumns {
  __m512 m_Field[16];
};

// Two fields that share a place within their 128-bit quarter (j) but lie in
// quarters qa and qb, from the interleaved rows u (u[4 g + j] holds, in
// quarter q, field 4 q + j of rows 4 g .. 4 g + 3).
template <int J, int QA, int QB>
__attribute__((target("avx512f"), always_inline)) inline void FieldPair(const __m512* u, NodeColumns& out) {
  constexpr int kPick = QA | (QB << 2) | (QA << 4) | (QB << 6);
  const __m512 a = _mm512_shuffle_f32x4(u[J], u[4 + J], kPick);
  const __m512 b = _mm512_shuffle_f32x4(u[8 + J], u[12 + J], kPick);
  out.m_Field[4 * QA + J] = _mm512_shuffle_f32x4(a, b, 0 | (2 << 2) | (0 << 4) | (2 << 6));
  out.m_Field[4 * QB + J] = _mm512_shuffle_f32x4(a, b, 1 | (3 << 2) | (1 << 4) | (3 << 6));
}

__attribute__((target("avx512f"))) inline void LoadColumns(const float* const* rows, NodeColumns& out) {
  __m512 t[16], u[16];
  for (int i = 0; i < 16; i += 2) {
    const __m512 a = _mm512_load_ps(rows[i]), b = _mm512_load_ps(rows[i + 1]);
    t[i] = _mm512_unpacklo_ps(a, b);
    t[i + 1] = _mm512_unpackhi_ps(a, b);
  }
  for (int g = 0; g < 16; g += 4) {
    const __m512d t0 = _mm512_castps_pd(t[g]), t1 = _mm512_castps_pd(t[g + 1]);
    const __m512d t2 = _mm512_castps_pd(t[g + 2]), t3 = _mm512_castps_pd(t[g + 3]);
    u[g] = _mm512_castpd_ps(_mm512_unpacklo_pd(t0, t2));
    u[g + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(t0, t2));
    u[g + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(t1, t3));
    u[g + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(t1, t3));
  }
  // Fields 2, 3 (quarter 0), 4..7 (quarter 1), 8, 10, 11 (quarter 2), 12, 13
  // (quarter 3).
  FieldPair<0, 1, 2>(u, out);
  FieldPair<0, 3, 3>(u, out);
  FieldPair<1, 1, 3>(u, out);
  FieldPair<2, 0, 1>(u, out);
  FieldPair<2, 2, 2>(u, out);
  FieldPair<3, 0, 1>(u, out);
  FieldPair<3, 2, 2>(u, out);
}

// The field at a byte offset of the node.
__attribute__((target("avx512f"), always_inline)) inline __m512 Words(const NodeColumns& node,
                                                                      ptrdiff_t offset) {
  return node.m_Field[offset / 4];
}
// The lanes whose pointer at a byte offset of the node is set.
__attribute__((target("avx512f"), always_inline)) inline __mmask16 PointerSet(const NodeColumns& node,
                                                                               ptrdiff_t offset) {
  const __m512i word = _mm512_or_si512(_mm512_castps_si512(Words(node, offset)),
                                       _mm512_castps_si512(Words(node, offset + 4)));
  return _mm512_test_epi32_mask(word, word);
}

// The transposition makes words 2..8 and 10..13 of a node: the fields the
// lanes read must lie there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr bool Made(size_t offset, size_t size) {
  for (size_t word = offset / 4; word < (offset + size) / 4; ++word)
    if (word < 2 || word == 9 || word > 13) return false;
  return true;
}
static_assert(Made(offsetof(FireNode, m_Position) + 8, 4) && Made(offsetof(FireNode, m_FuelDepth), 4) &&
                  Made(offsetof(FireNode, m_FuelType), 4) && Made(offsetof(FireNode, m_RemainingFuel), 4) &&
                  Made(offsetof(FireNode, m_Retardant), 4) && Made(offsetof(FireNode, m_Intensity), 4) &&
                  Made(offsetof(FireNode, m_Heat), 4) && Made(offsetof(FireNode, m_PrevLink), 8) &&
                  Made(offsetof(FireNode, m_Canopy), 8),
              "the fields the lanes read lie in the words the transposition makes");
#pragma GCC diagnostic pop

// A node of nothing, read for the lanes that take none.
alignas(64) const float kNoNode[16] = {};

// Packs the candidates (packed: none yet), or heats the packed ones.
__attribute__((target("avx512f"))) uint32_t RunAvx512(const SpreadLaneJob& job, const SpreadLaneResult& out,
                                                      uint32_t packed) {
  const Fields fields = FieldOffsets();
  char* const base = job.m_Base;
  const char* const heats = reinterpret_cast<const char*>(job.m_Heats);
  // The heat records by field, when they fit one vector each.
  const bool heatVectors = job.m_HeatColumns != nullptr;
  const __m512 maxIntensities = heatVectors ? _mm512_loadu_ps(job.m_HeatColumns) : _mm512_setzero_ps();
  const __m512 heatLimits = heatVectors ? _mm512_loadu_ps(job.m_HeatColumns + 16) : _mm512_setzero_ps();
  const __m512 densities = heatVectors ? _mm512_loadu_ps(job.m_HeatColumns + 32) : _mm512_setzero_ps();
  const __m128i shift = _mm_cvtsi32_si128(job.m_Log2);
  const __m512i deltas = _mm512_loadu_si512(job.m_BlockDelta);
  const __m512i bitsLow = _mm512_loadu_si512(job.m_BlockBits);
  const __m512i bitsHigh = _mm512_loadu_si512(job.m_BlockBits + 8);
  const __m512i oneBit = _mm512_set1_epi64(1), bitMask = _mm512_set1_epi32(63);
  const __m512i column = _mm512_set1_epi32(job.m_Column), row0 = _mm512_set1_epi32(job.m_Row);
  const __m512i colMin = _mm512_set1_epi32(job.m_ColMin), rowMin = _mm512_set1_epi32(job.m_RowMin);
  const __m512i colRange = _mm512_set1_epi32(int32_t(job.m_ColRange));
  const __m512i rowRange = _mm512_set1_epi32(int32_t(job.m_RowRange));
  const __m512i c0 = _mm512_set1_epi32(job.m_C0), r0 = _mm512_set1_epi32(job.m_R0);
  const __m512i blockColumns = _mm512_set1_epi32(job.m_BlockColumns);
  const __m512i mask = _mm512_set1_epi32(job.m_Mask);
  const __m512i noBlock = _mm512_set1_epi32(kNoBlock);
  const __m512i numHeats = _mm512_set1_epi32(int32_t(job.m_NumHeats));
  const __m512i below = _mm512_set1_epi32(job.m_Below);
  const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
  const __m512 R2 = _mm512_set1_ps(job.m_R2), inverseR2 = _mm512_set1_ps(job.m_InverseR2);
  const __m512 nz = _mm512_set1_ps(job.m_Z), zSlope = _mm512_set1_ps(job.m_ZSlope);
  const __m512 conv = _mm512_set1_ps(job.m_Convection), depth = _mm512_set1_ps(job.m_Depth);
  const __m512 reach = _mm512_set1_ps(job.m_Reach), lee = _mm512_set1_ps(job.m_Lee);
  const __m512 oneMinusLee = _mm512_set1_ps(job.m_OneMinusLee);
  const __m512 intensity = _mm512_set1_ps(job.m_Intensity), burnt = _mm512_set1_ps(job.m_Burnt);
  const __m512 cap = _mm512_set1_ps(job.m_Cap), ambient = _mm512_set1_ps(job.m_Ambient);
  const __m512 evaporation = _mm512_set1_ps(job.m_Evaporation);
  alignas(64) int32_t places[16];
  alignas(64) float newHeat[16], newRetardant[16];
  alignas(64) const float* rows[16];
  const __m512i baseAddress = _mm512_set1_epi64(reinterpret_cast<long long>(base));
  const __m512i noNode = _mm512_set1_epi64(reinterpret_cast<long long>(kNoNode));
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

  // First the candidates the lanes must look at, packed in offset order:
  // within reach and range, in an allocated block, and with the spread bit
  // set (or the node below).
  uint32_t count = packed == kNotPacked ? 0u : packed;
  for (uint32_t e = 0; e < job.m_Count && packed == kNotPacked; e += 16) {
    const __m512 d2 = _mm512_loadu_ps(job.m_D2 + e);
    __mmask16 k = _mm512_cmp_ps_mask(d2, R2, _CMP_LT_OQ);
    if (k == 0) continue;
    const __m512i col = _mm512_add_epi32(column, _mm512_loadu_si512(job.m_Columns + e));
    const __m512i row = _mm512_add_epi32(row0, _mm512_loadu_si512(job.m_Rows + e));
    k = _mm512_mask_cmp_epu32_mask(k, _mm512_sub_epi32(col, colMin), colRange, _MM_CMPINT_LE);
    k = _mm512_mask_cmp_epu32_mask(k, _mm512_sub_epi32(row, rowMin), rowRange, _MM_CMPINT_LE);
    const __m512i block = _mm512_add_epi32(
        _mm512_sub_epi32(_mm512_srl_epi32(col, shift), c0),
        _mm512_mullo_epi32(_mm512_sub_epi32(_mm512_srl_epi32(row, shift), r0), blockColumns));
    const __m512i delta = _mm512_permutexvar_epi32(block, deltas);
    k = _mm512_mask_cmpneq_epi32_mask(k, delta, noBlock);
    if (k == 0) continue;
    const __m512i slot =
        _mm512_add_epi32(_mm512_sll_epi32(_mm512_and_si512(col, mask), shift), _mm512_and_si512(row, mask));
    const __m512i place = _mm512_add_epi32(delta, _mm512_slli_epi32(slot, 3));
    // (Past 64 nodes a block's bits are all set, so any bit of its word will
    // do.)
    const __m512i bit = _mm512_and_si512(slot, bitMask);
    const __m512i wordsLow =
        _mm512_permutex2var_epi64(bitsLow, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(block)), bitsHigh);
    const __m512i wordsHigh =
        _mm512_permutex2var_epi64(bitsLow, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(block, 1)), bitsHigh);
    const __mmask16 look = __mmask16(
        uint32_t(_mm512_test_epi64_mask(
            _mm512_srlv_epi64(wordsLow, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(bit))), oneBit)) |
        (uint32_t(_mm512_test_epi64_mask(
             _mm512_srlv_epi64(wordsHigh, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(bit, 1))), oneBit))
         << 8));
    k &= look | _mm512_mask_cmpeq_epi32_mask(k, place, below);
    if (k == 0) continue;
    _mm512_storeu_si512(out.m_Nodes + count, _mm512_maskz_compress_epi32(k, place));
    _mm512_storeu_si512(out.m_Offsets + count,
                        _mm512_maskz_compress_epi32(k, _mm512_add_epi32(lanes, _mm512_set1_epi32(int32_t(e)))));
    _mm512_storeu_ps(out.m_D2 + count, _mm512_maskz_compress_ps(k, d2));
    _mm512_storeu_ps(out.m_F + count, _mm512_maskz_compress_ps(k, _mm512_loadu_ps(job.m_F + e)));
    _mm512_storeu_si512(out.m_Bits + count,
                        _mm512_maskz_compress_epi32(k, _mm512_or_si512(_mm512_slli_epi32(block, 8), bit)));
    count += uint32_t(__builtin_popcount(k));
  }
  if (packed == kNotPacked) return count;

  // Then 16 of them at a time.
  NodeColumns node;
  for (uint32_t e = 0, g = 0; e < count; e += 16, ++g) {
    out.m_Masks[g] = 0;
    const __mmask16 k = count - e >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - e)) - 1u);
    const __m512 d2 = _mm512_maskz_loadu_ps(k, out.m_D2 + e);
    const __m512i place = _mm512_maskz_loadu_epi32(k, out.m_Nodes + e);
    const __mmask16 isBelow = _mm512_mask_cmpeq_epi32_mask(k, place, below);
    _mm512_store_si512(places, place);
    // Each lane's node, or the node of nothing for a lane that takes none.
    const __m512i lowPlaces = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(place));
    const __m512i highPlaces = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(place, 1));
    _mm512_store_si512(rows, _mm512_mask_blend_epi64(__mmask8(k), noNode,
                                                     _mm512_add_epi64(baseAddress, _mm512_slli_epi64(lowPlaces, 3))));
    _mm512_store_si512(rows + 8, _mm512_mask_blend_epi64(__mmask8(k >> 8), noNode,
                                                         _mm512_add_epi64(baseAddress, _mm512_slli_epi64(highPlaces, 3))));
    LoadColumns(rows, node);

    // The tests of the scalar visit, cheapest first.
    const __m512 remaining = Words(node, fields.m_Remaining);
    const uint32_t canopy = uint32_t(k & PointerSet(node, fields.m_Canopy));
    __mmask16 h = _mm512_mask_cmp_ps_mask(k, remaining, zero, _CMP_NEQ_UQ);
    const __m512i type = _mm512_castps_si512(Words(node, fields.m_Type));
    const __m512 own = Words(node, fields.m_Intensity);
    const __m512 retardant = Words(node, fields.m_Retardant);
    const __m512 heat = Words(node, fields.m_Heat);
    const __m512i heatIndex = _mm512_min_epu32(type, numHeats);
    const __m512i record = _mm512_add_epi32(_mm512_slli_epi32(heatIndex, 2), heatIndex);
    const __m512 most = heatVectors ? _mm512_permutexvar_ps(heatIndex, maxIntensities)
                                    : _mm512_mask_i32gather_ps(zero, h, record, heats + fields.m_MaxIntensity, 4);
    const __m512 heatLimit = heatVectors
                                 ? _mm512_permutexvar_ps(heatIndex, heatLimits)
                                 : _mm512_mask_i32gather_ps(zero, k, record, heats + fields.m_HeatLimit, 4);
    h &= __mmask16(
        ~(_mm512_cmp_ps_mask(own, most, _CMP_GE_OQ) & _mm512_cmp_ps_mask(retardant, zero, _CMP_EQ_OQ)));
    const uint32_t mayTakeHeat = h;
    const uint32_t listed = PointerSet(node, fields.m_PrevLink);
    __m512 heatAfter = heat, retardantAfter = retardant;
    if (h != 0) {
      const __m512 f = _mm512_maskz_loadu_ps(k, out.m_F + e);
      const __m512 mz = Words(node, fields.m_Z);
      const __m512 md = Words(node, fields.m_Depth);
      const __m512 z0 = Add(Add(nz, Mul(zSlope, f)), conv);
      const __m512 top = _mm512_min_ps(Add(mz, md), Add(z0, depth));
      const __m512 overlap = Add(Sub(top, _mm512_max_ps(mz, z0)), reach);
      const __m512 dmin = _mm512_min_ps(md, depth);
      h = _mm512_mask_cmp_ps_mask(h, overlap, zero, _CMP_NLE_UQ);
      h = _mm512_mask_cmp_ps_mask(h, dmin, zero, _CMP_NLE_UQ);
      const __m512 v = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(overlap, dmin, _CMP_LT_OQ), one,
                                            _mm512_div_round_ps(overlap, dmin, kRound));
      const __m512 share =
          Mul(Mul(Mul(Add(lee, Mul(oneMinusLee, f)), Sub(one, Mul(d2, inverseR2))), v), intensity);
      _mm512_storeu_ps(out.m_Shares + e, share);

      // The heat (HeatListed): raised toward the limit, the retardant used
      // up; written back node by node.
      const __m512 amount = Mul(share, burnt);
      const __m512 limit = Sub(_mm512_min_ps(cap, Sub(heatLimit, retardant)), ambient);
      const __mmask16 raise = _mm512_mask_cmp_ps_mask(h, limit, heat, _CMP_GT_OQ);
      const __mmask16 wet = _mm512_mask_cmp_ps_mask(h, retardant, zero, _CMP_GT_OQ);
      heatAfter = _mm512_mask_blend_ps(raise, heat, _mm512_min_ps(limit, Add(heat, amount)));
      _mm512_store_ps(newHeat, heatAfter);
      if (wet != 0) {
        const __m512 density =
            heatVectors ? _mm512_permutexvar_ps(heatIndex, densities)
                        : _mm512_mask_i32gather_ps(zero, h, record, heats + fields.m_InverseDensity, 4);
        const __m512 left = Sub(retardant, Mul(Mul(density, evaporation), amount));
        retardantAfter =
            _mm512_mask_blend_ps(wet, retardant,
                                 _mm512_mask_blend_ps(_mm512_cmp_ps_mask(left, zero, _CMP_LE_OQ), left, zero));
        _mm512_store_ps(newRetardant, retardantAfter);
      }
      for (uint32_t writes = uint32_t(raise) | uint32_t(wet); writes != 0; writes &= writes - 1) {
        const uint32_t lane = uint32_t(__builtin_ctz(writes));
        char* const m = reinterpret_cast<char*>(reinterpret_cast<intptr_t>(base) + ptrdiff_t(places[lane]) * 8);
        if ((raise >> lane) & 1u) *reinterpret_cast<float*>(m + fields.m_Heat) = newHeat[lane];
        if ((wet >> lane) & 1u) *reinterpret_cast<float*>(m + fields.m_Retardant) = newRetardant[lane];
      }

      // The lanes the caller finishes: nodes to be listed, the node below.
      out.m_Masks[g] = (uint32_t(h) & ~listed) | (uint32_t(h) & uint32_t(isBelow));
    }
    out.m_Masks[g] |= canopy << 16;

    // The candidates whose next visit would change nothing are passed by
    // from now on, until something marks them again: those that cannot take
    // heat, and those listed, without retardant and at their heat limit
    // (which no burning node's cap raises). Not the node below, nor one that
    // holds a canopy node.
    const uint32_t atLimit =
        listed & _mm512_mask_cmp_ps_mask(k, retardantAfter, zero, _CMP_EQ_OQ) &
        _mm512_mask_cmp_ps_mask(k, heatAfter, Sub(heatLimit, ambient), _CMP_GE_OQ);
    for (uint32_t pass = uint32_t(k) & ~(canopy | uint32_t(isBelow)) & (~mayTakeHeat | atLimit); pass != 0;
         pass &= pass - 1) {
      const uint32_t at = out.m_Bits[e + uint32_t(__builtin_ctz(pass))];
      if (uint64_t* word = job.m_BlockBitsAt[at >> 8]) *word &= ~(uint64_t(1) << (at & 63u));
    }
  }
  return count;
}

#endif  // VN_FIRE_LANES

}  // namespace

bool FireSpreadPathAvailable(FireSpreadPath path) {
  switch (path) {
    case FireSpreadPath::Scalar:
      return true;
    case FireSpreadPath::Avx512:
      return BestPath() == FireSpreadPath::Avx512;
  }
  return false;
}

FireSpreadPath GetFireSpreadPath() {
  return ChosenPath();
}

void SetFireSpreadPath(FireSpreadPath path) {
  ChosenPath() = FireSpreadPathAvailable(path) ? path : FireSpreadPath::Scalar;
}

uint32_t PackSpreadLanes(FireSpreadPath path, const SpreadLaneJob& job, const SpreadLaneResult& out) {
#if defined(VN_FIRE_LANES)
  if (path == FireSpreadPath::Avx512) return RunAvx512(job, out, kNotPacked);
#endif
  (void)path;
  (void)job;
  (void)out;
  return 0;
}

void HeatSpreadLanes(FireSpreadPath path, const SpreadLaneJob& job, const SpreadLaneResult& out, uint32_t packed) {
#if defined(VN_FIRE_LANES)
  if (path == FireSpreadPath::Avx512 && packed != kNotPacked) RunAvx512(job, out, packed);
#endif
  (void)path;
  (void)job;
  (void)out;
  (void)packed;
}
