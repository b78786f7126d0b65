// Crews digging fire lines, burning out, cutting trees and spraying spot
// fires, against fake fire services.

#include <gtest/gtest.h>

#include <numbers>

#include "FakeActionServices.h"
#include "UnitFixture.h"
#include "render/effects/Trail.h"
#include "units/BackburnAction.h"
#include "units/BuildLineAction.h"
#include "units/BuzzAction.h"
#include "units/SplineSection.h"
#include "units/SpotExtinguishAction.h"
#include "units/UnitConstDef.h"

using namespace vntest;

namespace {

// The unit owns the action from here on. Once the unit has dropped it, the returned pointer is
// good for comparing only.
template <typename Action>
Action* Give(CVNUnit* unit, std::unique_ptr<Action> action) {
  Action* raw = action.get();
  unit->SetActionScript(std::move(action), true);
  return raw;
}

// Ticks the level until the unit's action is no longer the given one (or
// the time is up); the seconds it took.
float RunUntilDone(UnitFixture& f, CVNUnit* unit, const CUnitAction* action, float dt, float limit) {
  // Compares addresses and never reads the action, which may be gone by then. A run that never
  // finishes returns at about the limit, so callers check the outcome separately.
  float t = 0.0f;
  while (t < limit && unit->GetAction() == action) {
    f.TickUnits(dt);
    t += dt;
  }
  return t;
}

// A canopy rate of 0 makes a crew that leaves the canopy standing.
UnitConstants* Digger(UnitFixture& f, float canopyRate = 0.0f) {
  UnitConstants* type = f.Crew();
  type->FuelClearRate = 0.5f;
  type->FuelClearRateCanopy = canopyRate;
  return type;
}

}  // namespace

// Checks the crew's bookkeeping without ticking: giving the order enters a unit in assigned, while
// only JoinCrew puts it into the crew with an index, an offset and a share of the work rate.
TEST(FireLineCrew, OffsetsAndWorkRateThroughJoinsAndLeaves) {
  UnitFixture f;
  f.BuildGrid();
  FakeActionServices s;
  WorkRecord* r = s.MakeRecord(C3DVector(20, 20, 0), C3DVector(100, 20, 0), 2.0f);
  UnitConstants* type = Digger(f);
  CVNUnit* a = f.AddUnit(type, C3DVector(10, 10, 0));
  CVNUnit* b = f.AddUnit(type, C3DVector(10, 14, 0));
  // Radii and energy are set before joining, because the offset and the work rate depend on them.
  a->SetRadius(1.0f);
  b->SetRadius(1.5f);
  b->SetEnergy(0.0f);  // works at half efficiency
  auto* la = Give(a, std::make_unique<CBuildLineAction>(r->plannedLine));
  auto* lb = Give(b, std::make_unique<CBuildLineAction>(r->plannedLine));
  EXPECT_EQ(r->assigned, (std::list<uint32_t>{a->GetId(), b->GetId()}));

  r->JoinCrew(a);
  r->JoinCrew(b);
  EXPECT_EQ(la->m_CrewIndex, 0);
  EXPECT_FLOAT_EQ(la->m_Offset, 0.0f);
  EXPECT_EQ(lb->m_CrewIndex, 1);
  // A's offset 0 plus both radii and the work spacing: 0 + 1 + 1.5 + 2 = 4.5.
  EXPECT_FLOAT_EQ(lb->m_Offset, 4.5f);
  EXPECT_FLOAT_EQ(r->crewWorkRate, 0.5f * 1.0f + 0.5f * 0.5f);
  // Newcomers join behind B: its radius, offset and the spacing.
  const C3DVector rear = r->GetRearPoint(), expected = r->GetCrewPoint(1.5f + 4.5f + 2.0f);
  EXPECT_NEAR((rear - expected).Length(), 0.0f, 1e-4f);

  const float before = r->crewWorkRate;
  // A state other than 0 is forced on B to show that a member that moves up starts over from state
  // 0.
  lb->m_State = 6;
  r->LeaveCrew(a);
  EXPECT_EQ(la->m_CrewIndex, -1);
  EXPECT_EQ(lb->m_CrewIndex, 0);
  // B moves up by A's radius and the spacing: 4.5 - (1 + 2) = 1.5.
  EXPECT_FLOAT_EQ(lb->m_Offset, 1.5f);
  EXPECT_EQ(lb->m_State, 0);
  EXPECT_EQ(r->crew, (std::vector<uint32_t>{b->GetId()}));
  r->LeaveCrew(a);  // not in the crew: nothing happens
  EXPECT_FLOAT_EQ(r->crewWorkRate, 0.25f);
  // A comes back behind B, and the rate returns to 0.5 + 0.25 = 0.75. Leaving must take off
  // exactly what joining added, or the rate would drift.
  r->JoinCrew(a);
  EXPECT_FLOAT_EQ(r->crewWorkRate, before);
  r->LeaveCrew(a);
  EXPECT_FLOAT_EQ(r->crewWorkRate, 0.25f);

  // A replaced order leaves the crew and the assigned units.
  b->SetActionScript(nullptr, true);
  EXPECT_TRUE(r->crew.empty());
  // A has left the crew but still holds its order, so it stays assigned.
  EXPECT_EQ(r->assigned, (std::list<uint32_t>{a->GetId()}));
  EXPECT_NEAR(r->crewWorkRate, 0.0f, 1e-6f);
}

