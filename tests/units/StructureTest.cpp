// Structures: build time and condition, spots from markers, burning and its
// message, bounds, placing with a unit, gather rings, and the saved record.

#include <gtest/gtest.h>

#include <cstdio>

#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "UnitFixture.h"
#include "core/resources/ResourceTable.h"
#include "render/scene/MeshInstance.h"
#include "units/Connectable3DPath.h"
#include "units/MoveToAction.h"

using namespace vntest;

namespace {

// A level that knows one structure type and its footprint.
class StructureLevel : public FakeUnitLevel {
 public:
  uint32_t GetNumStructureTypes() override { return m_Type != nullptr ? 1 : 0; }
  const StructureConstants* GetStructureType(uint32_t index) override {
    return index == 0 ? m_Type : nullptr;
  }
  const CFootprint* GetStructureFootprint(uint32_t index) override {
    return index == 0 ? &m_Footprint : nullptr;
  }
  int32_t GetStructureTypeIndex(const void* type) override { return type == m_Type ? 0 : -1; }
  const StructureConstants* m_Type = nullptr;
  CFootprint m_Footprint;
};

class StructureTest : public ::testing::Test {
 protected:
  // This replaces the level that UnitFixture already wired up, so terrain, command layer and HUD
  // have to be set again. BuildGrid comes after it because it writes the path grid into the level
  // held at that moment.
  StructureTest() {
    f.m_Level = std::make_unique<StructureLevel>();
    f.m_Level->m_Terrain = f.m_Grid.terrain.get();
    f.m_Level->SetCommandLayer(&f.m_Commands);
    f.m_Level->SetHUD(&f.m_HUD);
    f.BuildGrid();
    m_House.m_FileName = "house.mesh";
    vntest::BuildBoxMesh(m_House, CBox(C3DVector(-4, -4, 0), C3DVector(4, 4, 6)));
    SetTypeMesh(kHouseMesh, &m_House);
    m_Type = StructureConstants{};
    m_Type.Name = m_Name;
    m_Type.MeshFilename = kHouseMesh;
    m_Type.SelectSoundFilename = -1;
    m_Type.CarryCapacity = 100;
    Level()->m_Type = &m_Type;
  }
  // Runs before the members are destroyed, so the mesh table lets go of m_House while it still
  // exists.
  ~StructureTest() override { SetTypeMesh(kHouseMesh, nullptr); }

  StructureLevel* Level() { return static_cast<StructureLevel*>(f.m_Level.get()); }

  // The position is in mesh coordinates: (2, 0, 0) on a house standing at x 40 ends up at x 42.
  // Markers must be added before Build, which makes the spots from them.
  void AddMarker(const char* name, const C3DVector& at, const char* text = "") {
    MeshJointRecord joint;
    joint.m_Type = kJointMarker;
    joint.m_Name = name;
    joint.m_Transform.SetIdentity();
    joint.m_Transform.position = at;
    joint.m_Text = text;
    m_House.m_JointRecords.push_back(joint);
  }

  // The order matters: set up from the type, enter the world under the next id, then place. The
  // false keeps the mesh's own origin on the given position instead of centring its box there.
  CVNStructure* Build(const C3DVector& at, const UnitConstants* unitType = nullptr) {
    CVNStructure* s = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    s->InitFromType(o, &m_Type, Level()->m_Footprint, false);
    f.m_World->NotifyNewObject(s, ++f.m_LastId);
    s->Place(unitType, -1);
    return s;
  }

  static constexpr int32_t kHouseMesh = 900002;
  UnitFixture f;
  CShadedMesh m_House;
  StructureConstants m_Type;
  char m_Name[16] = "Camp";
};

// The beginning must match in its exact case: VehicleHealPoint is no plain HealPoint, MyHealPoint
// and healpoint give -1, and a number at the end changes nothing.
TEST(StructureSpots, MarkerNamesGiveKindsByTheirBeginning) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"HealPoint1", kSpotHealPoint},
               {"VehicleHealPoint", kSpotVehicleHealPoint},
               {"HelicopterHealPoint03", kSpotHelicopterHealPoint},
               {"ChinookParkingSpot", kSpotChinookParkingSpot},
               {"ParkingSpot2", kSpotParkingSpot},
               {"BuildPoint", kSpotBuildPoint},
               {"MyHealPoint", -1},
               {"healpoint", -1}};
  for (const auto& c : cases) EXPECT_EQ(SpotKindOfMarker(c.name), c.kind) << c.name;
}

