// Riding and dropping: shared and replaced carrier pickups, boarding,
// unloading one unit at a time onto a ring, an aircraft hovering over its
// unload point, parachute drops, and the water bomber's planned flight, its
// water along the line and its departure.

#include <gtest/gtest.h>

#include <cmath>

#include "ActionFixture.h"
#include "render/scene/LevelJoints.h"
#include "units/AirDropAction.h"
#include "units/CargoDropAction.h"
#include "units/CargoPickupAction.h"
#include "units/CargoTransitAction.h"
#include "units/CarrierPickupAction.h"
#include "units/CarrierUnloadAction.h"
#include "units/MoveToAction.h"

using namespace vntest;

namespace {

// Plays carrying, parachuting and water bombing through ticks of an ActionFixture. A unit's pickup
// action gives the carrier a matching one that lists who is waiting; boarded units stay in the
// world, hidden and in a transit action, until the carrier's unload action sends them to points on
// a ring. The bomber tests look at the flight plan, a row of points in which GetDropStart and
// GetDropEnd mark the run over the line, and then fly it and compare the water poured with the
// position in the plan. Most tests set an action, keep a pointer to it and watch its state between
// ticks.
CCarrierPickupAction* Pickup(CVNUnit* carrier) {
  return dynamic_cast<CCarrierPickupAction*>(carrier->GetAction());
}

// Points on a face of the box count as inside.
bool Inside(const CBox& box, const C3DVector& p) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box.min[i] || p[i] > box.max[i]) return false;
  }
  return true;
}

bool Visible(CVNUnit* unit) {
  return unit->GetSceneNode()->m_bHidden == 0;
}

TEST(CargoPickup, NearbyMeetingPointsShareOnePickupFartherOnesReplaceIt) {
  const struct {
    float apart;
    bool shared;
  } cases[] = {{0.9f, true}, {1.0f, true}, {1.1f, false}};
  for (const auto& c : cases) {
    ActionFixture f;
    CVNUnit* truck = f.AddUnit(f.Truck(), C3DVector(90, 60, 0));
    CVNUnit* a = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
    CVNUnit* b = f.AddUnit(f.Crew(), C3DVector(42, 40, 0));
    const C3DVector meet(60, 60, 0);
    a->SetActionScript(std::make_unique<CCargoPickupAction>(truck->GetId(), meet), true);
    CCarrierPickupAction* first = Pickup(truck);
    ASSERT_NE(first, nullptr);
    b->SetActionScript(std::make_unique<CCargoPickupAction>(truck->GetId(), meet + C3DVector(c.apart, 0, 0)),
                       true);
    CCarrierPickupAction* second = Pickup(truck);
    std::vector<uint32_t> waiting = {b->GetId()};
    // Units are listed in the order they asked, so the first crew stands ahead of the second. When
    // the pickup was replaced, the second crew is alone on the list.
    if (c.shared) waiting.insert(waiting.begin(), a->GetId());
    EXPECT_EQ(second == first, c.shared) << c.apart;
    EXPECT_EQ(second->GetWaitingList(), waiting) << c.apart;
    EXPECT_EQ(second->PassengerStatus(b->GetId()), 1) << "listed, carrier not there yet";
    if (c.shared) continue;
    // The first unit finds itself unlisted when it next looks at the carrier.
    ASSERT_TRUE(f.TickUntil([&] { return a->GetActionKind() != kActionCargoPickup; }, 20.0f));
    EXPECT_EQ(a->GetActionKind(), kActionIdle);
    EXPECT_EQ(a->GetContainerId(), kNoObjectId);
  }
}

