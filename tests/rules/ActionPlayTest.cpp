// The unit actions played headless on a level with its fire and rules: a
// crew caught by a fire flees and goes back to its order, a truck picks up
// two crews and puts them off at a point, and a water bomber wets the nodes
// under its line and leaves the world.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "fire/FireMatrix.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/ActionSounds.h"
#include "units/AirDropAction.h"
#include "units/CargoPickupAction.h"
#include "units/CarrierUnloadAction.h"
#include "units/DangerAction.h"
#include "units/MoveToAction.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// Plays unit orders through the game's own tick calls and checks where units end up and what they
// did to the fire. The fixture builds a world and a flat level of 10 by 10 patches, registers a
// box mesh for its unit types, and offers helpers that make a type, add a unit, heat ground nodes
// and tick. A test gives a unit an action script, then lets Play tick the units until a condition
// holds or its tick budget is spent. The last test needs no level: it checks sound files and the
// picking of sound variants.
constexpr int32_t kBoxMesh = 910101;

class ActionPlay : public ::testing::Test {
 protected:
  // The temporary folder is a member, so it already exists when this body copies the data to a
  // relative path.
  ActionPlay() {
    // The shipped constants give the fire its nodes.
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Level = std::make_unique<CVarnholtLevel>();
    m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 10u, 10u));
    m_Level->CreateFire();
    m_Level->CreatePathGrid();
    m_Level->CreateGameLogic();
    m_Box.m_FileName = "box.mesh";
    vntest::BuildBoxMesh(m_Box, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    SetTypeMesh(kBoxMesh, &m_Box);
  }
  ~ActionPlay() override {
    // The registration holds a bare pointer to a member of this fixture, so it is withdrawn before
    // the member goes; otherwise the next test would find a dead mesh under the same id.
    SetTypeMesh(kBoxMesh, nullptr);
    // Members are destroyed in reverse order of declaration, which would free the unit types and
    // the mesh first. These resets take down the level and the world while the types their units
    // point to still exist.
    m_Level.reset();
    m_World.reset();
  }

  // Each type sits in its own allocation, so the returned reference stays good when a later call
  // grows the vector. Units take the address of the type, and a test may change it after the unit
  // is added.
  UnitConstants& Type(const char* name) {
    m_Types.push_back(std::make_unique<UnitConstants>());
    UnitConstants& t = *m_Types.back();
    t = UnitConstants{};
    t.Name = const_cast<char*>(name);
    t.MeshFilename = kBoxMesh;
    t.SelectSoundFilename = t.MoveSoundFilename = t.LoadingSoundFilename = -1;
    t.MaxTravelSpeed = 4.0f;
    t.Acceleration = 8.0f;
    t.TurnRate = 6.0f;
    t.LowEnergyActionScalar = 1.0f;
    // Set high so that heat does not trouble a unit by default; the fire test lowers it on
    // purpose.
    t.HeatEnergyArmor = 1000.0f;
    return t;
  }

  // The world receives the new unit together with an explicit id; the fixture never deletes it.
  // Ids count up from 301, because the counter is raised before use.
  CVNUnit* AddUnit(const UnitConstants& type, const C3DVector& at) {
    auto* unit = new CVNUnit();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    unit->Init(o, &type);
    m_World->NotifyNewObject(unit, ++m_LastId);
    return unit;
  }

  // Heats the ground nodes in the square around the centre (the terrain
  // here carries no fuel, so the fire is set by hand rather than lit).
  void Heat(const C3DVector& centre, float half, float heat) {
    std::vector<FireNode*> nodes;
    // The box reaches 10 above and below the centre, so nodes a little off its height are still
    // caught.
    const CBox box(centre - C3DVector(half, half, 10), centre + C3DVector(half, half, 10));
    m_Level->GetFire()->GetNodesInBox(box, nodes, false, true, true);
    for (FireNode* node : nodes) node->m_Heat = heat;
  }

  // Ticks the level's units (and with fire the fire) until done.
  bool Play(const std::function<bool()>& done, int ticks, bool fire = false) {
    // The condition is tested before each tick and once more after the last, so a condition that
    // already holds costs no tick and a budget of 5 allows five full ticks.
    for (int i = 0; i < ticks; ++i) {
      if (done()) return true;
      // The id list is copied and each id looked up afresh, since a tick may add or remove units.
      // The world itself is not ticked here.
      const std::vector<uint32_t> units = m_Level->GetUnitList();
      for (uint32_t id : units) {
        if (CVNUnit* unit = CUnitLevel::GetUnit(id)) unit->Tick(0.05f);
      }
      // Without this flag the fire's own tick does not run, so heat set by hand is not altered by
      // burning or spreading.
      if (fire) m_Level->GetFire()->Tick(0.05f, false);
    }
    return done();
  }

  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
  std::unique_ptr<CVarnholtLevel> m_Level;
  CShadedMesh m_Box;
  std::vector<std::unique_ptr<UnitConstants>> m_Types;
  uint32_t m_LastId = 300;
};

