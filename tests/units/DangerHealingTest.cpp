// Danger and healing: the escape search, the choices of a unit in danger
// (flee, tent, centre, death), the kept order handed back or given up, the
// death of a carrier with its cargo, civilians saved at a heal spot and
// healed units stepping off the spot.

#include <gtest/gtest.h>

#include <cmath>

#include "ActionFixture.h"
#include "units/DangerAction.h"
#include "units/GetHealthAction.h"
#include "units/MoveToAction.h"

using namespace vntest;

namespace {

// Far above the 21 degrees up to which a sample counts as cool, while the 20 used elsewhere lies
// below it. Only the first two escape cases probe the limit itself.
constexpr float kHot = 150.0f;

// Centre and radius are captured by copy, because the level keeps the function and calls it after
// this one has returned. Height is ignored, and a point exactly on the rim is hot.
std::function<float(const C3DVector&)> HotDisc(const C3DVector& centre, float radius) {
  return [centre, radius](const C3DVector& p) {
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    return dx * dx + dy * dy <= radius * radius ? kHot : 20.0f;
  };
}

// A crew that loses no energy to heat (the tests set its energy).
UnitConstants* SteadyCrew(ActionFixture& f, int32_t mesh = -1) {
  UnitConstants* t = f.Crew();
  t->HeatEnergyDrain = 0.0f;
  if (mesh >= 0) t->MeshFilename = mesh;
  return t;
}

// Null when the unit runs another kind of action. Ask again after a tick, since the unit swaps its
// action when the danger ends.
CDangerAction* Danger(CVNUnit* unit) {
  return dynamic_cast<CDangerAction*>(unit->GetAction());
}

// The expected points lie on a grid of 12 by 12 samples that starts 8 below the unit on both axes
// and goes on in steps of 4/3. The grid is not centred: for a unit at 40 it runs from 32 to 40 - 8
// + 11 * 4/3 = 46.67.
TEST(DangerEscape, TheCoolPlaceFarthestFromTheHeat) {
  const C3DVector at(40, 40, 0);
  const struct {
    const char* name;
    std::function<float(const C3DVector&)> heat;
    bool found;
    float x, y;  // expected flee point
  } cases[] = {
      {"all 144 samples cool: stay", [](const C3DVector&) { return 21.0f; }, true, 40.0f, 40.0f},
      {"all 144 samples hot: none", [](const C3DVector&) { return 21.01f; }, false, 0.0f, 0.0f},
      // The corner sample (-8, -8) is five samples from the disc, every
      // other one at most four.
      {"hot disc around the unit: far corner", HotDisc(at, 3.0f), true, 32.0f, 32.0f},
      {"hot west: the east column, last row", [](const C3DVector& p) { return p.x < 38.0f ? kHot : 20.0f; },
       true, 40.0f - 8.0f + 11.0f * 4.0f / 3.0f, 40.0f - 8.0f + 11.0f * 4.0f / 3.0f},
      {"hot east: the west column, last row", [](const C3DVector& p) { return p.x > 42.0f ? kHot : 20.0f; },
       true, 32.0f, 40.0f - 8.0f + 11.0f * 4.0f / 3.0f},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    CVNUnit* crew = f.AddUnit(SteadyCrew(f), at);
    f.Level()->m_Heat = c.heat;
    // The unit is never ticked here, so the search starts from exactly the place where it was put.
    crew->SetActionScript(std::make_unique<CDangerAction>(nullptr), true);
    CDangerAction* danger = Danger(crew);
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->FindEscape(), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_NEAR(danger->GetFleePoint().x, c.x, 1e-3f) << c.name;
    EXPECT_NEAR(danger->GetFleePoint().y, c.y, 1e-3f) << c.name;
    EXPECT_LE(c.heat(danger->GetFleePoint()), 21.0f) << c.name;
  }
}

// The table fixes the order of the checks. No energy wins over everything; then energy 0.05 goes
// for shelter although the small disc leaves a cool place in reach; only then does the search
// decide between fleeing (state 2) and shelter. Shelter is the tent (5) if the mesh has one,
// otherwise the centre (4). Both give the order up, while fleeing and dying (8) still hold it
// after the first tick.
TEST(DangerAction, WhatAUnitInDangerDoesFirst) {
  enum Heat { kNear, kEverywhere };
  const struct {
    const char* name;
    float energy;
    bool tent;
    Heat heat;
    int32_t state;
    bool keepsOrder;
  } cases[] = {
      {"energy 0.05 goes straight into its tent", 0.05f, true, kNear, 5, false},
      {"energy 0.05 without a tent runs for the centre", 0.05f, false, kNear, 4, false},
      {"heat on all samples: tent", 0.5f, true, kEverywhere, 5, false},
      {"heat on all samples, no tent: centre", 0.5f, false, kEverywhere, 4, false},
      {"a cool place nearby: flee there", 0.5f, true, kNear, 2, true},
      {"no energy: death", 0.0f, true, kNear, 8, true},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    const int32_t mesh = c.tent ? f.AnimatedMesh({{"tentin", 0.5f}, {"tentout", 0.5f}}) : -1;
    CVNUnit* crew = f.AddUnit(SteadyCrew(f, mesh), C3DVector(40, 40, 0));
    crew->SetEnergy(c.energy);
    f.Level()->m_Heat =
        c.heat == kNear ? HotDisc(crew->GetPosition(), 3.0f) : [](const C3DVector&) { return kHot; };
    crew->SetActionScript(
        std::make_unique<CDangerAction>(std::make_unique<CMoveToAction>(C3DVector(80, 80, 0))), true);
    crew->Tick(0.05f);
    CDangerAction* danger = Danger(crew);
    ASSERT_NE(danger, nullptr) << c.name;
    EXPECT_EQ(danger->GetState(), c.state) << c.name;
    EXPECT_EQ(danger->GetKeptAction() != nullptr, c.keepsOrder) << c.name;
    if (c.state == 4) {
      // Twenty ticks of 0.05 make one second, in which the unit must come more than one unit
      // nearer. The distance is first taken after the tick that made the choice.
      const C3DVector centre(64, 64, 0);
      const float before = (crew->GetPosition() - centre).Length();
      for (int i = 0; i < 20; ++i) crew->Tick(0.05f);
      EXPECT_LT((crew->GetPosition() - centre).Length(), before - 1.0f) << c.name << ": towards the centre";
    }
  }
}

// Follows one order from the unit to the danger and back. The raw pointer stays usable because
// ownership passes from holder to holder while the object stays the same, which is what the
// pointer comparisons check.
TEST(DangerAction, AnEscapedUnitResumesItsOrderFromTheStart) {
  ActionFixture f;
  CVNUnit* crew = f.AddUnit(SteadyCrew(f), C3DVector(40, 40, 0));
  auto order = std::make_unique<CMoveToAction>(C3DVector(40, 90, 0));
  CMoveToAction* move = order.get();
  const uint32_t serial = move->GetSerial();
  crew->SetActionScript(std::move(order), true);
  for (int i = 0; i < 5; ++i) crew->Tick(0.05f);
  ASSERT_EQ(move->GetState(), 1) << "walking";

  // Heat comes over the crew: its own tick hands the order to a danger.
  f.Level()->m_Heat = HotDisc(crew->GetPosition(), 3.0f);
  crew->Tick(0.05f);
  ASSERT_EQ(crew->GetActionKind(), kActionDanger);
  EXPECT_EQ(crew->GetAction()->GetSerial(), serial) << "the order still counts as running";
  EXPECT_EQ(Danger(crew)->GetKeptAction(), move);

  // The disc is fixed where the heat came over the crew and does not follow it, so a cool place
  // can be reached.
  ASSERT_TRUE(f.TickUntil([&] { return crew->GetActionKind() != kActionDanger; }, 20.0f));
  EXPECT_EQ(crew->GetAction(), move) << "the same order is handed back";
  EXPECT_EQ(move->GetState(), 0) << "restarted from its beginning";
  EXPECT_EQ(move->GetStopCount(), 1u);
  EXPECT_LE(f.Level()->GetFireTemperatureAt(crew->GetPosition()), 21.0f) << "it waited in a cool place";
}

TEST(DangerAction, AShelteredUnitIsIdleAfterwards) {
  ActionFixture f;
  const int32_t mesh = f.AnimatedMesh({{"tentin", 0.5f}, {"tentout", 0.5f}, {"idle", 1.0f}});
  CVNUnit* crew = f.AddUnit(SteadyCrew(f, mesh), C3DVector(40, 40, 0));
  // Low energy and heat everywhere both lead to the tent, which rules out fleeing and with it the
  // keeping of the order.
  crew->SetEnergy(0.05f);
  crew->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(40, 90, 0)), true);
  crew->Tick(0.05f);
  f.Level()->m_Heat = [](const C3DVector&) { return kHot; };
  crew->Tick(0.05f);
  ASSERT_EQ(crew->GetActionKind(), kActionDanger);
  ASSERT_TRUE(f.TickUntil([&] { return Danger(crew)->IsSheltering(); }, 2.0f));
  EXPECT_EQ(Danger(crew)->GetKeptAction(), nullptr) << "the order is given up";
  for (int i = 0; i < 20; ++i) crew->Tick(0.05f);
  EXPECT_TRUE(Danger(crew)->IsSheltering()) << "stays in the tent while it is hot";

  f.Level()->m_Heat = nullptr;
  ASSERT_TRUE(f.TickUntil([&] { return crew->GetActionKind() != kActionDanger; }, 3.0f));
  EXPECT_EQ(crew->GetActionKind(), kActionIdle);
  // The order led straight along y from 40 to 90, so y alone tells whether any of it was walked.
  EXPECT_FLOAT_EQ(crew->GetPosition().y, 40.0f) << "it did not walk on";
}