TEST(CargoPickup, TwoCrewsBoardATruckThatIsPutOffAtAPoint) {
  ActionFixture f;
  CVNUnit* truck = f.AddUnit(f.Truck(), C3DVector(90, 60, 0));
  CVNUnit* crews[] = {f.AddUnit(f.Crew(), C3DVector(40, 40, 0)), f.AddUnit(f.Crew(), C3DVector(44, 40, 0))};
  const C3DVector meet(60, 50, 0);
  for (CVNUnit* crew : crews)
    crew->SetActionScript(std::make_unique<CCargoPickupAction>(truck->GetId(), meet), true);
  // The truck is given no order here: its pickup ends by itself once both crews are aboard.
  ASSERT_TRUE(f.TickUntil([&] { return truck->GetActionKind() != kActionCarrierPickup; }, 30.0f));
  EXPECT_EQ(truck->GetActionKind(), kActionIdle) << "nobody waits any more";
  EXPECT_EQ(truck->GetCargo().size(), 2u);
  for (CVNUnit* crew : crews) {
    EXPECT_EQ(crew->GetActionKind(), kActionCargoTransit);
    EXPECT_EQ(crew->GetContainerId(), truck->GetId());
    EXPECT_FALSE(Visible(crew));
  }

  const C3DVector drop(90, 90, 0);
  truck->SetActionScript(std::make_unique<CCarrierUnloadAction>(drop), true);
  ASSERT_TRUE(f.TickUntil([&] { return truck->GetActionKind() != kActionCarrierUnload; }, 30.0f));
  EXPECT_TRUE(truck->GetCargo().empty());
  EXPECT_LT((truck->GetPosition() - drop).Length(), 3.0f);
  // The truck is done when the hold is empty, but the crews still have to walk to their places on
  // the ring, so they are waited for separately.
  ASSERT_TRUE(f.TickUntil(
      [&] { return crews[0]->GetActionKind() == kActionIdle && crews[1]->GetActionKind() == kActionIdle; },
      20.0f));
  for (CVNUnit* crew : crews) {
    EXPECT_EQ(crew->GetContainerId(), kNoObjectId);
    EXPECT_TRUE(Visible(crew));
    EXPECT_LT((crew->GetPosition() - drop).Length(), 12.0f) << "on the ring around the point";
  }
}

TEST(CarrierUnload, OneUnitADelayApartSmallestClassFirstOntoTheRingFromTheEnd) {
  ActionFixture f;
  f.Level()->m_UnloadDelay = 1.0f;
  CVNUnit* truck = f.AddUnit(f.Truck(), C3DVector(64, 64, 0));
  // The ring is measured from this radius: 7.2, checked below, is 1.2 times 6.
  truck->SetRadius(6.0f);
  // Loaded in the order 1, 0, 2: the hold keeps them largest class first.
  std::vector<CVNUnit*> riders;
  for (int32_t cargoClass : {1, 0, 2}) {
    UnitConstants* type = f.Crew();
    type->CargoClass = cargoClass;
    CVNUnit* rider = f.AddUnit(type, C3DVector(40, 40 + 4.0f * float(riders.size()), 0));
    // Loading directly leaves out the pickup walk, so the order in the hold depends on nothing but
    // the classes and the order of this loop.
    truck->LoadCargo(rider->GetId());
    rider->SetActionScript(std::make_unique<CCargoTransitAction>(), true);
    riders.push_back(rider);
  }
  truck->SetActionScript(std::make_unique<CCarrierUnloadAction>(truck->GetPosition()), true);
  // A copy, since the action that holds the ring may end during the ticks below, while the targets
  // are compared after them.
  const std::vector<C3DVector> ring = static_cast<CCarrierUnloadAction*>(truck->GetAction())->GetRing();
  ASSERT_EQ(ring.size(), 3u);
  EXPECT_NEAR((ring[0] - truck->GetPosition()).Length(), 7.2f, 1e-4f);

  struct Leave {
    uint32_t id;
    float time;
    C3DVector target;
  };
  std::vector<Leave> left;
  const float dt = 0.01f;
  for (float time = 0.0f; time < 4.0f && left.size() < 3; time += dt) {
    // Only the truck is ticked. A rider that has left keeps its fresh move action untouched, so
    // its target can still be read.
    truck->Tick(dt);
    for (CVNUnit* rider : riders) {
      if (rider->GetContainerId() != kNoObjectId) continue;
      bool seen = false;
      for (const Leave& l : left) seen = seen || l.id == rider->GetId();
      if (seen) continue;
      auto* move = dynamic_cast<CMoveToAction*>(rider->GetAction());
      ASSERT_NE(move, nullptr);
      left.push_back({rider->GetId(), time, move->GetTarget()});
    }
  }
  ASSERT_EQ(left.size(), 3u);
  // The riders were made with classes 1, 0 and 2, so leaving by rising class means riders 1, 0, 2.
  const uint32_t order[] = {riders[1]->GetId(), riders[0]->GetId(), riders[2]->GetId()};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(left[i].id, order[i]) << "class " << i << " leaves " << i + 1 << ".";
    // Each delay ends in the update after the timer ran out.
    EXPECT_NEAR(left[i].time, float(i), 0.06f);
    // The ring is used from its end: the first to leave gets ring[2], the last ring[0].
    EXPECT_EQ(left[i].target, ring[2 - i]);
  }
}

