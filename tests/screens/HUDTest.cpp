// The display: layout, speed and restart, statistics texts, banners and the
// Ctrl+I toggle, purchases and their refunds and deliveries, the selection
// panel, and the command layer's tick.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HUDFixture.h"
#include "fire/WeatherEvent.h"
#include "units/CirclePoints.h"

using namespace vntest;

namespace {

// The purchase tests name buttons by element id, while the display's purchase calls take an index
// into its records; Record and R translate from one to the other.
class HUDTest : public HUDFixture, public ::testing::Test {
 protected:
  // A Command Center without parking spots.
  CVNStructure* AddCentre() {
    return AddStructure("Command Center", C3DVector(70, 70, 0), C3DVector(90, 90, 4), 500);
  }
  int32_t Record(int32_t button) {
    const int32_t index = H().FindTrayRecord(button);
    // EXPECT does not stop the test, so the message names the button whose lookup failed.
    EXPECT_GE(index, 0) << "button " << button;
    return index;
  }
  // A reference into the display's own records, so tests can set queued, enabled or coolDown
  // directly and skip the steps that would lead there.
  CHUD::UnitButtonRecord& R(int32_t button) { return H().GetPurchaseRecords()[size_t(Record(button))]; }
  // A mouse release over the middle of a purchase button.
  void ReleaseOver(int32_t button, int32_t code) {
    // The position comes from the record and not from the element, so the release lands on the
    // button whether it is enabled or not.
    const CHUD::UnitButtonRecord& r = R(button);
    UIInputEvent event;
    event.control = code;
    event.x = r.x + 25.0f;
    event.y = r.y + 25.0f;
    H().HandleInput(event);
  }
};

TEST_F(HUDTest, LargeMapFrameSpeedButtonsAndRestart) {
  // The 100 x 50 frame at 800 x 600: centred 20 pixels left of the middle.
  auto* frame = dynamic_cast<CUISprite*>(H().FindElement(kHudBigMap));
  ASSERT_NE(frame, nullptr);
  // Half the frame's 100 x 50 is added to get its centre: the corner itself is at (330, 275).
  EXPECT_EQ(frame->m_X + 50, 400 - 20);
  EXPECT_EQ(frame->m_Y + 25, 300);
  EXPECT_EQ(frame->m_State, kUIHidden);

  // The speed index counts from zero: 1 latches the second button and runs the world at 2.5 times.
  H().SetGameSpeed(1);
  EXPECT_EQ(State(kHudSpeed1), kUINormal);
  EXPECT_EQ(State(kHudSpeed2), kUIClicked);
  EXPECT_EQ(State(kHudSpeed3), kUINormal);
  EXPECT_FLOAT_EQ(m_World->GetTimeScale(), 2.5f);

  // A pending record, a pause and the raised speed are all set up before Reset, so that each check
  // below sees a real change.
  H().GetPurchase().m_PendingHotshotRecord = 3;
  Logic().SetPaused(true);
  H().Reset();
  EXPECT_EQ(State(kHudSpeed1), kUIClicked);
  EXPECT_EQ(State(kHudSpeed2), kUINormal);
  EXPECT_FLOAT_EQ(m_World->GetTimeScale(), 1.0f);
  EXPECT_EQ(H().GetPurchase().m_PendingHotshotRecord, -1);
  EXPECT_FALSE(Logic().IsPaused());
}

TEST_F(HUDTest, StatisticsShowDayHourWindTemperatureAndRain) {
  const struct {
    float seconds;
    const char* day;
    const char* hour;
  } times[] = {{612.0f, "Day: 02", "Hr: 00"}, {299.0f, "Day: 00", "Hr: 23"}, {0.0f, "Day: 00", "Hr: 00"}};
  for (const auto& t : times) {
    // Emptied each time so that index 2 is the line just written and not one from the case before.
    H().GetStatLabels()->Clear();
    H().FillFireStatistics(t.seconds);
    const std::string line = Item(H().GetStatLabels(), 2);
    EXPECT_NE(line.find(t.day), std::string::npos) << t.seconds << ": " << line;
    EXPECT_NE(line.find(t.hour), std::string::npos) << t.seconds << ": " << line;
  }

  // 10 metres a second is about 22.37 miles an hour, shown without decimals.
  H().SetWindText(10.0f);
  EXPECT_EQ(Line(H().GetWindText()), "22 mph");

  // 0.29 and 0.3 sit on either side of the step from Drizzle to Mild. Type 0 shows None however
  // great the strength, and so does a strength of zero with type 1.
  const struct {
    int32_t type;
    float strength;
    const char* shown;
  } rain[] = {
      {1, 0.3f, "Mild"}, {1, 0.65f, "Raining"}, {1, 0.29f, "Drizzle"}, {0, 0.9f, "None"}, {1, 0.0f, "None"}};
  for (const auto& r : rain) {
    WeatherEvent event;
    event.Temperature = 20.0f;
    event.PrecipType = r.type;
    event.PrecipStrength = r.strength;
    H().GetStatLabels()->Clear();
    H().GetStatValues()->Clear();
    H().FillWeatherStatistics(event, false);
    // 20 degrees Celsius in Fahrenheit: 20 * 9 / 5 + 32 = 68. The values carry a trailing newline,
    // which the comparison has to include.
    EXPECT_EQ(Item(H().GetStatValues(), 0), "68.0\n");
    EXPECT_EQ(Item(H().GetStatValues(), 1), std::string(r.shown) + "\n") << r.strength;
  }
}

TEST_F(HUDTest, BannersShowSevenSecondsEachAndTheBannerHidesAfter) {
  H().AddMessage("first");
  H().AddMessage("second");
  std::vector<std::string> shown;
  std::vector<int> ticks;
  // 250 ticks of 0.1 s make 25 seconds, enough for two banners of seven seconds and their slides.
  for (int i = 0; i < 250; ++i) {
    H().Tick(0.1f);
    const std::string text = H().GetBannerText()->GetNumItems() > 0 ? Item(H().GetBannerText(), 0) : "";
    if (text.empty()) continue;
    // A change of text starts a new run, and ticks counts along with shown. Two equal messages in
    // a row would merge into one run, so the texts must differ.
    if (shown.empty() || shown.back() != text) {
      shown.push_back(text);
      ticks.push_back(0);
    }
    ++ticks.back();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(ticks.size(), 2u);
  // The tolerance is a tick and a half: for seven seconds, 69 to 71 ticks pass.
  for (int n : ticks) EXPECT_NEAR(n * 0.1f, CHUD::kBannerSeconds, 0.15f);
  EXPECT_TRUE(H().GetBannerQueue().empty());
  EXPECT_EQ(H().GetMessages().m_BannerSlideState, 2);
  // Past the bottom edge of the 600-pixel screen, so nothing of the panel is left in view.
  EXPECT_GT(H().GetBannerPanel()->m_OffsetY, 600);
}

// The banner (100 x 40 here) slides up to rest centred on the bottom edge
// where that is clear; where it would run under something of the display it
// rests as low as it can clear of it all, nearest the centre; on a screen
// with no clear place, centred on the bottom edge.
TEST_F(HUDTest, TheBannerComesToRestClearOfThePanels) {
  // Clear at the bottom, the corner is ((800 - 100) / 2, 600 - 40) = (350, 560). Otherwise the
  // banner keeps 4 pixels from what it avoids: 320 - 100 - 4 = 216 beside the box, 550 - 40 - 4 =
  // 506 above the band, and 360 - 100 - 4 = 256 beside the tall box. To the right of those boxes
  // it would lie further from the centre, at 524 and 474.
  const struct {
    const char* what;
    // Left, top, right, bottom. An empty list stands for the display's own panel rectangles.
    std::vector<hud::Rect> taken;
    int32_t x, y;
  } cases[] = {
      {"the display's own panels", {}, 350, 560},
      {"a box over the centre, more room to its left", {{320, 520, 520, 600}}, 216, 560},
      {"a band along the bottom", {{0, 550, 800, 600}}, 350, 506},
      {"a band with a tall box at the centre", {{0, 550, 800, 600}, {360, 300, 470, 550}}, 256, 506},
      {"nowhere clear", {{0, 0, 800, 600}}, 350, 560},
  };
  for (const auto& c : cases) {
    std::vector<hud::Rect> taken = c.taken;
    if (taken.empty()) taken = H().GetPanelRects();
    // Placed before the message is added, so the slide already heads for this case's resting
    // place.
    H().GetMessages().PlaceBanner(taken);
    H().AddMessage(c.what);
    // State 0 is a banner at rest. The limit of 100 ticks turns a banner that never settles into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 100 && H().GetMessages().m_BannerSlideState != 0; ++i) H().Tick(0.1f);
    ASSERT_EQ(H().GetMessages().m_BannerSlideState, 0) << c.what;
    EXPECT_EQ(H().GetBannerPanel()->m_OffsetX, c.x) << c.what;
    EXPECT_EQ(H().GetBannerPanel()->m_OffsetY, c.y) << c.what;
    // Shown out and gone before the next case.
    for (int i = 0; i < 200 && H().GetMessages().m_BannerSlideState != 2; ++i) H().Tick(0.1f);
    // State 2 is a banner that has gone. One still at rest would end the next case's first loop at
    // once and be measured in its old place.
    ASSERT_EQ(H().GetMessages().m_BannerSlideState, 2) << c.what;
  }
}

TEST_F(HUDTest, CtrlITogglesTheDisplayAndIAloneDoesNothing) {
  WarmUp();
  UIInputEvent key;
  key.control = 0;
  // 73 is the key code of I; the character is the same with and without Ctrl here, so the flag
  // decides.
  key.keyCode = 73;
  key.character = 'i';
  H().HandleInput(key);
  EXPECT_FALSE(H().IsSuspended()) << "without Ctrl";
  // Assigned rather than or-ed in, so any flag the first call left on the event is dropped.
  key.flags = kInputCtrl;
  H().HandleInput(key);
  EXPECT_TRUE(H().IsSuspended());
  // A suspended display must still hear this key, or it could not be brought back.
  H().HandleInput(key);
  EXPECT_FALSE(H().IsSuspended());
}

TEST_F(HUDTest, AGroupBuysOnceWhileItsUnitsAreQueuedAndExactMoneyIsEnough) {
  AddCentre();
  Logic().SetPool(kCrew, 3, 3, false);
  Logic().AddMoney(10000.0f, 0.0f, 0.0f, true);
  H().Tick(0.033f);
  ASSERT_EQ(R(1).groupSize, 3u);
  // One purchase on the group's record stands for three units: queued rises by 1 while three
  // prices are paid.
  EXPECT_TRUE(H().QueuePurchase(Record(1)));
  // The three units already queued use up the pool of three, so the refusal is about the limit and
  // not the money.
  EXPECT_FALSE(H().QueuePurchase(Record(1)));
  EXPECT_EQ(StatusText, "Unit limit reached");
  EXPECT_EQ(R(1).queued, 1);
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 10000.0f - 3 * Type(kCrew).ResourceCost);

  // Clearing the count by hand frees the pool again without a refund; the money is then set to
  // exactly one unit's price.
  R(1).queued = 0;
  Logic().SetMoney(Type(kCrew).ResourceCost);
  EXPECT_TRUE(H().QueuePurchase(Record(0)));
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 0.0f);
  // A hundredth short is refused. Two of the three units are still free, so only the price can be
  // the reason, and queued stays at 1 from the purchase before.
  Logic().SetMoney(Type(kCrew).ResourceCost - 0.01f);
  EXPECT_FALSE(H().QueuePurchase(Record(0)));
  EXPECT_EQ(StatusText, "Cant Afford");
  EXPECT_EQ(R(0).queued, 1);
}