// The death is spread over three ticks: the first only chooses state 8, the second reports the
// losses and the third marks the truck as dead.
TEST(DangerAction, ADyingCarrierTakesItsCargo) {
  ActionFixture f;
  CVNUnit* truck = f.AddUnit(f.Truck(), C3DVector(40, 40, 0));
  CVNUnit* first = f.AddUnit(SteadyCrew(f), C3DVector(50, 40, 0));
  CVNUnit* second = f.AddUnit(SteadyCrew(f), C3DVector(52, 40, 0));
  truck->LoadCargo(first->GetId());
  truck->LoadCargo(second->GetId());
  truck->SetEnergy(0.0f);
  truck->SetActionScript(std::make_unique<CDangerAction>(nullptr), true);
  truck->Tick(0.05f);
  EXPECT_EQ(Danger(truck)->GetState(), 8);
  EXPECT_TRUE(f.Level()->m_Lost.empty());
  truck->Tick(0.05f);
  // The flag is true for the carrier alone. Comparing the whole vector also fixes the order, cargo
  // first as it was loaded, and that no unit is reported twice.
  const std::vector<std::pair<uint32_t, bool>> lost = {
      {first->GetId(), false}, {second->GetId(), false}, {truck->GetId(), true}};
  EXPECT_EQ(f.Level()->m_Lost, lost) << "each carried unit reported, then the carrier announced";
  for (CVNUnit* crew : {first, second}) {
    EXPECT_TRUE(crew->IsDead());
    EXPECT_EQ(crew->GetEnergy(), 0.0f);
  }
  EXPECT_FALSE(truck->IsDead()) << "not before its death animation";
  truck->Tick(0.05f);
  EXPECT_TRUE(truck->IsDead());
}