TEST_F(StructureTest, BuildTimeConditionAndOperation) {
  AddMarker("HealPoint1", C3DVector(2, 0, 0));
  AddMarker("BuildPoint", C3DVector(-2, 0, 0));
  m_Type.BuildTime = 30.0f;
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  ASSERT_EQ(s->GetNumSpots(), 2u);
  EXPECT_EQ(s->GetSpot(0)->locked, 1) << "unfinished: heal point locked";
  EXPECT_EQ(s->GetSpot(1)->locked, 0) << "build points stay open";
  s->SetRemainingBuildTime(18.0f);  // 12 s of work done
  // Condition is the share of the build time already worked: (30 - 18) / 30 = 0.4.
  EXPECT_FLOAT_EQ(s->GetCondition(), 0.4f);
  s->Tick(0.1f);
  EXPECT_FALSE(s->IsOperational());

  // Even with no build time a structure opens in its first Tick, not in Build; the same tick
  // unlocks the heal point.
  m_Type.BuildTime = 0.0f;
  CVNStructure* ready = Build(C3DVector(80, 80, 0));
  EXPECT_FALSE(ready->IsOperational());
  ready->Tick(0.1f);
  EXPECT_TRUE(ready->IsOperational());
  EXPECT_EQ(ready->GetSpot(0)->locked, 0);
}

// Build at (40.7, 40.2) cuts the position to (40, 40), so the spot lies at 40 + 2 = 42 and its use
// position, taken from the marker its text names, at 40 + 3 = 43. Door and Roof_HealPoint make no
// spots, which leaves one. An entrance is also found inside a longer name and in lower case.
TEST_F(StructureTest, MarkersGiveSpotsEntrancesAndUsePositions) {
  AddMarker("HealPoint1", C3DVector(2, 0, 0), "useposition = Door");
  AddMarker("Door", C3DVector(0, 3, 0));
  AddMarker("Roof_HealPoint", C3DVector(1, 1, 0));
  AddMarker("the gridentrance", C3DVector(4, 0, 0));
  CVNStructure* s = Build(C3DVector(40.7f, 40.2f, 0));
  ASSERT_EQ(s->GetNumSpots(), 1u);
  EXPECT_EQ(s->GetSpot(0)->kind, uint32_t(kSpotHealPoint));
  EXPECT_FLOAT_EQ(s->GetSpot(0)->transform.position.x, 42.0f) << "the position was cut to whole units";
  EXPECT_FLOAT_EQ(s->GetSpot(0)->useTransform.position.y, 43.0f);
  ASSERT_EQ(s->GetGridEntrances().size(), 1u);
  EXPECT_FLOAT_EQ(s->GetGridEntrances()[0].x, 44.0f);
  const FakeHUD::Alert* alert = f.m_HUD.FindAlert(s->GetId());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->kind, 5);
}

TEST_F(StructureTest, PlacingClearsThePlantsWhoseTrunksReachTheFootprint) {
  // Cells -2..1 in x and y: world x 38..42 around (40, 40). Trunks of 1 unit.
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) Level()->m_Footprint.AddCell(x, y, kFootprintSolid, true);
  f.m_Grid.AddTree(40, 40);     // under the building
  f.m_Grid.AddTree(42.8f, 40);  // its trunk reaches 0.2 into the last cell
  f.m_Grid.AddTree(43.5f, 40);  // clear of it by half a unit
  // The fixture built the path grid before these trees stood, so their cells are marked here.
  // Without the check that follows, the free cell at the end would prove nothing.
  f.m_PathGrid->MarkObstaclesInBox(CBox(C3DVector(40, 40, 0), C3DVector(40, 40, 0)), true);
  ASSERT_TRUE(PathBitMaskTestBit(f.m_PathGrid->m_Obstacles, 40, 40, false));
  Build(C3DVector(40, 40, 0));
  std::vector<CTerrainDecoration*> left;
  f.m_Grid.terrain->GetPatchSectionsInBox(CBox(C3DVector(0, 0, -10), C3DVector(128, 128, 10)), left, true,
                                          false);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FLOAT_EQ(left[0]->m_Instance->GetLocalTransform().position.x, 43.5f);
  // The path grid re-marked after the plants went: only the last trunk blocks.
  EXPECT_FALSE(PathBitMaskTestBit(f.m_PathGrid->m_Obstacles, 40, 40, false));
  EXPECT_TRUE(PathBitMaskTestBit(f.m_PathGrid->m_Obstacles, 43, 40, false));
}

