/*
 * Reduces ARGB texels to a small palette, codes texels as palette runs and back, and packs alpha
 * bytes. QuantiseColours counts slightly rounded colours and merges the cheapest one into its
 * nearest neighbour until the limit is met. PaletteRunEncode splits a level with
 * TransparencyRunLength, looks each opaque texel up with NearestPaletteIndex, and PaletteRunDecode
 * mirrors its byte layout. Merging and lookup share QuantiseDistance, so both judge nearness
 * alike. WriteAlphaPlane and ReadAlphaPlane form a second pair, which agrees on raw or paired
 * bytes through the stored length alone.
 */
#include "render/device/ColourQuantiser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/files/ByteFields.h"
#include "platform/debug/Debug.h"

namespace {

// A run length travels in one signed byte, positive for transparent and negated for opaque, so
// this must stay at or below 127.
constexpr uint32_t kMaxRun = 123;
// Alpha is the top byte, so comparing the whole word compares alpha first: 0x0FFFFFFF (alpha 15)
// is below the limit, 0x10000000 (alpha 16) is not.
constexpr uint32_t kTransparentBelow = 0x10000000u;

// Squares of the differences -256..255.
const std::array<int32_t, 512>& BuildSquareTable() {
  // Built once, on the first call. Index 256 stands for a difference of 0.
  static const std::array<int32_t, 512> table = [] {
    std::array<int32_t, 512> t{};
    for (int i = 0; i < 512; ++i) t[size_t(i)] = (i - 256) * (i - 256);
    return t;
  }();
  return table;
}

// The difference must lie in -256..255, as nothing checks the index. Two byte channels differ by
// at most 255 either way, so they fit.
int32_t Square(int32_t difference) {
  return BuildSquareTable()[size_t(difference + 256)];
}

// Rounds a texel so that near-equal colours share one count. Partly transparent alpha drops to a
// multiple of 16 and each colour channel loses its lowest bit: 0x87654321 becomes 0x80644220.
// Alpha 255 is kept whole, because QuantiseDistance treats it as a class of its own. A result of 0
// can only mean transparent, since any other result has alpha 16 or more.
uint32_t ReduceColour(uint32_t texel) {
  if (texel < kTransparentBelow) return 0;
  if (texel < 0xFF000000u) return texel & 0xF0FEFEFEu;
  return texel & 0xFFFEFEFEu;
}

}  // namespace

uint32_t ChannelShift(uint32_t mask) {
  switch (mask) {
    case 0xFF00u:
      return 8;
    case 0xFF0000u:
      return 16;
    case 0xFF000000u:
      return 24;
    default:
      return 0;
  }
}

// The sum stays far inside int32_t: three colour channels give at most 3 * 255 * 255 = 195075, and
// the alpha term at most 650000.
int32_t QuantiseDistance(uint32_t a, uint32_t b) {
  int32_t sum = Square(int32_t(a & 255u) - int32_t(b & 255u)) +
                Square(int32_t((a >> 8) & 255u) - int32_t((b >> 8) & 255u)) +
                Square(int32_t((a >> 16) & 255u) - int32_t((b >> 16) & 255u));
  const int32_t aa = int32_t(a >> 24), ab = int32_t(b >> 24);
  if (aa == 0 || ab == 0 || aa >= 255 || ab >= 255) {
    // 650000 exceeds the largest possible colour difference, 195075, so an opaque colour prefers
    // any opaque partner to a translucent one.
    sum += aa == ab ? 0 : 650000;
  } else {
    // Alpha weighs less than colour: alphas 128 and 64 give 64 / 4 = 16 and add 256. The division
    // truncates, so alphas less than 4 apart add nothing.
    const int32_t d = (aa - ab) / 4;
    sum += d * d;
  }
  return sum;
}

