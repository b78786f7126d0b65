#pragma once
// The in-game heads-up display over the command layer: the collapsible top
// panel with the purchase buttons, the bottom-right panel with the command
// buttons or the fire and weather statistics, the bottom-left speed, camera
// and pause buttons, the top-right map buttons and unit-type tray, the money
// and wind texts, the sliding banner of messages and the message box beside
// the mouse pointer. It is built from four art sets in code (no layout
// file): positions come from the screen size and the sprites' sizes, and
// most sprites sit at their panel's origin, their frame offsets placing them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "render/scene/RenderContext.h"
#include "units/HUDInterface.h"

class CArtSet;
class CCommandLayer;
class CGameLogic;
class CMeshInstance;
class CSprite;
class CTexture;
class CUIButton;
class CUIButtonGroup;
class CUIElement;
class CUIListBox;
class CUISprite;
class CUITextField;
class CVarnholtLevel;
struct UnitConstants;
struct WeatherEvent;

// Element ids the HUD looks up.
enum HUDElementId : int32_t {
  kHudCollapse = 12,
  kHudFirstClock = 13,
  kHudFirstCommand = 25,
  kHudLastCommand = 38,
  kHudSpeed1 = 39,
  kHudSpeed2 = 40,
  kHudSpeed3 = 41,
  kHudZoomIn = 42,
  kHudResume = 48,
  kHudPause = 49,
  kHudFirstFilter = 50,
  kHudZoom = 54,
  kHudSmoke = 55,
  kHudTopBackdrop = 57,
  kHudPanelBackdrop = 58,
  kHudBanner = 59,
  kHudBigMap = 60,
  kHudObjectives = 61,
  kHudExit = 62,
  kHudFireTab = 63,
  kHudWeatherTab = 64,
  kHudCurrentWeatherTab = 65,
  kHudForecastTab = 66,
  kHudIdle = 67,
  kHudDanger = 68,
  kHudFirstIcon = 69,
};

// What a map marker stands for; it chooses the marker's colour and texture.
enum HudMarkerKind : int32_t {
  kMarkerCivilian = 1,
  kMarkerOwnUnit = 2,
  kMarkerFire = 3,
  kMarkerBurnable = 4,
  kMarkerStructure = 5,
  kMarkerOther = 6,
};

// One map marker, in insertion order.
struct HudAlertRecord {
  uint32_t id = 0;
  int32_t kind = 0;
  float x = 0.0f, y = 0.0f;  // the object's position in the map plane
  uint32_t reserved[2] = {0, 0};
};

class CHUD : public CHUDInterface {
 public:
  static constexpr int kPurchaseRows = 12;
  static constexpr int kIconCount = 8;
  static constexpr float kBannerSeconds = 7.0f;

  struct UnitButtonRecord {
    int32_t buttonId = 0;
    int32_t clockId = 0;
    int32_t unitType = 0;
    uint32_t groupSize = 1;
    float coolDown = 0.0f;
    float coolDownTotal = 0.0f;
    uint8_t enabled = 1;
    int32_t queued = 0;
    float x = 0.0f;
    float y = 0.0f;
    CUITextField* queuedField = nullptr;
    CUITextField* availableField = nullptr;
    int32_t twin = -1;
  };

  struct PanelRect {
    int32_t left, top, right, bottom;
  };

  // Only the containers; everything else is built when the layer is added.
  CHUD();
  ~CHUD() override;

  // --- the layer ---
  // Loads the four art sets and builds every panel.
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  void HandleInput(UIInputEvent& event) override;

  // --- what units and rules call ---
  void AddMessage(const char* text) override;
  void SetPendingCursorMessage(const char* text) override {
    m_PendingCursorMessage = text != nullptr ? text : "";
  }
  void AddAlert(uint32_t id, int32_t kind, const C3DVector& position) override;
  void RemoveAlert(uint32_t id) override;
  void Reset() override;
  void SetGameSpeed(int32_t speed) override;
  void RefreshUnitButton(bool cancelled) override;
  void EndHotshotPlacement(bool placed) override;