TEST_F(StructureTest, PlacingLevelsTheGroundUnderTheFootprintAndStandsOnIt) {
  // The patch under (40, 40) rises to 3 at its corners and 5 inside; the
  // footprint levels it at the corners' average and counts itself there.
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) Level()->m_Footprint.AddCell(x, y, kFootprintSolid, true);
  CRenderablePatchSquare* under = f.m_Grid.terrain->GetPatch(2, 2);
  ASSERT_NE(under, nullptr);
  // i % 3 == 0 picks 0 and 3, so the four corners get 3 and the other twelve points 5. An average
  // over all sixteen would be (4 * 3 + 12 * 5) / 16 = 4.5, not the expected 3.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) under->Point(i, j).z = (i % 3 == 0 && j % 3 == 0) ? 3.0f : 5.0f;
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  EXPECT_FLOAT_EQ(s->GetWorldTransform().position.z, 3.0f);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(under->m_ControlPoints[k].z, 3.0f) << k;
  EXPECT_EQ(under->GetFootprintMarks(), 1);
  EXPECT_EQ(f.m_Grid.terrain->GetPatch(0, 0)->GetFootprintMarks(), 0);
}

TEST_F(StructureTest, PathJointsGiveTheGraphWhereTheStructureStands) {
  C3DPath path;
  // The edge's two nodes are stored relative to the structure, so x 0 and 3 come out at 40 and 43.
  path.CreateEdge(C3DVector(0, 0, 0), C3DVector(3, 0, 0), nullptr, 0.01f, false);
  MeshJointRecord joint;
  joint.m_Type = kJointPath;
  joint.m_Transform.SetIdentity();
  path.Serialize(joint.m_Data);
  m_House.m_JointRecords.push_back(joint);
  // A cut block after it leaves the good graph in place.
  joint.m_Data.resize(2);
  m_House.m_JointRecords.push_back(joint);
  AddMarker("GridEntrance", C3DVector(4, 0, 0));
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  const CConnectable3DPath* graph = s->GetStructurePath().GetGraph();
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetNumNodes(), 3) << "two path nodes and the entrance";
  EXPECT_FLOAT_EQ(graph->GetNodeByIndex(0)->position.x, 40.0f);
  EXPECT_FLOAT_EQ(graph->GetNodeByIndex(1)->position.x, 43.0f);
  EXPECT_FLOAT_EQ(graph->GetNodeByIndex(1)->position.y, 40.0f);
  EXPECT_EQ(graph->GetNumLiveEdges(), 2);

  // Without path joints the graph holds the entrances only.
  m_House.m_JointRecords.clear();
  AddMarker("GridEntrance", C3DVector(4, 0, 0));
  CVNStructure* plain = Build(C3DVector(80, 80, 0));
  EXPECT_EQ(plain->GetStructurePath().GetGraph()->GetNumNodes(), 1);
}

TEST_F(StructureTest, BurningShowsInHalfStepsAndAnnouncesEachLossOnce) {
  AddMarker("HealPoint1", C3DVector(2, 0, 0));
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  s->Tick(0.1f);
  ASSERT_TRUE(s->IsOperational());
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(50, 40, 0));
  crew->ReserveSpot(s->GetId(), 0);

  const auto& messages = f.m_HUD.m_Messages;
  // The look is the damage rounded to the nearest half. The tint loses the damage in whole steps
  // of 255: 0.3 takes 76 (76.5 cut), 0.8 takes 204. At 0.4 it stays at 76 instead of 102, because
  // the tint changes only when the look does, so the order of the rows matters. The message comes
  // when the look first leaves 0 and not again until the structure is operational once more.
  const struct {
    float level;
    float look;  // the quantised damage shown
    float tint;  // grey of a mesh without a "Burn" sequence
    size_t messages;
  } steps[] = {{0.2f, 0.0f, 1.0f, 0},
               {0.3f, 0.5f, float(255 - 76) / 255.0f, 1},
               {0.4f, 0.5f, float(255 - 76) / 255.0f, 1},
               {0.8f, 1.0f, float(255 - 204) / 255.0f, 1},
               {0.0f, 0.0f, 1.0f, 1}};
  for (const auto& step : steps) {
    s->ApplyBurnLevel(step.level);
    EXPECT_FLOAT_EQ(s->GetDamage(), step.level);
    EXPECT_FLOAT_EQ(s->GetQuantisedDamage(), step.look) << step.level;
    EXPECT_NEAR(s->GetTint(), step.tint, 1e-6f) << step.level;
    EXPECT_EQ(messages.size(), step.messages) << step.level;
  }
  EXPECT_EQ(crew->GetActionKind(), kActionMoveTo) << "chased off its spot";
  EXPECT_FALSE(crew->HoldsSpot());
  // Repaired, operational again, and a second loss is announced again.
  s->Tick(0.1f);
  EXPECT_TRUE(s->IsOperational());
  s->ApplyBurnLevel(0.3f);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages.back(), "A building has been destroyed.");
}