TEST_F(HUDTest, RightClickRefundsTheQueueAndReleaseOnADisabledButtonQueues) {
  AddCentre();
  // A price with a fraction would show up rounding in the charge or the refund: two units cost
  // 501, leaving 499.
  Type(2).ResourceCost = 250.5f;
  Logic().SetPool(2, 6, 6, false);
  Logic().AddMoney(1000.0f, 0.0f, 0.0f, true);
  WarmUp();
  ASSERT_TRUE(H().QueuePurchase(Record(4)));
  ASSERT_TRUE(H().QueuePurchase(Record(4)));
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 1000.0f - 501.0f);
  // One right release empties the whole queue, both units, and not just the last one.
  ReleaseOver(4, kRawMouseRightUp);
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 1000.0f);
  EXPECT_EQ(R(4).queued, 0);

  H().SetUnitButtonEnabled(Record(4), false);
  EXPECT_EQ(State(4), kUIDisabled);
  EXPECT_EQ(State(5), kUIDisabled) << "twins go together";
  // A disabled button still takes the order: the release adds to the queue although the button is
  // greyed.
  ReleaseOver(4, kRawMouseLeftUp);
  EXPECT_EQ(R(4).queued, 1);
}

TEST_F(HUDTest, ACoolDownOfOneFrameEndsInThatFrame) {
  AddCentre();
  Logic().SetPool(kCrew, 4, 4, false);
  H().Tick(0.033f);
  H().SetUnitButtonEnabled(Record(0), false);
  // The remaining time equals the tick exactly, so the timer lands on zero; zero has to count as
  // finished, or the buttons would stay disabled for another frame.
  R(0).coolDown = R(1).coolDown = 0.033f;
  H().TickPurchaseTimers(0.033f);
  EXPECT_EQ(R(0).coolDown, 0.0f);
  EXPECT_EQ(R(0).enabled, 1);
  EXPECT_EQ(State(0), kUINormal);
  EXPECT_EQ(State(1), kUINormal);
}