TEST(CarrierUnload, AnAircraftHoveringHalfAUnitOverThePointLandsFirst) {
  ActionFixture f;
  UnitConstants* type = f.Helicopter();
  type->MeshFilename = f.AnimatedMesh({{"land", 0.5f}, {"idle", 1.0f}});
  type->CarryCapacity = 8;
  CVNUnit* heli = f.AddUnit(type, C3DVector(64, 64, 0));
  CVNUnit* rider = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  heli->LoadCargo(rider->GetId());
  rider->SetActionScript(std::make_unique<CCargoTransitAction>(), true);
  const C3DVector point = heli->GetPosition();
  COrientation t = heli->GetTransform();
  // The unload point was taken before this, so the aircraft now hangs 0.5 straight above it. That
  // small gap must not pass for having arrived.
  t.position.z += 0.5f;
  heli->SetTransform(t);
  heli->SetActionScript(std::make_unique<CCarrierUnloadAction>(point), true);
  auto* unload = static_cast<CCarrierUnloadAction*>(heli->GetAction());
  std::vector<int32_t> states;
  // Six ticks are 0.3 seconds, shorter than the "land" sequence of 0.5, so the landing is still
  // going on at the end and the rider must be aboard. A state is noted only when it changes.
  for (int i = 0; i < 6; ++i) {
    heli->Tick(0.05f);
    if (states.empty() || states.back() != unload->GetState()) states.push_back(unload->GetState());
  }
  const std::vector<int32_t> expected = {CCarrierUnloadAction::kGo, CCarrierUnloadAction::kMoving,
                                         CCarrierUnloadAction::kLanding};
  EXPECT_EQ(states, expected) << "not counted as arrived: sent to the point, then lands";
  EXPECT_EQ(rider->GetContainerId(), heli->GetId()) << "nobody leaves before the landing";
}

TEST(CargoDrop, FallsAtMostAtItsSpeedAndLandsExactlyOnTheGround) {
  for (bool landing : {false, true}) {
    ActionFixture f;
    UnitConstants* type = f.Crew();
    // Without these sequences the crew keeps the plain box mesh and goes from falling straight to
    // state 2; with "land" there is a state 1 in between.
    if (landing) type->MeshFilename = f.AnimatedMesh({{"parachute", 1.0f}, {"land", 0.3f}, {"idle", 1.0f}});
    CVNUnit* crew = f.AddUnit(type, C3DVector(50, 50, 0));
    const C3DVector start(50, 50, 80);
    crew->SetActionScript(std::make_unique<CCargoDropAction>(start, -15.0f), true);
    auto* drop = static_cast<CCargoDropAction*>(crew->GetAction());
    EXPECT_NEAR(crew->GetTransform().rows[0].Length(), 1.0f, 1e-5f) << "a turned identity";
    const float dt = 0.01f;
    float reached = -1.0f;
    float time = 0.0f;
    // State 0 is the fall. Reaching 15 takes about 1.5 seconds and 11.5 of the 80 units of height,
    // the rest about 4.6 seconds more, so the limit of 20 seconds leaves ample room.
    while (drop->GetState() == 0 && time < 20.0f) {
      const float before = crew->GetPosition().z;
      crew->Tick(dt);
      time += dt;
      if (reached < 0.0f && drop->GetVerticalSpeed() <= -15.0f) reached = time;
      EXPECT_GE(drop->GetVerticalSpeed(), -15.0f);
      EXPECT_EQ(crew->GetPosition().x, 50.0f);
      EXPECT_EQ(crew->GetPosition().y, 50.0f);
      EXPECT_LE(crew->GetPosition().z, before);
    }
    // Speed grows by 9.8 a second, so 15 is reached after about 1.53 seconds; the tolerance is one
    // tick and a little rounding.
    EXPECT_NEAR(reached, 15.0f / 9.8f, 0.011f);
    // At full speed a tick covers 0.15, which would seldom end at zero, so the last step has to be
    // cut off at the ground for this exact comparison to hold.
    EXPECT_EQ(crew->GetPosition().z, 0.0f) << "exactly on the ground";
    EXPECT_EQ(drop->GetState(), landing ? 1 : 2);
    ASSERT_TRUE(f.TickUntil([&] { return crew->GetActionKind() == kActionIdle; }, 5.0f));
  }
}

