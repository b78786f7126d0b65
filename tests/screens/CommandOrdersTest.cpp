// The command layer's orders on a small level: the group move and its
// refusals, the right click's choice of order, fire lines by kind, carriers
// and the crew drop, structure placement with its checks, sounds and refund,
// the order band's pieces, the helpers, and the input that drives them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CommandLayerFixture.h"
#include "WaveFixtures.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/input/InputMan.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/MeshInstance.h"
#include "sound/SoundMan.h"
#include "units/BuildLineAction.h"
#include "units/CargoDropAction.h"
#include "units/CargoPickupAction.h"
#include "units/CirclePoints.h"
#include "units/DangerAction.h"
#include "units/GameGrid.h"
#include "units/MoveToAction.h"
#include "units/SplineManager.h"
#include "units/SpotExtinguishAction.h"
#include "units/WorkRecord.h"

using namespace vntest;

namespace {

// Single precision is enough here, since the ring points worked out from it are compared with a
// tolerance of 0.01.
constexpr float kPi = 3.14159265f;

// Shortcuts for giving orders and reading their effect. A test selects units, sets the cursor
// point, then calls an order method or sends an input event. What came of it is read from the
// action each unit now has, from the recorded orders and money in the game logic, and from the
// status text with its timer.
class CommandOrdersTest : public ::testing::Test, public CommandLayerFixture {
 protected:
  CCommandLayer& L() { return *m_Commands; }
  CGameLogic& Logic() { return *m_Level->GetGameLogic(); }
  CVNUnit* Add(uint32_t typeIndex, const C3DVector& at, uint32_t id) {
    CVNUnit* unit = AddUnit(typeIndex, at, id);
    EXPECT_EQ(unit->GetId(), id);
    return unit;
  }
  static ObjectIdSet Ids(std::initializer_list<uint32_t> ids) { return ObjectIdSet(ids); }
  void Select(std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) L().SelectObject(id);
  }
  // Gives null when the unit's action is of another kind, so a test can use it both to fetch the
  // action and to show that the unit did not get one.
  template <class Action>
  static Action* ActionOf(CVNUnit* unit) {
    return dynamic_cast<Action*>(unit->GetAction());
  }
  // Angle 0 lies on the +x side and the angle grows toward +y; the height is the centre's. This is
  // the layout the ring places and the drop points are compared with.
  static C3DVector OnRing(const C3DVector& centre, float radius, float angle) {
    return C3DVector(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
  }
  void ExpectNear(const C3DVector& a, const C3DVector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 0.01f) << what;
    EXPECT_NEAR(a.y, b.y, 0.01f) << what;
    EXPECT_NEAR(a.z, b.z, 0.01f) << what;
  }
  // The ignited node gets its intensity and heat by hand, so the fire has a fixed strength without
  // any time passing. The ASSERT leaves only this helper when it fails, not the test that called
  // it.
  void Burn(const C3DVector& at) {
    m_Level->GetFire()->IgniteRadius(at, 1.0f, -1.0f, false);
    FireNode* node = m_Level->GetFire()->GetNodeAt(at, 0);
    ASSERT_NE(node, nullptr);
    node->m_Intensity = 0.5f;
    node->m_Heat = 300.0f;
  }
};

// --- movement ---

TEST_F(CommandOrdersTest, AMoveSpreadsTheSelectionOnRingsInIdOrder) {
  const C3DVector t(80, 80, 0);
  struct Expected {
    uint32_t id;
    float radius;
    float angle;
  };
  // Units 3, 5 and 9 with structure 4: the structure uses up the first ring
  // point. Eight units: the target, a ring of six, one at 5.0.
  const struct {
    std::vector<uint32_t> units;
    std::vector<uint32_t> structures;
    std::vector<Expected> expected;
  } cases[] = {
      {{3, 5, 9}, {4}, {{3, 0, 0}, {5, 2.5f, 2.0f * kPi / 3}, {9, 2.5f, 4.0f * kPi / 3}}},
      {{10, 11, 12, 13, 14, 15, 16, 17},
       {},
       {{10, 0, 0},
        {11, 2.5f, 0},
        {12, 2.5f, kPi / 3},
        {13, 2.5f, 2 * kPi / 3},
        {14, 2.5f, kPi},
        {15, 2.5f, 4 * kPi / 3},
        {16, 2.5f, 5 * kPi / 3},
        {17, 5.0f, 0}}},
  };
  for (const auto& c : cases) {
    L().ClearSelection();
    for (size_t i = 0; i < c.units.size(); ++i)
      Add(kCrew, C3DVector(40 + 3.0f * float(i), 40, 0), c.units[i]);
    for (uint32_t id : c.structures)
      AddStructure("Remote Camp", C3DVector(10, 10, 0), C3DVector(20, 20, 5), id);
    // The structures are selected last, but places are handed out by id. In the first case the
    // order is 3, 4, 5, 9: unit 3 takes the target and the other three share a ring at steps of
    // 120 degrees. Structure 4 uses up angle 0, so 5 stands at 120 and 9 at 240 degrees.
    for (uint32_t id : c.units) L().SelectObject(id);
    for (uint32_t id : c.structures) L().SelectObject(id);
    L().m_CursorPoint = t;
    L().OrderMove(t);
    for (const Expected& e : c.expected) {
      auto* move = ActionOf<CMoveToAction>(CUnitLevel::GetUnit(e.id));
      ASSERT_NE(move, nullptr) << e.id;
      ExpectNear(move->GetTarget(), OnRing(t, e.radius, e.angle), std::to_string(e.id).c_str());
    }
    EXPECT_TRUE(L().m_ShowPointMarker);
  }
}