// Progress 1 stands for a finished line, and 999 is an id for which the services return no record.
// Either way one tick must end the order, with the unit idle where it stood and not on its way to
// the line.
TEST(FireLineCrew, AFinishedOrMissingRecordEndsWithoutAMove) {
  for (bool missing : {false, true}) {
    UnitFixture f;
    f.BuildGrid();
    FakeActionServices s;
    WorkRecord* r = s.MakeRecord(C3DVector(20, 20, 0), C3DVector(60, 20, 0), 2.0f);
    r->progress = 1.0f;
    CVNUnit* crew = f.AddUnit(Digger(f), C3DVector(80, 80, 0));
    auto* action = Give(crew, std::make_unique<CBuildLineAction>(missing ? 999 : r->plannedLine));
    crew->Tick(0.1f);
    EXPECT_NE(crew->GetAction(), action);
    EXPECT_EQ(crew->GetActionKind(), kActionIdle);
    EXPECT_NEAR(crew->GetPosition().x, 80.0f, 1e-4f);
    EXPECT_NEAR(crew->GetPosition().y, 80.0f, 1e-4f);
    EXPECT_TRUE(r->assigned.empty());
  }
}

// Runs the same line of 20 with one and then two diggers. Two fuel per dig at a rate of 0.5 take 4
// s, and at the summed rate of 1.0 they take 2 s, so ten steps differ by about 20 s. The 10 s
// asked for at the end leave room for different walking times.
TEST(FireLineCrew, TheLeadDigsStepByStepAndASecondMemberSpeedsItUp) {
  float seconds[2] = {0.0f, 0.0f};
  for (int members = 1; members <= 2; ++members) {
    UnitFixture f;
    f.BuildGrid();
    FakeActionServices s;
    s.groundFuelPerDig = 2.0f;
    WorkRecord* r = s.MakeRecord(C3DVector(20, 40, 0), C3DVector(40, 40, 0), 2.0f);
    ASSERT_NEAR(r->progressStep, 0.1f, 1e-4f);
    UnitConstants* type = Digger(f);
    std::vector<CVNUnit*> crew;
    for (int i = 0; i < members; ++i)
      crew.push_back(f.AddUnit(type, C3DVector(16, 30.0f - 4.0f * float(i), 0)));
    CBuildLineAction* lead = nullptr;
    for (CVNUnit* unit : crew) {
      auto* action = Give(unit, std::make_unique<CBuildLineAction>(r->plannedLine));
      if (lead == nullptr) lead = action;
    }
    // Only the lead's order is watched. Its end marks the end of the line, since the lead does the
    // digging.
    seconds[members - 1] = RunUntilDone(f, crew[0], lead, 0.1f, 400.0f);
    SCOPED_TRACE(members);
    EXPECT_EQ(r->progress, 1.0f);
    EXPECT_EQ(crew[0]->GetActionKind(), kActionIdle);
    // Ten dig steps, each clearing all the ground fuel of its disc; the
    // canopy stands for a type without a canopy rate.
    int groundClears = 0;
    for (const FireCall& call : s.calls) {
      if (call.kind != FireCall::kClear) continue;
      EXPECT_FALSE(call.canopy);
      EXPECT_EQ(call.amount, -1.0f);
      // Half the line width of 2, so neighbouring digs, which lie one width apart, just touch.
      EXPECT_FLOAT_EQ(call.radius, 1.0f);
      ++groundClears;
    }
    EXPECT_EQ(groundClears, 10);
    // The trail shows all of the dug line; the planned line nothing.
    std::vector<CSplineSection*> sections;
    s.splines.GetLineSections(r->trailLine, sections);
    ASSERT_FALSE(sections.empty());
    for (const CSplineSection* section : sections) {
      EXPECT_TRUE(section->m_Trail->ShowsAnything());
      // Past the fade at the line's start, every point shows.
      const uint32_t points = section->m_Trail->GetPointCount();
      // A line can be split into several sections, so m_StartIndex + j gives the point's place
      // along the whole line. The last point of each section is left out.
      for (uint32_t j = 0; j + 1 < points; ++j) {
        if (section->m_StartIndex + j >= 4) {
          EXPECT_GT(section->m_Trail->GetPointAlpha(float(j)), 0.0f) << j;
        }
      }
    }
    sections.clear();
    s.splines.GetLineSections(r->plannedLine, sections);
    for (const CSplineSection* section : sections) EXPECT_FALSE(section->m_Trail->ShowsAnything());
  }
  // Each step waits for the whole crew's clearing time: 4 s alone, 2 s with
  // a second member.
  EXPECT_GT(seconds[0], seconds[1] + 10.0f);
}