TEST_F(StructureTest, SmallStructuresEnterTheHierarchyAtLeastTwoWide) {
  // The mesh is 1 by 6. With one side under 2, both grow by 2: 1 becomes 3 and 6 becomes 8, though
  // 6 was wide enough. The 4 by 4 box of the centring test keeps its width.
  vntest::BuildBoxMesh(m_House, CBox(C3DVector(-0.5f, -3, 0), C3DVector(0.5f, 3, 2)));
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  EXPECT_FLOAT_EQ(s->m_Bounds.max.x - s->m_Bounds.min.x, 3.0f);
  EXPECT_FLOAT_EQ(s->m_Bounds.max.y - s->m_Bounds.min.y, 8.0f);
}

TEST_F(StructureTest, CentringOnTheMeshUsesTheBoxOfTheLoadedFile) {
  ScopedTempDir dir;
  // Off centre: the box's middle is (4, 6), which the placement moves onto
  // the given position.
  ASSERT_TRUE(WriteBoxMeshFile("shed.mesh", CBox(C3DVector(2, 4, 0), C3DVector(6, 8, 3))));
  m_Type.MeshFilename = f.m_World->GetResourceTable()->Register("shed.mesh");
  CVNStructure* s = NewStructure();
  // The true turns the centring on. The box runs from 2 to 6 in x with its middle at 4, so the
  // mesh origin goes to x 36 and the box spans 38 to 42.
  s->InitFromType(PlacedAt(C3DVector(40, 40, 0)), &m_Type, Level()->m_Footprint, true);
  f.m_World->NotifyNewObject(s, ++f.m_LastId);
  EXPECT_FLOAT_EQ((s->m_Bounds.min.x + s->m_Bounds.max.x) * 0.5f, 40.0f);
  EXPECT_FLOAT_EQ((s->m_Bounds.min.y + s->m_Bounds.max.y) * 0.5f, 40.0f);
  EXPECT_FLOAT_EQ(s->m_Bounds.max.x - s->m_Bounds.min.x, 4.0f);
}

TEST_F(StructureTest, PlacingWithAHelicopterPutsItOnTheFirstFreeHelicopterHealPoint) {
  AddMarker("VehicleHealPoint", C3DVector(-2, 0, 0));
  AddMarker("HelicopterHealPoint1", C3DVector(3, 1, 0));
  AddMarker("HelicopterHealPoint2", C3DVector(3, -1, 0));
  m_Type.BuildTime = 20.0f;
  // Passing a unit type makes the structure ready despite its 20 s of build time. The new unit
  // stands at the first helicopter point, (40 + 3, 40 + 1), and becomes the selection.
  CVNStructure* s = Build(C3DVector(40, 40, 0), f.Helicopter());
  const auto& selection = f.m_Commands.m_Selection;
  ASSERT_EQ(selection.size(), 1u);
  CVNUnit* heli = CUnitLevel::GetUnit(selection[0]);
  ASSERT_NE(heli, nullptr);
  EXPECT_FLOAT_EQ(heli->GetPosition().x, 43.0f);
  EXPECT_FLOAT_EQ(heli->GetPosition().y, 41.0f);
  EXPECT_EQ(heli->GetHomeId(), s->GetId());
  EXPECT_EQ(s->GetRemainingBuildTime(), 0.0f) << "ready at once";
  // The spot it holds is not the one it stands at: index 0 is the VehicleHealPoint, added first.
  EXPECT_EQ(heli->GetSpotIndex(), 0) << "the first empty vehicle heal point";
}