// The bomber type of the drop tests.
UnitConstants* Bomber(ActionFixture& f, float minSpeed, float maxSpeed) {
  UnitConstants* t = f.Helicopter();
  t->MinTravelSpeed = minSpeed;
  t->MaxTravelSpeed = maxSpeed;
  t->Acceleration = 10.0f;
  t->SpotRange = 20.0f;
  t->SpotRadius = 6.0f;
  // The amount poured per second: the flight test expects this value times the tick length from
  // each pouring update.
  t->SpotDegreesPerSecond = 50.0f;
  t->SpotCanopy = 1;
  return t;
}

// A drop action started on a bomber and planned again over the box.
CAirDropAction* Plan(ActionFixture& f, UnitConstants* type, const C3DVector& from, const C3DVector& to,
                     const CBox& box) {
  CVNUnit* bomber = f.AddUnit(type, C3DVector(10, 10, 0));
  bomber->SetActionScript(std::make_unique<CAirDropAction>(from, to), true);
  auto* drop = static_cast<CAirDropAction*>(bomber->GetAction());
  drop->PlanFlight(box);
  // The action belongs to the bomber and the bomber to the fixture, so the caller must keep f
  // alive and leave the action in place while it uses the pointer.
  return drop;
}

TEST(AirDrop, TheRunCoversTheLineWithOneSpacingBeforeAndAfter) {
  // A line of 100 has 20 points with 19 gaps between them, plus one point at either end, making
  // 22. A line of 12 has its two ends and the two extra points. The line of 2 is too short for a
  // gap of its own: its plan is two points 5 apart, one before the start and one on it.
  const struct {
    float length;
    size_t points;
    float spacing;
  } cases[] = {{100.0f, 22, 100.0f / 19.0f}, {12.0f, 4, 12.0f}, {2.0f, 2, 5.0f}};
  // A box that holds no point: the plan is the run alone.
  const CBox nowhere(C3DVector(-2000, -2000, -2000), C3DVector(-1000, -1000, -1000));
  for (const auto& c : cases) {
    ActionFixture f;
    const C3DVector from(20, 30, 5);
    // The direction (0.6, 0.8, 0) has length 1, so multiplying by the case's length gives a line
    // of exactly that length.
    CAirDropAction* drop =
        Plan(f, Bomber(f, 30.0f, 60.0f), from, from + C3DVector(0.6f, 0.8f, 0) * c.length, nowhere);
    const std::vector<C3DVector>& plan = drop->GetPlan();
    ASSERT_EQ(plan.size(), c.points) << c.length;
    EXPECT_NEAR(drop->GetSpacing(), c.spacing, 1e-4f) << c.length;
    EXPECT_EQ(drop->GetDropStart(), 0.0f);
    EXPECT_EQ(drop->GetDropEnd(), float(c.points));
    // Plan points passed per second while dropping. The run is flown at the minimum speed: for the
    // line of 100 that is 30 / 5.263, about 5.7.
    EXPECT_NEAR(drop->GetPointRate(), 30.0f / c.spacing, 1e-4f);
    for (size_t i = 0; i < plan.size(); ++i) {
      // Point 0 lies one spacing before the start and point 1 on it. The 20 added to the height
      // below is the type's SpotRange.
      const float along = (float(i) - 1.0f) * c.spacing;
      const C3DVector expected = from + C3DVector(0.6f, 0.8f, 0) * along + C3DVector(0, 0, 20.0f);
      EXPECT_LT((plan[i] - expected).Length(), 1e-3f) << c.length << " point " << i;
    }
  }
}