TEST_F(CommandOrdersTest, AMoveNobodyTakesSaysWhyAndAFlightKeepsItForLater) {
  CVNUnit* a = Add(kCrew, C3DVector(40, 40, 0), 20);
  CVNUnit* b = Add(kCrew, C3DVector(44, 40, 0), 21);
  Select({20, 21});
  // Able, but the point lies off the ground they can walk.
  StatusText.clear();
  // Both crews are free to take an order here, so the refusal comes from the point alone, and the
  // text names the ground as the reason.
  L().m_CursorPoint = C3DVector(5000, 5000, 0);
  L().OrderMove(L().m_CursorPoint);
  EXPECT_EQ(StatusText, GetString("Cant Reach Too Rough"));
  EXPECT_FLOAT_EQ(m_World->m_StatusTextTimer, 5.0f);
  EXPECT_EQ(ActionOf<CMoveToAction>(a), nullptr);

  // Both fleeing: nobody can comply now, and each flight keeps the move.
  for (CVNUnit* unit : {a, b}) unit->SetActionScript(std::make_unique<CDangerAction>(nullptr), true);
  // The rest of the test depends on this: a flight that could be interrupted would simply be
  // replaced by the move.
  ASSERT_FALSE(a->GetAction()->IsInterruptible());
  StatusText.clear();
  // Text and time are both emptied, so what is read below must come from the second order and not
  // from the first refusal.
  m_World->SetCursorMessageTime(0.0f);
  const C3DVector t(80, 80, 0);
  L().m_CursorPoint = t;
  L().OrderMove(t);
  EXPECT_EQ(StatusText, GetString("Cannot Comply"));
  EXPECT_FLOAT_EQ(m_World->m_StatusTextTimer, 5.0f);
  for (CVNUnit* unit : {a, b}) {
    auto* danger = ActionOf<CDangerAction>(unit);
    ASSERT_NE(danger, nullptr);
    auto* kept = dynamic_cast<CMoveToAction*>(danger->GetKeptAction());
    ASSERT_NE(kept, nullptr) << unit->GetId();
  }
  // The kept moves already hold the places on the ring: a has the target itself, and b, alone on
  // the first ring, has angle 0 at 2.5.
  ExpectNear(dynamic_cast<CMoveToAction*>(ActionOf<CDangerAction>(a)->GetKeptAction())->GetTarget(), t, "a");
  ExpectNear(dynamic_cast<CMoveToAction*>(ActionOf<CDangerAction>(b)->GetKeptAction())->GetTarget(),
             OnRing(t, 2.5f, 0), "b");
}

// --- the right click ---

TEST_F(CommandOrdersTest, ARightClickOnFireSpraysWithRadiusTenEvenOverACarrier) {
  const C3DVector p(60, 60, 0);
  Add(kPumpTruck, p, 30);  // a carrier with room under the cursor
  CVNUnit* sprayer = Add(kPumpTruck, C3DVector(50, 40, 0), 31);
  CVNUnit* crew = Add(kCrew, C3DVector(52, 44, 0), 32);
  // This changes the type, not one unit. It leaves unit 31 as the only one selected that can
  // spray, which is why the order below holds a single action.
  Type(kCrew).SpotDegreesPerSecond = 0.0f;  // a crew that cannot spray
  Select({31, 32});
  Burn(p);
  // A radius of 3 left over from some earlier mode; the 10 read below shows that the right click
  // brings its own.
  L().m_OrderRadius = 3.0f;
  L().m_CursorPoint = p;
  L().IssueTargetedOrder(p);
  auto* spray = ActionOf<CSpotExtinguishAction>(sprayer);
  ASSERT_NE(spray, nullptr);
  EXPECT_FLOAT_EQ(spray->GetAreaRadius(), 10.0f);
  EXPECT_EQ(ActionOf<CCargoPickupAction>(crew), nullptr) << "the fire wins over the carrier";
  EXPECT_EQ(ActionOf<CSpotExtinguishAction>(crew), nullptr);
  ASSERT_EQ(Logic().GetOrders().size(), 1u);
  EXPECT_EQ(Logic().GetOrders().front().actions.size(), 1u);
}

TEST_F(CommandOrdersTest, ARightClickNearAFireLineSendsItsDiggersAndFourAwayMoves) {
  CSplineManager* splines = m_Level->GetSplineManager();
  ASSERT_NE(splines, nullptr);
  std::vector<C3DVector> route;
  for (float x = 40; x <= 100; x += 1.0f) route.emplace_back(x, 60, 0);
  // Distances to the line in the plane: 3.99 digs, 4.0 moves.
  uint32_t id = 40;
  for (const auto& [offset, digs] : {std::pair{3.99f, true}, std::pair{4.0f, false}}) {
    L().ClearSelection();
    ++id;
    const int32_t line = splines->CreateTrail(route, 1.0f, -1, 0, nullptr, false, 36);
    ASSERT_NE(line, -1);
    // The trail alone is only a line on the map; the work record makes it a job that diggers can
    // be sent to.
    ASSERT_NE(Logic().CreateWorkRecord(line, 0), nullptr);
    CVNUnit* crew = Add(kCrew, C3DVector(70, 30, 0), id);
    L().SelectObject(id);
    // The line runs along y = 60 from x = 40 to 100, so above x = 70 the distance to it is exactly
    // the offset.
    const C3DVector p(70, 60 + offset, 0);
    L().m_CursorPoint = p;
    L().IssueTargetedOrder(p);
    EXPECT_EQ(ActionOf<CBuildLineAction>(crew) != nullptr, digs) << offset;
    EXPECT_EQ(ActionOf<CMoveToAction>(crew) != nullptr, !digs) << offset;
    // Both passes lay the same route, so the first line's record is cleared to leave the second
    // click with only its own line.
    Logic().ClearWorkRecords();
  }
}