// Greedy merging: each entry's cost is its texel count times the distance to its nearest living
// entry, and the cheapest goes first. The surviving entry keeps its own colour and takes over the
// count, so the result holds colours from the reduced input and no averages. Ranking one entry
// scans all the others, so the time grows at least with the square of the number of distinct
// colours.
std::vector<uint32_t> QuantiseColours(const uint32_t* texels, size_t count, uint32_t maximum) {
  std::unordered_map<uint32_t, uint32_t> counts(100);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t reduced = ReduceColour(texels[i]);
    // Zero marks a transparent texel, which must not claim a palette entry.
    if (reduced != 0) ++counts[reduced];
  }
  struct Entry {
    uint32_t colour;
    uint32_t count;
    float cost;
    int32_t nearest;
  };
  std::vector<Entry> entries;
  entries.reserve(counts.size());
  for (const auto& [colour, n] : counts) entries.push_back(Entry{colour, n, 0.0f, -1});
  // A fixed order whatever the hash map did.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.colour < b.colour; });

  const size_t n = entries.size();
  std::vector<bool> alive(n, true);
  // Finds the nearest living entry and the cost of merging into it. Ten texels whose colour
  // differs by 2 in each of the three colour channels cost 10 * 12 = 120. It overwrites the cost
  // that is part of the entry's key in the ranking, so a ranked entry has to be erased from there
  // before this runs and inserted again after.
  auto rank = [&](size_t i) {
    int32_t best = -1;
    int32_t bestDistance = 0;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || !alive[j]) continue;
      const int32_t d = QuantiseDistance(entries[i].colour, entries[j].colour);
      if (best < 0 || d < bestDistance) {
        best = int32_t(j);
        bestDistance = d;
      }
    }
    entries[i].nearest = best;
    entries[i].cost = best < 0 ? 0.0f : float(entries[i].count) * float(bestDistance);
  };
  // Lowest cost first; the later entry of equal cost goes first.
  std::set<std::pair<float, int64_t>> ranking;
  // Without a need to merge the ranking stays empty, which also selects the output order at the
  // end.
  if (n > maximum) {
    for (size_t i = 0; i < n; ++i) {
      rank(i);
      ranking.insert({entries[i].cost, -int64_t(i)});
    }
  }
  size_t left = n;
  float logged = -1.0f;
  while (left > maximum && !ranking.empty()) {
    // The index is stored negated, so among equal costs the set's first element is the one with
    // the highest index.
    const size_t removed = size_t(-ranking.begin()->second);
    const float cost = ranking.begin()->first;
    ranking.erase(ranking.begin());
    // This must precede the rank calls below, or they could choose the removed entry as nearest
    // again.
    alive[removed] = false;
    --left;
    const int32_t target = entries[removed].nearest;
    if (target >= 0) {
      ranking.erase({entries[size_t(target)].cost, -int64_t(target)});
      // The target now speaks for more texels, so merging it away later costs more. Its old key
      // was erased just above, while its cost still matched.
      entries[size_t(target)].count += entries[removed].count;
      rank(size_t(target));
      ranking.insert({entries[size_t(target)].cost, -int64_t(target)});
    }
    // Entries that pointed at the removed one need a new nearest. The others keep theirs, since a
    // removal only takes candidates away and colours do not change. The target was ranked again
    // already.
    for (size_t i = 0; i < n; ++i) {
      if (!alive[i] || int32_t(i) == target || entries[i].nearest != int32_t(removed)) continue;
      ranking.erase({entries[i].cost, -int64_t(i)});
      rank(i);
      ranking.insert({entries[i].cost, -int64_t(i)});
    }
    // Costs are not negative, so the starting value of -1 lets the first merge through, and later
    // ones are logged only when the cost changes.
    if (cost != logged) {
      char line[64];
      std::snprintf(line, sizeof(line), "%.2f.\n", double(cost));
      plat::debug::OutputDebugString(line);
      logged = cost;
    }
  }
  std::vector<uint32_t> colours;
  colours.reserve(left);
  // With nothing merged the colours come out in ascending order. After merging they run from the
  // highest cost to the lowest.
  if (ranking.empty()) {
    for (const Entry& e : entries) colours.push_back(e.colour);
  } else {
    for (auto it = ranking.rbegin(); it != ranking.rend(); ++it)
      colours.push_back(entries[size_t(-it->second)].colour);
  }
  return colours;
}

uint32_t NearestPaletteIndex(uint32_t colour, const uint32_t* palette, uint32_t count) {
  uint32_t best = 0;
  int32_t bestDistance = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t d = QuantiseDistance(colour, palette[i]);
    // The first entry is taken unconditionally, so bestDistance needs no special start value. An
    // empty palette answers 0.
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

uint32_t TransparencyRunLength(const uint32_t* texels, size_t count) {
  if (count == 0) return 0;
  const bool transparent = texels[0] < kTransparentBelow;
  // A non-empty input gives at least 1, which is what moves PaletteRunEncode's loop forward.
  uint32_t n = 1;
  while (n < kMaxRun && n < count && (texels[n] < kTransparentBelow) == transparent) ++n;
  return n;
}

// A transparent run is its length and two indices, for its left and right neighbour colours. An
// opaque run is its negated length and one index per texel. An opaque texel of index 5, two
// transparent ones and an opaque one of index 7 become FF 05, 02 05 07, FF 07. Indices are stored
// in one byte, so the palette must not exceed 256 entries.
void PaletteRunEncode(const uint32_t* texels, size_t count, const uint32_t* palette, uint32_t paletteCount,
                      std::vector<uint8_t>& out) {
  uint8_t lastIndex = 0;
  bool seenOpaque = false;
  // Where the index bytes of the transparent run just written are, and
  // whether an opaque texel came before it.
  size_t pendingRun = SIZE_MAX;
  bool pendingHadOpaque = false;
  size_t at = 0;
  while (at < count) {
    const uint32_t n = TransparencyRunLength(texels + at, count - at);
    if (texels[at] < kTransparentBelow) {
      out.push_back(uint8_t(n));
      pendingRun = out.size();
      pendingHadOpaque = seenOpaque;
      // The right neighbour is not known yet, so both bytes start with the left one. A run that
      // ends the level keeps them.
      out.push_back(lastIndex);
      out.push_back(lastIndex);
    } else {
      out.push_back(uint8_t(int8_t(-int32_t(n))));
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t index = uint8_t(NearestPaletteIndex(texels[at + k], palette, paletteCount));
        out.push_back(index);
        if (k == 0 && pendingRun != SIZE_MAX) {
          // Cut-out texels take their neighbours' colours, so that filtering
          // does not bleed a foreign colour into the edge.
          out[pendingRun + 1] = index;
          // A run with no opaque texel before it has no left neighbour, so the right one serves
          // for both halves.
          if (!pendingHadOpaque) out[pendingRun] = index;
        }
        lastIndex = index;
      }
      seenOpaque = true;
    }
    // Once an opaque run has filled in the pending bytes, a later opaque run must not change them.
    // The test reads texels[at], so it has to come before at moves on.
    if (texels[at] >= kTransparentBelow) pendingRun = SIZE_MAX;
    at += n;
  }
}

