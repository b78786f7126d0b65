// Brushes and falloff functions over a plain layer of a memory texture: the
// stroke rule, the segment's pixels, alpha that never adds up, the Gaussian
// kernel's reach and the height filter.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editors/bitmap/FalloffFunction.h"
#include "editors/bitmap/FilterBrush.h"
#include "editors/bitmap/RadialBrush.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/TextureMergeOp.h"
#include "ui/UIInputEvent.h"

namespace {

// A layer of side x side pixels over a world square of the same size, so a
// world unit is one pixel step.
struct PlainLayer {
  explicit PlainLayer(int32_t side, uint32_t fill = 0) {
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), fill);
    auto texture = std::make_unique<CTexture>();
    // The masks put alpha in the top byte, then red, green and blue, so pixels in the checks read
    // as 0xAARRGGBB.
    texture->Create(pixels.data(), 4, uint32_t(side), uint32_t(side), 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                    "layer", true);
    layer.SetTexture(texture.release(), true);
    COrientation toWorld;
    toWorld.SetIdentity();
    // Layer points run from 0 to 1 and are stretched by side - 1, not side. On a 33 pixel layer
    // 0.5 becomes 16, exactly the centre pixel, and radii can be counted in pixels.
    toWorld.rows[0].Set(float(side - 1), 0, 0);
    toWorld.rows[1].Set(0, float(side - 1), 0);
    layer.SetLayerToWorld(toWorld, true);
  }
  uint32_t At(int32_t x, int32_t y) {
    int32_t w = 0, h = 0;
    // Rows follow each other without padding. There is no range check, so x and y must lie inside
    // the layer.
    return TexturePixels32(layer.GetTexture(), w, h)[size_t(y) * size_t(w) + size_t(x)];
  }
  int Painted() {
    int32_t w = 0, h = 0;
    const uint32_t* p = TexturePixels32(layer.GetTexture(), w, h);
    int n = 0;
    // A pixel counts as painted once its alpha is not zero, which only tells something on a layer
    // that was filled with zero alpha.
    for (int32_t i = 0; i < w * h; ++i) n += (p[i] >> 24) != 0 ? 1 : 0;
    return n;
  }
  CBitmapLayerDescriptor layer;
};

void Prepare(CBaseBrush& brush, float radius, uint32_t packed, float alpha) {
  // The properties must exist before they can be filled in. The brush's strength comes from
  // colour[3], not from the top byte of the packed colour, which is why most tests can leave that
  // byte zero.
  brush.SetProperties(brush.CreateProperties());
  brush.GetProperties()->radius = radius;
  brush.GetProperties()->packedColour = packed;
  brush.GetProperties()->colour[3] = alpha;
}

UIInputEvent Event(int32_t code, float x, float y, bool layerPoint = true) {
  UIInputEvent e;
  e.control = code;
  e.x = x;
  e.y = y;
  // x and y hold a layer point rather than a screen position, and the flag says so; without it the
  // brush refuses the event.
  e.flags = layerPoint ? kInputLayerPoint : 0;
  return e;
}

// Counts the segments handed to Apply.
struct CountingBrush : CRadialBrush {
  void Apply(CBitmapLayerDescriptor* layer, const float a[2], const float b[2], float pa, float pb) override {
    // The points arrive as bare pointers, so their values are copied. The call is then passed on,
    // and the pixels can be checked together with the segments.
    segments.push_back({a[0], a[1], b[0], b[1]});
    CRadialBrush::Apply(layer, a, b, pa, pb);
  }
  std::vector<std::vector<float>> segments;
};