TEST_F(CommandOrdersTest, ANarrowLineSendsTheVehicleAloneWhenItChoseItsTrailAndAWideOneEveryDigger) {
  uint32_t base = 60;
  for (const auto& [mode, crewsDig] : {std::pair{kModeNarrowLine, false}, std::pair{kModeWideLine, true}}) {
    L().ClearSelection();
    // Each pass makes three new units beside those of the pass before, so the ids move on by
    // three: 63 to 65, then 66 to 68.
    base += 3;
    CVNUnit* crewA = Add(kCrew, C3DVector(40, 40, 0), base);
    CVNUnit* crewB = Add(kCrew, C3DVector(44, 40, 0), base + 1);
    CVNUnit* dozer = Add(kBulldozer, C3DVector(48, 40, 0), base + 2);
    Select({base, base + 1, base + 2});
    ASSERT_TRUE(L().SetCommandMode(mode));
    VarnholtGameConstants* k = m_World->GetConstants();
    // With a bulldozer in the selection both modes settle on the vehicle trail. The passes
    // therefore differ only in the mode, and that decides whether the crews dig too.
    ASSERT_EQ(L().m_LineTrailType, uint32_t(k->General.FirelineVehicleType));
    // The line as the tick plans it under the cursor.
    L().m_LinePoints = {C3DVector(40, 60, 0)};
    L().m_CursorPoint = C3DVector(60, 60, 0);
    // A tick of no length is enough to plan the line from the one anchored point, (40, 60), to the
    // cursor at (60, 60).
    L().Tick(0.0f);
    ASSERT_NE(L().m_PreviewLineId, -1);
    // The id is copied because OrderFireLine hands the line to a work record and sets the preview
    // id back to -1.
    const int32_t line = L().m_PreviewLineId;
    L().OrderFireLine(line);
    ASSERT_NE(Logic().FindWorkRecord(line), nullptr) << "the work record owns the line now";
    EXPECT_EQ(L().m_PreviewLineId, -1);
    EXPECT_NE(ActionOf<CBuildLineAction>(dozer), nullptr) << mode;
    EXPECT_EQ(ActionOf<CBuildLineAction>(crewA) != nullptr, crewsDig) << mode;
    EXPECT_EQ(ActionOf<CBuildLineAction>(crewB) != nullptr, crewsDig) << mode;
    L().SetCommandMode(kModeNone);
  }
}

// --- carriers and the crew drop ---

TEST_F(CommandOrdersTest, ACarrierTakesWhoFitsInIdOrderButNeverItselfNorInTheAir) {
  // A pump truck holds 4 slots of class 1 at most; crews are class 1 (two
  // slots each).
  CVNUnit* truck = Add(kPumpTruck, C3DVector(60, 80, 0), 2);
  for (uint32_t id : {3u, 5u, 8u}) Add(kCrew, C3DVector(40 + float(id), 60, 0), id);
  CVNUnit* carrier = nullptr;
  std::vector<CVNUnit*> list;
  // Ids are asked in rising order: 3 and 5 take two slots each and fill the four, so 8 finds no
  // room.
  ASSERT_TRUE(L().FindCarrierFor(truck->GetPosition(), Ids({3, 5, 8}), carrier, list));
  EXPECT_EQ(carrier, truck);
  std::vector<uint32_t> ids;
  for (CVNUnit* unit : list) ids.push_back(unit->GetId());
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5}));

  // Selected together with two crews, the carrier takes the crews only,
  // even when it would fit into itself.
  Type(kPumpTruck).CargoClass = 1;
  list.clear();
  // The truck's id, 2, comes before the crews'. Counted as cargo it would be asked first and use
  // up room, so it has to be skipped rather than left to lose by order.
  ASSERT_TRUE(L().FindCarrierFor(truck->GetPosition(), Ids({2, 3, 5}), carrier, list));
  ids.clear();
  for (CVNUnit* unit : list) ids.push_back(unit->GetId());
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5}));

  // A helicopter 1.0 above the ground is no carrier, though it is reported.
  CVNUnit* heli = Add(kHelicopter, C3DVector(80, 50, 0), 12);
  COrientation up = heli->GetTransform();
  // Lifts the helicopter by exactly 1 over where it stands; the altitude is checked next, so the
  // refusal can be put down to the height.
  up.position.z += 1.0f;
  heli->SetTransform(up);
  ASSERT_NEAR(heli->GetAltitude(), 1.0f, 1e-4f);
  list.clear();
  // The carrier is filled in even though the call fails, so a caller has to go by the return value
  // and not by the pointer being set.
  EXPECT_FALSE(L().FindCarrierFor(heli->GetPosition(), Ids({3}), carrier, list));
  EXPECT_EQ(carrier, heli);
  EXPECT_TRUE(list.empty());
}

// Adds a unit type that the crew drop can find and afford to use. The type is recognised by the
// resource id of its mesh path, so the constructor writes a small file there, registers it and
// points type 1 at the result. It also ties that mesh to the fixture's box and fills the pool with
// ten units.
class CrewDropTest : public CommandOrdersTest {
 protected:
  CrewDropTest() {
    // The drop's unit type is found by its mesh file.
    const char* mesh = "data/objects/characters/hotshot/hotshot.mesh";
    std::filesystem::create_directories(std::filesystem::path(mesh).parent_path());
    std::ofstream(mesh) << "mesh";
    m_TypeIndex = 1;
    Type(m_TypeIndex).MeshFilename = m_World->GetResourceTable()->Register(mesh);
    SetTypeMesh(Type(m_TypeIndex).MeshFilename, &m_Box);
    Logic().SetPool(m_TypeIndex, 10, 10, true);
  }
  // Takes back the pointer to the inherited m_Box. A derived destructor runs before the base
  // members go, so both the box and the type table still exist here.
  ~CrewDropTest() override { SetTypeMesh(Type(m_TypeIndex).MeshFilename, nullptr); }
  uint32_t m_TypeIndex;
};