  // --- unit purchase and delivery ---
  static int32_t GetPurchaseUnitType(int32_t row);
  void BuildUnitButtons();
  int32_t FindTrayRecord(int32_t buttonId) const;
  bool QueuePurchase(int32_t record);
  bool DequeuePurchase(int32_t record);
  void CancelQueuedPurchases(int32_t record);
  void SetUnitButtonEnabled(int32_t record, bool enable);
  bool CanDeliverUnit(int32_t record);
  void RefreshVehicleButtons();
  void RefreshAvailableCounts();
  void CancelStalledQueues();
  void TickPurchaseTimers(float seconds);
  void DeliverQueuedUnits();
  void UpdateHomePoint();
  void GetRallyPoint(C3DVector& out, const C3DVector& centre) const;

  // --- selection panel ---
  // The row of the command-button table for a mode (the second building
  // button for occurrence 1 of mode 17); -1 for a mode without a button.
  static int32_t GetCommandButtonRow(int32_t mode, int32_t occurrence);
  void RefreshSelectionPanel();
  // Shows the command buttons of the modes in three columns (the
  // statistics view when there are none).
  void LayOutCommandButtons(const std::vector<int32_t>& commands);
  void ShowIdleButton(bool show);
  void ShowDangerIndicator(bool show);

  // --- the statistics panel's columns and the wind text ---
  // Fire intensity, acres burnt, day and hour of the elapsed seconds and
  // the fuels under the cursor.
  void FillFireStatistics(float elapsedSeconds);
  // Temperature, precipitation and wind type of a weather record.
  void FillWeatherStatistics(const WeatherEvent& event, bool forecast);
  // The wind speed (stored units) in miles per hour.
  void SetWindText(float windSpeed);

  // --- look-ups for the tests and the panels ---
  // The element of the id in the main manager or any of its groups.
  CUIElement* FindElement(int32_t id) const;
  const std::vector<UnitButtonRecord>& GetPurchaseRecords() const { return m_PurchaseRecords; }
  std::vector<UnitButtonRecord>& GetPurchaseRecords() { return m_PurchaseRecords; }
  CUITextField* GetMoneyText() const { return m_MoneyText; }
  CUITextField* GetWindText() const { return m_WindText; }
  CUIListBox* GetStatLabels() const { return m_StatLabels; }
  CUIListBox* GetStatValues() const { return m_StatValues; }
  CUIListBox* GetStatExtra() const { return m_StatExtra; }
  CUIListBox* GetBannerText() const { return m_BannerText; }
  CUIListBox* GetCursorMessageBox() const { return m_CursorMessageBox; }
  CUITextField* GetIconCountField(int i) const { return m_IconCounts[i]; }
  CUIButtonGroup* GetTopPanel() const { return m_TopPanel; }
  CUIButtonGroup* GetBannerPanel() const { return m_BannerPanel; }
  const std::vector<PanelRect>& GetPanelRects() const { return m_PanelRects; }
  const std::vector<std::string>& GetBannerQueue() const { return m_BannerQueue; }
  const std::string& GetPendingCursorMessage() const { return m_PendingCursorMessage; }
  // The large map's screen corners, in vertex order.
  void GetLargeMapCorners(float out[8]) const;

  // --- the minimap, compass and wind displays (HUDMinimap.cpp) ---
  static constexpr int kFireLayerSize = 64;
  static constexpr int kBurnablesLayerSize = 256;
  static constexpr int kMinimapSize = 128;
  static constexpr float kMapRefreshSeconds = 1.5f;
  // Screen points of world points on the small and the large map.
  void WorldToMinimap(const C3DVector& world, float& sx, float& sy) const;
  void WorldToBigMap(const C3DVector& world, float& sx, float& sy) const;
  // The world point under a screen point of either map (z the level's
  // lowest); false off the maps.
  bool MinimapToWorld(float sx, float sy, C3DVector& out) const;
  // The angle a direction makes on the turning map: pi/4 - atan2(y, x),
  // after turning it into the current camera's frame when asked.
  float GetScreenAngle(const C3DVector& direction, bool cameraFrame) const;
  // The filter bytes follow their latched buttons 50 to 53.
  void UpdateMapFilters();
  // Markers follow their objects; the fire layer's next band and, once, the
  // burnables layer are written.
  void UpdateMinimapLayers();
  // Draws the level from above into the minimap texture and saves it beside
  // the level, once.
  void RenderMinimapCache(CRenderContext* context);
  void SetMapOverlayAlpha(int32_t alpha);
  void RenderWindArrow(CRenderContext* context);
  void RenderForecastArrow(CRenderContext* context);
  // The turning small map and compass quads at the camera heading.
  void ComputeMapQuads();
  const std::vector<HudAlertRecord>& GetMarkers() const { return m_Markers; }
  const ScreenPolygonVertex* GetSmallMapQuad() const { return m_SmallMapQuad; }
  const ScreenPolygonVertex* GetLargeMapQuad() const { return m_LargeMapQuad; }
  const ScreenPolygonVertex* GetCompassQuad() const { return m_CompassQuad; }
  CTexture* GetMinimapTexture() const { return m_MinimapTexture; }
  CTexture* GetFireLayer() const { return m_FireLayer.get(); }
  CTexture* GetBurnablesLayer() const { return m_BurnablesLayer.get(); }
  const std::string& GetMinimapPath() const { return m_MinimapPath; }

