#pragma once
// The layer through which the player commands the level: the selection and
// the control groups, the lists of idle and endangered units, the pending
// command mode with what it prepared (radius, colour, drag lengths, the line
// being laid out, a structure placement), and the marker meshes and overlay
// textures its drawing uses. It holds object ids only and resolves them at
// every use, so dead objects simply stop resolving. The level makes one when
// it opens; during play it is the lowest layer of the world's stack.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"
#include "framework/input/UIInputEvent.h"
#include "units/CommandLayerInterface.h"
#include "units/Footprint.h"
#include "units/VNBaseObject.h"

class CHUD;
class CMeshInstance;
class CRenderContext;
class CTerrainDecoration;
class CTexture;
class CVarnholtLevel;
class CVNBaseObject;
class CVNUnit;
struct StructureConstants;
struct UnitConstants;

using ObjectIdSet = std::set<uint32_t>;

// The pending order; 2, 4 and 14 order nothing.
enum CommandMode : int32_t {
  kModeNone = 0,
  kModeHeal = 1,
  kModeMove = 3,
  kModeNarrowLine = 5,
  kModeWideLine = 6,
  kModeCutTrees = 7,
  kModeSpray = 8,
  kModeBackburn = 9,
  kModeScooperStrike = 10,
  kModeCrewDrop = 11,
  kModeBoard = 12,
  kModeGroupLoad = 13,
  kModeUnload = 15,
  kModeEditorLine = 16,
  kModeBuild = 17,
  kModeBuildOther = 18,
  kModeRemoveStructures = 19,
};
inline constexpr int32_t kCommandModeCount = 20;

class CCommandLayer : public CCommandLayerInterface {
 public:
  static constexpr int kGroupCount = 11;
  static constexpr int kOverlayTextureCount = 16;
  static constexpr float kNoMaxOrderLength = 999999.875f;

  // Loads the four marker meshes and the overlay textures through the
  // world's resource table; what is missing stays null.
  CCommandLayer();
  ~CCommandLayer() override;

  // --- the layer ---
  void OnAddToWorld(bool active) override { (void)active; }
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  ObjectMessage* GetStateMessage(bool creation) override;
  float GetUpdatePriority() override { return 1.0f; }
  // Closes the double-click window as time passes, moves a structure
  // placement with the cursor and replans the fire line being laid out.
  void Tick(float seconds) override;
  const char* GetName() override { return "<Game Object>"; }
  bool CapturesInput() override { return false; }
  bool BlocksLowerLayers() override { return false; }
  // The level draws the layer's markers itself, inside its scene.
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  // In this order: the marker and ring under each unit of the overlay list,
  // the boxes of selected structures, the drag frame, the order being laid
  // out, the recorded orders, the units themselves, the point marker on
  // top and the structure being placed. Rebuilds m_DrawObjects and
  // m_DrawFades for the overlay passes of the same frame.
  void Render(CRenderContext& context) override;
  // Passes 1 to 4, each over its own copy of this frame's draw lists.
  void RenderOverlays(CRenderContext& context) override;
  void ClearOverlayObjects() override { m_OverlayObjects.clear(); }
  // Health and water bars of the draw list.
  void RenderOverlayPass1(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                          const std::vector<float>& fades);
  // Construction bars of every structure being built on the overlay list.
  void RenderOverlayPass2(CRenderContext& context);
  // Cargo capacity icons of the draw list.
  void RenderOverlayPass3(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                          const std::vector<float>& fades);
  // Rescued, alert and need-rest icons.
  void RenderOverlayPass4(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                          const std::vector<float>& fades);
  // How far an object's markers have faded in (selected) or out (not):
  // half a second either way; units snap while the game is halted.
  static float GetSelectionFade(const CVNBaseObject& object, bool unit, bool halted);

  // --- selection (the objects' own flags follow the set) ---
  void SelectObject(uint32_t id) override;
  void DeselectObject(uint32_t id) override;
  void ClearSelection() override;
  bool IsSelected(uint32_t id) const override { return m_Selection.count(id) != 0; }
  // Every selected structure, and every selected unit whose type has the
  // mesh, leave the selection.
  void DeselectUnitType(int32_t meshIndex);
  // Keeps only the units whose type has the mesh; the camera follows the
  // lowest id left.
  void SelectOnlyUnitType(int32_t meshIndex);
  // The unit alone, with focus the swoop camera turning to it.
  void SelectAndFocus(uint32_t id, bool focus);
  // The unit alone, the swoop camera turning to the ground behind it.
  void SelectAndLookAt(uint32_t id);
  const ObjectIdSet& GetSelection() const { return m_Selection; }

