// Units: heat and energy, the danger list, fleeing, the action protocol
// (serials, danger stops, idle replacement), navigation goals and moves, and
// the stranded civilian's rescue.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UnitFixture.h"
#include "units/DangerAction.h"
#include "units/IdleAction.h"
#include "units/MoveToAction.h"
#include "units/StrandedAction.h"

using namespace vntest;

namespace {

TEST(UnitHeat, EnergyLostPerSecondAboveTheArmour) {
  const struct {
    float above;  // degrees above HeatEnergyArmor
    float loss;   // energy lost in one second
  } cases[] = {{0.0f, 0.0f}, {-5.0f, 0.0f}, {10.0f, 0.1f}, {20.0f, 0.2f}};
  for (const auto& c : cases) {
    UnitFixture f;
    CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
    f.m_Level->m_Temperature = 100.0f + c.above;
    for (int i = 0; i < 10; ++i) crew->Tick(0.1f);
    EXPECT_NEAR(1.0f - crew->GetEnergy(), c.loss, 1e-4f) << c.above << " above";
  }
}

TEST(UnitHeat, DangerListFromEnergy02UntilTenSecondsAfterTheLastLoss) {
  UnitFixture f;
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  FakeCommandLayer* commands = &f.m_Commands;
  crew->SetEnergy(0.2f + 0.0005f);
  f.m_Level->m_Temperature = 110.0f;  // 0.1 a second: 0.0005 in 0.005 s
  crew->Tick(0.001f);
  EXPECT_FALSE(commands->IsInDanger(crew->GetId())) << "still above 0.2";
  crew->Tick(0.004f);
  EXPECT_NEAR(crew->GetEnergy(), 0.2f, 1e-5f);
  EXPECT_TRUE(commands->IsInDanger(crew->GetId()));

  f.m_Level->m_Temperature = 0.0f;
  for (int i = 0; i < 99; ++i) crew->Tick(0.1f);
  EXPECT_TRUE(commands->IsInDanger(crew->GetId())) << "9.9 s after the last loss";
  for (int i = 0; i < 30; ++i) crew->Tick(0.1f);
  EXPECT_FALSE(commands->IsInDanger(crew->GetId()));
  EXPECT_EQ(commands->m_DangerRemovals, 1u) << "taken off once";
}

TEST(UnitHeat, FleeingAndAircraft) {
  UnitFixture f;
  // A landed aircraft (altitude 0.5) flees where it is hotter than the
  // fire's combustion heat, though its own armour is higher.
  CVNUnit* heli = f.AddUnit(f.Helicopter(), C3DVector(40, 40, 0));
  COrientation t = heli->GetTransform();
  t.position.z += 0.5f;
  heli->SetTransform(t);
  f.m_Level->m_Temperature = 150.0f;
  heli->Tick(0.1f);
  // A danger action took over (hot all around, it heads for the centre).
  ASSERT_EQ(heli->GetActionKind(), kActionDanger) << "fled";
  EXPECT_FLOAT_EQ(heli->GetEnergy(), 1.0f) << "below its armour: no loss";

  // Flying at 12 it loses energy at the air factor and drains its fuel.
  UnitFixture g;
  CVNUnit* flying = g.AddUnit(g.Helicopter(), C3DVector(40, 40, 0));
  t = flying->GetTransform();
  t.position.z += 12.0f;
  flying->SetTransform(t);
  g.m_Level->m_Temperature = 410.0f;
  flying->Tick(1.0f);
  EXPECT_NEAR(1.0f - flying->GetEnergy(), 0.01f + 10.0f * 0.01f * 0.5f, 1e-5f);
  EXPECT_EQ(flying->GetAction()->GetStopCount(), 0u) << "flying units do not flee the heat";

  // Energy 0 makes a crew flee where it is cool.
  CVNUnit* crew = g.AddUnit(g.Crew(), C3DVector(60, 60, 0));
  g.m_Level->m_Temperature = 0.0f;
  crew->SetEnergy(0.0f);
  crew->Tick(0.1f);
  EXPECT_EQ(crew->GetActionKind(), kActionDanger);
}

TEST(UnitActions, SerialsStopsAndIdleReplacement) {
  CMoveToAction a(C3DVector(0, 0, 0));
  CMoveToAction b(C3DVector(0, 0, 0));
  EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);