TEST_F(StructureTest, GatherPointsCycleThroughTheirRings) {
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  std::vector<C3DVector> first;
  // Each call moves on to the next point. Ten calls go once round: none of the later nine comes
  // back to the first point, and the eleventh does.
  for (int i = 0; i < 10; ++i) first.push_back(s->GetGatherPoint(false));
  EXPECT_NEAR(first[0].x, 40.0f + 13.0f + 3.0f, 1e-4f);
  EXPECT_NEAR(first[0].y, 40.0f, 1e-4f);
  for (int i = 1; i < 10; ++i) EXPECT_GT((first[i] - first[0]).Length(), 0.1f) << i;
  const C3DVector again = s->GetGatherPoint(false);
  EXPECT_NEAR(again.x, first[0].x, 1e-5f);
  EXPECT_NEAR(again.y, first[0].y, 1e-5f);
  // With true the points come from a second ring, starting at x 40 - 15 + 5 = 30.
  const C3DVector second = s->GetGatherPoint(true);
  EXPECT_NEAR(second.x, 40.0f - 15.0f + 5.0f, 1e-4f);
}

TEST_F(StructureTest, TheSavedRecordReadsBackAndCutRecordsAreRefused) {
  AddMarker("HealPoint1", C3DVector(2, 0, 0));
  m_Type.BuildTime = 30.0f;
  CVNStructure* s = Build(C3DVector(40, 40, 0));
  s->SetRemainingBuildTime(12.5f);
  char* bytes = nullptr;
  size_t size = 0;
  // open_memstream settles bytes and size only when the stream is flushed or closed, so both are
  // read after fclose. The buffer belongs to the caller, hence the copy and the free.
  std::FILE* out = open_memstream(&bytes, &size);
  ASSERT_TRUE(s->Serialize(out, true));
  std::fclose(out);
  ASSERT_EQ(size, 1u + 4 + 1 + 4 + 4 + 48 + 4 + 0 + 4);
  std::vector<uint8_t> record(bytes, bytes + size);
  free(bytes);
  const uint32_t savedId = s->GetId();
  // The id has to be free again before the record is read back, or the copy would get a fresh one,
  // as the end of the test shows.
  s->MarkDead();
  f.m_World->RemoveObject(savedId);

  for (size_t cut : {size_t(0), size_t(1), size_t(9), size - 1}) {
    // Opening a memory stream of size 0 may fail, so the empty case opens one byte and reads it
    // away first.
    std::FILE* in = fmemopen(record.data(), cut == 0 ? 1 : cut, "rb");
    auto copy = std::unique_ptr<CVNStructure>(NewStructure());
    if (cut == 0) {
      std::fgetc(in);  // nothing left
    }
    EXPECT_FALSE(copy->Serialize(in, false)) << cut;
    std::fclose(in);
  }
  // A length far beyond the bytes is refused without allocating it.
  std::vector<uint8_t> huge = record;
  // Index 65 is the last and, in little-endian order, highest byte of the 4-byte length after the
  // 48 bytes. With 0x7F there the length claims over two billion bytes while four are left.
  huge[1 + 4 + 1 + 4 + 4 + 48 + 3] = 0x7F;
  std::FILE* in = fmemopen(huge.data(), huge.size(), "rb");
  auto bad = std::unique_ptr<CVNStructure>(NewStructure());
  EXPECT_FALSE(bad->Serialize(in, false));
  std::fclose(in);

  in = fmemopen(record.data(), record.size(), "rb");
  CVNStructure* copy = NewStructure();
  ASSERT_TRUE(copy->Serialize(in, false));
  std::fclose(in);
  EXPECT_EQ(copy->GetId(), savedId);
  EXPECT_FLOAT_EQ(copy->GetRemainingBuildTime(), 12.5f);
  EXPECT_EQ(copy->m_PlacedInPlay, 0);
  EXPECT_FLOAT_EQ(copy->GetPosition().x, 40.0f);
  EXPECT_EQ(copy->GetNumSpots(), 1u);
  // The same record again names an id in use: the copy gets a fresh id and
  // the structure holding the stored one stays.
  in = fmemopen(record.data(), record.size(), "rb");
  CVNStructure* twice = NewStructure();
  ASSERT_TRUE(twice->Serialize(in, false));
  std::fclose(in);
  EXPECT_NE(twice->GetId(), savedId);
  EXPECT_EQ(GetGameWorld()->FindObject(savedId), copy);
  EXPECT_EQ(GetGameWorld()->FindObject(twice->GetId()), twice);
}

}  // namespace