  // --- control groups 0..10 (other numbers do nothing) ---
  void AssignGroup(int32_t group);
  void SelectGroup(int32_t group);
  void GetGroupColor(CColor& out, int32_t group) const;
  const ObjectIdSet& GetGroup(int32_t group) const;

  // --- idle and danger lists ---
  bool AddIdleUnit(uint32_t id) override;
  bool RemoveIdleUnit(uint32_t id) override;
  uint32_t GetCurrentIdleUnit();
  bool AddDangerUnit(uint32_t id) override;
  bool RemoveDangerUnit(uint32_t id) override;
  uint32_t GetCurrentDangerUnit();

  // --- overlay list and recorded orders ---
  void AddOverlayObject(uint32_t id) override { m_OverlayObjects.push_back(id); }
  void RefreshHighlightedOrders();
  bool IsOrderHighlighted(int32_t order) const;
  struct PlacementTypes {
    const StructureConstants* structure;
    const UnitConstants* unit;
  };
  PlacementTypes GetPlacementTypes() const { return {m_PlacementStructureType, m_PlacementUnitType}; }
  // Begins (a structure type) or ends (null) a structure placement; with
  // refund and no new unit type a pending bought unit goes back to its pool
  // and its price to the player.
  void SetPlacement(const StructureConstants* structure, const UnitConstants* unit, bool refund);

  // --- picking ---
  // The terrain under a screen point (0..1 from the top-left corner); a miss
  // keeps the cursor point.
  void PickGround(float x, float y);
  uint32_t PickUnit(const C3DVector& point);
  void SelectUnitsInBox(const C3DVector& a, const C3DVector& b, ObjectIdSet& out);
  void SelectStructuresInBox(const C3DVector& a, const C3DVector& b, ObjectIdSet& out);
  int32_t FindOrderAt(const C3DVector& point);
  void GetUnitMarkerTransform(CVNUnit* unit, COrientation& out);
  // A unit's pick radius: its radius, doubled below 3.0.
  static float GetPickRadius(const CVNUnit* unit);
  // The left button went up with no command pending: a click or a box
  // changes the selection as the modifier flags say.
  void SelectFromRelease(uint32_t flags);
  // A typed digit with no command pending: recall the group, with Ctrl
  // assign the selection to it.
  bool HandleGroupKey(int character, uint32_t flags);

  // --- command modes ---
  // False only when a fire-line mode finds nobody able to dig.
  bool SetCommandMode(int32_t mode);
  int32_t GetCommandMode() const { return m_CommandMode; }
  void ClearOrderPreview(uint32_t trailType, int32_t texture, bool removeLine);
  void GetAvailableCommands(std::vector<int32_t>& out);
  bool CanOrderAt(const ObjectIdSet& ids, int32_t mode, const C3DVector& point);
  void SetCursorForMode(int32_t mode, bool valid);
  void CollectUnitsForMode(int32_t mode, ObjectIdSet& ids);
  // The same ids, appended to a list in selection order.
  void CollectUnitsForMode(int32_t mode, std::vector<uint32_t>& ids);
  // Makes a set hold exactly the ids of a sorted list, erasing and inserting
  // only the differences: a set that already holds them allocates nothing.
  static void SyncIdSet(ObjectIdSet& set, const std::vector<uint32_t>& sorted);
  // A point may extend the line being laid out: it is the first one, or at
  // least 1.0 from the last.
  bool CanAddLinePoint(const C3DVector& point) const;
  // The structure that would take (or, giving orders, takes) the selected
  // units to rest and heal at the structure under the cursor; -1 when none.
  uint32_t OrderHeal(const ObjectIdSet& ids, const C3DVector& point, bool giveOrders);

  // The readout's text: the fire's strength (truncated), then the ground's
  // and the canopy's fuel, each part after an empty line.
  static void FormatGroundReadout(float intensity, const char* groundFuel, const char* canopyFuel, char* out,
                                  size_t size);

  // --- input ---
  // Clicks, hot keys and typed digits that no layer above took, dispatched
  // by the pending mode; the event is never marked taken here.
  void HandleInput(UIInputEvent& event) override;

