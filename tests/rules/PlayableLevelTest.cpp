// A level played headless: a crew walks round a structure to its goal and
// loses energy to a fire lit where it stands; a helicopter flies to a
// helipad, lands and holds its spot.

#include <gtest/gtest.h>

#include <memory>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "fire/FireMatrix.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/units/FakeCommandLayer.h"
#include "units/GameGrid.h"
#include "units/MoveToAction.h"
#include "units/NavInterface.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// Keys that tie the fixture's meshes to the types: Mesh() registers a mesh under one of them, and
// a type's MeshFilename names the same number.
constexpr int32_t kBoxMesh = 910001;
constexpr int32_t kWallMesh = 910002;
constexpr int32_t kPadMesh = 910003;

// Builds a small level by hand instead of loading a level file: terrain, fire, path grid and game
// logic, with a fake command layer to record what units report. The tests add objects through
// AddStructure and AddUnit, then tick units and fire themselves, so simulated time passes only as
// far as each test asks.
class PlayableLevel : public ::testing::Test {
 protected:
  PlayableLevel() {
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Level = std::make_unique<CVarnholtLevel>();
    m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 10u, 10u));
    m_Level->CreateFire();
    m_Level->CreatePathGrid();
    m_Level->CreateGameLogic();
    m_Level->SetCommandLayer(&m_Commands);

    Mesh(m_Box, kBoxMesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    Mesh(m_Wall, kWallMesh, CBox(C3DVector(-10, -10, 0), C3DVector(10, 10, 8)));
    Mesh(m_Pad, kPadMesh, CBox(C3DVector(-8, -8, 0), C3DVector(8, 8, 1)));
    // The marker sits at the pad mesh's origin, so a pad placed at (120, 120) offers its one
    // landing spot at exactly that point.
    MeshJointRecord spot;
    spot.m_Type = kJointMarker;
    spot.m_Name = "HeliSpot1";
    spot.m_Transform.SetIdentity();
    m_Pad.m_JointRecords.push_back(spot);
  }
  ~PlayableLevel() override {
    // The registry was given the addresses of the fixture's own mesh members, so the entries are
    // cleared before those members die.
    for (int32_t index : {kBoxMesh, kWallMesh, kPadMesh}) SetTypeMesh(index, nullptr);
    // The level goes while the command layer and meshes it was given still exist; left to member
    // order, those are declared later and would be destroyed first.
    m_Level.reset();
    m_World.reset();
  }

  void Mesh(CShadedMesh& mesh, int32_t index, const CBox& bounds) {
    mesh.m_FileName = "mesh" + std::to_string(index);
    vntest::BuildBoxMesh(mesh, bounds);
    SetTypeMesh(index, &mesh);
  }

  // Fills the caller's type afresh, so fields set before the call are lost. The footprint runs
  // from -half up to but not including half: 10 gives cells -10 to 9, a 20 by 20 unwalkable
  // square.
  CVNStructure* AddStructure(StructureConstants& type, int32_t mesh, const char* name, const C3DVector& at,
                             int32_t half) {
    type = StructureConstants{};
    type.Name = const_cast<char*>(name);
    type.MeshFilename = mesh;
    type.SelectSoundFilename = -1;
    CFootprint footprint;
    for (int32_t x = -half; x < half; ++x) {
      for (int32_t y = -half; y < half; ++y) footprint.AddCell(x, y, kFootprintUnwalkable, true);
    }
    CVNStructure* s = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    s->InitFromType(o, &type, footprint, false);
    // Structures and units draw ids from the same counter, so the first object gets 201 and the
    // next 202.
    m_World->NotifyNewObject(s, ++m_LastId);
    s->Place(nullptr, -1);
    s->Tick(0.1f);
    return s;
  }

  CVNUnit* AddUnit(UnitConstants& type, const C3DVector& at) {
    auto* unit = new CVNUnit();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    unit->Init(o, &type);
    m_World->NotifyNewObject(unit, ++m_LastId);
    return unit;
  }

  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
  std::unique_ptr<CVarnholtLevel> m_Level;
  FakeCommandLayer m_Commands;
  CShadedMesh m_Box, m_Wall, m_Pad;
  uint32_t m_LastId = 200;
};

