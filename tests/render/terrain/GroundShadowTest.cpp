/*
 * Checks how a ground shadow is cast, from the light to the colour drawn. A light and an object
 * position yield a cast direction, the direction yields a shear that slides points along the
 * ground by their height, and a flattening step applies the same idea to a placed object's matrix.
 * Lights too level, rising or without direction are refused by a false return.
 */
#include <gtest/gtest.h>

#include "render/device/Light.h"
#include "render/terrain/GroundShadow.h"
#include "tests/support/PlainLight.h"

namespace {
void ExpectNear(const C3DVector& a, const C3DVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}
}  // namespace

TEST(GroundShadowTest, ShearMovesPointsAlongTheLightByTheirHeight) {
  struct Case {
    const char* what;
    C3DVector d;
    bool falls;
    C3DVector point, expected;
  } cases[] = {
      {"45 degrees", {1, 0, -1}, true, {0, 0, 2}, {2, 0, 2}},
      {"steep, sideways in y", {0, -1, -2}, true, {1, 1, 4}, {1, -1, 4}},
      {"straight down", {0, 0, -1}, true, {3, 4, 5}, {3, 4, 5}},
      {"nearly flat", {1, 0, -0.005f}, false, {0, 0, 2}, {0, 0, 2}},
      {"exactly at the limit", {1, 0, -0.01f}, false, {0, 0, 2}, {0, 0, 2}},
      {"upward", {1, 0, 1}, false, {0, 0, 2}, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    COrientation shear;
    shear.rows[0].Set(7, 7, 7);  // stale content must not survive
    shear.position.Set(1, 2, 3);
    // The shift is height times d.xy over -d.z: point (1, 1, 4) under (0, -1, -2) moves y by 4 *
    // -1 / 2, from 1 to -1. A refused direction must still leave the identity, which the checks
    // below rely on.
    EXPECT_EQ(MakeShadowShear(shear, c.d), c.falls) << c.what;
    ExpectNear(shear.TransformPoint(c.point), c.expected, c.what);
    ExpectNear(shear.rows[0], C3DVector(1, 0, 0), c.what);
    ExpectNear(shear.position, C3DVector(0, 0, 0), c.what);
  }
}

TEST(GroundShadowTest, FlattenedObjectLandsOnItsOwnPlane) {
  COrientation object;
  object.rows[0].Set(0, 1, 0);
  object.rows[1].Set(0, 0, 1);
  object.rows[2].Set(1, 0, 0);
  object.position.Set(10, 20, 5);
  COrientation flat = object;
  // Local y maps to world z here, so heights must be measured in world space from the object's own
  // z of 5, not from zero.
  ASSERT_TRUE(FlattenAlongLight(flat, C3DVector(2, 0, -1)));
  // A point one unit above the origin (local y is up here) moves two along x.
  ExpectNear(flat.TransformPoint(C3DVector(0, 1, 0)), C3DVector(12, 20, 5), "raised point");
  ExpectNear(flat.TransformPoint(C3DVector(0, 0, 3)), C3DVector(13, 20, 5), "point along x");
  ExpectNear(flat.position, object.position, "origin");
  // On refusal the matrix keeps its old rotation instead of becoming the identity.
  COrientation untouched = object;
  EXPECT_FALSE(FlattenAlongLight(untouched, C3DVector(1, 0, 0)));
  ExpectNear(untouched.rows[1], object.rows[1], "level light");
}

TEST(GroundShadowTest, DirectionColourAndIntensityOfTheLight) {
  vntest::PlainLight sun;
  sun.m_Type = kLightDirectional;
  // A directional light shines along its first row, so the object position passed below has no
  // effect on the result.
  sun.m_World.rows[0].Set(0, 0, -1);
  C3DVector d;
  ASSERT_TRUE(GetShadowCastDirection(sun, C3DVector(5, 5, 5), d));
  COrientation shear;
  ASSERT_TRUE(MakeShadowShear(shear, d));
  ExpectNear(shear.TransformPoint(C3DVector(1, 2, 3)), C3DVector(1, 2, 3), "top-down silhouette");

  vntest::PlainLight lamp;
  lamp.m_Type = kLightPoint;
  lamp.m_World.position.Set(0, 0, 10);
  ASSERT_TRUE(GetShadowCastDirection(lamp, C3DVector(4, 0, 10), d));
  // The direction is (4, 0, 0); with no downward part the shear has nothing to divide by.
  EXPECT_FALSE(MakeShadowShear(shear, d)) << "a lamp level with the object casts nothing";
  ASSERT_TRUE(GetShadowCastDirection(lamp, C3DVector(4, 0, 6), d));
  ExpectNear(d, C3DVector(4, 0, -4), "lamp to object");
  vntest::PlainLight ambient;
  ambient.m_Type = kLightAmbient;
  EXPECT_FALSE(GetShadowCastDirection(ambient, C3DVector(), d));

  EXPECT_FLOAT_EQ(GetRecordedShadowIntensity(nullptr), 0.5f);
  const float recorded = 0.8f;
  EXPECT_FLOAT_EQ(GetRecordedShadowIntensity(&recorded), 0.8f);
  const float grey[3] = {0.5f, 1.0f, 0.25f};
  // Channels are scaled by the intensity and truncated: 0.5 * 0.5 * 255 = 63.75 gives 0x3F. Alpha
  // stays full.
  EXPECT_EQ(MakeGroundShadowColour(grey, 0.5f), 0xFF3F7F1Fu);
  const float bright[3] = {4.0f, -1.0f, 1.0f};
  // Channels are clamped, so 4.0 becomes 0xFF and -1.0 becomes 0 instead of spilling into
  // neighbouring bytes.
  EXPECT_EQ(MakeGroundShadowColour(bright, 1.0f), 0xFFFF00FFu);
}