TEST(AirDrop, CurvesStayUnderTheCeilingAndTheBankWithinOneRadian) {
  const CBox terrain(C3DVector(0, 0, 0), C3DVector(1000, 1000, 150));
  const struct {
    const char* name;
    float minSpeed, maxSpeed;
  } cases[] = {{"speeding up", 20.0f, 80.0f}, {"slow and tight", 5.0f, 60.0f}, {"one speed", 30.0f, 30.0f}};
  for (const auto& c : cases) {
    ActionFixture f;
    CAirDropAction* drop =
        Plan(f, Bomber(f, c.minSpeed, c.maxSpeed), C3DVector(450, 500, 40), C3DVector(550, 520, 30), terrain);
    const std::vector<C3DVector>& plan = drop->GetPlan();
    // The drop start is the index of the first point of the run, and so also the number of
    // approach points before it.
    const size_t approach = size_t(drop->GetDropStart());
    const size_t run = size_t(drop->GetDropEnd()) - approach;
    ASSERT_GT(approach, 10u) << c.name;
    ASSERT_GT(plan.size(), approach + run + 10) << c.name;
    // The ends lie at heights 40 and 30; the higher one plus the SpotRange of 20 gives 60.
    EXPECT_EQ(plan[approach].z, 60.0f) << "both ends at the higher height, raised by SpotRange";
    // The ceiling is 10 below the top of the terrain box, which is at 150.
    for (const C3DVector& p : plan) EXPECT_LE(p.z, 140.0f) << c.name;
    EXPECT_FALSE(Inside(terrain, plan.front())) << "the approach starts outside";
    EXPECT_FALSE(Inside(terrain, plan.back())) << "the departure leaves";
    // Equal distances between the departure's points can be expected only when the bomber has no
    // range of speeds to accelerate through.
    if (c.minSpeed == c.maxSpeed) {
      for (size_t i = approach + run; i + 1 < plan.size(); ++i) {
        if (plan[i + 1].z == 140.0f) break;  // cut at the ceiling
        EXPECT_NEAR((plan[i + 1] - plan[i]).Length(), drop->GetSpacing(), 1e-3f) << c.name << " " << i;
      }
    }
    float most = 0.0f;
    // Quarter steps also test the frames between plan points. The sine is capped at 1 below
    // because rounding could push it slightly over, and asin would then return NaN.
    for (float t = 0.0f; t < float(plan.size()); t += 0.25f) {
      const COrientation frame = drop->PlanTransform(t);
      EXPECT_FALSE(std::isnan(frame.position.x));
      // The side axis leaves the horizontal by no more than the roll.
      most = std::max(most, std::asin(std::min(1.0f, std::fabs(frame.rows[1].z))));
    }
    EXPECT_LE(most, 1.0f + 1e-4f) << c.name;
  }
}

