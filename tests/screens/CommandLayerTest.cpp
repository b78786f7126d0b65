// The command layer on a small level: its idle and danger lists, control
// groups, picking, the selection a click or a drag makes, and what the
// command modes offer, prepare and show.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "CommandLayerFixture.h"
#include "framework/cursor/MouseCursor.h"
#include "units/GameGrid.h"

using namespace vntest;

namespace {

// Shortcuts over the level that CommandLayerFixture builds. The tests skip the input path: they
// write the layer's own fields (press point, cursor point, timers, indices), call one method and
// read back its lists, selection and flags. A field left over from one step therefore carries into
// the next unless the test resets it.
class CommandLayerTest : public ::testing::Test, public CommandLayerFixture {
 protected:
  // The last clicked id is static, so it outlives each fixture; without the reset, a unit clicked
  // in one test would still be remembered when the next one starts.
  CommandLayerTest() { CCommandLayer::s_LastClickedId = kNoObjectId; }
  CCommandLayer& L() { return *m_Commands; }
  // The tests name units by literal ids, so a unit that came up under another id would make the
  // later expectations speak of the wrong object. EXPECT is used because an ASSERT needs a
  // function returning void.
  CVNUnit* Add(uint32_t typeIndex, const C3DVector& at, uint32_t id) {
    CVNUnit* unit = AddUnit(typeIndex, at, id);
    EXPECT_EQ(unit->GetId(), id);
    return unit;
  }
  // A left release with the button held for the seconds from the press point
  // to the cursor point.
  void Release(const C3DVector& press, const C3DVector& cursor, float seconds, uint32_t flags = 0) {
    // These three fields are the state a real press and its waiting time would have left behind.
    // SelectFromRelease reads them, so they must be set before the call.
    L().m_PressPoint = press;
    L().m_CursorPoint = cursor;
    L().m_PressTime = seconds;
    L().SelectFromRelease(flags);
  }
  ObjectIdSet Ids(std::initializer_list<uint32_t> ids) { return ObjectIdSet(ids); }
};

// --- lists ---

TEST_F(CommandLayerTest, IdleListRefusesCiviliansDuplicatesAndTheDead) {
  CVNUnit* crew = Add(kCrew, C3DVector(30, 30, 0), 7);
  CVNUnit* civilian = Add(kCivilian, C3DVector(40, 30, 0), 9);
  // Both started idle; only the crew was taken.
  EXPECT_EQ(L().m_IdleUnits, std::vector<uint32_t>{7});
  EXPECT_FALSE(L().AddIdleUnit(civilian->GetId()));
  EXPECT_FALSE(L().AddIdleUnit(crew->GetId())) << "already listed";
  EXPECT_FALSE(L().AddIdleUnit(12345)) << "no such unit";
  EXPECT_TRUE(L().RemoveIdleUnit(7));
  EXPECT_FALSE(L().RemoveIdleUnit(7));
  // Unit 7 was taken off the list first, so this refusal comes from its death and not from its
  // being listed already.
  crew->MarkDead();
  EXPECT_FALSE(L().AddIdleUnit(7)) << "dead";
  EXPECT_TRUE(L().m_IdleUnits.empty());
}

TEST_F(CommandLayerTest, CurrentIdleAndDangerUnitsWrapTheirIndex) {
  Add(kCrew, C3DVector(30, 30, 0), 7);
  Add(kCrew, C3DVector(40, 30, 0), 9);
  ASSERT_EQ(L().m_IdleUnits, (std::vector<uint32_t>{7, 9}));
  // Index 5 is past the two entries. Reading the current unit sets it back to 0 and gives 7; a
  // modulo would have given 5 % 2 = 1, which is unit 9.
  L().m_IdleIndex = 5;
  EXPECT_EQ(L().GetCurrentIdleUnit(), 7u);
  EXPECT_EQ(L().m_IdleIndex, 0);

  ASSERT_TRUE(L().AddDangerUnit(7));
  ASSERT_TRUE(L().AddDangerUnit(9));
  EXPECT_FALSE(L().AddDangerUnit(9));
  // Index 1 stands on unit 9. Removing 9 leaves one entry, so index 1 would point past the end and
  // has to fall back to 0.
  L().m_DangerIndex = 1;
  EXPECT_TRUE(L().RemoveDangerUnit(9));
  EXPECT_EQ(L().m_DangerIndex, 0) << "past the end after the removal";
  // The same for the last entry: the list becomes empty, the index returns to 0, and the current
  // unit is then kNoObjectId rather than a read from an empty list.
  L().m_DangerIndex = 1;
  EXPECT_TRUE(L().RemoveDangerUnit(7));
  EXPECT_TRUE(L().m_DangerUnits.empty());
  EXPECT_EQ(L().m_DangerIndex, 0);
  EXPECT_EQ(L().GetCurrentDangerUnit(), kNoObjectId);
}

// --- selection and groups ---

TEST_F(CommandLayerTest, SelectionKeepsTheObjectsFlagsAndTellsTheDisplay) {
  CVNUnit* crew = Add(kCrew, C3DVector(30, 30, 0), 7);
  // Setting up the level may already have told the display something, so only the difference from
  // here on is compared.
  const uint32_t told = m_HUD.m_SelectionChanges;
  // The second call changes nothing in the set, which still holds a single 7, yet the display is
  // told both times: told + 2.
  L().SelectObject(7);
  L().SelectObject(7);
  EXPECT_EQ(L().GetSelection(), Ids({7}));
  EXPECT_TRUE(crew->IsSelected());
  EXPECT_EQ(m_HUD.m_SelectionChanges, told + 2);
  L().m_SelectionChanged = false;
  L().DeselectObject(12345);
  EXPECT_TRUE(L().m_SelectionChanged) << "even for an id that is not selected";
  L().ClearSelection();
  EXPECT_FALSE(crew->IsSelected());
  EXPECT_TRUE(L().GetSelection().empty());
}

TEST_F(CommandLayerTest, AssigningAGroupTakesItFromItsOldMembers) {
  CVNUnit* u4 = Add(kCrew, C3DVector(30, 30, 0), 4);
  CVNUnit* u6 = Add(kCrew, C3DVector(40, 30, 0), 6);
  CVNUnit* u8 = Add(kCrew, C3DVector(50, 30, 0), 8);
  // Group 3 is first {4, 8} and then {4, 6}. Unit 8 loses its number and goes to -1, while 4 is in
  // both and must keep 3. Stripping the old members after numbering the new ones, without sparing
  // those, would leave 4 at -1.
  L().SelectObject(4);
  L().SelectObject(8);
  L().AssignGroup(3);
  L().ClearSelection();
  L().SelectObject(4);
  L().SelectObject(6);
  L().AssignGroup(3);
  EXPECT_EQ(u8->GetGroupNumber(), -1);
  EXPECT_EQ(u4->GetGroupNumber(), 3);
  EXPECT_EQ(u6->GetGroupNumber(), 3);
  EXPECT_EQ(L().GetGroup(3), Ids({4, 6}));
  CColor colour;
  L().GetGroupColor(colour, u4->GetGroupNumber());
  EXPECT_EQ(colour.value, 0xFFFF0000u) << "entry 4, red";
  // Groups 9 and 10 are different numbers that share one colour, so the colour alone does not
  // identify a group.
  CColor nine, ten;
  L().GetGroupColor(nine, 9);
  L().GetGroupColor(ten, 10);
  EXPECT_EQ(nine.value, ten.value);
  EXPECT_EQ(nine.value, 0xFF008000u);

  // Recalled from the keyboard: the digit selects, Ctrl with it assigns.
  L().ClearSelection();
  // Unit 8 is selected before the recall to show that the digit replaces the selection instead of
  // adding to it.
  L().SelectObject(8);
  EXPECT_TRUE(L().HandleGroupKey('3', 0));
  EXPECT_EQ(L().GetSelection(), Ids({4, 6}));
  EXPECT_TRUE(L().HandleGroupKey('0', kInputCtrl));
  EXPECT_EQ(L().GetGroup(0), Ids({4, 6}));
  // Nothing was ever assigned to group 5. The key still counts as handled, and the recall empties
  // the selection.
  EXPECT_TRUE(L().HandleGroupKey('5', 0));
  EXPECT_TRUE(L().GetSelection().empty()) << "an empty group";
  L().AssignGroup(11);
  L().SelectGroup(-1);
  EXPECT_TRUE(L().GetSelection().empty()) << "numbers outside 0..10 do nothing";
}

// --- picking ---

TEST_F(CommandLayerTest, APickHitsWithinThePickRadiusSmallRadiiDoubled) {
  // A radius of 1.4 is doubled to 2.8, so 2.7 hits and 2.9 misses. A radius of 3.5 counts as it
  // is: 3.4 hits and 3.6 misses, though a doubled 7.0 would have caught both.
  const struct {
    float radius, distance;
    bool hit;
  } cases[] = {{1.4f, 2.7f, true}, {1.4f, 2.9f, false}, {3.5f, 3.4f, true}, {3.5f, 3.6f, false}};
  uint32_t id = 20;
  for (const auto& c : cases) {
    CVNUnit* unit = Add(kCrew, C3DVector(50, 80, 0), ++id);
    unit->SetRadius(c.radius);
    // A view ray along x, passing the unit at the distance.
    Aim(C3DVector(0, 80 + c.distance, 0), C3DVector(1, 0, 0));
    EXPECT_EQ(L().PickUnit(C3DVector(100, 80 + c.distance, 0)), c.hit ? id : kNoObjectId)
        << c.radius << " at " << c.distance;
    // The units of all cases stand on the same spot; marking this one dead keeps it from answering
    // for the unit of the next case.
    unit->MarkDead();
  }
}

TEST_F(CommandLayerTest, APickPrefersTheUnitNearerTheCameraAndTheEarlierOnATie) {
  Aim(C3DVector(0, 80, 0), C3DVector(1, 0, 0));
  // Both units lie 1 off the ray, inside their radius of 2. The farther one, at x = 60, is added
  // first, so a pick that merely took the first hit would return 30 instead of 31.
  Add(kCrew, C3DVector(60, 79, 0), 30)->SetRadius(2.0f);
  Add(kCrew, C3DVector(30, 81, 0), 31)->SetRadius(2.0f);
  EXPECT_EQ(L().PickUnit(C3DVector(100, 80, 0)), 31u);
  Add(kCrew, C3DVector(30, 81, 0), 32)->SetRadius(2.0f);
  EXPECT_EQ(L().PickUnit(C3DVector(100, 80, 0)), 31u) << "an exact tie keeps the earlier unit";
}

TEST_F(CommandLayerTest, ABoxLeavesOutUnitsBehindAHillOrBehindTheCamera) {
  // A ridge 30 high across the terrain at x = 48.
  std::vector<float> heights(11 * 11, 0.0f);
  // The corners are stored row by row, 11 to a row. Raising column 3 in every row makes the ridge,
  // at x = 3 * 16 = 48.
  for (int row = 0; row < 11; ++row) heights[size_t(row) * 11 + 3] = 30.0f;
  ASSERT_TRUE(m_Level->GetPatchGrid()->SetCornerHeights(heights));
  Aim(C3DVector(0, 80, 10), C3DVector(1, 0, 0));
  Add(kCrew, C3DVector(30, 80, 0), 40);
  Add(kCrew, C3DVector(100, 80, 0), 41);  // behind the ridge
  Add(kCrew, C3DVector(30, 70, 0), 42);
  Add(kCrew, C3DVector(-50, 80, 0), 43);  // behind the camera
  ObjectIdSet boxed;
  // The box is judged as the camera sees it. Unit 42 is 10 aside at 30 ahead, a slope of 0.33,
  // beyond the box corner's 5 at 20, which is 0.25. Unit 41 falls inside the box, so only the
  // ridge keeps it out.
  L().SelectUnitsInBox(C3DVector(20, 75, 0), C3DVector(120, 90, 0), boxed);
  EXPECT_EQ(boxed, Ids({40})) << "the unit behind the ridge is hidden";
  // A box from a corner behind the camera reaches the screen's corner; the
  // unit behind the camera is on no screen at all.
  boxed.clear();
  L().SelectUnitsInBox(C3DVector(-10, 80, 0), C3DVector(20, 60, 0), boxed);
  EXPECT_EQ(boxed, Ids({40, 42}));
}

TEST_F(CommandLayerTest, TheStructureAtAPointPrefersACampOverTheCommandCenter) {
  CVNStructure* centre = AddStructure("Command Center", C3DVector(0, 0, 0), C3DVector(40, 40, 5), 50);
  CVNStructure* camp = AddStructure("Remote Camp", C3DVector(30, 30, 0), C3DVector(50, 50, 5), 51);
  ASSERT_EQ(m_Level->FindCommandCenter(), centre->GetId());
  // The centre covers 0 to 40 and the camp 30 to 50 on both axes. (35, 35) lies in both and goes
  // to the camp, (10, 10) is the centre's alone, and (50, 50) is the camp's far corner, which
  // shows that the edges count as inside.
  const struct {
    C3DVector point;
    uint32_t expected;
  } cases[] = {{{35, 35, 0}, camp->GetId()},
               {{10, 10, 0}, centre->GetId()},
               {{50, 50, 0}, camp->GetId()},
               {{60, 60, 0}, kNoObjectId}};
  for (const auto& c : cases) EXPECT_EQ(GetStructureAt(c.point), c.expected) << c.point.x;
}

// --- clicks ---

TEST_F(CommandLayerTest, AShortPressOrAShortMoveIsAClickAnythingElseABox) {
  Aim(C3DVector(0, 80, 10), C3DVector(1, 0, 0));
  Add(kCrew, C3DVector(30, 80, 0), 60);
  Add(kCrew, C3DVector(30, 70, 0), 61);  // inside the box, off the click
  // The cursor just beside the first unit; a box from the press point 20
  // away holds both.
  const C3DVector cursor(30, 80.5f, -1);
  // The first press is 20 away but lasts only 0.2 s, so it is a click. The second lasts 1 s but
  // moves only about 0.28, so it is a click too. The third is both long and far, and makes the box
  // that holds both units.
  const struct {
    C3DVector press;
    float seconds;
    ObjectIdSet selected;
  } cases[] = {{{30, 60, 1}, 0.2f, {60}}, {{30, 80.3f, -0.8f}, 1.0f, {60}}, {{30, 60, 1}, 1.0f, {60, 61}}};
  for (const auto& c : cases) {
    L().ClearSelection();
    // Closes the double click window of the case before. Left open, the second case's click on
    // unit 60 could count as a double click and take the other crew as well.
    L().m_DoubleClickTime = 0.0f;
    Release(c.press, cursor, c.seconds);
    EXPECT_EQ(L().GetSelection(), c.selected) << c.seconds << " s from " << c.press.y;
    // The release sets the time to -1, the value for no press under way.
    EXPECT_EQ(L().m_PressTime, -1.0f);
  }
}

TEST_F(CommandLayerTest, ADoubleClickSelectsTheOverlayUnitsOfTheType) {
  Aim(C3DVector(0, 80, 10), C3DVector(1, 0, 0));
  Add(kCrew, C3DVector(30, 80, 0), 70);
  Add(kCrew, C3DVector(60, 20, 0), 71);
  Add(kBulldozer, C3DVector(60, 30, 0), 72);
  Add(kCrew, C3DVector(60, 40, 0), 73);
  // Each joined the overlay list; the last one as if it had come in a
  // carrier, which keeps it off.
  ASSERT_EQ(L().m_OverlayObjects, (std::vector<uint32_t>{70, 71, 72, 73}));
  L().m_OverlayObjects.pop_back();
  const C3DVector at(30, 80, 0);
  Release(at, at, 0.1f);
  EXPECT_EQ(L().GetSelection(), Ids({70}));
  EXPECT_FLOAT_EQ(L().m_DoubleClickTime, 0.5f);
  // The second click comes inside the 0.5 s window and widens the selection to the type. Unit 71
  // joins, 72 is a bulldozer, and 73 is a crew that is no longer on the overlay list. The window
  // then drops to 0, so a third click cannot chain onto the pair.
  Release(at, at, 0.1f);
  EXPECT_EQ(L().GetSelection(), Ids({70, 71}));
  EXPECT_EQ(L().m_DoubleClickTime, 0.0f);
  // The window closed: a third click opens a new one.
  Release(at, at, 0.1f);
  EXPECT_EQ(L().GetSelection(), Ids({70}));
  EXPECT_FLOAT_EQ(L().m_DoubleClickTime, 0.5f);
  // The window closes by itself.
  L().Tick(0.6f);
  Release(at, at, 0.1f);
  EXPECT_EQ(L().GetSelection(), Ids({70}));
}

TEST_F(CommandLayerTest, ModifiersAddOrTakeAwayAndEmptyGroundTakesARecordedOrder) {
  Aim(C3DVector(0, 80, 10), C3DVector(1, 0, 0));
  Add(kCrew, C3DVector(30, 80, 0), 80);
  Add(kCrew, C3DVector(30, 60, 0), 81);
  L().SelectObject(81);
  const C3DVector at(30, 80, 0);
  Release(at, at, 0.1f, kInputCtrl);
  EXPECT_EQ(L().GetSelection(), Ids({80, 81}));
  // The Ctrl click opened a double click window on unit 80; it is closed so that the Shift click
  // on the same unit stays a single one.
  L().m_DoubleClickTime = 0.0f;
  Release(at, at, 0.1f, kInputShift);
  EXPECT_EQ(L().GetSelection(), Ids({81}));

  CGameLogic* logic = m_Level->GetGameLogic();
  CColor white(0xFFFFFFFFu);
  logic->RecordOrder(C3DVector(20, 20, 0), C3DVector(60, 20, 0), 5.0f, white, {80}, 7);
  // The order runs along y = 20 with a half width of 5, so its edge is at y = 25: 24.9 is on the
  // band and 25.1 is off it.
  const C3DVector inside(40, 24.9f, 0), outside(40, 25.1f, 0);
  Release(inside, inside, 0.1f);
  EXPECT_EQ(L().GetSelection(), Ids({80})) << "the order's units";
  Release(outside, outside, 0.1f);
  EXPECT_TRUE(L().GetSelection().empty()) << "empty ground deselects";
  EXPECT_EQ(L().FindOrderAt(inside), 0);
  EXPECT_EQ(L().FindOrderAt(outside), -1);
}

TEST_F(CommandLayerTest, HighlightedOrdersFollowTheSelectedUnits) {
  Add(kCrew, C3DVector(30, 80, 0), 90);
  Add(kCrew, C3DVector(30, 60, 0), 91);
  L().SelectObject(91);
  L().RefreshHighlightedOrders();
  EXPECT_TRUE(L().m_HighlightedOrders.empty());
  EXPECT_TRUE(L().m_SelectionChanged) << "no orders: the flag stays";
  CColor white(0xFFFFFFFFu);
  // Order 0 holds {90} and order 1 holds {91, 90}. With both units selected each order is listed
  // once, even though order 1 matches twice. This refresh finds orders to go through and clears
  // the flag.
  m_Level->GetGameLogic()->RecordOrder(C3DVector(), C3DVector(), 1.0f, white, {90}, 7);
  m_Level->GetGameLogic()->RecordOrder(C3DVector(), C3DVector(), 1.0f, white, {91, 90}, 8);
  L().SelectObject(90);
  L().RefreshHighlightedOrders();
  EXPECT_EQ(L().m_HighlightedOrders, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(L().IsOrderHighlighted(1));
  EXPECT_FALSE(L().m_SelectionChanged);
}

// --- command modes ---

TEST_F(CommandLayerTest, TheSelectionOffersTheModesItsUnitsCanCarryOut) {
  auto crew = [](int32_t cargoClass) {
    UnitConstants t{};
    t.FuelClearRate = 1.0f;
    t.CargoClass = cargoClass;
    return t;
  };
  UnitConstants handCrew = crew(1), heavyCrew = crew(4), dozer = crew(4), truck{}, heli{};
  dozer.IsVehicle = 1;
  truck.SpotDegreesPerSecond = 400.0f;
  truck.MaxSecondsOfWaterAvailable = 60.0f;
  truck.CargoClass = 3;
  truck.CarryCapacity = 4;
  truck.MaxCargoClass = 1;
  heli.HoverElevation = 25.0f;
  heli.CargoClass = 4;
  heli.CarryCapacity = 4;
  heli.MaxCargoClass = 1;
  UnitConstants* types[] = {&handCrew, &heavyCrew, &dozer, &truck, &heli};
  for (UnitConstants* t : types) {
    t->MeshFilename = kFirstMesh;
    t->SelectSoundFilename = t->MoveSoundFilename = t->LoadingSoundFilename = -1;
  }
  // Neighbouring cases differ in one thing. Cargo class 4 instead of 1 loses mode 12, being a
  // vehicle loses mode 5, and water on board adds mode 8 to the truck. A helicopter beside the
  // hand crew gives mode 13, and the crew's own mode 12 is then not offered.
  const struct {
    std::vector<const UnitConstants*> units;
    float water;
    std::vector<int32_t> modes;
  } cases[] = {
      {{&handCrew}, 0.0f, {1, 2, 3, 4, 5, 6, 12}}, {{&heavyCrew}, 0.0f, {1, 2, 3, 4, 5, 6}},
      {{&dozer}, 0.0f, {1, 2, 3, 4, 6}},           {{&truck}, 0.0f, {1, 2, 3, 4, 12}},
      {{&truck}, 10.0f, {1, 2, 3, 4, 8, 12}},      {{&heli, &handCrew}, 0.0f, {1, 2, 3, 4, 5, 6, 13}},
  };
  // Units of earlier cases stay in the level, so the ids run on; clearing the selection is what
  // keeps them out of the next case.
  uint32_t id = 100;
  for (const auto& c : cases) {
    L().ClearSelection();
    for (const UnitConstants* t : c.units) {
      CVNUnit* unit = AddUnitOfType(*t, C3DVector(30, 30, 0), ++id);
      unit->SetWater(c.water);
      L().SelectObject(unit->GetId());
    }
    std::vector<int32_t> modes;
    L().GetAvailableCommands(modes);
    EXPECT_EQ(modes, c.modes) << "case of " << c.units.size() << " starting " << id;
  }
}

TEST_F(CommandLayerTest, FireLineModesNeedADiggerAndAVehicleDigsItsOwnTrail) {
  VarnholtGameConstants* k = m_World->GetConstants();
  Add(kBulldozer, C3DVector(30, 30, 0), 110);
  L().SelectObject(110);
  EXPECT_TRUE(L().SetCommandMode(kModeWideLine));
  // The bulldozer gets the vehicle trail even though the wide line was asked for. For the crew
  // further down, the mode itself decides the type.
  EXPECT_EQ(L().m_LineTrailType, uint32_t(k->General.FirelineVehicleType));
  EXPECT_EQ(L().m_LineTexture, k->General.FirelinePendingTexture);
  L().ClearSelection();
  Add(kCrew, C3DVector(40, 30, 0), 111);
  L().SelectObject(111);
  EXPECT_TRUE(L().SetCommandMode(kModeNarrowLine));
  EXPECT_EQ(L().m_LineTrailType, uint32_t(k->General.FirelineNarrowType));
  L().ClearSelection();
  Add(kPumpTruck, C3DVector(50, 30, 0), 112);
  L().SelectObject(112);
  // The narrow line mode was still set from the crew's turn. A refused change does not fall back
  // to it but ends in no mode.
  EXPECT_FALSE(L().SetCommandMode(kModeNarrowLine)) << "nobody can dig";
  EXPECT_EQ(L().GetCommandMode(), kModeNone);
}

TEST_F(CommandLayerTest, AreaModesTakeTheLargestRadiusWhichLaterModesKeep) {
  // Copies of the crew type, so that the chainsaw radius is the one difference between the two
  // units and the larger value, 5, can be told from the smaller, 3.
  UnitConstants small = Type(kCrew), large = Type(kCrew);
  small.ChainsawActionRadius = 3.0f;
  large.ChainsawActionRadius = 5.0f;
  L().SelectObject(AddUnitOfType(small, C3DVector(30, 30, 0), 120)->GetId());
  L().SelectObject(AddUnitOfType(large, C3DVector(40, 30, 0), 121)->GetId());
  EXPECT_TRUE(L().SetCommandMode(kModeCutTrees));
  EXPECT_FLOAT_EQ(L().m_OrderRadius, 5.0f);
  EXPECT_EQ(L().m_OrderColor.value, 0xFFFFFF00u);
  EXPECT_TRUE(L().SetCommandMode(kModeMove));
  EXPECT_FLOAT_EQ(L().m_OrderRadius, 5.0f);
  EXPECT_EQ(L().m_OrderColor.value, 0xFFFFFF00u);
}

TEST_F(CommandLayerTest, RemovingStructuresKillsThemAndKeepsTheUnitsSelected) {
  CVNStructure* a = AddStructure("Remote Camp", C3DVector(0, 0, 0), C3DVector(10, 10, 5), 130);
  CVNStructure* b = AddStructure("Helipad", C3DVector(20, 0, 0), C3DVector(30, 10, 5), 131);
  Add(kCrew, C3DVector(60, 60, 0), 132);
  for (uint32_t id : {130u, 131u, 132u}) L().SelectObject(id);
  // This mode acts as it is entered, with no click: both structures die and leave the selection,
  // the crew stays in it, and the mode remains set.
  EXPECT_TRUE(L().SetCommandMode(kModeRemoveStructures));
  EXPECT_TRUE(a->IsDead());
  EXPECT_TRUE(b->IsDead());
  EXPECT_EQ(a->m_RemovalFlag, 1);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(L().GetSelection(), Ids({132}));
  EXPECT_EQ(L().GetCommandMode(), kModeRemoveStructures);
}

TEST_F(CommandLayerTest, HealingWithNobodyAbleShowsCantReachForFiveSeconds) {
  Add(kCrew, C3DVector(30, 30, 0), 140);
  L().SelectObject(140);
  StatusText.clear();
  // The change is accepted although nobody can heal: the call returns true and the mode is set,
  // and the message alone tells the player.
  EXPECT_TRUE(L().SetCommandMode(kModeHeal));
  EXPECT_EQ(StatusText, GetString("Cant Reach"));
  EXPECT_FLOAT_EQ(m_World->m_StatusTextTimer, 5.0f);
  EXPECT_EQ(L().GetCommandMode(), kModeHeal);
}

TEST_F(CommandLayerTest, TheCursorShowsTheModeWhereItCanBeCarriedOut) {
  CMouseCursor* cursor = m_World->GetMouseCursor();
  ASSERT_NE(cursor, nullptr);
  // Mode 7 falls back to frame 0 where it is not valid, while 10 and 17 keep their own frames.
  // Modes 3, 14 and 19 do not touch the cursor.
  const struct {
    int32_t mode;
    bool valid;
    int32_t frame;  // -1: unchanged
  } cases[] = {{0, true, 0},    {7, true, 7},  {7, false, 0},  {15, true, 15}, {10, false, 10},
               {17, false, 17}, {3, true, -1}, {19, true, -1}, {14, true, -1}};
  for (const auto& c : cases) {
    // No case expects frame 2, so finding it afterwards proves that the call left the cursor
    // alone.
    cursor->SetShape(2);
    L().SetCursorForMode(c.mode, c.valid);
    EXPECT_EQ(cursor->GetRequestedFrame(), c.frame < 0 ? 2 : c.frame) << c.mode << " " << c.valid;
  }
  m_Level->SetEditMode(true);
  L().SetCursorForMode(17, true);
  EXPECT_EQ(cursor->GetRequestedFrame(), 0) << "the level editor keeps the arrow";
}

// --- id sets ---

// A set brought to a sorted list ends up holding exactly the list, and the
// ids it already held stay where they were: only the differences are erased
// and inserted.
TEST(CommandLayerIdSets, ASetIsBroughtToASortedListKeepingTheIdsItAlreadyHeld) {
  const struct {
    const char* what;
    std::vector<uint32_t> held, wanted;
  } cases[] = {
      {"both empty", {}, {}},
      {"from empty", {}, {1, 2, 3}},
      {"to empty", {1, 2, 3}, {}},
      {"the same", {4, 8, 15}, {4, 8, 15}},
      {"interleaved", {1, 3, 5, 7}, {2, 3, 4, 7, 9}},
      {"all new, after the held", {1, 2}, {5, 6}},
      {"all new, before the held", {5, 6}, {1, 2}},
      {"trimmed at both ends", {1, 2, 3, 4}, {2, 3}},
      {"grown at both ends", {2}, {1, 2, 3}},
      {"the extreme ids", {0, 7}, {0, 0xFFFFFFFFu}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectIdSet set(c.held.begin(), c.held.end());
    // Remembers the address of each held id that is also wanted; in a node-based set it stays the
    // same until that id is erased. For {1, 3, 5, 7} brought to {2, 3, 4, 7, 9}, 3 and 7 are
    // remembered, 1 and 5 go, and 2, 4 and 9 come in.
    std::vector<std::pair<uint32_t, const uint32_t*>> kept;
    for (const uint32_t& id : set)
      if (std::binary_search(c.wanted.begin(), c.wanted.end(), id)) kept.emplace_back(id, &id);
    CCommandLayer::SyncIdSet(set, c.wanted);
    EXPECT_EQ(std::vector<uint32_t>(set.begin(), set.end()), c.wanted);
    for (const auto& [id, where] : kept)
      EXPECT_EQ(&*set.find(id), where) << id << " was erased and inserted again";
  }
}

}  // namespace