TEST_F(HUDTest, AStalledQueueIsRefundedByTheStalledCheck) {
  // No Command Center: nothing can be delivered.
  Logic().SetPool(kCrew, 4, 4, false);
  H().Tick(0.033f);
  Logic().AddMoney(1000.0f, 0.0f, 0.0f, true);
  ASSERT_TRUE(H().QueuePurchase(Record(0)));
  ASSERT_TRUE(H().QueuePurchase(Record(0)));
  // Written straight into the record, so that the call below is a change from disabled to enabled.
  R(0).enabled = 0;
  H().SetUnitButtonEnabled(Record(0), true);
  EXPECT_EQ(R(0).queued, 2) << "the queue waits for the stalled check";
  EXPECT_EQ(H().GetPurchase().m_StalledQueuesDirty, 1);
  // Called directly here; enabling the button only marked the queues as dirty and left the money
  // alone.
  H().CancelStalledQueues();
  EXPECT_EQ(R(0).queued, 0);
  EXPECT_FLOAT_EQ(Logic().GetMoney(), 1000.0f);
}

TEST_F(HUDTest, AHelicopterWithoutParkingGoesBackToItsPoolWithoutRefund) {
  AddCentre();
  Type(kHelicopter).BuildingBaseFileName = 4242;
  Logic().SetPool(kHelicopter, 2, 2, false);
  Logic().AddMoney(5000.0f, 0.0f, 0.0f, true);
  WarmUp();
  EXPECT_EQ(State(9), kUIDisabled) << "no free parking spot";
  // The release queues and charges a helicopter even though the button is disabled for want of
  // parking.
  ReleaseOver(9, kRawMouseLeftUp);
  ASSERT_EQ(R(9).queued, 1);
  const float paid = 5000.0f - Type(kHelicopter).ResourceCost;
  EXPECT_FLOAT_EQ(Logic().GetMoney(), paid);
  H().Tick(0.033f);
  H().Tick(0.033f);
  EXPECT_EQ(R(9).queued, 0);
  // The money stays spent although the unit was never delivered; only the pool gets it back, so
  // the count below is 2 again.
  EXPECT_FLOAT_EQ(Logic().GetMoney(), paid);
  EXPECT_EQ(Logic().GetAvailableUnitCount(kHelicopter), 2u);
  EXPECT_EQ(State(9), kUIDisabled);
  // The clock element belongs to the queued order and must go along with it.
  EXPECT_EQ(H().FindElement(R(9).clockId), nullptr);
}

