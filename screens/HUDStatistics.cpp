/*
 * Builds and fills the statistics view: three list columns, two rows of tabs and the wind panel
 * above them. Both Build methods must run before Update does its work, because it reads the tab
 * groups as well as the lists. Update picks the fire or the weather figures from the selected tab,
 * and the fill method it calls rewrites the lists through ListWriter objects. The forecast arrow's
 * flag is cleared on the way and set again only when a forecast with wind is filled in.
 */
#include "screens/HUDStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "ui/Sprite.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIListBox.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

namespace {

// Text fields and lists are looked up by pointer; their ids stay clear of
// the buttons' and sprites'.
constexpr int32_t kWindTextId = 101;
constexpr int32_t kStatLabelsId = 102;
constexpr int32_t kStatValuesId = 103;
constexpr int32_t kStatExtraId = 104;

const char* const kTabSound = "data/sounds/ui/alt_rollover_c.wav";

}  // namespace

void CHUDStatisticsPanel::BuildColumns(CUIManager& main, bool textured) {
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  const int ox = int(m_Owner.m_PanelOriginX);
  m_StatLabels = main.AddElement(std::make_unique<CUIListBox>(kStatLabelsId, hud::Font(textured, 14, 0xF1782F),
                                                              nullptr, ox + 20, H - 160, W - 8, H, 1, 0, 0));
  m_StatValues = main.AddElement(std::make_unique<CUIListBox>(kStatValuesId, hud::Font(textured, 14, 0xF10000),
                                                              nullptr, W - 60, H - 160, W - 8, H, 1, 0, 0));
  m_StatExtra = main.AddElement(std::make_unique<CUIListBox>(kStatExtraId, hud::Font(textured, 14, 0xF10000),
                                                             nullptr, W - 140, H - 75, W - 8, H, 1, 0, 0));
  m_StatExtra->m_Alignment = 1;
  // Each fuel name stands on the empty line below its label (the fifth and
  // seventh label lines), whatever the face's line height.
  if (m_StatLabels->GetRowHeight() > 1) {
    // Four rows below the labels' top is the fifth line: with H at 600 and rows of 18 pixels, 440
    // + 72 gives 512.
    const int32_t top = H - 160 + 4 * m_StatLabels->GetRowHeight();
    m_StatExtra->m_Rect[1] = top;
    const int32_t rows = std::max(m_StatExtra->GetRowHeight(), 1);
    // Trims the box to a whole number of rows, counting both edge pixels. With H at 600, top at
    // 512 and rows of 18, 89 % 18 is 17, so the bottom becomes 583 and exactly four rows fit.
    m_StatExtra->m_Rect[3] = H - (H - top + 1) % rows;
  }
  for (CUIListBox* list : {m_StatLabels, m_StatValues, m_StatExtra}) list->m_State = kUIHidden;
}