  // --- state, in the display's order ---
  int32_t m_TopSlideState = 0;  // 0 shown, 1 sliding up, 2 hidden, 3 sliding down
  float m_BannerTime = 0.0f;
  int32_t m_BannerSlideState = 2;  // 0 shown, 1 sliding out, 2 hidden, 3 sliding in
  uint8_t m_VehicleParkingFree = 1;
  uint8_t m_HeavyParkingFree = 1;
  float m_PanelOriginX = 0.0f;
  float m_PanelOriginY = 0.0f;
  int32_t m_TopRightAnchor = 0;
  float m_DangerRect[4] = {0, 0, 0, 0};
  int32_t m_PendingHotshotRecord = -1;
  uint8_t m_LargeMapShown = 0;
  C3DVector m_HomePoint;
  uint8_t m_Ticked = 0;
  uint8_t m_DangerIndicatorOn = 0;
  uint8_t m_StalledQueuesDirty = 0;
  uint8_t m_ForecastArrowShown = 0;
  C3DVector m_ForecastWindDirection;
  std::string m_WindTypeName;
  float m_MapRefreshTime = 0.0f;
  uint8_t m_MinimapFromFile = 0;
  // Set at the first map refresh; the map is drawn from then on.
  uint8_t m_MapDrawing = 0;
  uint8_t m_FireLayerFilled = 0;
  uint8_t m_BurnablesBuilt = 0;
  // The map filters; note the inverted sense of the burnables byte.
  uint8_t m_ShowMarkers = 1;
  uint8_t m_ShowFire = 1;
  uint8_t m_HideBurnables = 1;
  uint8_t m_ShowBaseMap = 1;
  // Screen angle of the camera's first axis.
  float m_CameraHeading = 0.0f;
  // First row of the fire layer's next band.
  int32_t m_FireRowCounter = 0;
  // The bottom-right panel shows the statistics (its backdrop's frame 1),
  // not command buttons.
  bool m_StatisticsView = true;

 private:
  CVarnholtLevel* Level() const;
  CCommandLayer* Commands() const;
  // The level and the rules this display serves, or null.
  CGameLogic* Logic() const;
  const UnitConstants* UnitType(int32_t type) const;
  CSprite* Sprite(CArtSet* art, const char* name) const;
  CUIButton* AddButton(CUIElement* parent, int32_t id, CArtSet* art, const char* sprite, int x, int y,
                       int hotKey, int32_t click, int32_t rollover, const char* tooltipKey);
  void AddPanelRect(CUISprite* backdrop, CUIButtonGroup* group);
  void ShowRefusal(const char* key);
  void SetFieldText(CUITextField* field, const char* text);
  void TickSlides();
  void TickBanner(float seconds);
  void UpdateCursorMessageBox();
  void UpdateTexts();
  void UpdateStatistics();
  void HandleButtons();
  void HandlePurchaseClick(int32_t id);
  void HandleCommandClick(int32_t id);
  void HandleIconClick(int32_t id);
  void TickCameraButtons();
  void SetCoolDown(int32_t record, float seconds);
  // A bought vehicle parks at the Command Center on its base structure.
  void DeliverVehicle(int32_t record, const UnitConstants* type);
  void SetClock(int32_t record, bool shown);
  bool HasClock(int32_t record) const;
  void HandlePurchaseRelease(const UIInputEvent& event, bool right);
  bool TakePanelEvent(UIInputEvent& event);
  void UpdateClockFrames();
  // Minimap textures and quads, made when the layer is added.
  void InitMinimap();
  // Clears the fire layer so that the next refresh fills it whole.
  void ClearFireLayer();
  void RefreshMap(CRenderContext* context);
  void DrawMap(CRenderContext* context);
  void DrawArrow(CRenderContext* context, const C3DVector& direction, float opacity, const float viewport[4]);
  // The map click: the camera moves there, or the selection is ordered
  // there; true when the event hit a map.
  bool HandleMapClick(const UIInputEvent& event);