TEST_F(HUDTest, DeliveredCrewsWalkToTheRallySlotsInTurn) {
  const C3DVector centre(40, 40, 0);
  std::vector<C3DVector> slots;
  // The expected places are eight points on a circle of radius 5, made by the same helper, so slot
  // i must be point i.
  MakeCirclePoints(centre, 5.0f, 8, slots);
  for (int i = 0; i < 8; ++i) {
    Logic().m_RallySlotIndex = i;
    C3DVector at;
    H().GetRallyPoint(at, centre);
    EXPECT_NEAR((at - slots[size_t(i)]).Length(), 0.0f, 1e-4f) << i;
  }
  // With no slots there is nothing to step through, and the centre itself is the rally point.
  Logic().m_RallySlotCount = 0;
  C3DVector at;
  H().GetRallyPoint(at, centre);
  EXPECT_NEAR((at - centre).Length(), 0.0f, 1e-4f);

  Logic().m_RallySlotCount = 8;
  // Starting at the last slot makes a single delivery enough to show the wrap: 7 + 1 = 8, which is
  // 0 again.
  Logic().m_RallySlotIndex = 7;
  AddCentre();
  Logic().SetPool(kCrew, 4, 4, false);
  Logic().AddMoney(1000.0f, 0.0f, 0.0f, true);
  H().Tick(0.033f);
  const size_t before = m_Level->GetUnitList().size();
  ASSERT_TRUE(H().QueuePurchase(Record(0)));
  H().Tick(0.033f);
  EXPECT_EQ(m_Level->GetUnitList().size(), before + 1);
  EXPECT_EQ(Logic().m_RallySlotIndex, 0) << "slot 7 wraps to 0";
  // Delivery starts the cool-down, and the button is disabled while it runs.
  EXPECT_GT(R(0).coolDown, 0.0f);
  EXPECT_EQ(State(0), kUIDisabled);
  EXPECT_EQ(Logic().GetAvailableUnitCount(kCrew), 3u);
}