TEST_F(CrewDropTest, TheDropsTypeIsFoundByItsMeshInAnySpellingAndOnlyByTheWholeName) {
  const UnitConstants* drop = &Type(m_TypeIndex);
  // The second path differs only in letter case and in its separators, and still matches. The two
  // near misses, one letter short and one character long, rule out a comparison by prefix in
  // either direction.
  const struct {
    const char* path;
    const UnitConstants* type;
  } cases[] = {
      {"data/objects/characters/hotshot/hotshot.mesh", drop},
      {"Data\\Objects\\Characters\\HotShot\\HOTSHOT.Mesh", drop},
      {"data/objects/characters/hotshot/hotshot.mes", nullptr},
      {"data/objects/characters/hotshot/hotshot.mesh2", nullptr},
      {"data/objects/vehicles/superscoop/superscoop.mesh", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(m_Level->FindUnitTypeByMesh(c.path), c.type) << c.path;
}

TEST_F(CrewDropTest, FourCrewsLandThirteenFromTheCursorAtRightAnglesAndArePaidFor) {
  const float cost = 4 * Type(m_TypeIndex).ResourceCost;
  // Exactly the price of four crews, so having just enough must be accepted and nothing may be
  // left over.
  Logic().SetMoney(cost);
  ASSERT_TRUE(L().SetCommandMode(kModeCrewDrop));
  // The count is set after the mode is entered, and the click uses it up: it is 0 again
  // afterwards.
  L().m_DropCount = 4;
  const C3DVector p(80, 80, 0);
  L().m_CursorPoint = p;
  // A copy, since the level's own list grows with the drop; ids missing from the copy are the
  // crews that were dropped.
  const std::vector<uint32_t> before = m_Level->GetUnitList();
  L().ClickCrewDrop();
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 0.0f);
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
  EXPECT_EQ(L().m_DropCount, 0);
  std::vector<C3DVector> landed;
  for (uint32_t id : m_Level->GetUnitList()) {
    if (std::find(before.begin(), before.end(), id) != before.end()) continue;
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    ASSERT_NE(ActionOf<CCargoDropAction>(unit), nullptr);
    landed.push_back(unit->GetPosition());
  }
  ASSERT_EQ(landed.size(), 4u);
  // Crew k starts 13 from the cursor at k times 90 degrees and 80 above it. For the cursor at (80,
  // 80, 0) the first two are at (93, 80, 80) and (80, 93, 80).
  for (int k = 0; k < 4; ++k) {
    C3DVector expected = OnRing(p, 13.0f, float(k) * kPi / 2);
    expected.z += 80.0f;
    ExpectNear(landed[size_t(k)], expected, "drop point");
  }
  // The display hears of the placement once for the whole drop, not once for each crew.
  EXPECT_EQ(m_HUD.m_HotshotPlacements, std::vector<bool>{true});
}

TEST_F(CrewDropTest, ShortMoneyOrAFireSaysCantLandAndChargesNothing) {
  const float cost = 4 * Type(m_TypeIndex).ResourceCost;
  const C3DVector p(80, 80, 0);
  // Each pass has one reason to be refused: first one unit of money too little on clear ground,
  // then the full price over a fire. The burning pass comes last because the fire stays in the
  // level.
  for (const auto& [money, burning] : {std::pair{cost - 1.0f, false}, std::pair{cost, true}}) {
    if (burning) Burn(p);
    Logic().SetMoney(money);
    L().SetCommandMode(kModeCrewDrop);
    L().m_DropCount = 4;
    L().m_CursorPoint = p;
    StatusText.clear();
    const size_t units = m_Level->GetUnitList().size();
    L().ClickCrewDrop();
    EXPECT_EQ(StatusText, GetString("Cant Land")) << money;
    EXPECT_FLOAT_EQ(Logic().GetMoney(), money);
    EXPECT_EQ(m_Level->GetUnitList().size(), units);
    EXPECT_EQ(L().GetCommandMode(), kModeCrewDrop) << "the player may click again";
  }
}

// --- structure placement ---

class PlacementTest : public CommandOrdersTest {
 protected:
  // Sets up a Command Center and the two kinds of structure that are checked against it: the camp,
  // which is independent and must stay outside its area, and the helipad, which is not and must
  // lie wholly inside.
  PlacementTest() {
    // The Command Center covers 20 x 20 cells from (40, 40).
    m_CentreType = StructureType("Command Center", true);
    m_Centre = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position = C3DVector(40, 40, 0);
    m_Centre->InitFromType(o, m_CentreType, Cells(20, 20), false);
    m_World->NotifyNewObject(m_Centre, 100);
    Logic().FindCommandCenter();
    m_Camp = StructureType("Remote Camp", true);
    m_Helipad = StructureType("Helipad", false);
  }
  // Each type is held by its own unique_ptr, so the pointers given out stay valid when the list
  // grows. The name points at a string literal through a const_cast, so nothing may write to it.
  StructureConstants* StructureType(const char* name, bool independent) {
    auto type = std::make_unique<StructureConstants>();
    *type = StructureConstants{};
    type->Name = const_cast<char*>(name);
    type->MeshFilename = kFirstMesh;
    type->SelectSoundFilename = -1;
    type->IndependantBuilding = independent ? 1 : 0;
    m_StructureTypes.push_back(std::move(type));
    return m_StructureTypes.back().get();
  }
  // Fills a w by h block with solid cells from (0, 0) up, so the placement's position is the
  // corner of the block and not its middle.
  static CFootprint Cells(int32_t w, int32_t h) {
    CFootprint f;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) f.AddCell(x, y, kFootprintSolid, true);
    return f;
  }
  // A placement of the type with a 10 x 10 footprint whose corner cell is at
  // the point.
  int32_t Check(const StructureConstants* type, const C3DVector& corner) {
    // Writes the placement fields directly instead of going through UpdatePlacement, which would
    // move the structure to the cursor or onto a spot. The answer is -1 when the place is allowed
    // and otherwise the code of the refusal.
    L().m_PlacementStructureType = type;
    L().m_PlacementFootprint = Cells(10, 10);
    L().m_PlacementTransform.SetIdentity();
    L().m_PlacementTransform.position = corner;
    return L().CheckPlacement();
  }
  StructureConstants* m_CentreType;
  StructureConstants* m_Camp;
  StructureConstants* m_Helipad;
  CVNStructure* m_Centre;
};

TEST_F(PlacementTest, TheCommandCentersAreaKeepsCampsOutAndItsOwnStructuresIn) {
  // The centre covers x from 40 to 60. A camp at 60 only touches it and is refused with 1, while
  // 61 leaves a gap and is allowed. A helipad 10 wide at x = 50 ends at 60, just inside; at 51 it
  // ends at 61 and is refused with 2.
  const struct {
    const char* what;
    bool camp;
    C3DVector corner;
    int32_t code;
  } cases[] = {
      {"camp sharing the centre's east edge", true, C3DVector(60, 45, 0), 1},
      {"camp one cell away", true, C3DVector(61, 45, 0), -1},
      {"helipad inside", false, C3DVector(45, 45, 0), -1},
      {"helipad flush with the edge", false, C3DVector(50, 50, 0), -1},
      {"helipad sticking out by a cell", false, C3DVector(51, 45, 0), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.camp ? m_Camp : m_Helipad, c.corner), c.code) << c.what;
}

