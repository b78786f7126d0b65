#pragma once
// The in-game heads-up display over the command layer: the collapsible top
// panel with the purchase buttons, the bottom-right panel with the command
// buttons or the fire and weather statistics, the bottom-left speed, camera
// and pause buttons, the top-right map buttons and unit-type tray, the money
// and wind texts, the sliding banner of messages and the message box beside
// the mouse pointer. It is built from four art sets in code (no layout
// file): positions come from the screen size and the sprites' sizes, and
// most sprites sit at their panel's origin, their frame offsets placing them.
//
// The display owns its panels, each a class with its own data, building,
// drawing and input: the purchase panel (HUDPurchase.h), the selection panel
// (HUDSelection.h), the statistics (HUDStatistics.h), the map
// (HUDMinimap.h) and the messages (HUDMessages.h). The display keeps the
// frame: the art sets, the order in which everything is built, ticked and
// drawn, the top panel's slide, the speed, camera and pause buttons, the
// money and the mouse events over the panels' backdrops; its calls forward
// to the panel that does the work.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "render/scene/RenderContext.h"
#include "screens/HUDMessages.h"
#include "screens/HUDMinimap.h"
#include "screens/HUDPurchase.h"
#include "screens/HUDSelection.h"
#include "screens/HUDShared.h"
#include "screens/HUDStatistics.h"
#include "units/HUDInterface.h"

class CArtSet;
class CCommandLayer;
class CGameLogic;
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
  // The "Paused" sign in the middle of the screen.
  kHudPauseSign = 107,
};

class CHUD : public CHUDInterface {
 public:
  static constexpr int kPurchaseRows = CHUDPurchasePanel::kPurchaseRows;
  static constexpr int kIconCount = CHUDSelectionPanel::kIconCount;
  static constexpr float kBannerSeconds = CHUDMessages::kBannerSeconds;
  static constexpr int kFireLayerSize = CHUDMinimap::kFireLayerSize;
  static constexpr int kBurnablesLayerSize = CHUDMinimap::kBurnablesLayerSize;
  static constexpr int kMinimapSize = CHUDMinimap::kMinimapSize;
  static constexpr float kMapRefreshSeconds = CHUDMinimap::kMapRefreshSeconds;

  using UnitButtonRecord = HudUnitButtonRecord;

  using PanelRect = hud::Rect;

  // Only the containers and the panels; everything else is built when the
  // layer is added.
  CHUD();
  ~CHUD() override;

  // --- the layer ---
  // Loads the four art sets and builds every panel.
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  void HandleInput(UIInputEvent& event) override;

  // --- the panels ---
  CHUDPurchasePanel& GetPurchase() { return *m_Purchase; }
  CHUDSelectionPanel& GetSelection() { return *m_Selection; }
  CHUDStatisticsPanel& GetStatistics() { return *m_Statistics; }
  CHUDMinimap& GetMinimap() { return *m_Minimap; }
  CHUDMessages& GetMessages() { return *m_Messages; }
  const CHUDMinimap& GetMinimap() const { return *m_Minimap; }

  // --- what units and rules call ---
  void AddMessage(const char* text) override { m_Messages->AddMessage(text); }
  void SetPendingCursorMessage(const char* text) override { m_Messages->SetPendingCursorMessage(text); }
  void AddAlert(uint32_t id, int32_t kind, const C3DVector& position) override {
    m_Minimap->AddAlert(id, kind, position);
  }
  void RemoveAlert(uint32_t id) override { m_Minimap->RemoveAlert(id); }
  void Reset() override;
  void SetGameSpeed(int32_t speed) override;
  void RefreshUnitButton(bool cancelled) override { m_Purchase->RefreshUnitButton(cancelled); }
  void EndHotshotPlacement(bool placed) override { m_Purchase->EndHotshotPlacement(placed); }