  // --- orders (each walks the selection and gives the able units a new
  // action; exactly one of them answers) ---
  // The right click's order at a point: spray a fire, board a carrier, heal
  // at a structure, join a fire line, else move.
  void IssueTargetedOrder(const C3DVector& point);
  void OrderMove(const C3DVector& target);
  void OrderCutTrees(const C3DVector& from, const C3DVector& to, float radius);
  void OrderSpray(const C3DVector& from, const C3DVector& to, float radius);
  void OrderBackburn(const C3DVector& from, const C3DVector& to);
  void OrderFireLine(int32_t lineId);
  void OrderBuild(uint32_t structureId);
  void OrderScooperDrop(const C3DVector& from, const C3DVector& to);
  // The unit under the point as a carrier (reported even when the search
  // fails) and the units of the set that fit into it, ascending; false when
  // none fits, the carrier has no room or is off the ground.
  bool FindCarrierFor(const C3DVector& point, const ObjectIdSet& ids, CVNUnit*& carrier,
                      std::vector<CVNUnit*>& passengers);
  // The units of the set that hold cargo and can be sent to the point.
  bool CollectUnloaders(const C3DVector& point, const ObjectIdSet& ids, std::vector<CVNUnit*>& out);
  // The clicks of the board, group-load, unload and crew-drop modes at the
  // cursor point.
  void ClickBoard();
  void BoardCarrier(CVNUnit* carrier, const std::vector<CVNUnit*>& passengers);
  void ClickGroupLoad();
  void ClickUnload();
  void ClickCrewDrop();

  // --- structure placement ---
  // Puts the preview at the cursor (snapped onto a parking spot of the
  // Command Center for a structure that belongs to it) and colours its
  // footprint.
  void UpdatePlacement();
  // -1 placeable; 0 blocked, 1 touches the Command Center, 2 outside the
  // Command Center, 3 too steep, 4 over water.
  int32_t CheckPlacement();
  // A left press while placing: build here, or refuse with a sound and a
  // message and keep placing.
  void ClickPlacement();

  // --- order preview ---
  // One order's band on the ground from start to end, w to each side, with
  // caps, each piece cut into (n + 1)^2 cells; yellow where the units can
  // carry it out, red where not.
  void RenderOrderPreview(CRenderContext& context, const ObjectIdSet& ids, int32_t mode,
                          const C3DVector& start, const C3DVector& end, float w, int32_t n, bool highlighted);
  // One cell of the band as it is drawn: corners on the ground, texture
  // coordinates per corner, colour and which work-region texture (0 start
  // cap, 1 middle piece, 2 end cap).
  struct PreviewQuad {
    C3DVector corners[4];
    float uv[8];
    uint32_t colour;
    int32_t piece;
  };
  using PreviewSink = void (*)(void* user, const PreviewQuad& quad);
  // The cells of the band, in drawing order, handed to the sink.
  void BuildOrderPreview(const ObjectIdSet& ids, int32_t mode, const C3DVector& start, const C3DVector& end,
                         float w, int32_t n, bool highlighted, PreviewSink sink, void* user);

  // --- fields, in the layer's order ---
  C3DVector m_CursorPoint;
  C3DVector m_CursorNormal;
  uint32_t m_GroundHitWord = 0;
  std::unique_ptr<CMeshInstance> m_SelectedMarker;
  std::unique_ptr<CMeshInstance> m_SelectedBuildingMarker;
  std::unique_ptr<CMeshInstance> m_UnitMarker;
  std::unique_ptr<CMeshInstance> m_PointMarker;
  std::unique_ptr<CMeshInstance> m_PlacementMesh;
  bool m_ShowPointMarker = false;
  CTexture* m_OverlayTextures[kOverlayTextureCount] = {};
  int32_t m_CommandMode = kModeNone;
  C3DVector m_PressPoint;
  float m_PressTime = -1.0f;
  float m_DoubleClickTime = 0.0f;
  float m_OrderRadius = 0.0f;
  CColor m_OrderColor{0xFFFFFFFFu};
  float m_MinOrderLength = 0.0f;
  float m_MaxOrderLength = kNoMaxOrderLength;
  ObjectIdSet m_Selection;
  std::vector<uint32_t> m_OverlayObjects;
  std::vector<int32_t> m_HighlightedOrders;
  bool m_SelectionChanged = false;
  ObjectIdSet m_Groups[kGroupCount];
  CColor m_GroupColors[kGroupCount];
  uint32_t m_DebugObjectId = kNoObjectId;
  bool m_ButtonHeld = false;
  bool m_ShowGroundInfo = false;
  bool m_LineAnchored = false;
  C3DVector m_PlannedLineEnd;
  std::vector<C3DVector> m_LinePoints;
  uint32_t m_LineTrailType = UINT32_MAX;
  int32_t m_LineTexture = -1;
  int32_t m_PreviewLineId = -1;
  const StructureConstants* m_PlacementStructureType = nullptr;
  const UnitConstants* m_PlacementUnitType = nullptr;
  CFootprint m_PlacementFootprint;
  COrientation m_PlacementTransform;
  int32_t m_DropCount = 0;
  std::vector<CVNBaseObject*> m_DrawObjects;
  std::vector<float> m_DrawFades;
  int32_t m_IdleIndex = 0;
  std::vector<uint32_t> m_IdleUnits;
  int32_t m_DangerIndex = 0;
  std::vector<uint32_t> m_DangerUnits;