TEST_F(HUDTest, TheTrayCountsUnitTypesFromTheRight) {
  for (uint32_t id : {11u, 12u, 13u}) AddUnit(kCrew, C3DVector(30.0f + float(id), 30, 0), id);
  AddUnit(kBulldozer, C3DVector(50, 50, 0), 14);
  for (uint32_t id : {11u, 12u, 13u, 14u}) m_Commands->SelectObject(id);
  EXPECT_EQ(State(kHudFirstIcon), kUIHidden) << "laid out on the next tick";
  H().Tick(0.033f);
  // The tray grows leftwards from 576: the crews' icon is at 576 - 38 = 538, and the bulldozer's
  // at 538 - 7 - 20 = 511, where 20 is the icon's width.
  const int anchor = 800 - 220 - 4;
  auto* crews = dynamic_cast<CUIButton*>(H().FindElement(69));
  auto* dozer = dynamic_cast<CUIButton*>(H().FindElement(73));
  ASSERT_NE(crews, nullptr);
  ASSERT_NE(dozer, nullptr);
  EXPECT_EQ(crews->m_State, kUINormal);
  EXPECT_EQ(crews->m_X, anchor - 38);
  EXPECT_EQ(dozer->m_State, kUINormal);
  EXPECT_EQ(dozer->m_X, anchor - 38 - 7 - 20);
  EXPECT_EQ(Line(H().GetIconCountField(0)), "3");
  int32_t rect[4];
  H().GetIconCountField(0)->GetRect(rect);
  EXPECT_EQ(rect[0], anchor - 38 + 1);
  EXPECT_EQ(Line(H().GetIconCountField(1)), "") << "one bulldozer shows no count";
  // Types with nothing selected take no room: the bulldozer comes right after the crews although
  // three ids lie between them.
  for (int32_t id : {70, 71, 72, 74, 75, 76}) EXPECT_EQ(State(id), kUIHidden) << id;
}