  // --- unit purchase and delivery ---
  static int32_t GetPurchaseUnitType(int32_t row) { return CHUDPurchasePanel::GetPurchaseUnitType(row); }
  void BuildUnitButtons() { m_Purchase->BuildUnitButtons(); }
  int32_t FindTrayRecord(int32_t buttonId) const { return m_Purchase->FindTrayRecord(buttonId); }
  bool QueuePurchase(int32_t record) { return m_Purchase->QueuePurchase(record); }
  bool DequeuePurchase(int32_t record) { return m_Purchase->DequeuePurchase(record); }
  void CancelQueuedPurchases(int32_t record) { m_Purchase->CancelQueuedPurchases(record); }
  void SetUnitButtonEnabled(int32_t record, bool enable) { m_Purchase->SetUnitButtonEnabled(record, enable); }
  bool CanDeliverUnit(int32_t record) { return m_Purchase->CanDeliverUnit(record); }
  void RefreshVehicleButtons() { m_Purchase->RefreshVehicleButtons(); }
  void RefreshAvailableCounts() { m_Purchase->RefreshAvailableCounts(); }
  void CancelStalledQueues() { m_Purchase->CancelStalledQueues(); }
  void TickPurchaseTimers(float seconds) { m_Purchase->TickPurchaseTimers(seconds); }
  void DeliverQueuedUnits() { m_Purchase->DeliverQueuedUnits(); }
  void UpdateHomePoint() { m_Purchase->UpdateHomePoint(); }
  void GetRallyPoint(C3DVector& out, const C3DVector& centre) const { m_Purchase->GetRallyPoint(out, centre); }
  const std::vector<UnitButtonRecord>& GetPurchaseRecords() const { return m_Purchase->GetPurchaseRecords(); }
  std::vector<UnitButtonRecord>& GetPurchaseRecords() { return m_Purchase->GetPurchaseRecords(); }

  // --- selection panel ---
  static int32_t GetCommandButtonRow(int32_t mode, int32_t occurrence) {
    return CHUDSelectionPanel::GetCommandButtonRow(mode, occurrence);
  }
  void RefreshSelectionPanel() { m_Selection->Refresh(); }
  void LayOutCommandButtons(const std::vector<int32_t>& commands) { m_Selection->LayOutCommandButtons(commands); }
  void ShowIdleButton(bool show) { m_Selection->ShowIdleButton(show); }
  void ShowDangerIndicator(bool show) { m_Selection->ShowDangerIndicator(show); }
  CUITextField* GetIconCountField(int i) const { return m_Selection->GetIconCountField(i); }

  // --- the statistics panel's columns and the wind text ---
  void FillFireStatistics(float elapsedSeconds) { m_Statistics->FillFireStatistics(elapsedSeconds); }
  void FillWeatherStatistics(const WeatherEvent& event, bool forecast) {
    m_Statistics->FillWeatherStatistics(event, forecast);
  }
  void SetWindText(float windSpeed) { m_Statistics->SetWindText(windSpeed); }
  CUITextField* GetWindText() const { return m_Statistics->GetWindText(); }
  CUIListBox* GetStatLabels() const { return m_Statistics->GetStatLabels(); }
  CUIListBox* GetStatValues() const { return m_Statistics->GetStatValues(); }
  CUIListBox* GetStatExtra() const { return m_Statistics->GetStatExtra(); }

  // --- messages ---
  CUIListBox* GetBannerText() const { return m_Messages->GetBannerText(); }
  CUIListBox* GetCursorMessageBox() const { return m_Messages->GetCursorMessageBox(); }
  CUIButtonGroup* GetBannerPanel() const { return m_Messages->GetBannerPanel(); }
  const std::vector<std::string>& GetBannerQueue() const { return m_Messages->GetBannerQueue(); }
  const std::string& GetPendingCursorMessage() const { return m_Messages->GetPendingCursorMessage(); }

