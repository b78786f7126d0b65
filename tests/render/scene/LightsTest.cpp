// The four kinds of light: their set-up from the light data, how strongly
// they reach a point (with shadow rays through translucent and opaque hits)
// and the colour they give a surface, and the lights a level gets when it
// brings none.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/scene/AmbientLight.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/SceneLight.h"
#include "render/scene/SpotLight.h"
#include "tests/support/ScriptedOccluders.h"

namespace {

// Radians in one degree, so 60 * kDegree is about 1.0472.
constexpr float kDegree = 0.017453292f;

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

// Lights set up with this sit at the origin and shine along +x, which is why the beam and cone
// test points are laid out along x.
COrientation Identity() {
  COrientation o;
  o.SetIdentity();
  return o;
}

// The light stands at the origin, so a test point's length is also its distance from the light.
std::unique_ptr<CPointLight> Point(const float colour[3], uint32_t flags, float range, float nearRadius,
                                   uint32_t mode = 0) {
  auto light = std::make_unique<CPointLight>();
  light->SetUp(colour, C3DVector(0, 0, 0), flags, range, nearRadius, mode);
  return light;
}

// Refreshes the world placement first because ComputeWeight is handed m_World. The call also
// stores its result in the light's m_Weight, which a later GetContribution uses. The closing 0x400
// is the filter the shadow rays are expected to carry.
float WeightAt(CLight& light, const C3DVector& point, CSpacialHeirarchy* occluders = nullptr,
               bool highQuality = false) {
  light.RefreshWorld();
  return light.ComputeWeight(point, occluders, &light.m_World, highQuality, 0x400);
}

// Does not evaluate the weight: the light's m_Weight counts as it stands, so tests set it by hand
// or rely on the 1.0 left by the set-up. The output starts at 9 so that a black result has to come
// from the call and not from a cleared vector.
C3DVector ContributionAt(CLight& light, const C3DVector& normal, const C3DVector& point) {
  C3DVector out(9, 9, 9);
  light.RefreshWorld();
  return light.GetContribution(out, &normal, &point, &light.m_World);
}

TEST(Lights, APointLightWithoutExplicitRangeReachesTenTimesItsBrightestChannelAtFullWeight) {
  const float colour[3] = {0.5f, 0.2f, 0.1f};
  auto light = Point(colour, kLightFlagLights, 100.0f, 1.0f);
  // Ten times the brightest channel, 10 * 0.5 = 5. Without the explicit-range flag the passed
  // range of 100 and near radius of 1 have no effect, and near equals far, so there is no falloff
  // zone.
  EXPECT_FLOAT_EQ(light->m_FarRadius, 5.0f);
  EXPECT_FLOAT_EQ(light->m_NearRadius, 5.0f);
  EXPECT_FLOAT_EQ(light->m_Bounds.max.x, 5.0f);
  const struct {
    float distance, weight;
  } cases[] = {{0.0f, 1.0f}, {4.0f, 1.0f}, {5.0f, 1.0f}, {5.01f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(WeightAt(*light, C3DVector(0, c.distance, 0)), c.weight) << c.distance;
  // The last case, at 5.01, lies outside the reach, so the stored weight is 0.
  EXPECT_EQ(light->m_Weight, 0.0f) << "the last evaluation is kept";
}

TEST(Lights, AnExplicitRangeFallsLinearlyFromTheNearToTheFarRadius) {
  // Between the radii the weight is (far - distance) / (far - near); at distance 3 that is (5 - 3)
  // / (5 - 1) = 0.5.
  auto light = Point(kWhite, kLightFlagLights | kLightFlagExplicitRange, 5.0f, 1.0f);
  const struct {
    float distance, weight;
  } cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {3.0f, 0.5f}, {5.0f, 0.0f}, {6.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(WeightAt(*light, C3DVector(c.distance, 0, 0)), c.weight, 1e-6f);
  // Not above zero: the colour's own reach instead.
  EXPECT_FLOAT_EQ(Point(kWhite, kLightFlagLights | kLightFlagExplicitRange, 0.0f, 1.0f)->m_FarRadius, 10.0f);
}

TEST(Lights, ASpotConeIsHeldTo179DegreesAndAnInnerAngleBeyondItMeansNoConeFalloff) {
  auto spot = std::make_unique<CSpotLight>();
  // The angles are full cone angles in degrees, outer before inner, and are stored as half angles
  // in radians. The outer 200 is cut to 179, and the inner 250 is brought down to the same half
  // angle.
  spot->SetUp(kWhite, Identity(), 100.0f, 100.0f, 200.0f, 250.0f, 4, kLightFlagLights);
  EXPECT_FLOAT_EQ(spot->m_OuterHalfAngle, 179.0f * 0.0087266462f);
  EXPECT_FLOAT_EQ(spot->m_InnerHalfAngle, spot->m_OuterHalfAngle);
  const float edge = spot->m_OuterHalfAngle;
  // With equal half angles the cone has a hard edge: full weight just inside it and none just
  // outside, with no values between.
  const struct { float angle, weight; } cases[] = {{0.0f, 1.0f}, {edge - 0.01f, 1.0f}, {edge + 0.001f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(WeightAt(*spot, C3DVector(std::cos(c.angle), std::sin(c.angle), 0) * 10.0f), c.weight)
        << c.angle;

  // A 60-degree cone with a 20-degree core: the falloff runs between the
  // half angles, then the fast length brings the range in.
  spot->SetUp(kWhite, Identity(), 10.0f, 10.0f, 60.0f, 20.0f, 4, kLightFlagLights);
  // The half angles are 30 and 10 degrees and the falloff is linear in the angle, so 20 degrees
  // off the axis gives (30 - 20) / (30 - 10) = 0.5.
  EXPECT_NEAR(WeightAt(*spot, C3DVector(std::cos(20 * kDegree), std::sin(20 * kDegree), 0)), 0.5f, 1e-4f);
  // This point and the next lie less than 9 degrees off the axis, inside the 10-degree core, so
  // only the range decides. The exact length here is about 9.60, but the fast length comes to the
  // far radius of 10, which still counts as inside.
  EXPECT_EQ(WeightAt(*spot, C3DVector(9.5f, 1.0f, 1.0f)), 1.0f) << "fast length 10";
  EXPECT_EQ(WeightAt(*spot, C3DVector(9.5f, 1.1f, 1.0f)), 0.0f) << "fast length above 10, though 9.62 away";
  EXPECT_EQ(WeightAt(*spot, C3DVector(0, 0, 0)), 1.0f) << "at the apex the axis counts as the way";

  // Between the near and the far radius the range falls off by the fast
  // length too: off the axis it answers as the axis point of that length.
  spot->SetUp(kWhite, Identity(), 10.0f, 4.0f, 90.0f, 80.0f, 4, kLightFlagLights);
  const C3DVector off(6.0f, 2.0f, 2.0f);
  const float fast = WeightAt(*spot, C3DVector(FastLength(off), 0, 0));
  // The exact length is about 6.63, which would give a weight of (10 - 6.63) / (10 - 4), about
  // 0.56.
  const float exact = WeightAt(*spot, C3DVector(off.Length(), 0, 0));
  ASSERT_GT(std::fabs(fast - exact), 0.02f) << "the point tells the two lengths apart";
  EXPECT_NEAR(WeightAt(*spot, off), fast, 1e-5f);
}

TEST(Lights, ADirectionalBeamReachesAlongItsAxisWithinItsRadiusAndFades) {
  auto beam = std::make_unique<CDirectionalLight>();
  // The four numbers are length, start of the length fade, radius and start of the radius fade. A
  // point 75 along gets (100 - 75) / (100 - 50) = 0.5, and one 8 off the axis gets (10 - 8) / (10
  // - 6) = 0.5.
  beam->SetUp(kWhite, Identity(), kLightFlagLights | kLightFlagExplicitRange, 100.0f, 50.0f, 10.0f, 6.0f);
  const struct {
    const char* what;
    C3DVector point;
    float weight;
  } cases[] = {
      {"behind its origin plane", C3DVector(-0.01f, 0, 0), 0.0f},
      {"on the axis", C3DVector(10, 0, 0), 1.0f},
      {"half way through the radius fade", C3DVector(10, 8, 0), 0.5f},
      {"outside the radius", C3DVector(10, 0, 10.5f), 0.0f},
      {"half way through the length fade", C3DVector(75, 0, 0), 0.5f},
      {"beyond the length", C3DVector(101, 0, 0), 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(WeightAt(*beam, c.point), c.weight, 1e-5f) << c.what;
  // Without explicit range everything is 8000.
  beam->SetUp(kWhite, Identity(), kLightFlagLights, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(beam->m_Length, 8000.0f);
  EXPECT_EQ(beam->m_RadiusFadeStart, 8000.0f);
  // 7000 along is within the length, so it is the 8001 off the axis that rules this point out. The
  // next point, at 7999, has full weight because the fade starts only at the radius itself.
  EXPECT_EQ(WeightAt(*beam, C3DVector(7000, 8001, 0)), 0.0f);
  EXPECT_EQ(WeightAt(*beam, C3DVector(7000, 0, 7999)), 1.0f);
}

TEST(Lights, AnAmbientBoxCountsItsFacesAndEitherOrderOfItsBounds) {
  CAmbientLight ambient;
  ambient.SetUp(kWhite, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)), kLightFlagLights, 2.0f);
  EXPECT_EQ(ambient.m_Priority, 2.0f);
  // This point lies on an edge of the box, on two faces at once.
  EXPECT_EQ(WeightAt(ambient, C3DVector(1, 0, -1)), 1.0f);
  EXPECT_EQ(WeightAt(ambient, C3DVector(1.001f, 0, 0)), 0.0f);
  // The same box with its corners given the other way round; a plain min-max comparison would find
  // nothing inside it.
  ambient.SetUp(kWhite, CBox(C3DVector(1, 1, 1), C3DVector(-1, -1, -1)), kLightFlagLights, 0.0f);
  EXPECT_EQ(WeightAt(ambient, C3DVector(0.5f, 0, 0)), 1.0f);
}

TEST(Lights, ShadowRaysPassTranslucentHitsUpToTheirAttemptLimit) {
  // Each translucent hit multiplies the weight by (255 - opacity) / 255, so 128 lets through about
  // 0.498 and three such hits about 0.124. The limit is two rays normally and four in high
  // quality. If the last permitted ray still hits something, the weight is 0, whatever light was
  // left; an opaque hit ends the tracing at once.
  const struct {
    const char* what;
    std::vector<uint8_t> hits;
    bool highQuality;
    float weight;
    size_t rays;
  } cases[] = {
      {"nothing in the way", {}, false, 1.0f, 1},
      {"one opaque hit", {255}, true, 0.0f, 1},
      {"one translucent hit", {128}, false, 127.0f / 255.0f, 2},
      {"two translucent hits reach the limit", {128, 128}, false, 0.0f, 2},
      {"three translucent hits in high quality", {128, 128, 128}, true, std::pow(127.0f / 255.0f, 3.0f), 4},
      {"four translucent hits in high quality", {128, 128, 128, 128}, true, 0.0f, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vntest::ScriptedOccluders occluders;
    occluders.m_Opacities = c.hits;
    // The near radius of 50 gives full weight at distance 10, so any loss comes from the shadow
    // rays alone.
    auto light = Point(kWhite, kLightFlagLights | kLightFlagShadows | kLightFlagExplicitRange, 50.0f, 50.0f);
    EXPECT_NEAR(WeightAt(*light, C3DVector(0, 0, -10), &occluders, c.highQuality), c.weight, 1e-6f);
    ASSERT_EQ(occluders.m_Rays.size(), c.rays);
    // The first ray leaves the point 0.005 towards the light and ends there.
    EXPECT_NEAR(occluders.m_Rays[0].start.z, -9.995f, 1e-5f);
    EXPECT_EQ(occluders.m_Rays[0].end.z, 0.0f);
    // High quality also sets the 0x20 bit in the ray flags, besides raising the limit on rays.
    EXPECT_EQ(occluders.m_Rays[0].flags, c.highQuality ? 0x2821u : 0x2801u);
    EXPECT_EQ(occluders.m_Rays[0].filter, 0x400u);
    // Each later ray starts 0.005 past the hit before it (the scripted hit
    // lies a tenth of the way along its ray) and still ends at the light.
    for (size_t i = 1; i < occluders.m_Rays.size(); ++i) {
      const auto& before = occluders.m_Rays[i - 1];
      // For the second ray: the first runs from -9.995 to 0, its hit is at -8.9955, and the next
      // start is -8.9905.
      const float hit = before.start.z + (before.end.z - before.start.z) * 0.1f;
      EXPECT_NEAR(occluders.m_Rays[i].start.z, hit + 0.005f, 1e-5f) << "ray " << i;
      EXPECT_EQ(occluders.m_Rays[i].end.z, 0.0f) << "ray " << i;
    }
  }
  // A light that casts no shadows traces nothing.
  vntest::ScriptedOccluders occluders;
  occluders.m_Opacities = {255};
  // Without the explicit-range flag the two 50s are ignored and white reaches 10, so the point at
  // distance 10 is just within the reach.
  auto light = Point(kWhite, kLightFlagLights, 50.0f, 50.0f);
  EXPECT_EQ(WeightAt(*light, C3DVector(0, 0, -10), &occluders), 1.0f);
  EXPECT_TRUE(occluders.m_Rays.empty());
}

TEST(Lights, TheDirectionalAndSpotShadowRaysRunTowardsTheirLight) {
  vntest::ScriptedOccluders occluders;
  CDirectionalLight beam;
  // The lighting flag is left out on purpose of the case: weights and shadow rays are worked out
  // without it, and only the contribution depends on it.
  beam.SetUp(kWhite, Identity(), kLightFlagShadows | kLightFlagExplicitRange, 100, 100, 10, 10);
  WeightAt(beam, C3DVector(20, 3, 0), &occluders);
  ASSERT_EQ(occluders.m_Rays.size(), 1u);
  EXPECT_NEAR(occluders.m_Rays[0].start.x, 19.995f, 1e-5f);
  EXPECT_EQ(occluders.m_Rays[0].end.x, 0.0f) << "the light's plane";
  // The ray runs parallel to the beam's axis and keeps its y of 3, where a ray towards the light's
  // position would end at y = 0.
  EXPECT_EQ(occluders.m_Rays[0].end.y, 3.0f);

  occluders.m_Opacities = {255};
  CSpotLight spot;
  spot.SetUp(kWhite, Identity(), 50, 50, 90, 90, 0, kLightFlagShadows);
  EXPECT_EQ(WeightAt(spot, C3DVector(10, 0, 0), &occluders), 0.0f);
  EXPECT_NEAR(occluders.m_Rays.back().start.x, 9.995f, 1e-5f);
  EXPECT_EQ(WeightAt(spot, C3DVector(-10, 0, 0), &occluders), 0.0f) << "outside the cone";
  // One ray from the beam and one from the first spot evaluation; the point behind the cone added
  // none.
  EXPECT_EQ(occluders.m_Rays.size(), 2u) << "no ray where the cone already gives nothing";
}

TEST(Lights, PointContributionsWeighAngleAndDistanceByFalloffMode) {
  const float colour[3] = {1.0f, 0.5f, 0.25f};
  // The surface at (0, 0, -2) faces up at the light over it, then tilts by
  // 60 degrees; the light's weight is 0.5.
  const C3DVector point(0, 0, -2), up(0, 0, 1), tilted(std::sin(60 * kDegree), 0, std::cos(60 * kDegree));
  // The surface is 2 away and the weight is 0.5. Mode 1 multiplies by the cosine, 0.5 * 0.5 =
  // 0.25. Mode 2 also divides by the distance, 0.5 / 2 = 0.25 facing up and 0.125 tilted. Mode 3
  // divides by its square, 0.5 / 4 = 0.125. Mode 4 ignores the tilt, and mode 7 behaves like it,
  // even for a normal at right angles to the light.
  const struct {
    uint32_t mode;
    C3DVector normal;
    float factor;
  } cases[] = {
      {0, up, 0.5f},   {1, tilted, 0.25f}, {2, up, 0.25f},    {2, tilted, 0.125f},
      {3, up, 0.125f}, {4, up, 0.5f},      {4, tilted, 0.5f}, {7, C3DVector(1, 0, 0), 0.5f},
  };
  for (const auto& c : cases) {
    auto light = Point(colour, kLightFlagLights | kLightFlagExplicitRange, 10.0f, 10.0f, c.mode);
    // Set by hand because ContributionAt runs no weight evaluation.
    light->m_Weight = 0.5f;
    const C3DVector out = ContributionAt(*light, c.normal, point);
    EXPECT_NEAR(out.x, c.factor, 1e-5f) << c.mode;
    EXPECT_NEAR(out.y, c.factor * 0.5f, 1e-5f) << c.mode;
    EXPECT_NEAR(out.z, c.factor * 0.25f, 1e-5f) << c.mode;
  }
  // Facing away is black in every mode; so is a light that does not
  // illuminate, one of no weight, and a point at the light itself.
  for (uint32_t mode = 0; mode <= 4; ++mode) {
    auto light = Point(colour, kLightFlagLights | kLightFlagExplicitRange, 10.0f, 10.0f, mode);
    EXPECT_EQ(ContributionAt(*light, C3DVector(0, 0, -1), point).x, 0.0f) << mode;
    // A point at the light has no direction to it. Mode 4 is the exception and still gives the
    // full colour, 1.0 times the set-up weight of 1.
    EXPECT_EQ(ContributionAt(*light, up, C3DVector(0, 0, 0)).x, mode == 4 ? 1.0f : 0.0f) << mode;
    light->m_Weight = 0.0f;
    EXPECT_EQ(ContributionAt(*light, up, point).x, 0.0f) << mode;
    // The weight is put back so that only the cleared flags can make the next result black.
    light->m_Weight = 1.0f;
    light->m_LightFlags = 0;
    EXPECT_EQ(ContributionAt(*light, up, point).x, 0.0f) << mode;
  }
}

TEST(Lights, DirectionalAndAmbientContributions) {
  CDirectionalLight beam;
  COrientation down = Identity();
  down.LookAt(C3DVector(0, 0, -1), true);
  // The zero lengths and radii do no harm, as they are replaced by 8000 when the range is not
  // explicit.
  beam.SetUp(kWhite, down, kLightFlagLights, 0, 0, 0, 0);
  beam.m_Weight = 0.5f;
  const C3DVector origin(0, 0, 0);
  EXPECT_NEAR(ContributionAt(beam, C3DVector(0, 0, 1), origin).x, 0.5f, 1e-6f);
  // The normal has unit length and a z of 0.5, so the cosine is 0.5 and the result 0.5 * 0.5 =
  // 0.25.
  EXPECT_NEAR(ContributionAt(beam, C3DVector(0, std::sin(60 * kDegree), 0.5f), origin).x, 0.25f, 1e-6f);
  EXPECT_EQ(ContributionAt(beam, C3DVector(0, 0, -1), origin).x, 0.0f) << "lit from behind";

  CAmbientLight ambient;
  const float grey[3] = {0.4f, 0.4f, 0.4f};
  ambient.SetUp(grey, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)), kLightFlagLights, 0.0f);
  // The result is colour times weight, 0.4 * 0.5 = 0.2, and the last row shows that full weight
  // gives nothing without the lighting flag.
  const struct {
    float weight;
    uint32_t flags;
    float expected;
  } cases[] = {{1.0f, kLightFlagLights, 0.4f},
               {0.5f, kLightFlagLights, 0.2f},
               {0.0f, kLightFlagLights, 0.0f},
               {1.0f, kLightFlagShadows, 0.0f}};
  for (const auto& c : cases) {
    ambient.m_Weight = c.weight;
    ambient.m_LightFlags = c.flags;
    EXPECT_FLOAT_EQ(ContributionAt(ambient, C3DVector(0, 0, -1), origin).x, c.expected) << c.weight;
  }
}

TEST(Lights, LightDataMakesTheLightOfItsKindWithItsFieldsInOrder) {
  LightJointData d;
  d.m_Flags = kLightFlagLights | kLightFlagExplicitRange;
  for (float& c : d.m_Colour) c = 0.5f;
  // Nine floats of axes come first, so index 9 is the x of the position.
  d.m_Orientation[9] = 3.0f;  // the position
  d.m_Range = 20.0f;
  d.m_Near = 4.0f;
  // This field and the next are shared between kinds: length and start of the length fade for a
  // directional light, full outer and inner angles in degrees for a spot.
  d.m_LengthOrOuter = 90.0f;
  d.m_FadeOrInner = 30.0f;
  d.m_FalloffMode = 3;
  d.m_Priority = 6.0f;
  // Elements 3 to 5 are the upper corner of the ambient box.
  for (int i = 0; i < 3; ++i) d.m_Box[3 + i] = 2.0f;

  const struct {
    uint32_t kind;
    const char* name;
  } cases[] = {{0, nullptr},
               {kLightAmbient, "Light_AMBIENT"},
               {kLightDirectional, "Light_DIRECT"},
               {kLightPoint, "Light_POINT"},
               {kLightSpot, "Light_SPOT"},
               {5, nullptr}};
  for (const auto& c : cases) {
    d.m_Kind = c.kind;
    std::unique_ptr<CSceneLight> light = CreateLightByType(d);
    // Kinds 0 and 5 lie just outside the known ones and must give a null pointer.
    ASSERT_EQ(light != nullptr, c.name != nullptr) << c.kind;
    if (!light) continue;
    EXPECT_STREQ(light->GetTypeName(), c.name);
    EXPECT_EQ(light->m_Weight, 1.0f);
    EXPECT_EQ(light->CBoundedObject::GetFlags() & (kBoundedLight | kBoundedLightSetUp),
              kBoundedLight | kBoundedLightSetUp);
  }
  d.m_Kind = kLightAmbient;
  auto ambient = CreateLightByType(d);
  EXPECT_EQ(ambient->m_Priority, 6.0f);
  EXPECT_EQ(ambient->m_Bounds.max.y, 2.0f);
  d.m_Kind = kLightDirectional;
  auto beam = CreateLightByType(d);
  // The cast is unchecked and relies on the kind set just before; the unique_ptr keeps ownership.
  auto* directional = static_cast<CDirectionalLight*>(beam.get());
  EXPECT_EQ(directional->m_Length, 90.0f);
  EXPECT_EQ(directional->m_LengthFadeStart, 30.0f);
  EXPECT_EQ(directional->m_Radius, 20.0f);
  EXPECT_EQ(directional->m_RadiusFadeStart, 4.0f);
  EXPECT_EQ(directional->GetLocalTransform().position.x, 3.0f);
  d.m_Kind = kLightSpot;
  auto cone = CreateLightByType(d);
  auto* spot = static_cast<CSpotLight*>(cone.get());
  EXPECT_EQ(spot->m_FarRadius, 20.0f);
  EXPECT_EQ(spot->m_NearRadius, 4.0f);
  // Half of the 90 degrees in the data, in radians.
  EXPECT_FLOAT_EQ(spot->m_OuterHalfAngle, 45.0f * kDegree);
  EXPECT_FLOAT_EQ(spot->m_InnerHalfAngle, 15.0f * kDegree);
  EXPECT_EQ(spot->m_FalloffMode, 3u);
  d.m_Kind = kLightPoint;
  auto lamp = CreateLightByType(d);
  EXPECT_EQ(static_cast<CPointLight*>(lamp.get())->m_NearRadius, 4.0f);
  EXPECT_EQ(lamp->m_World.position.x, 3.0f);
  // The bounds are in world space: the position's 3 less the far radius of 20.
  EXPECT_EQ(lamp->m_Bounds.min.x, -17.0f);

  // The default point light: grey 10, lighting, reaching 100 at full weight.
  CPointLight fallback;
  EXPECT_EQ(fallback.m_FarRadius, 100.0f);
  EXPECT_EQ(fallback.m_NearRadius, 100.0f);
  EXPECT_EQ(fallback.m_FalloffMode, 2u);
}

TEST(Lights, ALevelWithoutLightsGetsADimAmbientAndASunlitBeam) {
  CLightList list;
  // Halves one channel only, so the checks can tell a scaled colour from an unscaled one.
  list.m_ColorScale[1] = 0.5f;
  CreateLevelLights(list);
  CreateLevelLights(list);
  ASSERT_EQ(list.GetNumLights(), 2u) << "the list is emptied first";
  // The order of the records matters here: the ambient light comes first, the sun second.
  CLight* ambient = list.GetRecords()[0].m_pLight;
  CLight* sun = list.GetRecords()[1].m_pLight;
  EXPECT_EQ(ambient->m_Type, kLightAmbient);
  EXPECT_FLOAT_EQ(ambient->m_Color[1], 0.05f);
  EXPECT_EQ(ambient->m_Bounds.min.z, -10000.0f);
  EXPECT_EQ(sun->m_Type, kLightDirectional);
  EXPECT_EQ(sun->m_LightFlags, 0x45u);
  EXPECT_FLOAT_EQ(sun->m_Color[0], 0.99f);
  // The scale less 0.01, 0.5 - 0.01 = 0.49, and not a product, since 0.99 * 0.5 would be 0.495.
  EXPECT_FLOAT_EQ(sun->m_Color[1], 0.49f);
  EXPECT_NEAR(sun->m_World.position.y, -100.0f, 1e-4f);
  // Row 0 is the axis the beam shines along, here tilted 45 degrees down from +y towards -z.
  EXPECT_NEAR(sun->m_World.rows[0].y, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(sun->m_World.rows[0].z, -std::sqrt(0.5f), 1e-6f);
  // The beam reaches the origin, and points 200 along it no more.
  EXPECT_EQ(WeightAt(*sun, C3DVector(0, 0, 0)), 1.0f);
  // Built from the sun's own position and axis, so the point is on the axis and only the length
  // can exclude it.
  EXPECT_EQ(WeightAt(*sun, sun->m_World.position + sun->m_World.rows[0] * 201.0f), 0.0f);
}

}  // namespace