  // The unit hit by the previous click, across levels; -1 at start.
  static uint32_t s_LastClickedId;

 private:
  CVarnholtLevel* Level() const;
  // Idle and danger lists take each commandable unit once.
  bool AddListedUnit(std::vector<uint32_t>& list, uint32_t id);
  void DeselectByUnitType(int32_t meshIndex, bool keepType);
  void LoadOverlayTextures();
  // Adds the objects of the list (units or structures) that show inside the
  // screen box of the two ground points and that the terrain does not hide.
  void SelectInBox(const C3DVector& a, const C3DVector& b, bool structures, ObjectIdSet& out);
  // The first unit of the set (ascending) speaks; without units a structure
  // drawn at random does.
  static void PlaySelectVoice(const ObjectIdSet& ids);
  // Cargo aboard or promised: the free room, counted without sign as the
  // records do, is less than the capacity.
  static bool HoldsCargo(const CVNUnit* unit);
  // The translated text of the key beside the pointer for the seconds.
  void ShowRefusal(const char* key, float seconds);
  // The text as it stands beside the pointer; "" and 0 empty it.
  void ShowCursorMessage(const char* text, float seconds);
  void HandleInputWithoutMode(const UIInputEvent& event);
  void HandleInputInMode(const UIInputEvent& event);
  // While a fire line is laid out: the planned route through its points and
  // the cursor, replanned when its end moves by more than 1.0.
  void UpdateLinePreview();
  // While the right button is held over the ground with nothing pending:
  // the fire and fuel readout beside the pointer, written again every tick
  // so it lasts only while held.
  void UpdateGroundReadout(CHUD* hud);
  // Storage the layer's ticks and frames reuse, so that a steady frame
  // allocates nothing.
  struct Scratch {
    // The pending line's points and its planned route, kept between ticks.
    std::vector<C3DVector> m_Line;
    std::vector<C3DVector> m_Route;
    // The units met in this frame's walk of the overlay list.
    std::vector<CVNUnit*> m_FrameUnits;
    // The overlay passes' copies of the draw lists.
    std::vector<CVNBaseObject*> m_PassObjects;
    std::vector<float> m_PassFades;
    // The ids each order preview is drawn for: the pending order's, then one
    // set per recorded order. They are brought up to date in place.
    ObjectIdSet m_PreviewIds;
    std::vector<ObjectIdSet> m_OrderPreviewIds;
    std::vector<uint32_t> m_Ids;
    // Plants a cut-trees order could reach, kept between checks.
    std::vector<CTerrainDecoration*> m_Burnables;
  };
  Scratch m_Scratch;
  // Box-selection frame (step 4 of Render); true when the drag shows.
  bool RenderDragFrame(CRenderContext& context);
  void RenderStructureBoxes(CRenderContext& context);
};

// Where the render context puts a world point on the screen; false for a
// point that is not beyond the camera's near plane.
bool ProjectToScreen(const CRenderContext& context, const C3DVector& point, float& x, float& y);

// The segment from a toward b with its length clamped to [minimum,
// maximum]; a point with itself runs along +x.
void ClampOrderSegment(const C3DVector& a, const C3DVector& b, float minimum, float maximum, C3DVector& start,
                       C3DVector& end);
// Each corner on the current level's ground (by its x and y), one unit off
// the surface along the normal and four units toward the camera.
void ProjectQuadOnGround(const C3DVector in[4], C3DVector out[4]);

// The factory the program registers for the level's command layer.
std::unique_ptr<CCommandLayerInterface> CreateCommandLayer();