TEST(DangerAction, AMoveOrderGivenWhileFleeingIsKeptInstead) {
  ActionFixture f;
  CVNUnit* crew = f.AddUnit(SteadyCrew(f), C3DVector(40, 40, 0));
  crew->SetActionScript(std::make_unique<CDangerAction>(std::make_unique<CMoveToAction>(C3DVector(1, 1, 0))),
                        true);
  // The unit may move the order out of this pointer, so the raw one taken next is what identifies
  // the order afterwards.
  std::unique_ptr<CUnitAction> order = std::make_unique<CMoveToAction>(C3DVector(90, 90, 0));
  CUnitAction* given = order.get();
  EXPECT_TRUE(crew->TryRetargetAction(order));
  EXPECT_EQ(Danger(crew)->GetKeptAction(), given);
}

TEST(Healing, ACivilianReachingItsHealSpotIsSaved) {
  ActionFixture f;
  // The spot is an offset from the structure: (60, 40) plus (0, -6) gives the (60, 34) checked
  // below.
  CVNStructure* camp = f.AddStructure("Camp", C3DVector(60, 40, 0), {{kSpotHealPoint, C3DVector(0, -6, 0)}});
  UnitConstants* type = SteadyCrew(f);
  static char name[] = "CIVILIAN";  // the type's name is compared ignoring case
  type->Name = name;
  CVNUnit* civilian = f.AddUnit(type, C3DVector(40, 40, 0));
  civilian->SetActionScript(std::make_unique<CGetHealthAction>(camp->GetId(), 0), true);
  civilian->ReserveSpot(camp->GetId(), 0);
  // Being saved also sets IsDead, which is how the test notices the rescue.
  ASSERT_TRUE(f.TickUntil([&] { return civilian->IsDead(); }, 20.0f));
  EXPECT_LT((civilian->GetPosition() - C3DVector(60, 34, 0)).Length(), 2.5f);
  // Further ticks must not announce the rescue again: the comparison allows exactly one message.
  for (int i = 0; i < 5; ++i) civilian->Tick(0.05f);
  EXPECT_EQ(f.m_HUD.m_Messages, std::vector<std::string>{"Civilian has been saved!"});
}