TEST(BitmapBrush, FalloffsAtAndInsideTheRadius) {
  const CPencilFalloffFunction pencil;
  const CSoftFalloffFunction soft;
  const CSoftFalloffFunction inner(0.5f);
  const struct {
    const CFalloffFunction* f;
    float dx, dy, r, expected;
  } cases[] = {
      {&pencil, 3, 0, 3, 0.0f}, {&pencil, 2.9f, 0, 3, 1.0f}, {&pencil, 0, 0, 0, 0.0f},
      {&soft, 0, 0, 2, 1.0f},   {&soft, 1, 0, 2, 0.75f},     {&soft, 2, 0, 2, 0.0f},   {&soft, 3, 0, 2, 0.0f},
      {&inner, 1, 0, 2, 1.0f},  {&inner, 0, 2, 2, 0.0f},
  };
  for (const auto& c : cases) {
    const float offset[2] = {c.dx, c.dy};
    EXPECT_FLOAT_EQ(c.f->Evaluate(offset, c.r), c.expected) << c.dx << "," << c.dy << " r " << c.r;
  }
}

TEST(BitmapBrush, AClickWithoutMovementPaintsOneDabAndThePencilStopsBeforeTheRadius) {
  PlainLayer plain(33);
  CountingBrush brush;
  Prepare(brush, 3.0f, 0x00FF0000u, 1.0f);
  EXPECT_TRUE(brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 0.5f, 0.5f)));
  EXPECT_EQ(brush.GetStrokeFlag(), 1);
  EXPECT_TRUE(brush.HandleInput(&plain.layer, Event(kRawMouseLeftUp, 0.5f, 0.5f)));
  EXPECT_EQ(brush.GetStrokeFlag(), 0);
  // The press paints the dab at once, as a segment whose ends are the same point. The release has
  // not moved and must not add a second one.
  ASSERT_EQ(brush.segments.size(), 1u);
  EXPECT_EQ(brush.segments[0], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(plain.At(16, 16), 0xFFFF0000u);
  // Two steps along both axes are sqrt(8), about 2.83 pixels away, and so still inside 3.
  EXPECT_EQ(plain.At(18, 18), 0xFFFF0000u);
  // Exactly at the radius (3 pixels away) nothing is painted.
  EXPECT_EQ(plain.At(19, 16), 0u);
  EXPECT_EQ(plain.At(16, 13), 0u);
  EXPECT_EQ(plain.Painted(), 25);  // the lattice points strictly inside radius 3
}

TEST(BitmapBrush, TheStrokeRuleIgnoresWhatIsNotAStroke) {
  PlainLayer plain(17);
  CountingBrush brush;
  Prepare(brush, 1.0f, 0x00FF0000u, 1.0f);
  // Events without a layer point, moves and releases outside a stroke and a
  // press outside the layer paint nothing.
  EXPECT_FALSE(brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 0.5f, 0.5f, false)));
  // The result tells whether the event was of a kind the brush deals with, not whether it painted.
  // A move outside a stroke is accepted and does nothing, while the right button is turned down.
  EXPECT_TRUE(brush.HandleInput(&plain.layer, Event(kRawMouseMove, 0.5f, 0.5f)));
  EXPECT_TRUE(brush.HandleInput(&plain.layer, Event(kRawMouseLeftUp, 0.2f, 0.5f)));
  // x = 1.5 lies beyond the layer's 0 to 1 range, so no stroke begins and the flag stays 0.
  EXPECT_TRUE(brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 1.5f, 0.5f)));
  EXPECT_FALSE(brush.HandleInput(&plain.layer, Event(kRawMouseRightDown, 0.5f, 0.5f)));
  EXPECT_EQ(brush.GetStrokeFlag(), 0);
  EXPECT_TRUE(brush.segments.empty());
  EXPECT_EQ(plain.Painted(), 0);
  // A stroke: press, a drag and a release elsewhere are three segments.
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 0.25f, 0.5f));
  brush.HandleInput(&plain.layer, Event(kRawMouseDrag, 0.5f, 0.5f));
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftUp, 0.75f, 0.5f));
  EXPECT_EQ(brush.segments.size(), 3u);
  EXPECT_EQ(plain.At(10, 8), 0xFFFF0000u);
  EXPECT_EQ(plain.At(8, 12), 0u);
}

