#pragma once
// One palette for many lightmaps: the colours of every lightmap are counted
// into one map, reduced to a palette with colour 0 at a reserved index, and
// each lightmap bitmap is then turned into indices of that palette.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Colour (0xAARRGGBB) -> number of texels of that colour, in ascending order.
using ColourCountMap = std::map<uint32_t, uint32_t>;

// Working record of the palette reduction.
struct PaletteRecord {
  uint32_t m_Colour = 0;
  uint32_t m_Count = 0;
  float m_Weight = 0.0f;
  int32_t m_Nearest = -1;  // index of the nearest other record, -1 for none
};

class CColourPalette {
 public:
  // count = the records, colours = theirs in order, reserved index = R.
  void Init(const std::vector<PaletteRecord>& records, int32_t reservedIndex);

  // The reserved index for texels of alpha below 16; otherwise the nearest
  // entry other than the reserved one (ties keep the lower index); -1 for an
  // empty palette.
  int32_t FindNearest(uint32_t colour) const;

  int32_t GetCount() const { return int32_t(m_Colours.size()); }
  const std::vector<uint32_t>& GetColours() const { return m_Colours; }
  int32_t GetReservedIndex() const { return m_ReservedIndex; }

 private:
  std::vector<uint32_t> m_Colours;
  int32_t m_ReservedIndex = -1;
};

// Adds every texel of a width x height rectangle (rows pitch bytes apart) to
// the map.
void CountColours(ColourCountMap& map, const uint32_t* texels, uint32_t width, uint32_t height,
                  uint32_t pitch);

// Reduces the counted colours to at most count - 1 colours plus colour 0 at
// the reserved index.
std::unique_ptr<CColourPalette> BuildPalette(const ColourCountMap& map, int32_t count, int32_t reservedIndex);

// Sum of the squared differences of the four 8-bit channels.
uint32_t ColourDistanceSq(uint32_t a, uint32_t b);
// The reduction's weighted distance (channels quartered, alpha eighthed).
float WeightedColourDistance(uint32_t a, uint32_t b);
// The record other than i nearest to record i (ties keep the first); -1 when
// i is alone.
int32_t FindNearestRecord(int32_t i, const std::vector<PaletteRecord>& records);