TEST_F(PlacementTest, ASteepRiseIsRefusedInRedOverAnythingElseAndWaterOverEverything) {
  // Path squares are 16 units: corners at square centres 16 apart. A rise
  // of 9 there over the 10-unit footprint is 0.9; 8 is 0.8, still allowed.
  for (const auto& [rise, code] : {std::pair{8.0f, -1}, std::pair{9.0f, 3}}) {
    // The ground climbs along x by the rise from each corner to the next, and is level along y.
    std::vector<float> heights;
    for (int y = 0; y <= 10; ++y)
      for (int x = 0; x <= 10; ++x) heights.push_back(rise / 16.0f * 16.0f * float(x));
    // The loop ends with the rise of 9, and the checks after it rely on that steep ground still
    // being there.
    ASSERT_TRUE(m_Level->GetPatchGrid()->SetCornerHeights(heights));
    EXPECT_EQ(Check(m_Camp, C3DVector(18, 18, 0)), code) << rise;
    // The slope refusal also shows in the footprint: its cells turn half transparent red, and at
    // the allowed rise no cell has that colour.
    for (const auto& [key, cell] : L().m_PlacementFootprint.GetCells()) {
      (void)key;
      EXPECT_EQ(cell.colour == 0x80FF0000u, code == 3) << rise;
    }
  }
  // Steep and overlapping the Command Center: still too steep.
  EXPECT_EQ(Check(m_Camp, C3DVector(36, 36, 0)), 3);
  // One corner of one covered square in water wins over the slope.
  CGameGrid* grid = m_Level->GetPathGrid();
  const C3DVector corner = grid->GetSquareCenter(2, 2);
  // The water box is only 1 wide but reaches 50 above and below the square's centre, so just this
  // one point is wet, whatever the height of the ground.
  grid->m_WaterParts.push_back(
      {nullptr, CBox(corner - C3DVector(0.5f, 0.5f, 50), corner + C3DVector(0.5f, 0.5f, 50))});
  EXPECT_EQ(Check(m_Camp, C3DVector(18, 18, 0)), 4);
}

TEST_F(PlacementTest, AStructureOfTheCentreSnapsOntoAParkingSpotCloserThanThirty) {
  COrientation spot;
  spot.SetIdentity();
  // The spot is turned by a quarter so that taking over its rotation can be told from keeping the
  // identity.
  spot.RotateZ(kPi / 2);
  spot.position = C3DVector(50, 50, 0);
  m_Centre->AddSpot(kSpotParkingSpot, spot, spot);
  L().m_PlacementStructureType = m_Helipad;
  L().m_PlacementMesh = std::make_unique<CMeshInstance>();
  L().m_PlacementMesh->Init(&m_Box, nullptr, nullptr);
  for (const auto& [distance, snaps] : {std::pair{29.9f, true}, std::pair{30.0f, false}}) {
    // Set back on each pass; otherwise the rotation taken from the spot in the first pass would
    // still be there in the second.
    L().m_PlacementTransform.SetIdentity();
    L().m_CursorPoint = C3DVector(50 + distance, 50, 0);
    L().UpdatePlacement();
    const C3DVector at = L().m_PlacementTransform.position;
    ExpectNear(at, snaps ? spot.position : L().m_CursorPoint, "placement");
    // Compared exactly, because a snap takes the spot's own rows. At 30.0 the placement stays
    // under the cursor with its rotation unchanged, so the limit itself does not snap.
    EXPECT_EQ(L().m_PlacementTransform.rows[0] == spot.rows[0], snaps) << distance;
  }
  // The instance was made from m_Box, so it is let go while the box still exists.
  L().m_PlacementMesh.reset();
}

TEST_F(PlacementTest, APlacedCampIsBuiltAndARefusalPlaysItsSoundAndKeepsPlacing) {
  for (const char* file : {"data/sounds/ui/place_building.wav", "data/sounds/ui/cannot_do.wav"}) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteWave(file);
  }
  CSoundMan* sounds = m_World->GetSoundMan();
  ASSERT_NE(sounds, nullptr);
  CResourceTable* table = m_World->GetResourceTable();
  // How many sounds of the file have been started (the handles count up).
  const auto played = [&](const char* file) {
    // Registering the path again is the way to get the id under which the sound was started.
    const int32_t id = table->Register(file);
    int count = 0;
    for (SoundHandle handle = 0; handle < 4096; ++handle) {
      CActiveSound* sound = sounds->GetActiveSound(handle);
      if (sound != nullptr && sound->m_Desc.m_SoundId == id) ++count;
    }
    return count;
  };
  const char* const kRefused = "data/sounds/ui/cannot_do.wav";
  const char* const kPlaced = "data/sounds/ui/place_building.wav";
  L().SetCommandMode(kModeBuild);

  // Touching the Command Center: refused with its own words for 3 seconds.
  L().m_PlacementStructureType = m_Camp;
  L().m_PlacementFootprint = Cells(10, 10);
  L().m_PlacementTransform.SetIdentity();
  L().m_PlacementTransform.position = C3DVector(60, 45, 0);
  const size_t structures = m_Level->GetStructureList().size();
  // The camp at x = 60 shares the centre's east edge. The refusal has its own wording and lasts 3
  // seconds, where the refused moves show theirs for 5. The mode stays, so the player can try
  // another place.
  L().ClickPlacement();
  EXPECT_EQ(StatusText, "Cannot place: Overlaps Command Center");
  EXPECT_FLOAT_EQ(m_World->m_StatusTextTimer, 3.0f);
  EXPECT_EQ(played(kRefused), 1);
  EXPECT_EQ(played(kPlaced), 0);
  EXPECT_EQ(L().GetCommandMode(), kModeBuild);
  EXPECT_EQ(m_Level->GetStructureList().size(), structures);

  // Only the position is changed: the type and the footprint survive the refusal, so the next
  // click can use them. At x = 70 there is a gap of 10 to the centre.
  L().m_PlacementTransform.position = C3DVector(70, 45, 0);
  L().ClickPlacement();
  ASSERT_EQ(m_Level->GetStructureList().size(), structures + 1);
  EXPECT_EQ(played(kPlaced), 1);
  // Still the one from the first click: a placement that works does not play the refusal as well.
  EXPECT_EQ(played(kRefused), 1);
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
  EXPECT_EQ(L().m_PlacementStructureType, nullptr);
}

