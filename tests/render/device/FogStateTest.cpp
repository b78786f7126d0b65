// The fog description and the fog state: what an empty block reads as,
// blending on inverse distances, the camera's depth in the fog layer and
// the colour it picks, the detail scaling and the fog factor of a point.

#include <gtest/gtest.h>

#include "core/math/Camera.h"
#include "core/settings/Settings.h"
#include "render/device/FogSettings.h"
#include "render/device/FogState.h"

namespace {

// Every test runs against the fixture's own settings object, because applying a fog description
// reads the terrain detail from the settings installed globally. Detail 1.0 leaves distances
// unscaled unless a test changes it. The object is a member of the fixture, so teardown uninstalls
// it before it is destroyed.
class FogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Settings.GetData().m_TerrainDetail = 1.0f;
    SetSettings(&m_Settings);
  }
  void TearDown() override { SetSettings(nullptr); }

  // The identity orientation looks along +x with z up, so a point's depth is its x less the
  // camera's x, and the height within the fog layer is read from z.
  static CCamera CameraAt(const C3DVector& position) {
    CCamera camera;
    camera.m_Orientation.SetIdentity();
    camera.m_Orientation.position = position;
    return camera;
  }

  CSettings m_Settings;
};

TEST_F(FogTest, AnEmptyBlockTakesTheLowDetailShareAndAFarPlaneAtTheVisibilityDistance) {
  CFogSettings settings;
  settings.Read("");
  EXPECT_FLOAT_EQ(settings.m_LODScalar, 0.4f) << "not the constructed 1.0";
  EXPECT_FLOAT_EQ(settings.m_ZeroVisibilityDistance, 100000.0f);
  EXPECT_FLOAT_EQ(settings.m_FarClipPlane, 100000.0f) << "not the constructed 5000";
  EXPECT_EQ(settings.m_ConstantFog, 1u);

  CFogSettings given;
  // Only two colour channels are given: 10 becomes 0x0A in red and 20 becomes 0x14 in green, while
  // blue and alpha fall back to 0xFF.
  given.Read("zeroVisibilityDistance = 300 farClipPlane = 700 LODScalar = 0.8 insideFogColor = 10, 20");
  EXPECT_FLOAT_EQ(given.m_ZeroVisibilityDistance, 300.0f);
  EXPECT_FLOAT_EQ(given.m_FarClipPlane, 700.0f);
  EXPECT_FLOAT_EQ(given.m_LODScalar, 0.8f);
  EXPECT_EQ(given.m_InsideFogColor, 0xFF0A14FFu) << "missing channels are 255";
}

TEST_F(FogTest, BlendingRunsOnInverseDistancesAndTruncatesColours) {
  CFogSettings a, b;
  a.m_ZeroVisibilityDistance = 1000.0f;
  b.m_ZeroVisibilityDistance = 0.0f;  // no fog
  a.m_FarClipPlane = 100.0f;
  b.m_FarClipPlane = 300.0f;
  a.m_FogEndElevation = 10.0f;
  b.m_FogEndElevation = 30.0f;
  a.m_ConstantFog = 0;
  b.m_ConstantFog = 1;
  a.m_InsideFogColor = 0xFF000010u;
  b.m_InsideFogColor = 0x00FF0000u;
  const CFogSettings r = CFogSettings::Blended(a, b, 0.5f);
  // A distance of 0 counts as an inverse of 0, so the mean of 1/1000 and 0 is 1/2000.
  EXPECT_FLOAT_EQ(r.m_ZeroVisibilityDistance, 2000.0f);
  // The far plane blends the same way: the mean of 1/100 and 1/300 is 1/150, where a linear blend
  // would give 200.
  EXPECT_FLOAT_EQ(r.m_FarClipPlane, 150.0f);
  // Elevations blend linearly, halfway from 10 to 30.
  EXPECT_FLOAT_EQ(r.m_FogEndElevation, 20.0f);
  EXPECT_EQ(r.m_ConstantFog, 1u) << "either one's constant fog";
  // 0xFF + trunc(-127.5) = 128, 0 + trunc(127.5) = 127, 0x10 + trunc(-8) = 8.
  EXPECT_EQ(r.m_InsideFogColor, 0x807F0008u);
  // With no fog on either side the blended inverse is 0, and the result must stay 0 instead of
  // becoming a division by zero.
  CFogSettings none;
  none.m_ZeroVisibilityDistance = 0.0f;
  EXPECT_FLOAT_EQ(CFogSettings::Blended(none, none, 0.3f).m_ZeroVisibilityDistance, 0.0f);
}