TEST(BitmapBrush, PassesTakeTheLargerAlphaAndZeroAlphaPaintsNothing) {
  PlainLayer plain(33);
  CRadialBrush brush;
  brush.DeleteFalloff();
  brush.SetFalloff(std::make_unique<CSoftFalloffFunction>());
  Prepare(brush, 8.0f, 0x0000FF00u, 1.0f);
  const float p[2] = {0.5f, 0.5f};
  brush.Apply(&plain.layer, p, p, 1, 1);
  // The pixel is 4 away with a radius of 8, so its weight is 1 - 0.25 = 0.75 and its alpha lies
  // well between the ends. Only such a pixel can show whether repeated passes add up; the centre
  // is full after the first.
  const uint32_t once = plain.At(20, 16);
  EXPECT_GT(once >> 24, 0u);
  EXPECT_LT(once >> 24, 255u);
  for (int i = 0; i < 5; ++i) brush.Apply(&plain.layer, p, p, 1, 1);
  EXPECT_EQ(plain.At(20, 16), once);
  EXPECT_EQ(plain.At(16, 16), 0xFF00FF00u);

  PlainLayer untouched(33, 0x40102030u);
  // With zero alpha the colour must stay as well. Keeping only the larger alpha while still
  // writing the brush's colour would tint the whole dab.
  Prepare(brush, 8.0f, 0x0000FF00u, 0.0f);
  brush.Apply(&untouched.layer, p, p, 1, 1);
  for (int32_t y = 0; y < 33; ++y)
    for (int32_t x = 0; x < 33; ++x) ASSERT_EQ(untouched.At(x, y), 0x40102030u) << x << "," << y;
}

// A pixel's alpha becomes the larger of the brush's and its own; the colour
// is the brush's.
TEST(BitmapBrush, APixelKeepsTheLargerOfItsAlphaAndTheBrushs) {
  CRadialBrush brush;
  Prepare(brush, 8.0f, 0x00123456u, 1.0f);
  const float centre[2] = {0.0f, 0.0f};
  // The brush's alpha is the weight times 255, cut to a whole number: 0.5 gives 127.5 and so 0x7F.
  // A weight of 0.25 gives 0x3F, which loses against 0xC0.
  const struct {
    uint32_t pixel;
    float weight;
    uint32_t expected;
  } cases[] = {
      {0xC0FFFFFFu, 0.25f, 0xC0123456u},  // the pixel's alpha is larger
      {0x20FFFFFFu, 0.5f, 0x7F123456u},   // the brush's is larger
      {0x00000000u, 1.0f, 0xFF123456u},
      {0x40102030u, 0.0f, 0x40102030u},  // no weight: untouched
  };
  for (const auto& c : cases)
    EXPECT_EQ(brush.ComputePixel(centre, c.pixel, c.weight, 0, 0), c.expected) << std::hex << c.pixel;
}

TEST(BitmapBrush, AMergedStrokeBlendsAgainstTheLayerAtItsStart) {
  PlainLayer plain(17, 0x00000000u);
  CRadialBrush brush;
  brush.SetMergeOp(std::make_unique<CTerrainMergeOp>(), false);
  Prepare(brush, 2.0f, 0x00FFFFFFu, 1.0f);
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 0.5f, 0.5f));
  // With a merge op the stroke is kept in a texture of its own beside the layer's state at the
  // press. Both must exist as soon as the press is handled, since the drag that follows blends
  // from them.
  ASSERT_NE(brush.GetStrokeTexture(), nullptr);
  ASSERT_NE(brush.GetStrokeStartTexture(), nullptr);
  brush.HandleInput(&plain.layer, Event(kRawMouseDrag, 0.5f, 0.5f));
  EXPECT_EQ(plain.At(8, 8), 0xFFFFFFFFu);
  // Outside the dab the merge leaves the heights and makes them opaque
  // only inside the segment's box.
  EXPECT_EQ(plain.At(0, 0), 0u);
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftUp, 0.5f, 0.5f));
  // The stroke's texture lasts only as long as the stroke.
  EXPECT_EQ(brush.GetStrokeTexture(), nullptr);
}

