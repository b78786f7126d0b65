#pragma once
// The display's statistics: the three columns of the bottom-right panel's
// statistics view (the fire's or the weather's, chosen by two rows of tabs
// above it), the forecast wind the map's arrow shows, and the wind text of
// the panel above.

#include <cstdint>
#include <string>

#include "core/math/3DVector.h"

class CArtSet;
class CHUD;
class CUIButtonGroup;
class CUIListBox;
class CUIManager;
class CUITextField;
struct WeatherEvent;

class CHUDStatisticsPanel {
 public:
  explicit CHUDStatisticsPanel(CHUD& owner) : m_Owner(owner) {}

  // The three columns over the bottom-right panel, hidden.
  void BuildColumns(CUIManager& main, bool textured);
  // The fire and weather tabs right-aligned above the panel, then the wind
  // panel above them with its text.
  void BuildTabsAndWind(CUIManager& main, CArtSet* art, bool textured);

  // The columns of the tab chosen, while the panel shows the statistics.
  void Update();
  // Fire intensity, acres burnt, day and hour of the elapsed seconds and
  // the fuels under the cursor.
  void FillFireStatistics(float elapsedSeconds);
  // Temperature, precipitation and wind type of a weather record.
  void FillWeatherStatistics(const WeatherEvent& event, bool forecast);
  // The wind speed (stored units) in miles per hour.
  void SetWindText(float windSpeed);

  CUIListBox* GetStatLabels() const { return m_StatLabels; }
  CUIListBox* GetStatValues() const { return m_StatValues; }
  CUIListBox* GetStatExtra() const { return m_StatExtra; }
  CUITextField* GetWindText() const { return m_WindText; }
  // The forecast's wind, drawn as the map's second arrow while shown.
  bool IsForecastArrowShown() const { return m_ForecastArrowShown != 0; }
  const C3DVector& GetForecastWindDirection() const { return m_ForecastWindDirection; }

 private:
  CHUD& m_Owner;
  CUIListBox* m_StatLabels = nullptr;
  CUIListBox* m_StatValues = nullptr;
  CUIListBox* m_StatExtra = nullptr;
  CUIButtonGroup* m_StatTabs = nullptr;
  CUIButtonGroup* m_WeatherTabs = nullptr;
  CUITextField* m_WindText = nullptr;
  uint8_t m_ForecastArrowShown = 0;
  C3DVector m_ForecastWindDirection;
  std::string m_WindTypeName;
  int32_t m_ShownWind = INT32_MIN;
};