// Start (50, 80) and goal (110, 80) lie on a line through the structure's middle at (80, 80), so a
// straight walk would fail the test.
TEST_F(PlayableLevel, ACrewWalksRoundAStructureAndFeelsTheFireItLights) {
  StructureConstants wallType;
  CVNStructure* wall = AddStructure(wallType, kWallMesh, "Camp", C3DVector(80, 80, 0), 10);
  const CBox blocked = wall->GetFootprint().GetBounds();

  UnitConstants crewType{};
  crewType.Name = const_cast<char*>("Crew");
  crewType.MeshFilename = kBoxMesh;
  crewType.SelectSoundFilename = crewType.MoveSoundFilename = crewType.LoadingSoundFilename = -1;
  crewType.MaxTravelSpeed = 4.0f;
  crewType.Acceleration = 8.0f;
  crewType.TurnRate = 6.0f;
  crewType.LowEnergyActionScalar = 1.0f;
  crewType.HeatEnergyArmor = 1000.0f;
  crewType.HeatEnergyDrain = 0.01f;
  CVNUnit* crew = AddUnit(crewType, C3DVector(50, 80, 0));
  crew->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(110, 80, 0)), true);
  ASSERT_NE(crew->GetNavInterface(), nullptr);
  // The loop below ends on an idle action, so these ticks first prove that the move has begun;
  // otherwise a script that never started could skip the loop.
  crew->Tick(0.05f);
  ASSERT_EQ(crew->GetActionKind(), kActionMoveTo);
  crew->Tick(0.05f);
  ASSERT_EQ(crew->GetNavInterface()->GetState(), kNavMoving);
  bool entered = false;
  // The limit of 3000 ticks of 0.05 is 150 s, while the straight 60 units take about 15 s at speed
  // 4; it only stops a walk that never finishes.
  for (int i = 0; i < 3000 && crew->GetActionKind() != kActionIdle; ++i) {
    crew->Tick(0.05f);
    const C3DVector p = crew->GetPosition();
    // The bounds are shrunk by 1 on each side, so brushing the structure's edge does not count as
    // entering.
    entered = entered || (p.x > blocked.min.x + 1 && p.x < blocked.max.x - 1 && p.y > blocked.min.y + 1 &&
                          p.y < blocked.max.y - 1);
  }
  EXPECT_EQ(crew->GetActionKind(), kActionIdle) << "the move finished";
  EXPECT_FALSE(entered) << "the route went round the structure";
  EXPECT_NEAR(crew->GetPosition().x, 110.0f, 1.5f);
  EXPECT_NEAR(crew->GetPosition().y, 80.0f, 1.5f);

  // A fire lit where the crew stands: it loses energy and, once low, is
  // listed in danger.
  m_Level->GetFire()->IgniteRadius(crew->GetPosition(), 6.0f, -1.0f, false);
  for (int i = 0; i < 20; ++i) m_Level->GetFire()->Tick(0.1f, false);
  const float hot = m_Level->GetFireTemperatureAt(crew->GetPosition());
  ASSERT_GT(hot, 0.0f) << "the fire burns under the crew";
  // The unit was given this type by address, and the test relies on the change reaching it after
  // Init.
  crewType.HeatEnergyArmor = 0.0f;
  // The energy starts above 0.2 by half of heat times drain times the 0.1 s tick. With a heat of
  // 100 it starts at 0.25, so the tick must take more than 0.05 to pass.
  crew->SetEnergy(0.2f + hot * 0.01f * 0.05f);
  crew->Tick(0.1f);
  EXPECT_LT(crew->GetEnergy(), 0.2f);
  EXPECT_TRUE(m_Commands.IsInDanger(crew->GetId()));
}

TEST_F(PlayableLevel, AHelicopterLandsOnTheHelipadAndHoldsItsSpot) {
  StructureConstants padType;
  CVNStructure* pad = AddStructure(padType, kPadMesh, "Helipad", C3DVector(120, 120, 0), 4);
  ASSERT_EQ(pad->GetNumSpots(), 1u);

  UnitConstants heliType{};
  heliType.Name = const_cast<char*>("Helicopter");
  heliType.MeshFilename = kBoxMesh;
  heliType.SelectSoundFilename = heliType.MoveSoundFilename = heliType.LoadingSoundFilename = -1;
  heliType.IsVehicle = 1;
  heliType.HoverElevation = 30.0f;
  heliType.HoverRiseMoveThreshold = 10.0f;
  heliType.MaxTravelSpeed = 20.0f;
  heliType.Acceleration = 10.0f;
  heliType.TurnRate = 3.0f;
  heliType.LowEnergyActionScalar = 1.0f;
  heliType.HeatEnergyArmor = 1000.0f;
  CVNUnit* heli = AddUnit(heliType, C3DVector(30, 30, 0));
  // The goal is deliberately one unit off the spot on both axes; the final checks allow 0.5 about
  // (120, 120), so stopping at the ordered point would fail.
  heli->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(121, 119, 0)), true);
  float highest = 0.0f;
  for (int i = 0; i < 4000 && heli->GetActionKind() != kActionIdle; ++i) {
    heli->Tick(0.05f);
    // The peak is kept because the altitude after the loop shows only the landing, not whether the
    // helicopter ever climbed.
    highest = std::max(highest, heli->GetAltitude());
  }
  EXPECT_EQ(heli->GetActionKind(), kActionIdle);
  EXPECT_GT(highest, 20.0f) << "it flew at its hover height on the way";
  EXPECT_LT(heli->GetAltitude(), 1.0f) << "landed";
  // The occupancy is checked from both ends: the helicopter names the pad and spot index, and the
  // pad's spot names the helicopter.
  EXPECT_EQ(heli->GetSpotStructure(), pad->GetId());
  EXPECT_EQ(heli->GetSpotIndex(), 0);
  EXPECT_EQ(pad->GetSpot(0)->occupant, heli->GetId());
  EXPECT_NEAR(heli->GetPosition().x, 120.0f, 0.5f);
  EXPECT_NEAR(heli->GetPosition().y, 120.0f, 0.5f);
}

}  // namespace
