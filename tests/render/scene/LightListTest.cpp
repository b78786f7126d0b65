// The light list: the order that realises the priority group, gathering by
// box, mask and priority, evaluation in world space and in an object's own
// frame, and the lights' registration in the spatial hierarchy.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/scene/AmbientLight.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "tests/support/ScriptedOccluders.h"

namespace {

// Fills light lists with small hand-made lights and compares what comes back by pointer or by
// summed colour. Adding a light hands it to the list and fixes its place in the records; gathering
// then picks the active ones by box, flag mask and priority group. Lighting is read from the
// active lights, so a test gathers first, computes weights at the point next, and sums last.
// Moving the active lights into an object's frame comes after the world sum it is compared with.
// The last tests watch a scripted hierarchy to see lights enter and leave it.
const float kGrey[3] = {0.5f, 0.5f, 0.5f};

// An ambient light over the box with the flags and priority; the list takes
// it.
CLight* AddAmbient(CLightList& list, uint32_t flags, float priority,
                   const CBox& box = CBox(C3DVector(-10, -10, -10), C3DVector(10, 10, 10))) {
  auto light = std::make_unique<CAmbientLight>();
  light->SetUp(kGrey, box, flags, priority);
  // Taken before the move, which empties the unique_ptr. The returned pointer doesn't own the
  // light and is good only until the list clears.
  CLight* kept = light.get();
  list.AddLight(std::move(light));
  return kept;
}

// Gathers afresh and copies the result, so a later gather on the same list doesn't disturb the
// returned vector.
std::vector<CLight*> Gathered(CLightList& list, const CBox& box, uint32_t mask) {
  list.GatherLightsAt(box, mask);
  std::vector<CLight*> out;
  for (const CLightRecord* record : list.GetActive()) out.push_back(record->m_pLight);
  return out;
}

// Lists the stored records, gathered or not, to show the order that adding gave them.
std::vector<CLight*> InOrder(const CLightList& list) {
  std::vector<CLight*> out;
  for (const CLightRecord& record : list.GetRecords()) out.push_back(record.m_pLight);
  return out;
}

// A box of zero size, in effect a point. It lies inside the default box of AddAmbient.
const CBox kOrigin(C3DVector(0, 0, 0), C3DVector(0, 0, 0));
constexpr uint32_t kGrouped = kLightFlagLights | kLightFlagPriorityGroup;

TEST(LightList, OnlyTheHighestPriorityOfTheGroupIsGatheredWhicheverCameFirst) {
  const struct {
    const char* what;
    float first, second;
    std::vector<int> gathered;  // indexes in the order of adding
  } cases[] = {
      {"1 then 3", 1.0f, 3.0f, {1}},
      {"3 then 1", 3.0f, 1.0f, {0}},
      {"3 and 3", 3.0f, 3.0f, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLightList list;
    CLight* added[2] = {AddAmbient(list, kGrouped, c.first), AddAmbient(list, kGrouped, c.second)};
    // Outside the group priority means nothing here. This light's 9 neither shuts out the grouped
    // lights nor moves it ahead of them, so it is expected last in each case.
    CLight* ungrouped = AddAmbient(list, kLightFlagLights, 9.0f);
    std::vector<CLight*> expected;
    for (int i : c.gathered) expected.push_back(added[i]);
    expected.push_back(ungrouped);
    EXPECT_EQ(Gathered(list, kOrigin, 0), expected);
  }
  // A grouped light out of reach does not hold back a lower one in reach.
  CLightList list;
  // The box starts at 50 on each axis and can't touch the origin. Were the highest priority chosen
  // before the box test, nothing would be gathered.
  AddAmbient(list, kGrouped, 5.0f, CBox(C3DVector(50, 50, 50), C3DVector(60, 60, 60)));
  CLight* low = AddAmbient(list, kGrouped, 1.0f);
  EXPECT_EQ(Gathered(list, kOrigin, 0), std::vector<CLight*>{low});
}

TEST(LightList, AGroupedLightGoesBeforeTheFirstLightOfLowerPriority) {
  CLightList list;
  CLight* plain = AddAmbient(list, kLightFlagLights, 0.0f);
  CLight* five = AddAmbient(list, kGrouped, 5.0f);
  CLight* later = AddAmbient(list, kLightFlagLights, 7.0f);
  CLight* seven = AddAmbient(list, kGrouped, 7.0f);
  CLight* otherFive = AddAmbient(list, kGrouped, 5.0f);
  // Step by step: five goes before plain, later is appended despite its 7, seven goes before five,
  // and otherFive passes its equal and stops before plain. A group member is thus placed by
  // priority, while an ungrouped light goes to the end.
  EXPECT_EQ(InOrder(list), (std::vector<CLight*>{seven, five, otherFive, plain, later}));
}

TEST(LightList, GatheringTakesTouchingBoxesAndEveryBitOfTheMask) {
  CLightList list;
  CLight* lit = AddAmbient(list, kLightFlagLights, 0.0f);
  CLight* casting = AddAmbient(list, kLightFlagLights | kLightFlagShadows, 0.0f);
  CLight* beyond = AddAmbient(list, kLightFlagLights, 0.0f, CBox(C3DVector(20, 0, 0), C3DVector(30, 1, 1)));
  // A light passes when its flags contain the whole mask, so mask 0 passes any flags. The box from
  // x = 10 to 20 meets the default lights at one end and the far light at the other, and equal
  // bounds count as contact. The last case must come back empty after fuller ones, so gathering
  // also has to discard the previous result.
  const struct {
    const char* what;
    CBox box;
    uint32_t mask;
    std::vector<CLight*> gathered;
  } cases[] = {
      {"every light", kOrigin, 0, {lit, casting}},
      {"mask 0x05 skips flags 0x01", kOrigin, 0x05, {casting}},
      {"a box touching one face",
       CBox(C3DVector(10, 0, 0), C3DVector(20, 0, 0)),
       0x01,
       {lit, casting, beyond}},
      {"just apart", CBox(C3DVector(10.01f, 0, 0), C3DVector(19.99f, 0, 0)), 0x01, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Gathered(list, c.box, c.mask), c.gathered) << c.what;
}

TEST(LightList, GatheringResetsTheWeightsOfWhatItGathersOnly) {
  CLightList list;
  CLight* near = AddAmbient(list, kLightFlagLights, 0.0f);
  CLight* far = AddAmbient(list, kLightFlagLights, 0.0f, CBox(C3DVector(20, 0, 0), C3DVector(30, 1, 1)));
  // A value other than 1 on both lights makes the reset visible. The light out of reach keeps its
  // 0.25, so a weight is only meaningful for lights in the current gather.
  near->m_Weight = far->m_Weight = 0.25f;
  Gathered(list, kOrigin, 0);
  EXPECT_EQ(near->m_Weight, 1.0f);
  EXPECT_EQ(far->m_Weight, 0.25f);
}

TEST(LightList, LightingSumsTheActiveLightsAndNothingIsBlack) {
  CLightList list;
  // Starts white so that a black answer proves the sum overwrites its output even with no active
  // lights.
  C3DVector out(1, 1, 1);
  const C3DVector up(0, 0, 1), point(0, 0, 0);
  EXPECT_EQ(list.ComputeLighting(out, &up, &point).x, 0.0f) << "an empty list";
  AddAmbient(list, kLightFlagLights, 0.0f);
  auto lamp = std::make_unique<CPointLight>();
  const float white[3] = {1, 1, 1};
  lamp->SetUp(white, C3DVector(0, 0, 4), kLightFlagLights | kLightFlagExplicitRange, 8.0f, 0.0f, 4);
  list.AddLight(std::move(lamp));
  // This box ends at z = -50, below both the ambient box, which ends at -10, and the reach of the
  // lamp, 4 - 8 = -4.
  list.GatherLightsAt(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, -50)), 0);
  EXPECT_EQ(list.ComputeLighting(out, &up, &point).y, 0.0f) << "nothing gathered there";
  list.GatherLightsAt(kOrigin, 0);
  // Gathering has just set the weights to 1, so without this step the lamp would shine at full
  // strength. It hangs 4 units away with a range of 8, giving 0.5 on a normal that faces it, and
  // the ambient grey adds the other 0.5.
  list.ComputeWeightsAt(&point, false, 0x400);
  EXPECT_FLOAT_EQ(list.ComputeLighting(out, &up, &point).z, 0.5f + 0.5f) << "ambient and the lamp half way";
}

TEST(LightList, TheLocalSumMatchesTheWorldSumInTheObjectsFrame) {
  CLightList list;
  auto beam = std::make_unique<CDirectionalLight>();
  COrientation slanted;
  slanted.SetIdentity();
  slanted.LookAt(C3DVector(1, 0.5f, -1), true);
  // Pulled back 100 units against its own direction, so the beam starts well behind the points
  // being lit.
  slanted.position = slanted.rows[0] * -100.0f;
  const float white[3] = {1, 1, 1};
  beam->SetUp(white, slanted, kLightFlagLights, 0, 0, 0, 0);
  list.AddLight(std::move(beam));
  auto lamp = std::make_unique<CPointLight>();
  // Falloff mode 2 weighs the exact distance, which the frame keeps.
  lamp->SetUp(white, C3DVector(3, 1, 2), kLightFlagLights | kLightFlagExplicitRange, 20.0f, 20.0f, 2);
  list.AddLight(std::move(lamp));

  COrientation frame;
  frame.SetIdentity();
  frame.RotateZ(0.7f);
  frame.RotateX(0.3f);
  frame.position.Set(2, -1, 0.5f);
  // The normal has unit length, since 0.36 + 0.64 = 1. The frame only turns and shifts, so
  // distances and angles are the same on both sides and the two sums can agree.
  const C3DVector localPoint(0.5f, 0.25f, -1), localNormal(0, 0.6f, 0.8f);
  const C3DVector worldPoint = frame.TransformPoint(localPoint),
                  worldNormal = frame.RotateVector(localNormal);
  list.GatherLightsAt(CBox(worldPoint, worldPoint), kLightFlagLights);
  ASSERT_EQ(list.GetActive().size(), 2u);
  list.ComputeWeightsAt(&worldPoint, false, 0x400);
  C3DVector world, local;
  list.ComputeLighting(world, &worldNormal, &worldPoint);
  // Changes the active lights in place, so the world sum has to be taken before this call. The
  // weights found at the world point carry over and aren't computed again for the local sum.
  list.TransformToLocal(frame);
  list.SumLightingAt(local, &localNormal, &localPoint);
  // Guards against two black results agreeing with each other.
  EXPECT_GT(world.x, 0.1f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(local[i], world[i], 1e-5f) << i;
}

TEST(LightList, ActivatedRecordsJoinTheActiveLights) {
  CLightList list;
  CLight* ambient = AddAmbient(list, kLightFlagLights, 0.0f);
  CAmbientLight own;
  own.SetUp(kGrey, CBox(), kLightFlagLights, 0.0f);
  std::vector<CLightRecord> records{{&own, COrientation()}};
  list.GatherLightsAt(kOrigin, 0);
  // Has to follow the gather, which would otherwise drop the added records. The active list then
  // points straight at the caller's vector, as the last check shows, so that vector and its light
  // must stay alive and in place while the list uses them.
  list.ActivateRecords(records);
  ASSERT_EQ(list.GetActive().size(), 2u);
  EXPECT_EQ(list.GetActive()[0]->m_pLight, ambient);
  EXPECT_EQ(list.GetActive()[1], &records[0]);
}

TEST(LightList, AddingScalesTheColourRaisesTheGenerationAndRegistersTheLight) {
  vntest::ScriptedOccluders occluders;
  CLightList list(&occluders);
  // Set before any light is added, because the scale is applied on adding. Grey 0.5 becomes 1.0,
  // 0.5 and 0.0, the middle channel keeping its default scale.
  list.m_ColorScale[0] = 2.0f;
  list.m_ColorScale[2] = 0.0f;
  // The counter is shared by the whole program, so only the difference is compared: one step for
  // each light added.
  const uint32_t before = GetLightListGeneration();
  CLight* dynamic = AddAmbient(list, kLightFlagLights, 0.0f);
  // The lightmapped flag is what makes the list register this light as static.
  CLight* still = AddAmbient(list, kLightFlagLights | kLightFlagLightmapped, 0.0f);
  EXPECT_EQ(GetLightListGeneration(), before + 2);
  EXPECT_FLOAT_EQ(dynamic->m_Color[0], 1.0f);
  EXPECT_FLOAT_EQ(dynamic->m_Color[1], 0.5f);
  EXPECT_FLOAT_EQ(dynamic->m_Color[2], 0.0f);
  ASSERT_EQ(occluders.m_Added.size(), 2u);
  EXPECT_EQ(occluders.m_Added[0].object, dynamic);
  EXPECT_TRUE(occluders.m_Added[0].dynamic);
  EXPECT_EQ(occluders.m_Added[1].object, still);
  EXPECT_FALSE(occluders.m_Added[1].dynamic) << "a static light";
  list.Clear();
  EXPECT_EQ(list.GetNumLights(), 0u);
  EXPECT_TRUE(list.GetActive().empty());
  EXPECT_EQ(occluders.m_Removed.size(), 2u) << "each light leaves the hierarchy as it dies";
}

TEST(LightList, ClearingTakesTheLightsOutOfTheListsHierarchyWhenAnotherWasTheGlobalOne) {
  // A second hierarchy made and gone leaves no global one: the lights must
  // still leave the hierarchy the list put them in, or it keeps freed lights.
  vntest::ScriptedOccluders occluders;
  CLightList list(&occluders);
  CLight* first = AddAmbient(list, kLightFlagLights, 0.0f);
  CLight* second = AddAmbient(list, kLightFlagLights, 0.0f);
  { vntest::ScriptedOccluders passing; }
  // Confirms the situation under test: if a global hierarchy were still set, the removals below
  // could succeed through it and prove nothing.
  ASSERT_EQ(g_SpacialHeirarchy, nullptr);
  list.Clear();
  ASSERT_EQ(occluders.m_Removed.size(), 2u);
  // The lights are gone by now; their pointers are compared and never followed.
  EXPECT_EQ(occluders.m_Removed[0], first);
  EXPECT_EQ(occluders.m_Removed[1], second);
}

}  // namespace
