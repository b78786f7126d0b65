/*
 * Checks the packing of lightmap charts into square textures. Charts are sized in texels, placed
 * with a one-cell gutter, turned if that packs tighter, and their triangle coordinates are
 * rewritten to texture space. Texels get coarser when a group does not fit; charts that still
 * cannot fit move to another lightmap or are left out with a log line. Cell rectangles are
 * inclusive at both ends, so a chart's far edge minus its near edge is its size in texels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/terrain/LightmapPacker.h"
#include "tests/support/TestSupport.h"

namespace {

// Charts of the given extents, each with one triangle over its corners
// (0, 0), (ex, 0), (ex, ey).
struct Charts {
  // Each chart is allocated separately, so the pointers in list and the references returned by Add
  // stay valid when this vector grows.
  std::vector<std::unique_ptr<LightmapChart>> owned;
  std::vector<LightmapChart*> list;

  LightmapChart& Add(float ex, float ey) {
    owned.push_back(std::make_unique<LightmapChart>());
    LightmapChart& chart = *owned.back();
    chart.boxMax[0] = ex;
    chart.boxMax[1] = ey;
    // Only the nonzero coordinates are set below; the others rely on the triangle's defaults.
    LightmapTriangle triangle;
    triangle.u[1] = ex;
    triangle.u[2] = ex;
    triangle.v[2] = ey;
    chart.triangles.push_back(triangle);
    list.push_back(&chart);
    return chart;
  }
};

// Both ends belong to the rectangle, hence <=: spans 0-10 and 10-20 share cell 10 and do overlap.
bool Overlap(const LightmapChart& a, const LightmapChart& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

TEST(LightmapPackerTest, OneChartRunsFromCentreOfFirstCellToCentreOfLast) {
  Charts charts;
  LightmapChart& chart = charts.Add(10.0f, 10.0f);
  std::vector<LightmapRecord> lightmaps;
  CLightmapPacker packer;
  packer.PackLightmaps(charts.list, 0, 1.0f, 256, lightmaps);

  ASSERT_EQ(lightmaps.size(), 1u);
  EXPECT_EQ(lightmaps[0].size, 256u);
  EXPECT_EQ(chart.lightmapIndex, 0);
  EXPECT_EQ(chart.width, 10u);
  EXPECT_EQ(chart.x0, 0u);
  EXPECT_EQ(chart.y0, 0u);
  EXPECT_EQ(chart.x1, 10u);  // ten texels and the gutter
  EXPECT_EQ(chart.y1, 10u);
  const LightmapTriangle& t = chart.triangles[0];
  EXPECT_EQ(t.lightmapIndex, 0);
  EXPECT_FLOAT_EQ(t.u[0], 0.5f / 256);
  EXPECT_FLOAT_EQ(t.v[0], 0.5f / 256);
  // An extent of 10 covers ten steps between cell centres, from 0.5 to 10.5. Staying on centres
  // keeps samples half a texel inside the chart's cells.
  EXPECT_FLOAT_EQ(t.u[1], 10.5f / 256);
  EXPECT_FLOAT_EQ(t.v[2], 10.5f / 256);
}

TEST(LightmapPackerTest, TallChartTurnsWhenThatKeepsTheSquareSmaller) {
  Charts charts;
  LightmapChart& wide = charts.Add(10.0f, 4.0f);
  LightmapChart& tall = charts.Add(4.0f, 10.0f);
  std::vector<LightmapRecord> lightmaps;
  CLightmapPacker packer;
  packer.PackLightmaps(charts.list, 0, 1.0f, 256, lightmaps);

  // The wide chart fills 11 x 5 cells. Standing the tall one beside it would need 11 + 5 = 16
  // across, and standing it on top 5 + 11 = 16 up; lying down on top it needs only 11 x 10.
  EXPECT_EQ(wide.x1, 10u);
  EXPECT_EQ(wide.y1, 4u);
  // Above the wide one, lying down: 11 cells across, 5 up.
  EXPECT_EQ(tall.x0, 0u);
  EXPECT_EQ(tall.y0, 5u);
  EXPECT_EQ(tall.x1, 10u);
  EXPECT_EQ(tall.y1, 9u);
  // The corner (4, 0) of the tall chart lands at (0, 4) of the turned cell.
  const LightmapTriangle& t = tall.triangles[0];
  // Turning swaps the axes: the corner's x of 4 becomes height, so v is row 5 + 4 plus the half
  // texel, 9.5.
  EXPECT_FLOAT_EQ(t.u[1], 0.5f / 256);
  EXPECT_FLOAT_EQ(t.v[1], 9.5f / 256);
  // The corner (4, 10) at (10, 4).
  EXPECT_FLOAT_EQ(t.u[2], 10.5f / 256);
  EXPECT_FLOAT_EQ(t.v[2], 9.5f / 256);
}

TEST(LightmapPackerTest, ChartSizesRoundAndStayWithinOneAndTheLargestSide) {
  struct Case {
    const char* what;
    float extent, t, largest;
    uint32_t expected;
  } cases[] = {
      {"rounds to nearest", 10.4f, 1.0f, 64.0f, 10}, {"half rounds up", 10.5f, 1.0f, 64.0f, 11},
      {"rounds to zero", 0.2f, 1.0f, 64.0f, 1},      {"empty extent", 0.0f, 1.0f, 64.0f, 1},
      {"clamped", 1000.0f, 1.0f, 64.0f, 64},         {"zero texel size", 5.0f, 0.0f, 64.0f, 64},
      {"coarser texels", 10.0f, 2.0f, 64.0f, 5},
  };
  for (const Case& c : cases) {
    Charts charts;
    charts.Add(c.extent, c.extent);
    // The size is extent / t, rounded, then held between 1 and the largest side: 10 / 2 gives 5,
    // and 10.5 gives 11. A texel size of zero must end at the largest side.
    CLightmapPacker::SizeCharts(charts.list.data(), 1, c.t, c.largest);
    EXPECT_EQ(charts.list[0]->width, c.expected) << c.what;
    EXPECT_EQ(charts.list[0]->height, c.expected) << c.what;
  }
  // A chart that rounds to nothing still takes two cells a side.
  Charts tiny;
  LightmapChart& chart = tiny.Add(0.2f, 0.2f);
  std::vector<LightmapRecord> lightmaps;
  CLightmapPacker packer;
  packer.PackLightmaps(tiny.list, 0, 1.0f, 256, lightmaps);
  // One texel plus its gutter is two cells, so the inclusive ends differ by 1.
  EXPECT_EQ(chart.x1 - chart.x0, 1u);
  EXPECT_EQ(chart.y1 - chart.y0, 1u);
}

TEST(LightmapPackerTest, LargestChartsGoFifteenToALightmapAndCoarsenOnlyThere) {
  vntest::LogCapture log;
  Charts charts;
  for (int i = 0; i < 20; ++i) charts.Add(64.0f, 64.0f);
  std::vector<LightmapRecord> lightmaps;
  CLightmapPacker packer;
  packer.PackLightmaps(charts.list, 0, 1.0f, 256, lightmaps);

  ASSERT_EQ(lightmaps.size(), 2u);
  EXPECT_EQ(lightmaps[0].charts.size(), 15u);
  EXPECT_EQ(lightmaps[1].charts.size(), 5u);
  // Charts of equal size keep their input order, so the second lightmap starts with number 15.
  EXPECT_EQ(lightmaps[1].charts[0], charts.list[15]);
  EXPECT_TRUE(log.Contains("Processing Texture 0, Using Groups 0-15 out of 20")) << log.Text();
  EXPECT_TRUE(log.Contains("Processing Texture 1, Using Groups 15-20 out of 20")) << log.Text();
  // Fifteen 65-cell squares need coarser texels in 256; five do not.
  EXPECT_LT(charts.list[0]->width, 64u);
  EXPECT_EQ(charts.list[15]->width, 64u);
  for (size_t m = 0; m < lightmaps.size(); ++m) {
    const auto& placed = lightmaps[m].charts;
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i]->lightmapIndex, int32_t(m));
      // The ends are inclusive, so 255 is the last valid cell.
      EXPECT_LT(placed[i]->x1, 256u);
      EXPECT_LT(placed[i]->y1, 256u);
      for (size_t j = i + 1; j < placed.size(); ++j)
        EXPECT_FALSE(Overlap(*placed[i], *placed[j])) << i << " " << j;
    }
  }
}

TEST(LightmapPackerTest, ChartsThatCannotFitEndInsteadOfCoarseningForever) {
  {
    // One lightmap asked for, but two single texels with gutters overflow
    // a 3 x 3 texture: the second moves on to a lightmap of its own.
    vntest::LogCapture log;
    Charts charts;
    charts.Add(1.0f, 1.0f);
    charts.Add(1.0f, 1.0f);
    std::vector<LightmapRecord> lightmaps;
    CLightmapPacker packer;
    // Each chart needs 2 x 2 cells, and two side by side need 4 of the 3 available. Coarser texels
    // cannot help, as a chart never drops below one texel. The requested count of 1 therefore
    // gives way.
    packer.PackLightmaps(charts.list, 1, 1.0f, 3, lightmaps);
    ASSERT_EQ(lightmaps.size(), 2u);
    EXPECT_EQ(charts.list[0]->lightmapIndex, 0);
    EXPECT_EQ(charts.list[1]->lightmapIndex, 1);
    EXPECT_TRUE(log.Contains("moves to the next lightmap")) << log.Text();
  }
  {
    // Not even one texel and its gutter fit a 1 x 1 lightmap.
    vntest::LogCapture log;
    Charts charts;
    charts.Add(5.0f, 5.0f);
    std::vector<LightmapRecord> lightmaps;
    CLightmapPacker packer;
    packer.PackLightmaps(charts.list, 0, 1.0f, 1, lightmaps);
    EXPECT_TRUE(lightmaps.empty());
    // An unplaced chart keeps index -1, which tells it apart from one in lightmap 0.
    EXPECT_EQ(charts.list[0]->lightmapIndex, -1);
    EXPECT_TRUE(log.Contains("Lightmap chart 0 cannot fit a 1 x 1 lightmap")) << log.Text();
  }
}

TEST(LightmapPackerTest, RectanglesFillTheTextureWithoutOverlap) {
  const float sizes[] = {3.0f, 6.0f, 2.0f, 2.0f, 5.0f, 1.0f, 4.0f, 4.0f};
  uint32_t cells[16];
  CLightmapPacker packer;
  // Sizes are width and height pairs; only their proportions matter, since the packer picks the
  // scale. Each rectangle receives four cells: x0, y0, x1, y1.
  ASSERT_EQ(packer.PackRectangles(4, sizes, 64, cells), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t* a = cells + 4 * i;
    EXPECT_LT(a[2], 64u);
    EXPECT_LT(a[3], 64u);
    // The proportions survive the scale (either way round).
    const uint32_t w = a[2] - a[0], h = a[3] - a[1];
    const float ratio = sizes[2 * i] / sizes[2 * i + 1];
    const float got = float(w) / float(h);
    // The inverse ratio is accepted because a rectangle may be turned. The wide tolerance allows
    // for rounding to whole texels, which weighs most on thin shapes such as 5 x 1.
    EXPECT_TRUE(std::abs(got - ratio) < 0.35f * ratio || std::abs(1.0f / got - ratio) < 0.35f * ratio) << i;
    for (uint32_t j = i + 1; j < 4; ++j) {
      const uint32_t* b = cells + 4 * j;
      EXPECT_FALSE(a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3]) << i << " " << j;
    }
  }
  // A fixed pass that reaches the edge fails.
  const uint32_t big[] = {8, 8};
  // Eight texels and the gutter take nine cells, so side 8 fails and side 9 just fits.
  EXPECT_FALSE(packer.PackRectanglesFixed(1, big, cells, 8));
  EXPECT_TRUE(packer.PackRectanglesFixed(1, big, cells, 9));
}

TEST(LightmapPackerTest, RectanglesThatNeverFitGetNoCell) {
  vntest::LogCapture log;
  const float sizes[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t cells[12];
  CLightmapPacker packer;
  EXPECT_EQ(packer.PackRectangles(3, sizes, 3, cells), 1u);
  EXPECT_EQ(cells[0], 0u);
  EXPECT_EQ(cells[2], 1u);
  // Cells 4 to 11 belong to the second and third rectangles. They get the marker in all four
  // values, so a caller can tell them from a real placement at 0.
  for (int i = 4; i < 12; ++i) EXPECT_EQ(cells[i], kNoPackedCell) << i;
  EXPECT_TRUE(log.Contains("2 of 3 rectangles do not fit a 3 x 3 texture")) << log.Text();
}