// Positions stack upwards from the panel: the tab background ends at the panel's origin and the
// wind background ends where the tabs begin. Both are right-aligned by their sprite widths. A
// missing sprite counts as zero in size, so the stack simply closes up.
void CHUDStatisticsPanel::BuildTabsAndWind(CUIManager& main, CArtSet* art, bool textured) {
  const int W = hud::ScreenWidth();
  const int oy = int(m_Owner.m_PanelOriginY);
  CSprite* tabBack = hud::Sprite(art, "fire_weather_background");
  const int tabX = W - hud::Width(tabBack);
  const int tabY = oy - hud::Height(tabBack);
  const int32_t tabClick = hud::RegisterSound(kTabSound);
  m_WeatherTabs = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_WeatherTabs->m_UseOffset = 1;
  // Both tab groups get this same offset, the corner of the tab background, so their buttons can
  // all be placed at 0, 0.
  m_WeatherTabs->m_OffsetX = tabX, m_WeatherTabs->m_OffsetY = tabY;
  m_WeatherTabs->SetExclusiveKeepOne();
  hud::AddButton(m_WeatherTabs, kHudCurrentWeatherTab, art, "cur_weather_button", 0, 0, -1, tabClick, -1,
                 "Show Current Weather");
  hud::AddButton(m_WeatherTabs, kHudForecastTab, art, "future_weather_button", 0, 0, -1, tabClick, -1,
                 "Show Forcasted Weather");
  m_StatTabs = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_StatTabs->m_UseOffset = 1;
  m_StatTabs->m_OffsetX = tabX, m_StatTabs->m_OffsetY = tabY;
  m_StatTabs->SetExclusiveKeepOne();
  CUISprite* tabSprite = m_StatTabs->AddElement(std::make_unique<CUISprite>(-1, tabBack, 0, 0));
  m_Owner.AddPanelRect(tabSprite, m_StatTabs);
  hud::AddButton(m_StatTabs, kHudFireTab, art, "fire_stat_button", 0, 0, -1, tabClick, -1, "Show Fire Stats");
  hud::AddButton(m_StatTabs, kHudWeatherTab, art, "weather_stat_button", 0, 0, -1, tabClick, -1,
                 "Show Weather Stats");
  m_StatTabs->SelectById(kHudFireTab);
  // The background sprite was added to this group first, so the fire tab is element 1. The weather
  // group holds no sprite, which is why its first tab is index 0 below. Adding elements in another
  // order means changing these numbers.
  m_StatTabs->m_SelectedIndex = 1;
  m_StatTabs->m_LastSelectedId = kHudFireTab;
  m_WeatherTabs->SelectById(kHudCurrentWeatherTab);
  m_WeatherTabs->m_SelectedIndex = 0;
  m_WeatherTabs->m_LastSelectedId = kHudCurrentWeatherTab;

  // The wind panel above the tabs, with the wind text.
  CSprite* windBack = hud::Sprite(art, "Wind_Background");
  const int windX = W - hud::Width(windBack);
  const int windY = tabY - hud::Height(windBack);
  CUISprite* wind = main.AddElement(std::make_unique<CUISprite>(-1, windBack, windX, windY));
  m_Owner.AddPanelRect(wind, nullptr);
  // This comes back to the screen width, so the text box is 90 pixels wide and ends 15 pixels
  // short of the screen's right edge.
  const int R = windX + hud::Width(windBack);
  const int T = windY;
  m_WindText = main.AddElement(std::make_unique<CUITextField>(kWindTextId, hud::Font(textured, 16, 0xF1782F),
                                                              nullptr, R - 105, T + 72, R - 15, T + 89));
  m_WindText->m_KeyboardEnabled = false;
}

void CHUDStatisticsPanel::SetWindText(float windSpeed) {
  // The cast drops the fraction: a stored speed of 10 gives 22.39 and shows as 22.
  const int mph = int(windSpeed * 2.239f);
  // The field is rewritten only when the whole number changes. m_ShownWind starts at INT32_MIN, so
  // the first ordinary speed, even zero, is written.
  if (mph == m_ShownWind) return;
  m_ShownWind = mph;
  char text[32];
  std::snprintf(text, sizeof(text), "%i mph", mph);
  hud::SetFieldText(m_WindText, text);
}

void CHUDStatisticsPanel::Update() {
  if (m_StatLabels == nullptr) return;
  // Outside the statistics view the labels are hidden, while the other two lists are emptied and
  // keep their state.
  m_StatLabels->m_State = kUIHidden;
  if (!m_Owner.m_StatisticsView) {
    m_WeatherTabs->m_Locked = 1;
    m_StatValues->Clear();
    m_StatExtra->Clear();
    m_ForecastArrowShown = 0;
    return;
  }
  for (CUIListBox* list : {m_StatLabels, m_StatValues, m_StatExtra}) list->m_State = kUINormal;
  m_ForecastArrowShown = 0;
  // Whatever is selected other than the weather tab counts as fire, so this is also the branch
  // taken when no tab is selected.
  if (m_StatTabs->GetSelectedId() != kHudWeatherTab) {
    CVarnholtLevel* level = m_Owner.Level();
    CChallengeLogic* challenge = level != nullptr ? level->GetChallengeLogic() : nullptr;
    FillFireStatistics(challenge != nullptr ? challenge->GetElapsedSeconds() : 0.0f);
    m_WeatherTabs->m_Locked = 1;
    return;
  }
  m_WeatherTabs->m_Locked = 0;
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  // Without a weather controller the lists stay visible and keep the text they last held.
  if (weather == nullptr) return;
  const bool forecast = m_WeatherTabs->GetSelectedId() == kHudForecastTab;
  FillWeatherStatistics(forecast ? weather->GetForecast(90.0f, 0.5f) : weather->GetCurrentEvent(), forecast);
}