TEST(AirDrop, WaterFallsOverTheLineAndTheBomberLeavesTheWorld) {
  ActionFixture f;
  UnitConstants* type = Bomber(f, 20.0f, 60.0f);
  CVNUnit* bomber = f.AddUnit(type, C3DVector(10, 10, 0));
  bomber->SetActionScript(std::make_unique<CAirDropAction>(C3DVector(30, 60, 0), C3DVector(90, 60, 0)), true);
  auto* drop = static_cast<CAirDropAction*>(bomber->GetAction());
  const float dt = 0.05f;
  bool boundsChecked = false;
  for (int i = 0; i < 2000 && !bomber->IsDead(); ++i) {
    if (drop->IsDropping() && !boundsChecked) {
      // While the water falls the bounds take in the whole line.
      bomber->UpdateBounds();
      // The bomber itself is at one place on its way, so both ends fit only if the bounds are
      // widened to the line. One check during the drop is enough.
      EXPECT_TRUE(Inside(bomber->m_Bounds, drop->GetFrom()));
      EXPECT_TRUE(Inside(bomber->m_Bounds, drop->GetTo()));
      boundsChecked = true;
    }
    const float before = drop->GetPlanPosition();
    const size_t poured = f.Level()->m_Water.size();
    bomber->Tick(dt);
    // An update pours when it ends beyond the drop start and began no later than the drop end. The
    // update that crosses the start therefore pours already, and the one that crosses the end
    // still does.
    const bool expected = drop->GetPlanPosition() > drop->GetDropStart() && before <= drop->GetDropEnd();
    // Comparing with the count before the tick catches a second pour in one update as well as a
    // missing one.
    ASSERT_EQ(f.Level()->m_Water.size() - poured, expected ? 1u : 0u) << "update " << i;
    if (!expected) continue;
    const ActionLevel::Water& water = f.Level()->m_Water.back();
    EXPECT_EQ(water.centre, bomber->GetPosition());
    EXPECT_EQ(water.radius, 6.0f);
    // Scaled by the tick: 50 a second times 0.05 gives 2.5 for each update.
    EXPECT_NEAR(water.amount, 50.0f * dt, 1e-5f);
    EXPECT_TRUE(water.canopy);
  }
  EXPECT_TRUE(boundsChecked);
  EXPECT_GT(f.Level()->m_Water.size(), 10u);
  EXPECT_TRUE(bomber->IsDead());
  EXPECT_EQ(drop->GetState(), CAirDropAction::kFinished);
}

TEST(AirDrop, NoForwardSpeedPlansNothingAndEndsWithItsUnit) {
  for (float speed : {0.0f, -5.0f}) {
    ActionFixture f;
    CVNUnit* bomber = f.AddUnit(Bomber(f, speed, 60.0f), C3DVector(10, 10, 0));
    bomber->SetActionScript(std::make_unique<CAirDropAction>(C3DVector(30, 60, 0), C3DVector(90, 60, 0)),
                            true);
    auto* drop = static_cast<CAirDropAction*>(bomber->GetAction());
    // With no speed to fly at, the action is finished as soon as it is set, before any tick, and
    // the unit's position must still be a real number.
    EXPECT_EQ(drop->GetState(), CAirDropAction::kFinished);
    EXPECT_FALSE(std::isnan(bomber->GetPosition().x));
    bomber->Tick(0.05f);
    EXPECT_TRUE(bomber->IsDead());
    EXPECT_EQ(bomber->GetAction(), drop) << "it never answers finished";
    EXPECT_TRUE(f.Level()->m_Water.empty());
  }
}

}  // namespace

// The body's tick advances the unit's scene node; the unit's own tick must
// not advance it a second time.
TEST(UnitAnimation, ATickAdvancesThePlayingSequenceOnce) {
  ActionFixture f;
  UnitConstants* type = f.Crew();
  type->MeshFilename = f.AnimatedMesh({{"wave", 2.0f}});
  CVNUnit* crew = f.AddUnit(type, C3DVector(50, 50, 0));
  ASSERT_TRUE(crew->PlayAnimation("wave", false, 0.0f, 1.0f, 0, 0.0f));
  // One advance puts the sequence at 0.25 of its 2 seconds; a second one in the same tick would
  // show as 0.5.
  crew->Tick(0.25f);
  EXPECT_STREQ(crew->GetSceneNode()->GetCurrentAnimation(), "wave");
  EXPECT_FLOAT_EQ(crew->GetSceneNode()->GetCurrentAnimationTime(), 0.25f);
}