  // The fourth danger stop deletes an ordinary action; a stranded one is
  // kept through any number.
  for (bool stranded : {false, true}) {
    std::unique_ptr<CUnitAction> action;
    if (stranded) {
      action = std::make_unique<CStrandedAction>();
    } else {
      action = std::make_unique<CMoveToAction>(C3DVector(1, 1, 0));
    }
    const uint32_t serial = action->GetSerial();
    for (int stop = 1; stop <= 10; ++stop) {
      CDangerAction danger(std::move(action), C3DVector());
      EXPECT_EQ(danger.GetSerial(), serial) << "the danger action runs under the order's serial";
      const bool kept = danger.GetKeptAction() != nullptr;
      EXPECT_EQ(kept, stranded || stop < 4) << "stop " << stop << (stranded ? " stranded" : "");
      if (!kept) break;
      action = danger.TakeKeptAction();
    }
  }
}

TEST(UnitActions, AFinishedOrderEndsInAFreshIdleAction) {
  UnitFixture f;
  f.BuildGrid();
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  EXPECT_EQ(crew->GetActionKind(), kActionIdle);
  EXPECT_TRUE(f.m_Commands.IsIdle(crew->GetId()));
  // A move to a point 0.3 away finishes on its first update.
  crew->SetActionScript(std::make_unique<CMoveToAction>(crew->GetPosition() + C3DVector(0.3f, 0, 0)), true);
  EXPECT_FALSE(f.m_Commands.IsIdle(crew->GetId())) << "the idle action left the list";
  const uint32_t last = GetLastActionSerial();
  crew->Tick(0.1f);
  EXPECT_EQ(crew->GetActionKind(), kActionIdle);
  EXPECT_GT(crew->GetAction()->GetSerial(), last);
  EXPECT_TRUE(f.m_Commands.IsIdle(crew->GetId()));
}

// A unit gives its idle and danger actions again and again: each time the
// action is a fresh one (a new serial for the idle action, the order's serial
// for the danger action, the idle list right) and never the object it
// replaces.
TEST(UnitActions, IdleAndDangerActionsGivenAgainAreFresh) {
  UnitFixture f;
  f.BuildGrid();
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  const std::vector<uint32_t> listed{crew->GetId()};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // An order that finishes on its first update.
    auto order = std::make_unique<CMoveToAction>(crew->GetPosition() + C3DVector(0.3f, 0, 0));
    CUnitAction* move = order.get();
    crew->SetActionScript(std::move(order), true);
    EXPECT_TRUE(f.m_Commands.m_Idle.empty());
    uint32_t last = GetLastActionSerial();
    crew->Tick(0.1f);
    CUnitAction* idle = crew->GetAction();
    ASSERT_EQ(crew->GetActionKind(), kActionIdle);
    EXPECT_NE(idle, move);
    EXPECT_GT(idle->GetSerial(), last);
    EXPECT_EQ(idle->GetStopCount(), 0u);
    EXPECT_EQ(f.m_Commands.m_Idle, listed);

    // Heat all around: the idle action is kept by a danger action.
    f.m_Level->m_Temperature = 150.0f;
    crew->Tick(0.1f);
    ASSERT_EQ(crew->GetActionKind(), kActionDanger);
    EXPECT_EQ(crew->GetAction()->GetSerial(), idle->GetSerial());
    EXPECT_EQ(static_cast<CDangerAction*>(crew->GetAction())->GetState(), 4) << "heads for the centre";
    EXPECT_TRUE(f.m_Commands.m_Idle.empty());

    // Cool for more than four seconds: the danger is over, the unit idle.
    f.m_Level->m_Temperature = 0.0f;
    CUnitAction* danger = crew->GetAction();
    last = GetLastActionSerial();
    for (int i = 0; i < 60 && crew->GetActionKind() == kActionDanger; ++i) crew->Tick(0.1f);
    ASSERT_EQ(crew->GetActionKind(), kActionIdle);
    EXPECT_NE(crew->GetAction(), danger);
    EXPECT_GT(crew->GetAction()->GetSerial(), last);
    EXPECT_EQ(f.m_Commands.m_Idle, listed);
    crew->SetEnergy(1.0f);
  }
}