// Columns are 51 pixels apart, at 17, 68 and 119 from the panel's left edge of 600. A fourth
// button wraps to the first column, and a mode given twice gets two different buttons, as 17 does
// with 36 and 37.
TEST_F(HUDTest, CommandButtonsFillThreeColumns) {
  const struct {
    std::vector<int32_t> modes;
    std::vector<int32_t> ids;
    std::vector<int> xs;
  } cases[] = {
      {{5, 17, 17}, {27, 36, 37}, {17, 68, 119}},
      {{1, 14, 8}, {25, 30}, {17, 68}},  // 14 has no button: only the count moves on
      {{7, 5, 6, 9}, {26, 27, 28, 29}, {17, 68, 119, 17}},
  };
  for (const auto& c : cases) {
    H().RefreshSelectionPanel();
    H().LayOutCommandButtons(c.modes);
    EXPECT_FALSE(H().m_StatisticsView);
    for (size_t i = 0; i < c.ids.size(); ++i) {
      auto* button = dynamic_cast<CUIButton*>(H().FindElement(c.ids[i]));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->m_State, kUINormal) << c.ids[i];
      EXPECT_EQ(button->m_X, 600 + c.xs[i]) << c.ids[i];
    }
  }
  // Button 29 is the fourth of the last case, so it starts the second row: the panel's top at 450,
  // then 9, then one row step of 49.
  auto* row2 = dynamic_cast<CUIButton*>(H().FindElement(29));
  EXPECT_EQ(row2->m_Y, 450 + 9 + 49);
  // An empty list of modes switches the panel to its statistics view.
  H().LayOutCommandButtons({});
  EXPECT_TRUE(H().m_StatisticsView);
}

TEST_F(HUDTest, TheCommandLayerTickDropsDeadIdsAndEndsModesThatNeedThem) {
  const struct {
    int32_t mode;
    int32_t after;
  } cases[] = {
      {kModeSpray, kModeNone}, {kModeBackburn, kModeBackburn}, {kModeScooperStrike, kModeScooperStrike}};
  uint32_t id = 20;
  for (const auto& c : cases) {
    AddUnit(kCrew, C3DVector(30, 30, 0), id);
    m_Commands->SelectObject(id);
    m_Commands->m_CommandMode = c.mode;
    // Removed from the world alone, so the selection still holds the id until the tick looks it
    // up.
    m_World->RemoveObject(id);
    m_Commands->Tick(0.033f);
    EXPECT_TRUE(m_Commands->GetSelection().empty()) << c.mode;
    EXPECT_EQ(m_Commands->GetCommandMode(), c.after) << c.mode;
    // Two of the modes outlive their units, so the mode is put back by hand before the next case
    // selects.
    m_Commands->m_CommandMode = kModeNone;
    ++id;
  }
}

// With one line point laid, the tick's preview to the cursor is planned again
// only once the cursor has left the planned end by more than a unit.
TEST_F(HUDTest, TheLinePreviewReplansOnlyPastAUnitFromItsPlannedEnd) {
  AddUnit(kCrew, C3DVector(30, 30, 0), 20);
  m_Commands->SelectObject(20);
  m_Commands->m_CommandMode = kModeNarrowLine;
  m_Commands->ClearOrderPreview(0, -1, true);
  m_Commands->m_LinePoints = {C3DVector(30, 30, 0)};
  const struct {
    float x;
    float plannedX;
  } steps[] = {{40.0f, 40.0f}, {40.9f, 40.0f}, {41.1f, 41.1f}};
  // The distance is taken from the planned end, not from the last cursor position: 40.9 is 0.9
  // from 40 and keeps the plan, while 41.1 is 1.1 from 40 and replans, though the cursor moved
  // only 0.2.
  for (const auto& step : steps) {
    m_Commands->m_CursorPoint = C3DVector(step.x, 30, 0);
    m_Commands->Tick(0.033f);
    EXPECT_FLOAT_EQ(m_Commands->m_PlannedLineEnd.x, step.plannedX) << step.x;
    // The preview line must stay in place on the step that plans nothing, too.
    EXPECT_NE(m_Commands->m_PreviewLineId, -1) << step.x;
  }
}

TEST_F(HUDTest, TheGroundReadoutTruncatesTheIntensityBetweenEmptyLines) {
  char text[256];
  // 12.7 would round to 13, so the 12 in the text shows that the fraction is cut off. Each value
  // follows its label with no space between.
  CCommandLayer::FormatGroundReadout(12.7f, "Grass", "Pine", text, sizeof(text));
  EXPECT_EQ(std::string(text),
            "RightClickFireStrength12\n\nRightClickGroundFuelGrass\n\nRightClickCanopyFuelPine");
}

}  // namespace
