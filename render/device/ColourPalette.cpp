/*
 * Reduces a table of counted colours to a small palette and finds the palette entry for a given
 * colour. CountColours gathers texels from any number of images into one map, and BuildPalette
 * repeatedly folds the least important colour into its nearest neighbour until few enough remain.
 * The survivors go to Init together with colour 0, after which FindNearest can be used. Plain
 * squared distance picks neighbours, while the weighted distance only ranks what to remove.
 */
#include "render/device/ColourPalette.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace {

int32_t Channel(uint32_t colour, int shift) {
  return int32_t((colour >> shift) & 255u);
}

}  // namespace

// Squaring removes the sign, so the order of the arguments does not matter. The largest result is
// 4 * 255 * 255 = 260100, far below the 32-bit limit.
uint32_t ColourDistanceSq(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t d = Channel(a, shift) - Channel(b, shift);
    sum += uint32_t(d * d);
  }
  return sum;
}

float WeightedColourDistance(uint32_t a, uint32_t b) {
  // Arithmetic shifts of the signed differences, as the weights were tuned.
  const int32_t db = (Channel(a, 0) - Channel(b, 0)) >> 2;
  // Shifting a negative difference rounds downwards: 3 becomes 0 but -3 becomes -1, so swapping
  // the arguments can change the result. Differences of -255 in all channels give 3 * 64 * 64 + 32
  // * 32 = 13312, which the factor scales to about 1.
  const int32_t dg = (Channel(a, 8) - Channel(b, 8)) >> 2;
  const int32_t dr = (Channel(a, 16) - Channel(b, 16)) >> 2;
  const int32_t da = (Channel(a, 24) - Channel(b, 24)) >> 3;
  return float(db * db + dg * dg + dr * dr + da * da) * 7.5120195e-05f;
}

// The index must be valid, since the record's colour is read before the loop starts.
int32_t FindNearestRecord(int32_t i, const std::vector<PaletteRecord>& records) {
  int32_t best = -1;
  uint32_t bestDistance = 0;
  const uint32_t colour = records[size_t(i)].m_Colour;
  for (size_t j = 0; j < records.size(); ++j) {
    if (int32_t(j) == i) continue;
    const uint32_t d = ColourDistanceSq(colour, records[j].m_Colour);
    if (best < 0 || d < bestDistance) {
      best = int32_t(j);
      bestDistance = d;
    }
  }
  return best;
}

void CColourPalette::Init(const std::vector<PaletteRecord>& records, int32_t reservedIndex) {
  m_Colours.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) m_Colours[i] = records[i].m_Colour;
  m_ReservedIndex = reservedIndex;
}

int32_t CColourPalette::FindNearest(uint32_t colour) const {
  if (m_Colours.empty()) return -1;
  // Nearly transparent colours never enter the search, whatever their other channels hold.
  if (colour < 0x10000000u) return m_ReservedIndex;
  int32_t best = -1;
  uint32_t bestDistance = 0;
  for (size_t i = 0; i < m_Colours.size(); ++i) {
    if (int32_t(i) == m_ReservedIndex) continue;
    // Stop summing a candidate once it cannot beat the best so far.
    uint32_t sum = 0;
    bool beaten = false;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t d = Channel(colour, shift) - Channel(m_Colours[i], shift);
      sum += uint32_t(d * d);
      // Equality also counts as beaten, which is what leaves a tie with the lower index. With a
      // best of 100, a first channel difference of 12 already gives 144 and ends the sum.
      if (best >= 0 && sum >= bestDistance) {
        beaten = true;
        break;
      }
    }
    if (!beaten) {
      best = int32_t(i);
      bestDistance = sum;
    }
  }
  return best;
}

void CountColours(ColourCountMap& map, const uint32_t* texels, uint32_t width, uint32_t height,
                  uint32_t pitch) {
  const auto* rows = reinterpret_cast<const uint8_t*>(texels);
  for (uint32_t y = 0; y < height; ++y) {
    // The pitch is in bytes and may exceed width * 4, so rows are stepped through a byte pointer.
    const uint8_t* row = rows + size_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t colour;
      std::memcpy(&colour, row + size_t(x) * 4, 4);
      ++map[colour];
    }
  }
}