TEST(UnitActions, AUnitEnteringTheWorldIsListedIdleAndDrawnByTheCommandLayer) {
  UnitFixture f;
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  EXPECT_EQ(f.m_Commands.m_Idle, std::vector<uint32_t>{crew->GetId()});
  EXPECT_EQ(f.m_Commands.m_Overlay, std::vector<uint32_t>{crew->GetId()});
  // Each frame the level empties the list and the unit, as the scene draws
  // it, is listed again, once.
  f.m_Commands.ClearOverlayObjects();
  crew->RenderShadow(nullptr);
  EXPECT_EQ(f.m_Commands.m_Overlay, std::vector<uint32_t>{crew->GetId()});
}

TEST(Navigation, MoveToWithinTwoChangesNothing) {
  UnitFixture f;
  f.BuildGrid();
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  C3DVector near = crew->GetPosition() + C3DVector(1.9f, 0, 0);
  EXPECT_TRUE(crew->GetNavInterface()->MoveTo(near, 1.0f, 0.0f, 0));
  EXPECT_EQ(crew->GetNavInterface()->GetState(), kNavIdle);
  EXPECT_TRUE(crew->GetNavInterface()->Update(0.1f));
  EXPECT_FALSE(crew->GetNavInterface()->HasPath());
}

TEST(Navigation, ASecondUnitSentToThePointTakesTheFirstFreeRingPoint) {
  UnitFixture f;
  f.BuildGrid();
  CVNUnit* first = f.AddUnit(f.Crew(), C3DVector(20, 20, 0));
  CVNUnit* second = f.AddUnit(f.Crew(), C3DVector(20, 60, 0));
  first->SetRadius(2.0f);
  second->SetRadius(2.0f);
  C3DVector point(64, 40, 0);
  C3DVector p1 = point, p2 = point;
  ASSERT_TRUE(first->GetNavInterface()->MoveTo(p1, 1.0f, 0.0f, 0));
  ASSERT_TRUE(second->GetNavInterface()->MoveTo(p2, 1.0f, 0.0f, 0));
  const C3DVector goal = second->GetNavInterface()->GetGoal();
  EXPECT_NEAR(goal.x, 64.0f + 1.75f, 1e-4f);
  EXPECT_NEAR(goal.y, 40.0f, 1e-4f);
}

TEST(Navigation, ACrewWalksToItsGoalAndAUnitWithoutEnergyAtHalfSpeed) {
  for (float energy : {1.0f, 0.0f}) {
    UnitFixture f;
    f.BuildGrid();
    CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(20, 20, 0));
    crew->SetEnergy(energy);
    C3DVector goal(100, 90, 0);
    ASSERT_TRUE(crew->GetNavInterface()->MoveTo(goal, 1.0f, 0.0f, 0));
    EXPECT_FLOAT_EQ(crew->GetNavInterface()->GetSpeedScale(), energy == 1.0f ? 1.0f : 0.5f);
    bool arrived = false;
    for (int i = 0; i < 2000 && !arrived; ++i) arrived = crew->GetNavInterface()->Update(0.05f);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(crew->GetNavInterface()->GetState(), kNavIdle);
    const C3DVector at = crew->GetPosition();
    EXPECT_NEAR(at.x, 100.0f, 0.5f);
    EXPECT_NEAR(at.y, 90.0f, 0.5f);
  }
}