  // --- the minimap, compass and wind displays ---
  void WorldToMinimap(const C3DVector& world, float& sx, float& sy) const { m_Minimap->WorldToMinimap(world, sx, sy); }
  void WorldToBigMap(const C3DVector& world, float& sx, float& sy) const { m_Minimap->WorldToBigMap(world, sx, sy); }
  bool MinimapToWorld(float sx, float sy, C3DVector& out) const { return m_Minimap->MinimapToWorld(sx, sy, out); }
  float GetScreenAngle(const C3DVector& direction, bool cameraFrame) const {
    return m_Minimap->GetScreenAngle(direction, cameraFrame);
  }
  void UpdateMapFilters() { m_Minimap->UpdateMapFilters(); }
  void UpdateMinimapLayers() { m_Minimap->UpdateMinimapLayers(); }
  void RenderMinimapCache(CRenderContext* context) { m_Minimap->RenderMinimapCache(context); }
  void SetMapOverlayAlpha(int32_t alpha) { m_Minimap->SetMapOverlayAlpha(alpha); }
  void RenderWindArrow(CRenderContext* context) { m_Minimap->RenderWindArrow(context); }
  void RenderForecastArrow(CRenderContext* context) { m_Minimap->RenderForecastArrow(context); }
  void ComputeMapQuads() { m_Minimap->ComputeMapQuads(); }
  const std::vector<HudAlertRecord>& GetMarkers() const { return m_Minimap->GetMarkers(); }
  const ScreenPolygonVertex* GetSmallMapQuad() const { return m_Minimap->GetSmallMapQuad(); }
  const ScreenPolygonVertex* GetLargeMapQuad() const { return m_Minimap->GetLargeMapQuad(); }
  const ScreenPolygonVertex* GetCompassQuad() const { return m_Minimap->GetCompassQuad(); }
  CTexture* GetMinimapTexture() const { return m_Minimap->GetMinimapTexture(); }
  CTexture* GetFireLayer() const { return m_Minimap->GetFireLayer(); }
  CTexture* GetBurnablesLayer() const { return m_Minimap->GetBurnablesLayer(); }
  const std::string& GetMinimapPath() const { return m_Minimap->GetMinimapPath(); }
  // The large map's screen corners, in vertex order.
  void GetLargeMapCorners(float out[8]) const { m_Minimap->GetLargeMapCorners(out); }

  // --- what the panels share ---
  // The element of the id in the main manager or any of its groups.
  CUIElement* FindElement(int32_t id) const;
  CVarnholtLevel* Level() const;
  CCommandLayer* Commands() const;
  // The level and the rules this display serves, or null.
  CGameLogic* Logic() const;
  const UnitConstants* UnitType(int32_t type) const;
  CArtSet* GetHudArt() const { return m_HudArt.get(); }
  // A backdrop whose opaque pixels take the mouse events over it; a group's
  // backdrop moves with the group.
  void AddPanelRect(CUISprite* backdrop, CUIButtonGroup* group);
  CUITextField* GetMoneyText() const { return m_MoneyText; }
  CUIButtonGroup* GetTopPanel() const { return m_TopPanel; }
  const std::vector<PanelRect>& GetPanelRects() const { return m_PanelRects; }

  // --- state, in the display's order ---
  int32_t m_TopSlideState = 0;  // 0 shown, 1 sliding up, 2 hidden, 3 sliding down
  // The bottom-right panel's corner, where its command buttons are laid out.
  float m_PanelOriginX = 0.0f;
  float m_PanelOriginY = 0.0f;
  uint8_t m_Ticked = 0;
  // The bottom-right panel shows the statistics (its backdrop's frame 1),
  // not command buttons.
  bool m_StatisticsView = true;

 private:
  void TickSlides();
  void UpdateTexts();
  void HandleButtons();
  void TickCameraButtons();
  bool TakePanelEvent(UIInputEvent& event);

  std::unique_ptr<CArtSet> m_HudArt;
  std::unique_ptr<CArtSet> m_RightBottomArt;
  std::unique_ptr<CArtSet> m_LeftBottomArt;
  std::unique_ptr<CArtSet> m_RightTopArt;
  std::unique_ptr<CHUDPurchasePanel> m_Purchase;
  std::unique_ptr<CHUDSelectionPanel> m_Selection;
  std::unique_ptr<CHUDStatisticsPanel> m_Statistics;
  std::unique_ptr<CHUDMinimap> m_Minimap;
  std::unique_ptr<CHUDMessages> m_Messages;
  CUIButtonGroup* m_TopPanel = nullptr;
  CUISprite* m_PausePicture = nullptr;
  CUIButtonGroup* m_CameraPanel = nullptr;
  CUIButtonGroup* m_SpeedPanel = nullptr;
  CUITextField* m_MoneyText = nullptr;
  CUIButton* m_CameraButtons[6] = {};
  std::vector<PanelRect> m_PanelRects;
  struct Backdrop {
    CUISprite* sprite;
    CUIButtonGroup* group;
  };
  std::vector<Backdrop> m_Backdrops;
  // The money shown now; the text is written again only when it changes.
  int32_t m_ShownMoney = INT32_MIN;
};

// The factory the program registers for each level's display.
std::unique_ptr<CHUDInterface> CreateHUD();