TEST_F(ActionPlay, ACrewCaughtByAFireFleesAndGoesBackToItsOrder) {
  UnitConstants& crewType = Type("Crew");
  CVNUnit* crew = AddUnit(crewType, C3DVector(40, 80, 0));
  auto order = std::make_unique<CMoveToAction>(C3DVector(120, 80, 0));
  // The bare pointer is kept only to recognise the same action object later; ownership moves to
  // the unit on the next line.
  CUnitAction* work = order.get();
  crew->SetActionScript(std::move(order), true);
  // At speed 4 and 0.05 a tick the crew covers at most 0.2 per tick, so the 10 from x 40 to x 50
  // take at least 50 of the 200 ticks.
  ASSERT_TRUE(Play([&] { return crew->GetPosition().x > 50.0f; }, 200));

  // The fire comes up where the crew works.
  Heat(crew->GetPosition(), 3.0f, 300.0f);
  const float hot = m_Level->GetFireTemperatureAt(crew->GetPosition());
  ASSERT_GT(hot, m_Level->GetAmbientTemperature() + 1.0f);
  // The limit lies between the ambient temperature and the heated spot, which was just shown to be
  // more than 1 above ambient. Cool ground therefore does not trouble the crew, while the heated
  // ground does.
  crewType.HeatEnergyArmor = m_Level->GetAmbientTemperature() + 0.5f;
  crewType.HeatEnergyDrain = 0.0f;
  ASSERT_TRUE(Play([&] { return crew->GetActionKind() == kActionDanger; }, 5));
  const C3DVector caught = crew->GetPosition();
  // The danger action holds on to the interrupted order itself, not a copy, which is why the
  // pointers can be compared.
  EXPECT_EQ(static_cast<CDangerAction*>(crew->GetAction())->GetKeptAction(), work);

  ASSERT_TRUE(Play([&] { return crew->GetActionKind() != kActionDanger; }, 400));
  EXPECT_EQ(crew->GetAction(), work) << "back to its order";
  EXPECT_GT((crew->GetPosition() - caught).Length(), 2.0f) << "it fled";
  EXPECT_LE(m_Level->GetFireTemperatureAt(crew->GetPosition()), m_Level->GetAmbientTemperature() + 1.0f);
}

TEST_F(ActionPlay, AnExplosionSendsTheUnitsNearItAwayAtOnce) {
  UnitConstants& crewType = Type("Crew");
  CVNUnit* near = AddUnit(crewType, C3DVector(80, 80, 0));
  CVNUnit* far = AddUnit(crewType, C3DVector(130, 80, 0));
  // The blast is 10 from the near unit and 60 from the far one, with a radius of 25. No tick runs
  // before the checks, so the danger action must be set within this call.
  m_Level->GetGameLogic()->OnExplosion(C3DVector(70, 80, 0), 25.0f, 0.0f, 0, false, false, true, false);
  EXPECT_EQ(far->GetActionKind(), kActionIdle);
  EXPECT_FLOAT_EQ(far->GetEnergy(), 1.0f);
  ASSERT_EQ(near->GetActionKind(), kActionDanger);
  auto* danger = static_cast<CDangerAction*>(near->GetAction());
  EXPECT_EQ(danger->GetState(), 2) << "running before its first update";
  // The flee point is on the line from the blast through the unit: x 95 is 25 from the centre at
  // 70 and 15 beyond where the unit stood.
  EXPECT_LT((danger->GetFleePoint() - C3DVector(95, 80, 0)).Length(), 1e-3f) << "15 away from the blast";
  EXPECT_LT(near->GetEnergy(), 1.0f) << "hurt by the blast";
  ASSERT_TRUE(Play([&] { return near->GetActionKind() != kActionDanger; }, 400));
  EXPECT_EQ(near->GetActionKind(), kActionIdle);
  EXPECT_NEAR(near->GetPosition().x, 95.0f, 2.5f);
}

TEST_F(ActionPlay, ATruckPicksUpTwoCrewsAndPutsThemOffAtAPoint) {
  UnitConstants& truckType = Type("Truck");
  truckType.IsVehicle = 1;
  truckType.MaxTravelSpeed = 10.0f;
  truckType.CarryCapacity = 8;
  UnitConstants& crewType = Type("Crew");
  crewType.CargoClass = 2;
  CVNUnit* truck = AddUnit(truckType, C3DVector(120, 40, 0));
  CVNUnit* crews[] = {AddUnit(crewType, C3DVector(30, 40, 0)), AddUnit(crewType, C3DVector(30, 46, 0))};
  for (CVNUnit* crew : crews) {
    // Only the crews get an order; the truck is named in it by id and has to come to the meeting
    // point without a script of its own from the test.
    crew->SetActionScript(std::make_unique<CCargoPickupAction>(truck->GetId(), C3DVector(60, 50, 0)), true);
  }
  ASSERT_TRUE(Play([&] { return truck->GetCargo().size() == 2; }, 1500));
  ASSERT_TRUE(Play([&] { return truck->GetActionKind() == kActionIdle; }, 5));
  const C3DVector point(100, 120, 0);
  truck->SetActionScript(std::make_unique<CCarrierUnloadAction>(point), true);
  // This wait relies on a crew aboard not counting as idle. Were it idle, Play would return before
  // the first tick and the cargo check below would fail.
  ASSERT_TRUE(Play(
      [&] { return crews[0]->GetActionKind() == kActionIdle && crews[1]->GetActionKind() == kActionIdle; },
      1500));
  EXPECT_TRUE(truck->GetCargo().empty());
  for (CVNUnit* crew : crews) {
    EXPECT_EQ(crew->GetContainerId(), kNoObjectId);
    EXPECT_LT((crew->GetPosition() - point).Length(), 15.0f);
  }
}