// A walker's speed follows how far it faces along its heading: 1.5 x the
// cosine, at least a quarter, at most all of it. The first update shows the
// heading (the step it takes); the crew is then turned by the case's angle
// from it and the next update sets the speed.
TEST(Navigation, AFootUnitFacingAwayMovesAtAQuarterOfItsSpeed) {
  struct Case {
    float degrees;
    float factor;
  } cases[] = {{0.0f, 1.0f}, {60.0f, 0.75f}, {90.0f, 0.25f}, {180.0f, 0.25f}};
  for (const Case& c : cases) {
    UnitFixture f;
    f.BuildGrid();
    UnitConstants* type = f.Crew();
    type->Acceleration = 1000.0f;  // the target speed is reached in one update
    CVNUnit* crew = f.AddUnit(type, C3DVector(40.5f, 40.5f, 0));
    CNavInterface* nav = crew->GetNavInterface();
    C3DVector goal(56.5f, 40.5f, 0);
    ASSERT_TRUE(nav->MoveTo(goal, 1.0f, 0.0f, 0)) << c.degrees;
    const C3DVector before = nav->GetGroundPosition();
    nav->Update(0.01f);
    C3DVector heading = nav->GetGroundPosition() - before;
    heading.z = 0.0f;
    ASSERT_GT(heading.Length(), 0.0f);
    heading = Normalized(heading);
    const float a = c.degrees * 3.14159265f / 180.0f;
    const C3DVector forward(heading.x * std::cos(a) - heading.y * std::sin(a),
                            heading.x * std::sin(a) + heading.y * std::cos(a), 0);
    COrientation turned = crew->GetTransform();
    turned.rows[0] = forward;
    turned.rows[1].Set(-forward.y, forward.x, 0);
    turned.rows[2].Set(0, 0, 1);
    crew->SetTransform(turned);
    ASSERT_NEAR(crew->GetTransform().rows[0].Dot(heading), std::cos(a), 1e-4f) << c.degrees;
    nav->Update(0.05f);
    EXPECT_NEAR(nav->GetSpeed(), 4.0f * c.factor, 1e-3f) << c.degrees << " degrees";
  }
}

// A vehicle's rear follows the route it drove: once it has gone further than
// its length, the point at its rear offset stands that length behind it on a
// straight route, however many route points lie in between (the passed
// points are dropped only beyond the rear's reach).
TEST(Navigation, AVehiclesRearStaysItsLengthBehindOnTheRouteItDrove) {
  UnitFixture f;
  f.BuildGrid();
  constexpr int32_t kLongMesh = 900002;
  CShadedMesh longBox;
  longBox.m_FileName = "long.mesh";
  vntest::BuildBoxMesh(longBox, CBox(C3DVector(-6, -1, 0), C3DVector(1, 1, 2)));
  SetTypeMesh(kLongMesh, &longBox);
  UnitConstants* truck = f.NewType("Truck");
  truck->MeshFilename = kLongMesh;
  truck->IsVehicle = 1;
  truck->MaxTravelSpeed = 8.0f;
  truck->Acceleration = 8.0f;
  truck->TurnRate = 6.0f;
  CVNUnit* unit = f.AddUnit(truck, C3DVector(8.5f, 40.5f, 0));
  CNavInterface* nav = unit->GetNavInterface();
  C3DVector goal(120.5f, 40.5f, 0);
  ASSERT_TRUE(nav->MoveTo(goal, 1.0f, 0.0f, 0));
  int checked = 0;
  for (int i = 0; i < 4000 && !nav->Update(0.05f); ++i) {
    const C3DVector ground = nav->GetGroundPosition();
    if (ground.x < 20.0f || ground.x > 110.0f) continue;
    const C3DVector rear = nav->PointAlongPath(-6.0f);
    EXPECT_NEAR(ground.x - rear.x, 6.0f, 0.05f) << "at x " << ground.x;
    EXPECT_NEAR(rear.y, ground.y, 0.05f) << "at x " << ground.x;
    ++checked;
  }
  EXPECT_EQ(nav->GetState(), kNavIdle);
  EXPECT_GT(checked, 100);
  SetTypeMesh(kLongMesh, nullptr);
}

TEST(StrandedCivilian, RescuedByACrewOnTheGroundNotByAHoveringHelicopter) {
  for (bool crewComes : {true, false}) {
    UnitFixture f;
    f.BuildGrid();
    CVNUnit* civilian = f.AddUnit(f.NewType("civilian"), C3DVector(50, 50, 0));
    civilian->SetActionScript(std::make_unique<CStrandedAction>(), true);
    CVNUnit* rescuer = crewComes ? f.AddUnit(f.Crew(), C3DVector(55, 50, 0))
                                 : f.AddUnit(f.Helicopter(), C3DVector(52, 50, 0));
    if (!crewComes) {
      COrientation t = rescuer->GetTransform();
      t.position.z += 5.0f;  // hovering
      rescuer->SetTransform(t);
    }
    bool rescued = false;
    for (int i = 0; i < 21 && !rescued; ++i) {
      civilian->Tick(0.1f);
      rescued = civilian->GetActionKind() != kActionStranded;
    }
    EXPECT_EQ(rescued, crewComes) << (crewComes ? "crew" : "helicopter");
  }
}

}  // namespace