// The services hold no fuel at all here, yet each of the ten steps must still ask for the canopy
// to be cleared, because this type has a canopy rate.
TEST(FireLineCrew, CanopyFuelCountsAtTheRatioOfTheRates) {
  UnitFixture f;
  f.BuildGrid();
  FakeActionServices s;
  WorkRecord* r = s.MakeRecord(C3DVector(20, 40, 0), C3DVector(40, 40, 0), 2.0f);
  CVNUnit* crew = f.AddUnit(Digger(f, 0.25f), C3DVector(18, 40, 0));
  auto* action = Give(crew, std::make_unique<CBuildLineAction>(r->plannedLine));
  RunUntilDone(f, crew, action, 0.1f, 400.0f);
  int canopyClears = 0;
  for (const FireCall& call : s.calls) canopyClears += call.kind == FireCall::kClear && call.canopy ? 1 : 0;
  EXPECT_EQ(canopyClears, 10);
}

// No digging runs in this test: progress and both display windows are set by hand to what a half
// dug line looks like, with the trail on the first half and the plan on the rest.
TEST(FireLineCrew, CancelDropsTheOrdersAndMakesADugRouteLineARoute) {
  UnitFixture f;
  f.BuildGrid();
  FakeActionServices s;
  WorkRecord* r =
      s.MakeRecord(C3DVector(20, 40, 0), C3DVector(60, 40, 0), 2.0f, FakeActionServices::kRouteTrail);
  CVNUnit* crew = f.AddUnit(Digger(f), C3DVector(10, 40, 0));
  Give(crew, std::make_unique<CBuildLineAction>(r->plannedLine));
  // Half dug.
  r->progress = 0.5f;
  s.splines.SetLineProgress(r->trailLine, kTrailShowWindow, 2, 0.0f, 0.5f);
  s.splines.SetLineProgress(r->plannedLine, kTrailShowWindow, 2, 0.5f, 1.0f);
  // Takes effect at once, without a tick. The record itself stays in the services' list, so r can
  // still be read.
  r->Cancel();
  EXPECT_EQ(crew->GetAction(), nullptr);
  EXPECT_TRUE(r->assigned.empty());
  std::vector<CSplineSection*> trail, planned;
  s.splines.GetLineSections(r->trailLine, trail);
  s.splines.GetLineSections(r->plannedLine, planned);
  ASSERT_FALSE(trail.empty());
  ASSERT_FALSE(planned.empty());
  for (const CSplineSection* section : trail) {
    EXPECT_TRUE(section->m_Trail->ShowsAnything());
    // Only a trail type that the services call a route gets one, which is why the record was made
    // with kRouteTrail.
    EXPECT_TRUE(section->HasRoute());
  }
  for (const CSplineSection* section : planned) EXPECT_TRUE(section->m_Trail->ShowsAnything());
}