std::unique_ptr<CColourPalette> BuildPalette(const ColourCountMap& map, int32_t count,
                                             int32_t reservedIndex) {
  // Records keep their place in this array (their id) while an ordered set
  // ranks them by weight, so a merge re-ranks only the records it touched.
  std::vector<PaletteRecord> records;
  records.reserve(map.size() + 1);
  // Starting at 1 keeps the later division valid even for an empty map.
  double sum = 1.0;
  for (const auto& [colour, n] : map) {
    records.push_back(PaletteRecord{colour, n, 0.0f, -1});
    sum += n;
  }
  const float total = float(sum);
  const size_t n = records.size();
  std::vector<bool> alive(n, true);
  auto nearest = [&](size_t i) {
    int32_t best = -1;
    uint32_t bestDistance = 0;
    for (size_t j = 0; j < n; ++j) {
      // Removed records stay in the array so that indices remain stable, and must be skipped here.
      if (j == i || !alive[j]) continue;
      const uint32_t d = ColourDistanceSq(records[i].m_Colour, records[j].m_Colour);
      if (best < 0 || d < bestDistance) {
        best = int32_t(j);
        bestDistance = d;
      }
    }
    return best;
  };
  auto weigh = [&](PaletteRecord& r) {
    r.m_Weight = r.m_Nearest < 0 ? 0.0f
                                 : WeightedColourDistance(records[size_t(r.m_Nearest)].m_Colour, r.m_Colour) *
                                       float(r.m_Count) / total;
  };
  // Ascending weight; among equal weights the later record ranks lower.
  std::set<std::pair<float, int64_t>> ranking;
  for (size_t i = 0; i < n; ++i) {
    records[i].m_Nearest = nearest(i);
    weigh(records[i]);
    ranking.insert({records[i].m_Weight, -int64_t(i)});
  }
  // One place is held back for colour 0. A count of 1 or less keeps no counted colour at all.
  const size_t keep = count > 1 ? size_t(count - 1) : 0;
  size_t left = n;
  while (left > keep) {
    const size_t last = size_t(-ranking.begin()->second);
    ranking.erase(ranking.begin());
    alive[last] = false;
    --left;
    const int32_t target = records[last].m_Nearest;
    if (target >= 0) {
      PaletteRecord& t = records[size_t(target)];
      // The set finds an entry by its exact weight, so the old one must be erased before the
      // weight changes.
      ranking.erase({t.m_Weight, -int64_t(target)});
      // The target keeps its own colour and takes over the texels: counts of 90 and 3 become 93.
      // No colours are blended, so each survivor comes straight from the map.
      t.m_Count += records[last].m_Count;
      t.m_Weight = WeightedColourDistance(t.m_Colour, records[last].m_Colour) * float(t.m_Count) / total;
      ranking.insert({t.m_Weight, -int64_t(target)});
    }
    // Records that pointed to the removed one need a new neighbour, which ensures that m_Nearest
    // of a live record never names a dead one.
    for (size_t i = 0; i < n; ++i) {
      if (!alive[i] || records[i].m_Nearest != int32_t(last)) continue;
      ranking.erase({records[i].m_Weight, -int64_t(i)});
      records[i].m_Nearest = nearest(i);
      weigh(records[i]);
      ranking.insert({records[i].m_Weight, -int64_t(i)});
    }
  }

  std::vector<PaletteRecord> kept;
  kept.reserve(left + 1);
  // Walks the ranking backwards, so the heaviest colours come first.
  for (auto it = ranking.rbegin(); it != ranking.rend(); ++it) kept.push_back(records[size_t(-it->second)]);
  kept.push_back(PaletteRecord{0u, 0u, 0.0f, -1});
  int32_t reserved = int32_t(kept.size()) - 1;
  // With four survivors and a reserved index of 1, colour 0 moves from place 4 to 1 and the colour
  // from 1 goes to 4. An index outside the list leaves colour 0 at the end, so callers should ask
  // GetReservedIndex for the real position.
  if (reservedIndex >= 0 && reservedIndex < reserved) {
    std::swap(kept[size_t(reservedIndex)], kept.back());
    reserved = reservedIndex;
  }
  auto palette = std::make_unique<CColourPalette>();
  palette->Init(kept, reserved);
  return palette;
}