// The three bases differ in nothing but their name, so the name decides whether the crew walks
// off. The spot lies at (64, 70 - 6) = (64, 64), two units from where the crew starts.
TEST(Healing, ARecoveredCrewStepsOffTheSpotOnlyAtTheCommandCenterOrACamp) {
  const struct {
    const char* structure;
    bool stepsAway;
  } cases[] = {{"Command Center", true}, {"Remote Camp", true}, {"Helibase", false}};
  for (const auto& c : cases) {
    ActionFixture f;
    CVNStructure* base =
        f.AddStructure(c.structure, C3DVector(64, 70, 0), {{kSpotHealPoint, C3DVector(0, -6, 0)}});
    UnitConstants* type = SteadyCrew(f);
    type->CampEnergyRechargeRate = 0.5f;
    CVNUnit* crew = f.AddUnit(type, C3DVector(64, 62, 0));
    crew->SetEnergy(0.5f);
    crew->SetActionScript(std::make_unique<CGetHealthAction>(base->GetId(), 0), true);
    crew->ReserveSpot(base->GetId(), 0);
    ASSERT_TRUE(f.TickUntil([&] { return crew->GetActionKind() != kActionGetHealth; }, 30.0f)) << c.structure;
    // Compared exactly, because the action has to go on until the energy is full and not merely
    // close to it.
    EXPECT_EQ(crew->GetEnergy(), 1.0f) << c.structure;
    // The reservation must be given back in both outcomes, also by a crew that stays standing on
    // the spot.
    EXPECT_FALSE(crew->HoldsSpot()) << c.structure;
    const float fromSpot = (crew->GetPosition() - C3DVector(64, 64, 0)).Length();
    if (c.stepsAway) {
      EXPECT_GT(fromSpot, 5.0f) << c.structure;
    } else {
      EXPECT_LT(fromSpot, 2.5f) << c.structure;
    }
  }
}

}  // namespace
