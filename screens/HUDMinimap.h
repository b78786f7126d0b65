#pragma once
// The display's map in the top-right corner: the minimap that turns with the
// camera, its fire and burnables layers and markers, the compass, the large
// map, the filter buttons, the 3D wind and forecast arrows, and the clicks on
// the map.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "render/scene/RenderContext.h"

class CArtSet;
class CHUD;
class CMeshInstance;
class CTexture;
class CUIButtonGroup;
class CUIManager;
struct UIInputEvent;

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

class CHUDMinimap {
 public:
  static constexpr int kFireLayerSize = 64;
  static constexpr int kBurnablesLayerSize = 256;
  static constexpr int kMinimapSize = 128;
  static constexpr float kMapRefreshSeconds = 1.5f;

  explicit CHUDMinimap(CHUD& owner);
  // The objects that still exist forget their markers.
  ~CHUDMinimap();
  CHUDMinimap(const CHUDMinimap&) = delete;
  CHUDMinimap& operator=(const CHUDMinimap&) = delete;

  // The large map's frame, hidden, 20 pixels left of the screen's centre.
  void BuildLargeMapFrame(CUIManager& main, CArtSet* art);
  // The filter, zoom and smoke buttons along the top-right panel.
  void BuildFilterButtons(CUIManager& main, CArtSet* art, int32_t click, int32_t rollover);
  // The map's textures, quads and wind arrow.
  void Init();

  // The refresh clock runs and the wind arrow moves.
  void Tick(float seconds);
  // The zoom button shows or hides the large map.
  void ToggleLargeMap();
  void AddAlert(uint32_t id, int32_t kind, const C3DVector& position);
  void RemoveAlert(uint32_t id);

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
  // Clears the fire layer so that the next refresh fills it whole.
  void ClearFireLayer();
  // The layers brought up to date; the map is drawn from then on.
  void RefreshMap(CRenderContext* context);
  void DrawMap(CRenderContext* context);
  // The map click: the camera moves there, or the selection is ordered
  // there; true when the event hit a map.
  bool HandleMapClick(const UIInputEvent& event);

  const std::vector<HudAlertRecord>& GetMarkers() const { return m_Markers; }
  const ScreenPolygonVertex* GetSmallMapQuad() const { return m_SmallMapQuad; }
  const ScreenPolygonVertex* GetLargeMapQuad() const { return m_LargeMapQuad; }
  const ScreenPolygonVertex* GetCompassQuad() const { return m_CompassQuad; }
  CTexture* GetMinimapTexture() const { return m_MinimapTexture; }
  CTexture* GetFireLayer() const { return m_FireLayer.get(); }
  CTexture* GetBurnablesLayer() const { return m_BurnablesLayer.get(); }
  const std::string& GetMinimapPath() const { return m_MinimapPath; }
  // The large map's screen corners, in vertex order.
  void GetLargeMapCorners(float out[8]) const;

  uint8_t m_LargeMapShown = 0;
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

 private:
  void DrawArrow(CRenderContext* context, const C3DVector& direction, float opacity, const float viewport[4]);

  CHUD& m_Owner;
  CUIButtonGroup* m_FilterPanel = nullptr;
  float m_LargeMapCorners[8] = {};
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
};