bool PaletteRunDecode(const uint8_t* codes, size_t size, uint32_t* texels, size_t count,
                      const uint32_t* palette, uint32_t paletteCount) {
  size_t p = 0;
  size_t written = 0;
  while (p < size && written < count) {
    // The sign selects the kind of run: 0xFD is -3, three opaque texels, and 0x03 is three
    // transparent ones.
    const int32_t c = int8_t(codes[p++]);
    if (c < 0) {
      const size_t n = size_t(-c);
      if (size - p < n) return false;
      for (size_t k = 0; k < n; ++k) {
        const uint8_t index = codes[p + k];
        // Every index of the run is checked, even those past the last texel wanted.
        if (index >= paletteCount) return false;
        if (written < count) texels[written++] = palette[index];
      }
      p += n;
    } else {
      if (size - p < 2) return false;
      const uint8_t i0 = codes[p], i1 = codes[p + 1];
      p += 2;
      if (i0 >= paletteCount || i1 >= paletteCount) return false;
      // The first half takes the left colour and the rest the right one; an odd run of 5 splits
      // into 2 and 3. Alpha is cleared in both, so only the colour survives. A length of 0
      // consumes its two indices and writes nothing.
      const size_t half = size_t(c) / 2;
      for (size_t k = 0; k < size_t(c) && written < count; ++k) {
        texels[written++] = (k < half ? palette[i0] : palette[i1]) & 0xFFFFFFu;
      }
    }
  }
  // Codes that end early also answer true, and the texels after the last run keep what they held.
  return true;
}

std::vector<uint8_t> RunLengthEncodeBytes(const uint8_t* bytes, size_t count) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at < count) {
    const uint8_t value = bytes[at];
    size_t n = 1;
    while (n < 255 && at + n < count && bytes[at + n] == value) ++n;
    out.push_back(value);
    out.push_back(uint8_t(n));
    at += n;
  }
  return out;
}

void WriteAlphaPlane(const uint8_t* alphas, size_t pixels, std::vector<uint8_t>& out) {
  std::vector<uint8_t> pairs = RunLengthEncodeBytes(alphas, pixels);
  // Pairs of exactly the raw size are not used, because a length equal to the pixel count is how
  // ReadAlphaPlane recognises raw bytes.
  if (pairs.size() < pixels) {
    bytefields::PutU32(out, uint32_t(pairs.size()));
    bytefields::PutBytes(out, pairs.data(), pairs.size());
  } else {
    bytefields::PutU32(out, uint32_t(pixels));
    bytefields::PutBytes(out, alphas, pixels);
  }
}

size_t ReadAlphaPlane(const uint8_t* data, size_t position, size_t end, std::vector<uint8_t>& alphas,
                      size_t pixels) {
  bytefields::Cursor in(data, end, position);
  const uint32_t n = in.U32();
  // Failing here leaves alphas untouched. Success answers at least 4, even for an empty plane, so
  // 0 is unambiguous.
  if (!in.Has(n)) return 0;
  const uint8_t* bytes = in.Here();
  alphas.assign(pixels, 0);
  if (n == pixels) {
    if (n != 0) std::memcpy(alphas.data(), bytes, n);
  } else {
    size_t written = 0;
    // A run is cut at the end of the plane, and an odd last byte without a count is ignored.
    for (size_t i = 0; i + 1 < n && written < pixels; i += 2) {
      const size_t run = std::min<size_t>(bytes[i + 1], pixels - written);
      std::memset(alphas.data() + written, bytes[i], run);
      written += run;
    }
  }
  return 4 + size_t(n);
}