TEST_F(ActionPlay, AWaterBomberWetsTheNodesUnderItsLineAndLeaves) {
  UnitConstants& bomberType = Type("Bomber");
  bomberType.IsVehicle = 1;
  bomberType.HoverElevation = 30.0f;
  bomberType.MinTravelSpeed = 20.0f;
  bomberType.MaxTravelSpeed = 50.0f;
  bomberType.Acceleration = 10.0f;
  bomberType.SpotRange = 15.0f;
  bomberType.SpotRadius = 6.0f;
  bomberType.SpotDegreesPerSecond = 400.0f;
  const C3DVector from(40, 80, 0), to(120, 80, 0), aside(80, 120, 0);
  // A fire under the middle of the line and one beside it.
  for (const C3DVector& p : {C3DVector(80, 80, 0), aside}) Heat(p, 4.0f, 200.0f);
  const float lineHeat = m_Level->GetFireTemperatureAt(C3DVector(80, 80, 0));
  const float asideHeat = m_Level->GetFireTemperatureAt(aside);
  CVNUnit* bomber = AddUnit(bomberType, C3DVector(10, 10, 0));
  // The id is taken now because the pointer must not be used once the world has dropped the unit.
  const uint32_t id = bomber->GetId();
  bomber->SetActionScript(std::make_unique<CAirDropAction>(from, to), true);
  ASSERT_TRUE(Play([&] { return bomber->IsDead(); }, 2000));
  // Play ticks units but not the world, so the dead bomber is still listed until this tick removes
  // it.
  m_World->Tick(0.05f);
  EXPECT_EQ(CUnitLevel::GetUnit(id), nullptr) << "the bomber left the world";
  EXPECT_LT(m_Level->GetFireTemperatureAt(C3DVector(80, 80, 0)), lineHeat * 0.5f) << "wet under the line";
  // The second fire is 40 to the side of the line, so a drop that wetted the whole area would fail
  // here.
  EXPECT_GE(m_Level->GetFireTemperatureAt(aside), asideHeat * 0.5f) << "not beside it";
}

}  // namespace

namespace {

TEST(ActionSoundData, TheDemoDataHoldsTheBoardingSoundAndTheSavedCries) {
  for (const char* name : {"sounds/ui/load_up.wav", "sounds/peeps/ped/saved_1.wav",
                           "sounds/peeps/ped/saved_2.wav", "sounds/peeps/ped/saved_3.wav"}) {
    std::ifstream file(std::string(VN_BUILD_DIR) + "/data/" + name, std::ios::binary);
    ASSERT_TRUE(file) << name;
    // A WAVE file has RIFF at byte 0, a size at byte 4 and WAVE at byte 8. The buffer starts
    // zeroed, so a file too short to fill it fails the comparisons.
    char header[12] = {};
    file.read(header, sizeof(header));
    EXPECT_EQ(std::string(header, 4), "RIFF") << name;
    EXPECT_EQ(std::string(header + 8, 4), "WAVE") << name;
    file.seekg(0, std::ios::end);
    EXPECT_GT(file.tellg(), std::streamoff(1000)) << name;
  }
  // The saved cry names its variants with a wildcard: each pick is one of
  // them.
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  std::set<std::string> picked;
  // With three equally likely variants, the chance that 30 picks miss one of them is about 3 x
  // (2/3)^30, or 1 in 64,000.
  for (int i = 0; i < 30; ++i) picked.insert(PickSoundVariant("data/sounds/peeps/ped/saved_*.wav"));
  EXPECT_EQ(picked,
            (std::set<std::string>{"data/sounds/peeps/ped/saved_1.wav", "data/sounds/peeps/ped/saved_2.wav",
                                   "data/sounds/peeps/ped/saved_3.wav"}));
  EXPECT_EQ(PickSoundVariant("data/sounds/ui/load_up.wav"), "data/sounds/ui/load_up.wav");
  // A pattern that matches no file gives an empty string, while a name without a wildcard comes
  // back as it is.
  EXPECT_EQ(PickSoundVariant("data/sounds/nothing_*.wav"), "");
}

}  // namespace