// A line of 10 with radius 2 burns at four points 3.33 apart, closer than the disc's diameter of
// 4, so the discs overlap. A line of 4 is no longer than one diameter and burns at its start only,
// and so does a line with radius 0.
TEST(Backburn, BurnPointsAlongTheLine) {
  struct Case {
    float length, radius;
    std::vector<float> fractions;
  };
  const Case cases[] = {
      {10.0f, 2.0f, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
      {4.0f, 2.0f, {0.0f}},
      {10.0f, 0.0f, {0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.radius);
    UnitFixture f;
    f.BuildGrid();
    FakeActionServices s;
    UnitConstants* type = f.Crew();
    type->BurnDegreesPerSecond = 300.0f;
    type->BurnRange = 4.0f;
    type->BurnRadius = c.radius;
    const C3DVector start(40, 40, 0), end = start + C3DVector(c.length, 0, 0);
    CVNUnit* crew = f.AddUnit(type, C3DVector(38, 30, 0));
    // The ends are passed in reverse on purpose. The crew stands nearer to start, and the
    // ignitions below must still begin there.
    auto* action = Give(crew, std::make_unique<CBackburnAction>(end, start));
    EXPECT_EQ(action->GetStopLimit(), 0u);
    RunUntilDone(f, crew, action, 0.1f, 300.0f);
    std::vector<C3DVector> ignited;
    for (const FireCall& call : s.calls)
      if (call.kind == FireCall::kIgnite) ignited.push_back(call.centre);
    ASSERT_EQ(ignited.size(), c.fractions.size());
    for (size_t i = 0; i < ignited.size(); ++i)
      EXPECT_NEAR(ignited[i].x, start.x + c.length * c.fractions[i], 1e-3f);
    // Nothing needed heat: each point went up at its first heating update.
    EXPECT_EQ(s.Count(FireCall::kHeat), int(c.fractions.size()));
  }
}

// The ground node stays at 20 degrees, because the services only log the heat. The limit of 400 is
// thus never reached and only the time limit can lead to the ignition.
TEST(Backburn, HeatsForFiveSecondsWhileTheFuelNeedsItAndStandsOnItsSide) {
  UnitFixture f;
  f.BuildGrid();
  FakeActionServices s;
  s.hasGroundNode = true;
  s.groundNode.fuel = 1.0f;
  s.groundNode.temperature = 20.0f;
  s.groundNode.heatLimit = 400.0f;
  UnitConstants* type = f.Crew();
  type->BurnDegreesPerSecond = 300.0f;
  type->BurnRange = 4.0f;
  type->BurnRadius = 2.0f;
  CVNUnit* crew = f.AddUnit(type, C3DVector(40, 30, 0));
  auto* action = Give(crew, std::make_unique<CBackburnAction>(C3DVector(40, 40, 0), C3DVector(50, 40, 0)));
  // The unit is below the line: it stands BurnRange below the start.
  EXPECT_NEAR(action->GetStandBase().x, 40.0f, 1e-4f);
  // The line runs along x at y 40 and the crew comes from y 30, so BurnRange 4 puts it at 40 - 4 =
  // 36.
  EXPECT_NEAR(action->GetStandBase().y, 36.0f, 1e-4f);
  while (s.Count(FireCall::kIgnite) == 0 && crew->GetAction() == action) f.TickUnits(0.1f);
  const int heats = s.Count(FireCall::kHeat);
  // Five seconds in ticks of 0.1 are 50 heatings; the two extra allow for rounding in the summed
  // time.
  EXPECT_GE(heats, 50);
  EXPECT_LE(heats, 52);
  // Each heating step wets the unit's own ground by the heat it applies.
  EXPECT_EQ(s.Count(FireCall::kWater), heats);

  // A unit nearer the end burns from the end; no burn rate finishes at once.
  UnitConstants* none = f.Crew();
  CVNUnit* idle = f.AddUnit(none, C3DVector(60, 60, 0));
  auto* nothing = Give(idle, std::make_unique<CBackburnAction>(C3DVector(10, 60, 0), C3DVector(58, 60, 0)));
  // Update returns true when the action is finished. It is called directly, so the answer comes
  // from the very first update.
  EXPECT_TRUE(nothing->Update(0.1f));
  CVNUnit* far = f.AddUnit(type, C3DVector(60, 42, 0));
  auto* reverse = Give(far, std::make_unique<CBackburnAction>(C3DVector(40, 40, 0), C3DVector(50, 40, 0)));
  // From (60, 42) the end at x 50 is about 10 away and the one at x 40 about 20, so the second
  // argument becomes the start.
  EXPECT_EQ(reverse->GetStart(), C3DVector(50, 40, 0));
}

namespace {

// A level with its services and one crew at (20, 20) whose cutting speed is easy to work out: at
// energy 1 it takes one fuel per second, at energy 0.5 half of that.
struct BuzzScene {
  explicit BuzzScene(float energy = 1.0f) {
    f.BuildGrid();
    type = f.Crew();
    type->ChainsawClearRate = std::numbers::pi_v<float>;  // 1 fuel per second over a disc of radius 1
    type->LowEnergyActionScalar = 0.0f;                   // the efficiency is the energy
    crew = f.AddUnit(type, C3DVector(20, 20, 0));
    crew->SetEnergy(energy);
  }
  FakeBurnable& Tree(float x, float y, float fuel, int32_t fuelType = 0) {
    FakeBurnable b;
    // The index plus one gives each tree a handle of its own that is not null. The services only
    // compare handles and never follow them.
    b.info.handle = reinterpret_cast<void*>(uintptr_t(s.burnables.size() + 1));
    b.info.isStaticBurnable = true;
    b.info.position.Set(x, y, 0);
    b.info.clearingCentre.Set(x, y, 0);
    b.info.standDistance = 1.5f;
    b.info.fuelType = fuelType;
    b.info.sizeX = b.info.sizeY = 2.0f;
    (fuelType == FakeActionServices::kCanopyFuel ? b.canopyFuel : b.groundFuel) = fuel;
    s.burnables.push_back(b);
    // Valid until the next tree makes the vector grow, so set further fields before adding
    // another.
    return s.burnables.back();
  }
  UnitFixture f;
  FakeActionServices s;
  UnitConstants* type = nullptr;
  CVNUnit* crew = nullptr;
};

}  // namespace

TEST(Chainsaw, NearestTreeFirstAndATiredCrewTakesTwiceAsLong) {
  int cuts[2] = {0, 0};
  for (int tired = 0; tired < 2; ++tired) {
    BuzzScene scene(tired ? 0.5f : 1.0f);
    // Keeps the trees in place while they are added and later pointed to by clearedOrder.
    scene.s.burnables.reserve(4);
    // The farther tree is listed first, so cutting in list order would fail the checks below.
    scene.Tree(34, 20, 1.0f);
    scene.Tree(26, 20, 1.0f);
    auto* action =
        Give(scene.crew, std::make_unique<CBuzzAction>(C3DVector(20, 20, 0), C3DVector(40, 20, 0), 6.0f));
    // A tick of 0.125 is exact in binary, so the cuts can be counted: one fuel at one per second
    // takes 8 ticks, two trees 16, and at half the efficiency 32.
    RunUntilDone(scene.f, scene.crew, action, 0.125f, 200.0f);
    ASSERT_EQ(scene.s.clearedOrder.size(), 2u);
    EXPECT_EQ(scene.s.clearedOrder[0]->info.position.x, 26.0f);
    EXPECT_EQ(scene.s.clearedOrder[1]->info.position.x, 34.0f);
    cuts[tired] = scene.s.Count(FireCall::kClear);
    for (const FireCall& call : scene.s.calls) {
      EXPECT_FALSE(call.canopy);
      EXPECT_TRUE(call.ground);
    }
  }
  EXPECT_EQ(cuts[0], 16);
  EXPECT_EQ(cuts[1], 32);
}

// The tree carries both kinds of fuel. Its type is the canopy one, so the clear calls must name
// that type and the canopy alone, and the 0.5 of ground fuel has to be left over.
TEST(Chainsaw, CanopyTreesLoseCanopyFuelOnlyAndIdleTicksClearNothing) {
  BuzzScene scene;
  FakeBurnable& tree = scene.Tree(24, 20, 1.0f, FakeActionServices::kCanopyFuel);
  tree.groundFuel = 0.5f;
  auto* action =
      Give(scene.crew, std::make_unique<CBuzzAction>(C3DVector(20, 20, 0), C3DVector(40, 20, 0), 6.0f));
  while (action->GetState() != 3 && scene.crew->GetAction() == action) scene.f.TickUnits(0.125f);
  // State 3 is the cutting itself. The loop above also stops if the order ends early, and this
  // check then fails.
  ASSERT_EQ(action->GetState(), 3);
  // A tick that does no work clears nothing (the fire would take it all).
  action->Update(0.0f);
  EXPECT_EQ(scene.s.Count(FireCall::kClear), 0);
  EXPECT_FALSE(scene.s.burnables[0].cleared);
  RunUntilDone(scene.f, scene.crew, action, 0.125f, 100.0f);
  EXPECT_TRUE(scene.s.burnables[0].cleared);
  EXPECT_FLOAT_EQ(scene.s.burnables[0].groundFuel, 0.5f);
  for (const FireCall& call : scene.s.calls) {
    EXPECT_TRUE(call.canopy);
    EXPECT_FALSE(call.ground);
    EXPECT_EQ(call.fuelType, FakeActionServices::kCanopyFuel);
  }
}

// Each block has a scene of its own, so the services of one are gone before the next registers.
TEST(Chainsaw, NothingToCutOrNoSawFinishesAtOnceAndBurntTreesGoAtTheFirstCut) {
  {
    BuzzScene scene;
    auto* action =
        Give(scene.crew, std::make_unique<CBuzzAction>(C3DVector(20, 20, 0), C3DVector(40, 20, 0), 6.0f));
    EXPECT_TRUE(action->Update(0.1f));
  }
  {
    BuzzScene scene;
    scene.type->ChainsawClearRate = 0.0f;
    scene.Tree(24, 20, 1.0f);
    auto* action =
        Give(scene.crew, std::make_unique<CBuzzAction>(C3DVector(20, 20, 0), C3DVector(40, 20, 0), 6.0f));
    EXPECT_TRUE(action->Update(0.1f));
    // A crew without a saw must also leave the tree alone, and not just finish.
    EXPECT_FALSE(scene.s.burnables[0].cleared);
  }
  {
    BuzzScene scene;
    scene.Tree(24, 20, 0.0f);
    auto* action =
        Give(scene.crew, std::make_unique<CBuzzAction>(C3DVector(20, 20, 0), C3DVector(40, 20, 0), 6.0f));
    while (action->GetState() != 3 && scene.crew->GetAction() == action) scene.f.TickUnits(0.125f);
    action->Update(0.125f);
    EXPECT_TRUE(scene.s.burnables[0].cleared);
    // A tree without fuel still costs one cutting tick, with its clear call, before the object is
    // removed.
    EXPECT_EQ(scene.s.Count(FireCall::kClear), 1);
  }
}

namespace {

// The heat is counted above the ambient temperature, so 205 at ambient 20 is a node of 225
// degrees. A node with heat above 0 is burning. The ignition heat of 300 sets the mark of 225 used
// in the scoring test.
FireNodeInfo Node(float x, float y, float fuel, float heat) {
  FireNodeInfo node;
  node.position.Set(x, y, 0);
  node.fuel = fuel;
  node.heat = heat;
  node.burning = heat > 0.0f;
  node.ignitionHeat = 300.0f;
  return node;
}

// The water amount also decides the kind of unit: above 0 it is a vehicle with a tank, at 0 a crew
// on foot without one. The armour of 1000 keeps heat out of the choice of target unless a test
// lowers it.
UnitConstants* Sprayer(UnitFixture& f, const char* name, float water) {
  UnitConstants* type = f.NewType(name);
  type->MaxTravelSpeed = 6.0f;
  type->Acceleration = 8.0f;
  type->TurnRate = 6.0f;
  type->HeatEnergyArmor = 1000.0f;
  type->LowEnergyActionScalar = 0.5f;
  type->MaxSecondsOfWaterAvailable = water;
  type->IsVehicle = water > 0.0f ? 1 : 0;
  type->SpotDegreesPerSecond = 400.0f;
  type->SpotRange = 20.0f;
  type->SpotRadius = 4.0f;
  return type;
}

}  // namespace

TEST(SpotExtinguish, APumpTruckSpraysUntilItsWaterIsGoneAndAimsItsCannon) {
  UnitFixture f;
  MeshJointRecord cannon;
  cannon.m_Name = "Cannon";
  cannon.m_Transform.SetIdentity();
  cannon.m_Transform.position.Set(0, 0, 2);
  // Gives the mesh a joint named Cannon two units above its origin. This is done before the truck
  // is made, and GetCannon must then find it.
  f.m_Box.m_JointRecords.push_back(cannon);
  f.BuildGrid();
  FakeActionServices s;
  // The fire is at ambient 20 plus its heat of 500 and stays there, since the services only log
  // the water. Only the empty tank can end this order.
  s.temperature = 520.0f;
  // The first node is the fire. The second has neither fuel nor heat and lies 8 from it, well
  // inside the spray range of 20, which makes it the place to stand.
  s.nodes = {Node(60, 40, 1.0f, 500.0f), Node(52, 40, 0.0f, 0.0f)};
  CVNUnit* truck = f.AddUnit(Sprayer(f, "PumpTruck", 60.0f), C3DVector(40, 40, 0));
  truck->SetWater(10.0f);
  auto* action =
      Give(truck, std::make_unique<CSpotExtinguishAction>(C3DVector(55, 40, 0), C3DVector(65, 40, 0), 5.0f));
  ASSERT_NE(action->GetCannon(), nullptr);
  float sprayed = 0.0f;
  for (int i = 0; i < 4000 && truck->GetAction() == action; ++i) {
    // The size of the log before the tick marks off the calls this tick adds. Each water call
    // stands for 0.125 s of spraying.
    const size_t before = s.calls.size();
    f.TickUnits(0.125f);
    for (size_t c = before; c < s.calls.size(); ++c)
      sprayed += s.calls[c].kind == FireCall::kWater ? 0.125f : 0.0f;
    // The owner is checked first, because the action may have been destroyed during the tick.
    if (truck->GetAction() == action && action->GetState() == 2) {
      // Stood at the cool, empty place and aimed the cannon at the fire.
      EXPECT_EQ(action->GetStandPoint(), C3DVector(52, 40, 0));
      EXPECT_EQ(action->GetAimPoint(), C3DVector(60, 40, 0));
      C3DVector from;
      truck->GetSceneNode()->GetJointPosition(from, action->GetCannon()->joint);
      const C3DVector toward = Normalized(C3DVector(60, 40, 0) - from);
      // The first row of the cannon's rotation is its pointing direction, compared with the unit
      // vector from the joint to the fire.
      EXPECT_NEAR((action->GetCannon()->worldRotation.rows[0] - toward).Length(), 0.0f, 1e-4f);
    }
  }
  EXPECT_NE(truck->GetAction(), action);
  // The truck starts with 10 s of water, which is 80 ticks of 0.125.
  EXPECT_FLOAT_EQ(sprayed, 10.0f);
  EXPECT_EQ(truck->GetWaterSeconds(), 0.0f);
  f.m_Box.m_JointRecords.clear();
}

TEST(SpotExtinguish, ASoakedNodeIsSprayedUntilItIsCoolToo) {
  UnitFixture f;
  f.BuildGrid();
  FakeActionServices s;
  s.nodes = {Node(44, 40, 1.0f, 50.0f)};
  CVNUnit* crew = f.AddUnit(Sprayer(f, "crew", 0.0f), C3DVector(44, 40, 0));
  auto* action =
      Give(crew, std::make_unique<CSpotExtinguishAction>(C3DVector(40, 40, 0), C3DVector(48, 40, 0), 3.0f));
  for (int i = 0; i < 400 && action->GetState() != 2; ++i) f.TickUnits(0.1f);
  ASSERT_EQ(action->GetState(), 2);
  // The node is almost fully soaked but still 5 degrees above ambient, so the spraying goes on. At
  // half a degree above, the action goes back to state 0 to look for the next target.
  s.wetness = 0.97f;
  s.temperature = s.ambient + 5.0f;
  f.TickUnits(0.1f);
  EXPECT_EQ(action->GetState(), 2);
  s.temperature = s.ambient + 0.5f;
  f.TickUnits(0.1f);
  EXPECT_EQ(action->GetState(), 0);
}

// Ends 4 apart make the crew wait (state 6), ends 20 apart make it patrol between them (state 5).
// The 8 used here separates the two cases.
TEST(SpotExtinguish, NothingToDoWaitsOrPatrols) {
  for (float apart : {4.0f, 20.0f}) {
    UnitFixture f;
    f.BuildGrid();
    FakeActionServices s;
    CVNUnit* crew = f.AddUnit(Sprayer(f, "crew", 0.0f), C3DVector(40, 40, 0));
    auto* action = Give(crew, std::make_unique<CSpotExtinguishAction>(C3DVector(40, 40, 0),
                                                                      C3DVector(40 + apart, 40, 0), 3.0f));
    f.TickUnits(0.1f);
    f.TickUnits(0.1f);
    EXPECT_EQ(action->IsPatrolling(), apart > 8.0f);
    EXPECT_EQ(action->GetState(), apart > 8.0f ? 5 : 6);
    // A fire that appears is found at the next search, within 2 s.
    s.nodes = {Node(42, 41, 1.0f, 80.0f)};
    // Twenty-one ticks of 0.1 are 2.1 s, just over one search interval. States below 4 mean that
    // the crew has taken a target.
    for (int i = 0; i < 21 && action->GetState() >= 4; ++i) f.TickUnits(0.1f);
    EXPECT_LT(action->GetState(), 4);
  }
}

// A crew without water goes for the node whose temperature is nearest three
// quarters of its fuel's ignition heat, and shuns heat beyond its armour
// three times over. The near node stands under the crew, the far one a unit
// away (20 points of distance): each case lets only the right rule pick the
// far one.
TEST(SpotExtinguish, ACrewWithoutWaterScoresTemperatureAgainstIgnitionHeatAndArmour) {
  struct Case {
    const char* rule;
    // At 1000 the armour plays no part, so the first two cases test the distance from the mark
    // alone. At 10 the near node, 20 + 230 = 250 degrees, is 25 off the mark and so 15 over the
    // armour.
    float armour;
    float nearHeat, farHeat;  // ambient 20, ignition heat 300: 225 is the mark
  } cases[] = {
      // |T - 0.75 I|: near 75 off, far 0 off (+20); |T - I| would take the near one.
      {"three quarters of the ignition heat", 1000.0f, 280.0f, 205.0f},
      // near 50 below the mark, far on it (+20): a signed score would take the near one.
      {"the distance from the mark either way", 1000.0f, 155.0f, 205.0f},
      // near 25 off, far 18 off: 25 + 3 x 15 = 70 against 18 + 3 x 8 + 20 = 62;
      // without the excess, or with it counted once, the near one wins.
      {"three times the excess over the armour", 10.0f, 230.0f, 223.0f},
  };
  for (const Case& c : cases) {
    UnitFixture f;
    f.BuildGrid();
    FakeActionServices s;
    s.nodes = {Node(44, 40, 1.0f, c.nearHeat), Node(44, 41, 1.0f, c.farHeat)};
    UnitConstants* type = Sprayer(f, "crew", 0.0f);
    type->HeatEnergyArmor = c.armour;
    CVNUnit* crew = f.AddUnit(type, C3DVector(44, 40, 0));
    auto* action =
        Give(crew, std::make_unique<CSpotExtinguishAction>(C3DVector(40, 40, 0), C3DVector(48, 40, 0), 3.0f));
    // Before the first search the aim is the middle of the line, which is also where the near node
    // lies. Picking the near node would leave the aim unchanged, so a move to (44, 41) proves that
    // the far one won.
    ASSERT_EQ(action->GetAimPoint(), C3DVector(44, 40, 0)) << c.rule;
    // Called without a tick, so the crew has not moved and the distances of 0 and 1 used in the
    // scores hold.
    action->FindTarget();
    EXPECT_EQ(action->GetAimPoint(), C3DVector(44, 41, 0)) << c.rule;
  }
}