TEST(BitmapBrush, TheGaussianKernelReachesThreeDeviations) {
  CBaseFilterBrush brush;
  brush.SetGaussianKernel(4.0f, 4.0f);
  // Three deviations of 4 are 12 steps to each side, and with the centre that makes 2 * 12 + 1 =
  // 25.
  EXPECT_EQ(brush.KernelWidth(), 25);
  EXPECT_EQ(brush.KernelHeight(), 25);
  EXPECT_FLOAT_EQ(brush.KernelAt(0, 0), 1.0f);
  EXPECT_GT(brush.KernelAt(12, 0), 0.0f);
  // The kernel fills its whole square: the corner is farther out than three deviations and still
  // has a weight. Just past the edge, at 13, the answer is zero, so reading outside is allowed.
  EXPECT_GT(brush.KernelAt(-12, -12), 0.0f);
  EXPECT_EQ(brush.KernelAt(13, 0), 0.0f);
  EXPECT_EQ(brush.KernelAt(0, -13), 0.0f);
  EXPECT_FLOAT_EQ(brush.KernelAt(3, -2), brush.KernelAt(-3, 2));
}

TEST(BitmapBrush, TheHeightFilterAveragesLowBitsAndIsOpaque) {
  CTerrainFilterBrush brush;
  brush.SetGaussianKernel(1.0f, 1.0f);
  const int32_t w = brush.KernelWidth(), h = brush.KernelHeight();
  // The top byte is zero here and 0x12 further down, yet both results have it at 0xFF. It takes no
  // part in the height, which is one number of 24 bits.
  std::vector<uint32_t> top(size_t(w * h), 0x00FFFFFFu);
  EXPECT_EQ(brush.Filter(top.data(), w, h), 0xFFFFFFFFu);
  std::vector<uint32_t> ground(size_t(w * h), 0x12000000u);
  EXPECT_EQ(brush.Filter(ground.data(), w, h), 0xFF000000u);
  // A step averages to the middle; the colour filter keeps channels apart.
  std::vector<uint32_t> step(size_t(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) step[size_t(y * w + x)] = x < w / 2 ? 0u : x > w / 2 ? 0x00FFFFFEu : 0x007FFFFFu;
  const uint32_t mid = brush.Filter(step.data(), w, h) & 0xFFFFFFu;
  EXPECT_NEAR(double(mid), double(0x7FFFFF), 2.0);
  CBaseFilterBrush colour;
  colour.SetGaussianKernel(1.0f, 1.0f);
  // Unlike the height filter, the colour filter averages alpha too: an even area comes back
  // unchanged with its 0x80.
  std::vector<uint32_t> same(size_t(w * h), 0x80FF4000u);
  EXPECT_EQ(colour.Filter(same.data(), w, h), 0x80FF4000u);
}

TEST(BitmapBrush, AHeightStrokeSmoothsTowardTheSurroundings) {
  PlainLayer plain(33, 0xFF000000u);
  int32_t w = 0, h = 0;
  uint32_t* pixels = TexturePixels32(plain.layer.GetTexture(), w, h);
  // Written straight into the texture's own pixels, so it has to happen before the press, when the
  // brush takes the layer as its starting state.
  pixels[16 * 33 + 16] = 0xFFFFFFFFu;  // one spike
  CTerrainFilterBrush brush;
  brush.SetGaussianKernel(1.0f, 1.0f);
  brush.DeleteFalloff();
  brush.SetFalloff(std::make_unique<CPencilFalloffFunction>());
  brush.SetMergeOp(std::make_unique<CTerrainMergeOp>(), false);
  Prepare(brush, 3.0f, 0xFFFFFFFFu, 1.0f);
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftDown, 0.5f, 0.5f));
  brush.HandleInput(&plain.layer, Event(kRawMouseLeftUp, 0.5f, 0.5f));
  const uint32_t spike = plain.At(16, 16) & 0xFFFFFFu;
  // With a deviation of 1 the centre holds about 0.16 of the kernel's total weight, so a lone
  // spike falls far below half. Its neighbour takes up part of the height, and a pixel beyond the
  // radius keeps its value.
  EXPECT_LT(spike, 0xFFFFFFu / 2);
  EXPECT_GT(plain.At(17, 16) & 0xFFFFFFu, 0u);
  EXPECT_EQ(plain.At(30, 30), 0xFF000000u);
}

}  // namespace