TEST_F(PlacementTest, ARightCancelRefundsTheBoughtUnitAndAnotherModeDoesNot) {
  const UnitConstants& heli = Type(kHelicopter);
  Logic().SetPool(kHelicopter, 3, 3, false);
  Logic().SetMoney(1000.0f);
  // The helicopter with its base was bought: one fewer in the pool.
  ASSERT_EQ(Logic().TakeUnitFromPool(kHelicopter, 1), 1u);
  // Read after the unit was taken, so the refund has to bring the count to one more than this.
  const uint32_t pool = Logic().GetAvailableUnitCount(kHelicopter);
  // The right release in the build mode cancels with the refund.
  L().SetCommandMode(kModeBuild);
  L().SetPlacement(m_Helipad, &heli, false);
  UIInputEvent release;
  release.control = kRawMouseRightUp;
  L().HandleInput(release);
  // Taking the unit from the pool did not charge for it, so the money starts at 1000 and the
  // refund shows as the price on top.
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 1000.0f + heli.ResourceCost);
  EXPECT_EQ(Logic().GetAvailableUnitCount(kHelicopter), pool + 1);
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
  EXPECT_EQ(L().m_PlacementUnitType, nullptr);
  // Another mode ends the placement without one.
  L().SetCommandMode(kModeBuild);
  // No second unit is taken from the pool this time. Money and pool must both stay where the
  // cancel left them, so a refund given here would show in either.
  L().SetPlacement(m_Helipad, &heli, false);
  L().SetCommandMode(kModeSpray);
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 1000.0f + heli.ResourceCost);
  EXPECT_EQ(Logic().GetAvailableUnitCount(kHelicopter), pool + 1);
}

TEST_F(PlacementTest, BuildersTakeTheFreeBuildSpotsLowestIdFirstAndAircraftNever) {
  CVNStructure* camp = AddStructure("Remote Camp", C3DVector(10, 10, 0), C3DVector(20, 20, 5), 110);
  COrientation spot;
  spot.SetIdentity();
  // Two build spots for three crews, so one of them has to be left over.
  for (float x : {12.0f, 18.0f}) {
    spot.position = C3DVector(x, 8, 0);
    camp->AddSpot(kSpotBuildPoint, spot, spot);
  }
  // Gives the helicopter a build rate, so that it is passed over for being an aircraft and not for
  // lacking the ability.
  Type(kHelicopter).BuildRate = 1.0f;
  // Id 1 is the world's session manager; the helicopter takes the next id,
  // below the crews', so it is asked first.
  CVNUnit* heli = Add(kHelicopter, C3DVector(30, 30, 0), 2);
  CVNUnit* builders[3] = {Add(kCrew, C3DVector(30, 20, 0), 4), Add(kCrew, C3DVector(32, 20, 0), 5),
                          Add(kCrew, C3DVector(34, 20, 0), 6)};
  ASSERT_EQ(m_World->FindObject(2), heli);
  Select({2, 4, 5, 6});
  // With the id and the interruptible action both confirmed, neither a wrong object nor a busy
  // unit can explain why the helicopter gets no build order.
  ASSERT_TRUE(heli->GetAction()->IsInterruptible()) << heli->GetAction()->GetName();
  L().OrderBuild(110);
  EXPECT_NE(heli->GetActionKind(), kActionBuildStructure);
  EXPECT_EQ(builders[0]->GetActionKind(), kActionBuildStructure);
  EXPECT_EQ(builders[1]->GetActionKind(), kActionBuildStructure);
  EXPECT_NE(builders[2]->GetActionKind(), kActionBuildStructure) << "no spot left";
  // A taken spot records its builder's id. Crew 4 gets the first and crew 5 the second, and crew 6
  // finds both occupied.
  EXPECT_EQ(camp->GetSpot(0)->occupant, 4u);
  EXPECT_EQ(camp->GetSpot(1)->occupant, 5u);
}

// --- the order band ---

