#pragma once
// Packs lightmap charts (and the shadow imposters' silhouette cells) into
// square textures of one size S. Rectangles go largest first onto an
// occupancy grid by a greedy corner-candidate search, each trying both
// orientations; every rectangle takes one extra row and column of cells as
// its gutter, so that filtering never mixes two charts. A texel size too
// fine for the texture is coarsened in steps of 5 % until everything fits.

#include <cstdint>
#include <vector>

// One triangle of a chart: its corners' (u, v) in chart units until the
// chart is assigned, then lightmap coordinates.
struct LightmapTriangle {
  float u[3] = {0.0f, 0.0f, 0.0f};
  float v[3] = {0.0f, 0.0f, 0.0f};
  int32_t lightmapIndex = -1;
};

struct LightmapChart {
  // The chart's extent in world units is boxMax - boxMin.
  float boxMin[2] = {0.0f, 0.0f};
  float boxMax[2] = {0.0f, 0.0f};
  // Size in texels (without the gutter).
  uint32_t width = 0;
  uint32_t height = 0;
  // Cells taken, both ends included (the gutter is the last row and column).
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t lightmapIndex = -1;
  std::vector<LightmapTriangle> triangles;
};

struct LightmapRecord {
  uint32_t size = 0;
  std::vector<LightmapChart*> charts;
};

// A rectangle that found no cell in PackRectangles.
inline constexpr uint32_t kNoPackedCell = 0xFFFFFFFFu;

class CLightmapPacker {
 public:
  // Sizes, places and assigns the charts (given in instance order, then
  // chart order) to lightmaps of size S appended to lightmaps. With flags 0
  // or more charts than S x S / 4 they are spread over several lightmaps at
  // the texel size; otherwise all share one at the texel size that their
  // total area gives. A chart that cannot fit even at one texel keeps
  // lightmapIndex -1.
  void PackLightmaps(const std::vector<LightmapChart*>& charts, uint32_t flags, float texelSize,
                     uint32_t size, std::vector<LightmapRecord>& lightmaps);

  // width and height from the extent at texel size t, each 1 .. largestSide.
  static void SizeCharts(LightmapChart* const* charts, uint32_t count, float t, float largestSide);
  // Places the charts (x0, y0, x1, y1); returns the largest x1 and y1.
  void PackCharts(LightmapChart* const* charts, uint32_t count, uint32_t& maxX, uint32_t& maxY);
  // Gives the charts lightmap index lightmaps.size(), turns their corners
  // into lightmap coordinates and appends the record.
  static void AssignChartsToLightmap(LightmapChart* const* charts, uint32_t count, uint32_t size,
                                     std::vector<LightmapRecord>& lightmaps);

  // Lays count rectangles of the given float sizes (width, height pairs)
  // into one S x S texture: out receives four u32 per rectangle (x0, y0,
  // x1, y1), kNoPackedCell for one that found no room. Returns how many
  // rectangles were placed.
  uint32_t PackRectangles(uint32_t count, const float* sizes, uint32_t size, uint32_t* out);
  // One pass at integer sizes; false as soon as a placement reaches S.
  bool PackRectanglesFixed(uint32_t count, const uint32_t* sizes, uint32_t* out, uint32_t size);

 private:
  struct Rect {
    uint32_t w, h;
  };
  struct Placed {
    uint32_t x0, y0, x1, y1;
    bool placed;
  };
  // The shared placement. limit 0: no limit; else a rectangle whose best
  // place reaches limit on either axis fails the pass, or, with skipMisfits,
  // is left out.
  bool Place(uint32_t limit, bool skipMisfits, uint32_t& maxX, uint32_t& maxY);
  bool PackGroupAt(LightmapChart* const* charts, uint32_t count, float t, uint32_t size);
  // Packs the first charts of the run into one new lightmap; returns how
  // many of them it took (0 when the first can never fit).
  uint32_t PackGroup(LightmapChart* const* charts, uint32_t count, float t, uint32_t size,
                     std::vector<LightmapRecord>& lightmaps);

  bool IsFree(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
  void Mark(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int32_t value);

  std::vector<int32_t> m_Grid;  // by Morton code of the cell, -1 free
  std::vector<Rect> m_Rects;
  std::vector<uint32_t> m_Order;
  std::vector<Placed> m_Placed;
  std::vector<std::pair<uint32_t, uint32_t>> m_Candidates;
  std::vector<uint32_t> m_Sizes;
};