TEST_F(FogTest, TheCameraTakesItsColourByItsDepthInTheLayer) {
  CFogSettings settings;
  settings.m_ConstantFog = 0;
  settings.m_FogStartElevation = 10.0f;
  settings.m_FogEndElevation = 30.0f;
  settings.m_OffsetCoefficient = 0.4f;
  settings.m_InsideFogColor = 0xFF8040C8u;
  settings.m_OutsideFogColor = 0xFF000000u;
  CFogState fog;
  fog.Apply(settings);
  EXPECT_EQ(fog.m_Colour, 0xFF000000u) << "outside until a camera is seen";
  // The amount is (end - height) / (end - start), held between 0 and 1. At height 20 that is (30 -
  // 20) / 20 = 0.5, which takes each colour channel halfway from outside to inside: 0x80 over
  // black gives 0x40.
  const struct {
    float height;
    float amount;
    uint32_t colour;
  } cases[] = {
      {20.0f, 0.5f, 0xFF402064u}, {40.0f, 0.0f, 0xFF000000u}, {30.0f, 0.0f, 0xFF000000u},
      {10.0f, 1.0f, 0xFF8040C8u}, {-5.0f, 1.0f, 0xFF8040C8u},
  };
  for (const auto& c : cases) {
    fog.UpdateForCamera(CameraAt(C3DVector(0, 0, c.height)));
    EXPECT_FLOAT_EQ(fog.m_CameraFogAmount, c.amount) << c.height;
    EXPECT_FLOAT_EQ(fog.m_FogOffset, c.amount * 0.4f) << c.height;
    EXPECT_EQ(fog.m_Colour, c.colour) << c.height;
  }
}

TEST_F(FogTest, TheDetailSettingScalesBothDistances) {
  CFogSettings settings;
  settings.m_ZeroVisibilityDistance = 1000.0f;
  settings.m_FarClipPlane = 2000.0f;
  settings.m_LODScalar = 0.4f;
  // The scale runs linearly from the LOD scalar at detail 0 to 1 at full detail: 0.4 + 0.5 * 0.6 =
  // 0.7.
  const struct {
    float detail;
    float scale;
  } cases[] = {{0.0f, 0.4f}, {0.5f, 0.7f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    // The detail has to be set before Apply, which works the scale into the stored distances.
    m_Settings.GetData().m_TerrainDetail = c.detail;
    CFogState fog;
    EXPECT_EQ(fog.m_Enabled, 0) << "off until applied";
    fog.Apply(settings);
    EXPECT_EQ(fog.m_Enabled, 1);
    EXPECT_FLOAT_EQ(fog.m_VisibilityDistance, 1000.0f * c.scale) << c.detail;
    EXPECT_FLOAT_EQ(fog.m_InverseVisibility, 1.0f / (1000.0f * c.scale)) << c.detail;
    EXPECT_FLOAT_EQ(fog.m_FarClip, 2000.0f * c.scale) << c.detail;
  }
  CFogState fog;
  // A negative distance is replaced by 100000 for the visibility, which keeps its inverse positive
  // and finite.
  fog.SetVisibilityDistance(-3.0f, true);
  EXPECT_FLOAT_EQ(fog.m_VisibilityDistance, 100000.0f);
  EXPECT_FLOAT_EQ(fog.m_InverseVisibility, 1e-5f);
  EXPECT_FLOAT_EQ(fog.m_FarClip, -3.0f) << "the far clip takes the distance as given";
}

TEST_F(FogTest, TheFogFactorGrowsWithDepthAndTheLayerAndNeverDropsBelowTheCameraOffset) {
  CFogSettings settings;
  settings.m_ConstantFog = 0;
  settings.m_ZeroVisibilityDistance = 100.0f;
  settings.m_FogStartElevation = 0.0f;
  settings.m_FogEndElevation = 20.0f;
  settings.m_OffsetCoefficient = 0.3f;
  CFogState fog;
  EXPECT_FLOAT_EQ(fog.GetFogFactor(C3DVector(50, 0, 0)), 1.0f) << "inactive";
  fog.Apply(settings);
  fog.UpdateForCamera(CameraAt(C3DVector(0, 0, 40)));  // above the layer: no offset
  // The factor is 1 for a clear point and 0 for a fully fogged one. At x 50, z 10 the depth share
  // is 50 / 100 and the layer share (20 - 10) / 20, so the factor is 1 - 0.5 * 0.5 = 0.75. Both
  // shares are clamped, as the last row shows.
  const struct {
    C3DVector point;
    float factor;
  } above[] = {
      {{-30, 0, 0}, 1.0f},   // behind the camera
      {{50, 0, 0}, 0.5f},    // half the distance, at the bottom of the layer
      {{50, 0, 10}, 0.75f},  // halfway up the layer
      {{50, 9, 25}, 1.0f},   // above the layer
      {{300, 0, -5}, 0.0f},  // beyond the zero-visibility depth
  };
  for (const auto& c : above) EXPECT_FLOAT_EQ(fog.GetFogFactor(c.point), c.factor) << c.point.x;
  fog.UpdateForCamera(CameraAt(C3DVector(0, 0, 10)));  // halfway in: offset 0.15
  // A point behind the camera has no depth fog, but the offset still takes its 0.15.
  EXPECT_FLOAT_EQ(fog.GetFogFactor(C3DVector(-30, 0, 0)), 0.85f);
  // The offset is a minimum and not a further term: depth fog of 0.5 already exceeds 0.15, and
  // adding the two would give 0.35.
  EXPECT_FLOAT_EQ(fog.GetFogFactor(C3DVector(50, 0, 0)), 0.5f);
}

}  // namespace