TEST_F(CommandOrdersTest, TheOrderBandHasTwoCapsAndMiddlePiecesOfTwiceTheWidth) {
  struct Collected {
    std::vector<CCommandLayer::PreviewQuad> quads;
  } got;
  // The lambda captures nothing, so the list it fills has to travel through the user pointer.
  const auto sink = [](void* user, const CCommandLayer::PreviewQuad& quad) {
    static_cast<Collected*>(user)->quads.push_back(quad);
  };
  const C3DVector a(40, 40, 0);
  // Piece 0 is the start cap, 1 a middle piece and 2 the end cap. With w = 2 a middle piece is 4
  // long, so a length of 10 needs 4 + 4 + 2, and the last shows half of its texture: u = 0.5. A
  // length of 4 is one whole piece, u = 1. Highlighting raises the alpha from 0x80 to 0xFF.
  const struct {
    const char* what;
    float length, w;
    int32_t mode;
    bool highlighted;
    std::vector<int32_t> pieces;
    float lastMiddleU;  // u at the far edge of the last middle piece
    uint32_t colour;
  } cases[] = {
      {"5 w", 10.0f, 2.0f, kModeNone, false, {0, 1, 1, 1, 2}, 0.5f, 0x80FFFF00u},
      {"2 w", 4.0f, 2.0f, kModeNone, true, {0, 1, 2}, 1.0f, 0xFFFFFF00u},
      {"zero length", 0.0f, 2.0f, 2, true, {0, 2}, 0.0f, 0xFFFF0000u},
      {"too narrow", 10.0f, 0.009f, kModeNone, false, {}, 0.0f, 0},
  };
  for (const auto& c : cases) {
    got.quads.clear();
    L().BuildOrderPreview({}, c.mode, a, a + C3DVector(c.length, 0, 0), c.w, 0, c.highlighted, sink, &got);
    std::vector<int32_t> pieces;
    for (const auto& quad : got.quads) {
      pieces.push_back(quad.piece);
      EXPECT_EQ(quad.colour, c.colour) << c.what;
    }
    EXPECT_EQ(pieces, c.pieces) << c.what;
    // More than two pieces means there is a middle, and the last middle piece is the one just
    // before the end cap.
    if (c.pieces.size() > 2) {
      const auto& last = got.quads[got.quads.size() - 2];
      EXPECT_FLOAT_EQ(last.uv[0], 0.0f) << c.what;
      EXPECT_FLOAT_EQ(last.uv[2], c.lastMiddleU) << c.what;
    }
  }
  // The zero-length band: the caps cover the 2 w square round the point,
  // the start cap on its -x half, the end cap on its +x half.
  got.quads.clear();
  L().BuildOrderPreview({}, kModeNone, a, a, 2.0f, 0, false, sink, &got);
  ASSERT_EQ(got.quads.size(), 2u);
  // The order of a quad's corners is not assumed; the lowest and highest x among them give its
  // extent.
  const auto xRange = [](const CCommandLayer::PreviewQuad& quad) {
    float lo = quad.corners[0].x, hi = lo;
    for (const C3DVector& p : quad.corners) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    return std::pair{lo, hi};
  };
  const auto [startLo, startHi] = xRange(got.quads[0]);
  const auto [endLo, endHi] = xRange(got.quads[1]);
  // Each corner sits on the ground, one unit up and four toward the camera.
  const C3DVector shift = m_Level->GetCurrentCamera()->m_Orientation.rows[0] * -4.0f;
  EXPECT_NEAR(startLo, 38.0f + shift.x, 0.01f);
  EXPECT_NEAR(startHi, 40.0f + shift.x, 0.01f);
  EXPECT_NEAR(endLo, 40.0f + shift.x, 0.01f);
  EXPECT_NEAR(endHi, 42.0f + shift.x, 0.01f);
  for (const C3DVector& p : got.quads[0].corners) EXPECT_NEAR(p.z, 1.0f + shift.z, 0.01f);
}

// --- input ---