void CHUDStatisticsPanel::FillFireStatistics(float elapsedSeconds) {
  CVarnholtLevel* level = m_Owner.Level();
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  char text[128];
  // The writers trim their lists when the method returns. This view writes six labels, two values
  // and three extra lines, so the third value left by the weather view disappears here.
  hud::ListWriter labels(m_StatLabels), values(m_StatValues), extra(m_StatExtra);
  labels.Add("Fire Intensity: ");
  std::snprintf(text, sizeof(text), "%.0f", fire != nullptr ? double(fire->GetTotalFireIntensity()) : 0.0);
  values.Add(text);
  labels.Add("Acres Burnt: ");
  std::snprintf(text, sizeof(text), "%.0f", fire != nullptr ? double(fire->GetAreaScorched() * 0.01f) : 0.0);
  values.Add(text);
  // A game day is 300 seconds, an hour 12.5.
  const int day = int(std::floor(elapsedSeconds / 300.0f));
  // 0.08 is 24 hours over 300 seconds. At 710 seconds the day is 2, 110 seconds remain, and 8.8 is
  // cut to hour 8. Days count from 0.
  const int hour = int(std::floor((elapsedSeconds - float(day) * 300.0f) * 0.08f));
  std::snprintf(text, sizeof(text), "Time:\tDay: %02i        Hr: %02i", day, hour);
  labels.Add(text);
  CCommandLayer* commands = m_Owner.Commands();
  const C3DVector at = commands != nullptr ? commands->m_CursorPoint : C3DVector(0, 0, 0);
  const FireConstants* k = fire != nullptr ? fire->GetConstants() : nullptr;
  // Returns an empty string when the fire, its constants or the fuel record is missing, so a line
  // is still written and the rows below keep their places.
  auto fuelName = [&](int layer) -> const char* {
    if (fire == nullptr || k == nullptr) return "";
    const FuelRecord* fuel = GetFuelRecord(*k, fire->GetFuelTypeAt(at, layer));
    return fuel != nullptr ? hud::Translated(GetFuelName(*fuel)) : "";
  };
  labels.Add("Ground Fuel Type:");
  labels.Add("");
  extra.Add(fuelName(0));
  // Fills the row beside the canopy label, so that the second fuel name lands one line lower,
  // under it.
  extra.Add("");
  labels.Add("Canopy Fuel Type:");
  extra.Add(fuelName(1));
}

void CHUDStatisticsPanel::FillWeatherStatistics(const WeatherEvent& event, bool forecast) {
  char text[64];
  // Nothing is added through extra, yet it is needed: its destructor empties the list, removing
  // the fuel names the fire view wrote.
  hud::ListWriter labels(m_StatLabels), values(m_StatValues), extra(m_StatExtra);
  labels.Add("Temperature: ");
  // Converts Celsius to Fahrenheit: 20 becomes 68.0.
  std::snprintf(text, sizeof(text), "%.1f", double(event.Temperature * 1.8f + 32.0f));
  values.Add(text);
  labels.Add("Precipitation: ");
  const char* precipitation = "None";
  // Both a type and a strength are needed, otherwise the text stays "None". A strength on a
  // boundary takes the heavier word: 0.2 is "Drizzle", 0.3 is "Mild" and 0.65 is "Raining".
  if (event.PrecipType != 0 && event.PrecipStrength != 0.0f) {
    precipitation = event.PrecipStrength < 0.3f    ? "Drizzle"
                    : event.PrecipStrength < 0.65f ? "Mild"
                                                   : "Raining";
  }
  values.Add(precipitation);
  labels.Add("Wind Type: ");
  // A type that is not found, or is not an enum, leaves the cast null, and the name then falls
  // back to an empty string.
  auto* types = dynamic_cast<CEnumParamDef*>(FindParamType("WindTypes"));
  const char* windType = types != nullptr ? types->GetItemName(event.WindType) : nullptr;
  m_WindTypeName = windType != nullptr ? windType : "";
  values.Add(m_WindTypeName.c_str());
  m_ForecastWindDirection = event.WindOrientation.rows[0];
  // The direction is stored for current weather too, but the arrow and its label appear only for a
  // forecast that is not calm. Clearing the flag is left to Update, so a direct call to this
  // method can only switch it on.
  if (forecast && m_WindTypeName != "Calm") {
    labels.Add("Wind Direction:");
    m_ForecastArrowShown = 1;
  }
}