  std::unique_ptr<CArtSet> m_HudArt;
  std::unique_ptr<CArtSet> m_RightBottomArt;
  std::unique_ptr<CArtSet> m_LeftBottomArt;
  std::unique_ptr<CArtSet> m_RightTopArt;
  CUIButtonGroup* m_TopPanel = nullptr;
  CUISprite* m_PausePicture = nullptr;
  CUIButtonGroup* m_PurchasePanel = nullptr;
  CUIButtonGroup* m_CommandPanel = nullptr;
  CUIButtonGroup* m_CameraPanel = nullptr;
  CUIButtonGroup* m_FilterPanel = nullptr;
  CUIButtonGroup* m_SpeedPanel = nullptr;
  CUIButtonGroup* m_BannerPanel = nullptr;
  CUIButtonGroup* m_StatTabs = nullptr;
  CUIButtonGroup* m_WeatherTabs = nullptr;
  CUIButtonGroup* m_IconTray = nullptr;
  std::vector<UnitButtonRecord> m_PurchaseRecords;
  CUITextField* m_WindText = nullptr;
  CUITextField* m_MoneyText = nullptr;
  CUIListBox* m_StatLabels = nullptr;
  CUIListBox* m_StatValues = nullptr;
  CUIListBox* m_StatExtra = nullptr;
  CUIListBox* m_BannerText = nullptr;
  std::vector<std::string> m_BannerQueue;
  std::string m_PendingCursorMessage;
  CUIListBox* m_CursorMessageBox = nullptr;
  CUITextField* m_IconCounts[kIconCount] = {};
  CUIButton* m_CameraButtons[6] = {};
  std::vector<PanelRect> m_PanelRects;
  struct Backdrop {
    CUISprite* sprite;
    CUIButtonGroup* group;
  };
  std::vector<Backdrop> m_Backdrops;
  float m_LargeMapCorners[8] = {};
  int32_t m_PurchaseSounds[3] = {-1, -1, -1};  // rollover, click a, click c
  // Map markers of units and structures; drawn once the minimap stands.
  std::vector<HudAlertRecord> m_Markers;
  // The level's top view: the cached picture from the resource table, or
  // the render target made here (then owned).
  CTexture* m_MinimapTexture = nullptr;
  std::unique_ptr<CTexture> m_OwnedMinimap;
  std::string m_MinimapPath;
  std::unique_ptr<CTexture> m_FireLayer;
  std::unique_ptr<CTexture> m_BurnablesLayer;
  // Units, burnables, fire, camera (the resource table owns them).
  CTexture* m_MarkerTextures[4] = {};
  CTexture* m_CompassTexture = nullptr;
  CTexture* m_CompassOverlay = nullptr;
  CTexture* m_MapOverlay = nullptr;
  ScreenPolygonVertex m_SmallMapQuad[4] = {};
  ScreenPolygonVertex m_LargeMapQuad[4] = {};
  ScreenPolygonVertex m_CompassQuad[4] = {};
  std::unique_ptr<CMeshInstance> m_WindArrow;
  // One clock sprite per purchase row, made on first use.
  CSprite* m_ClockSprites[kPurchaseRows] = {};
  // Kept between ticks so laying out the panels allocates nothing.
  std::vector<int32_t> m_CommandScratch;
  std::vector<C3DVector> m_PointScratch;
  // What the texts rewritten every tick show now; they are written again
  // only when it changes.
  std::string m_BannerShownText;
  std::string m_CursorShownText;
  int32_t m_CursorShownX = -1;
  int32_t m_CursorShownY = -1;
  int32_t m_ShownMoney = INT32_MIN;
  int32_t m_ShownWind = INT32_MIN;
};

// The factory the program registers for each level's display.
std::unique_ptr<CHUDInterface> CreateHUD();