TEST_F(CommandOrdersTest, ASprayClickShorterThanFourAnchorsAndALongerDragSpraysAtOnce) {
  Add(kPumpTruck, C3DVector(40, 40, 0), 3);
  L().SelectObject(3);
  const C3DVector p(60, 60, 0);
  // The cursor point is set before the event is sent, because the layer takes the place of a press
  // or release from it and the event here carries only the control.
  const auto event = [&](int32_t code, const C3DVector& at) {
    L().m_CursorPoint = at;
    UIInputEvent e;
    e.control = code;
    L().HandleInput(e);
  };
  // The limit belongs to the drag: 3.9 still counts as a click that sets the anchor, and 4.0
  // already sprays.
  const struct {
    float drag;
    bool anchors;
  } cases[] = {{3.9f, true}, {4.0f, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(L().SetCommandMode(kModeSpray));
    const size_t orders = Logic().GetOrders().size();
    event(kRawMouseLeftDown, p);
    event(kRawMouseLeftUp, p + C3DVector(c.drag, 0, 0));
    EXPECT_EQ(L().m_LineAnchored, c.anchors) << c.drag;
    C3DVector end = p + C3DVector(c.drag, 0, 0);
    if (c.anchors) {
      EXPECT_EQ(Logic().GetOrders().size(), orders) << "waits for the second click";
      EXPECT_EQ(L().GetCommandMode(), kModeSpray);
      // The second click is 20 away from the first along y. The order must run from the first
      // press, p, to here, and not from where the first release was.
      end = p + C3DVector(0, 20, 0);
      event(kRawMouseLeftDown, end);
      event(kRawMouseLeftUp, end);
    }
    ASSERT_EQ(Logic().GetOrders().size(), orders + 1) << c.drag;
    EXPECT_EQ(Logic().GetOrders().back().first, p);
    EXPECT_EQ(Logic().GetOrders().back().second, end);
    EXPECT_EQ(L().GetCommandMode(), kModeNone);
    EXPECT_NE(ActionOf<CSpotExtinguishAction>(CUnitLevel::GetUnit(3)), nullptr);
  }

  // A right press cancels a pending mode and empties the message.
  ASSERT_TRUE(L().SetCommandMode(kModeSpray));
  // Leaves a text with 2 seconds still to run, so that the cancel has something to empty.
  StatusText = "something";
  m_World->SetCursorMessageTime(2.0f);
  event(kRawMouseRightDown, p);
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
  EXPECT_EQ(StatusText, "");
  EXPECT_FLOAT_EQ(m_World->m_StatusTextTimer, 0.0f);
}

// A left press that reached the layer finishes at its release even when the
// HUD took the release; a release the HUD took with no press held is not
// the layer's.
TEST_F(CommandOrdersTest, ALeftReleaseTheHudTookEndsAPressTheLayerHad) {
  Add(kPumpTruck, C3DVector(40, 40, 0), 3);
  L().SelectObject(3);
  const C3DVector p(60, 60, 0);
  const auto event = [&](int32_t code, const C3DVector& at, bool taken) {
    L().m_CursorPoint = at;
    UIInputEvent e;
    e.control = code;
    // Marked before the layer sees the event, as it would be when the HUD had dealt with it first.
    if (taken) MarkInputHandled(e);
    L().HandleInput(e);
  };
  ASSERT_TRUE(L().SetCommandMode(kModeSpray));
  const size_t orders = Logic().GetOrders().size();
  event(kRawMouseLeftUp, p, true);
  EXPECT_FALSE(L().m_LineAnchored) << "no press was held: the HUD's release is not the layer's";
  EXPECT_EQ(Logic().GetOrders().size(), orders);

  event(kRawMouseLeftDown, p, false);
  EXPECT_TRUE(L().m_ButtonHeld);
  // The release is 10 from the press, past the click limit of 4, so it completes the spray at once
  // instead of setting an anchor.
  event(kRawMouseLeftUp, p + C3DVector(10, 0, 0), true);
  EXPECT_FALSE(L().m_ButtonHeld);
  ASSERT_EQ(Logic().GetOrders().size(), orders + 1) << "the drag sprays though the HUD took its release";
  EXPECT_EQ(Logic().GetOrders().back().first, p);
  EXPECT_EQ(Logic().GetOrders().back().second, p + C3DVector(10, 0, 0));
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
}

// Each bound control enters its own mode, and only with a selection.
TEST_F(CommandOrdersTest, EachHotKeyEntersItsOwnMode) {
  Add(kCrew, C3DVector(40, 40, 0), 3);
  Add(kPumpTruck, C3DVector(44, 40, 0), 4);
  // The modes a selection offers depend in part on the water on board, so the truck is given some.
  CUnitLevel::GetUnit(4)->SetWater(10.0f);
  const struct {
    int32_t control;
    int32_t mode;
  } keys[] = {{57, kModeMove},     {58, kModeNarrowLine}, {59, kModeWideLine}, {60, kModeBuild},
              {61, kModeCutTrees}, {62, kModeSpray},      {63, kModeBackburn}, {66, kModeHeal}};
  const auto press = [&](int32_t control) {
    // Every key starts from no mode, so the mode returned was entered by this key and is not left
    // from the one before.
    L().SetCommandMode(kModeNone);
    UIInputEvent e;
    e.control = control;
    L().HandleInput(e);
    return L().GetCommandMode();
  };
  // The same keys are pressed twice over. This round, with nothing selected, shows that it is the
  // selection and not the binding that stops them.
  for (const auto& k : keys) EXPECT_EQ(press(k.control), kModeNone) << "nothing selected: " << k.control;
  Select({3, 4});
  for (const auto& k : keys) EXPECT_EQ(press(k.control), k.mode) << "control " << k.control;
}

TEST_F(CommandOrdersTest, CtrlSevenFromTheKeyboardAssignsGroupSevenAndSevenRecallsIt) {
  namespace vk = plat::input;
  CInputMan* input = m_World->GetInputMan();
  ASSERT_NE(input, nullptr);
  // Sends key presses through the platform keyboard, collects what the input manager made of them
  // and hands that to the layer, so the whole path is covered. Ctrl goes down before the digit and
  // up after it, so the digit is pressed while Ctrl is held. The queue is emptied before and
  // after, so no event reaches the layer twice.
  const auto type = [&](uint8_t key, bool ctrl) {
    input->ClearEvents();
    if (ctrl) vk::KeyEvent(vk::VK_LCONTROL, true, false);
    vk::KeyEvent(key, true, false);
    vk::KeyEvent(key, false, false);
    if (ctrl) vk::KeyEvent(vk::VK_LCONTROL, false, false);
    std::vector<UIInputEvent> events;
    input->GetEvents(events);
    input->ClearEvents();
    for (UIInputEvent& e : events) L().HandleInput(e);
    return events.size();
  };
  Add(kCrew, C3DVector(40, 40, 0), 3);
  Add(kCrew, C3DVector(44, 40, 0), 4);
  Select({3, 4});
  // Asserts that events arrived at all; with an empty queue the layer would never have been asked.
  ASSERT_GT(type('7', true), 0u);
  EXPECT_EQ(L().GetGroup(7), Ids({3, 4}));
  L().ClearSelection();
  type('7', false);
  EXPECT_EQ(L().GetSelection(), Ids({3, 4}));
  L().ClearSelection();
  // The selection was emptied just before, so a letter wrongly taken for a group key with members
  // would show.
  type('A', false);
  EXPECT_TRUE(L().GetSelection().empty()) << "letters recall nothing";
}

// --- helpers ---

TEST(OrderHelpers, ClampOrderSegmentRunsAlongXFromAPointToItself) {
  const C3DVector p(3, 4, 5);
  // With no length there is no direction, so +x is used, with length 1 or the minimum if that is
  // larger. Otherwise the direction is kept and only the length changes: 30 is cut to the maximum
  // of 10, 2 is stretched to the minimum of 5, and 5 (from 3 and 4) lies between the limits and
  // stays.
  const struct {
    C3DVector to;
    float minimum, maximum;
    C3DVector end;
  } cases[] = {
      {p, 0.0f, 999999.875f, p + C3DVector(1, 0, 0)},
      {p, 4.0f, 999999.875f, p + C3DVector(4, 0, 0)},
      {p + C3DVector(0, 30, 0), 0.0f, 10.0f, p + C3DVector(0, 10, 0)},
      {p + C3DVector(0, 0, 2), 5.0f, 10.0f, p + C3DVector(0, 0, 5)},
      {p + C3DVector(3, 4, 0), 0.0f, 10.0f, p + C3DVector(3, 4, 0)},
  };
  for (const auto& c : cases) {
    C3DVector start, end;
    ClampOrderSegment(p, c.to, c.minimum, c.maximum, start, end);
    EXPECT_EQ(start, p);
    EXPECT_NEAR((end - c.end).Length(), 0.0f, 1e-4f) << c.minimum << " " << c.maximum;
  }
}

TEST(OrderHelpers, CirclePointsStartAtPlusXAndAppend) {
  // The point already in the list must stay in front, since the function appends. Four points are
  // added at steps of 90 degrees, all at height 5, and the counts 0 and -3 add none, which makes
  // five in all.
  std::vector<C3DVector> points{C3DVector(9, 9, 9)};
  MakeCirclePoints(C3DVector(0, 0, 5), 2.0f, 4, points);
  MakeCirclePoints(C3DVector(0, 0, 5), 2.0f, 0, points);
  MakeCirclePoints(C3DVector(0, 0, 5), 2.0f, -3, points);
  const C3DVector expected[] = {C3DVector(9, 9, 9), C3DVector(2, 0, 5), C3DVector(0, 2, 5),
                                C3DVector(-2, 0, 5), C3DVector(0, -2, 5)};
  ASSERT_EQ(points.size(), 5u);
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR((points[i] - expected[i]).Length(), 0.0f, 1e-5f) << i;
}

}  // namespace
