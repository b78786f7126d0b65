// Map conventions: a map texture's u (columns) runs along world x and v
// (rows) along world y, from the terrain's lowest corner. The quads' vertex 0
// stands at the lowest corner, vertex 1 along +y, vertex 3 along +x, so that
// on the turning map the camera's forward direction points up.

#include "screens/HUDMinimap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/Color.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/level/SwoopCam.h"
#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "platform/rand/Rand.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "screens/HUDStatistics.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIElement.h"
#include "ui/UISprite.h"
#include "units/GameGrid.h"
#include "units/VNBaseObject.h"
#include "units/VNUnit.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Texture format 21 of the renderer: 32-bit ARGB.
constexpr uint32_t kFormatArgb = 21;
// The bitmap's "texels rewritten" flag, which has the renderer copy them
// again.
constexpr uint32_t kBitmapChanged = 0x200;

// The order here is the order of the enum below. Init loads path i into m_MarkerTextures[i], and
// LookOf and DrawMap index that array with the enum's names, so a texture inserted in one list
// needs the same place in the other.
const char* const kMarkerTexturePaths[4] = {
    "Data/Textures/MiniMap_Units.tga",
    "Data/Textures/MiniMap_Burnables.tga",
    "Data/Textures/MiniMap_Fire.tga",
    "Data/Textures/MiniMap_Camera.tga",
};
enum { kUnitsTexture, kBurnablesTexture, kFireTexture, kCameraTexture };
const char* const kMapOverlayPath = "Data/Textures/mapOverlay.tga";
const char* const kCompassPath = "Data/Textures/Compass.tga";
const char* const kCompassOverlayPath = "Data/Textures/Compass_Overlay.tga";
const char* const kArrowMeshPath = "data/objects/Helpers/3DArrow.mesh";

constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;
// Burnt ground shows black on the fire layer past this fraction.
constexpr float kCharredFraction = 0.8f;
// Reading the fire's state for a whole layer is spread over several refreshes. A layer of 64 rows,
// for example, would be renewed in four refreshes of 16 rows, so a larger value gives a fresher
// map for more work per refresh.
constexpr int kFireBandRows = 16;

// Colour and texture of a marker kind (0 where the kind draws nothing).
struct MarkerLook {
  uint32_t colour;
  // Index into m_MarkerTextures. DrawMap skips a marker whose index is negative before it touches
  // the array.
  int texture;
  bool filtered;  // drawn only while the markers filter is on
  // Kinds without this flag are drawn on the small map alone, even while the large map is open.
  bool onLargeMap;
};
// A kind not listed here gets the texture index -1, so a record of such a kind may stand in
// m_Markers without being drawn. A new kind needs a case here to become visible.
MarkerLook LookOf(int32_t kind) {
  switch (kind) {
    case kMarkerCivilian:
      return {0xFF00FF00u, kUnitsTexture, true, true};
    case kMarkerOwnUnit:
      return {0xFFB4FFB4u, kUnitsTexture, true, true};
    case kMarkerFire:
      return {0xFFFFFFFFu, kFireTexture, false, false};
    case kMarkerBurnable:
      return {0xFFFFFFFFu, kBurnablesTexture, false, false};
    case kMarkerStructure:
      return {0xFF00FFFFu, kUnitsTexture, true, true};
    case kMarkerOther:
      return {0xFFFF00FFu, kUnitsTexture, true, true};
    default:
      return {0, -1, true, false};
  }
}

// Each channel moved toward the other colour's by t: c + (int)((o - c) t),
// clamped to 0..255.
CColor LerpColour(CColor from, CColor to, float t) {
  // The difference is taken between ints because it may be negative, and the cast then cuts toward
  // zero. From yellow to red at t = 0.5, green goes from 255 to 255 + int(-127.5) = 128, while red
  // and alpha stay at 255.
  const auto channel = [t](uint8_t c, uint8_t o) {
    const int moved = int(c) + int(float(int(o) - int(c)) * t);
    return uint8_t(std::clamp(moved, 0, 255));
  };
  return CColor(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()), channel(from.Blue(), to.Blue()),
                channel(from.Alpha(), to.Alpha()));
}

// Both values become float before the division, since a division of integers would drop the
// fraction.
float Random01() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}

CResourceTable* Resources() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetResourceTable() : nullptr;
}

// Gives null when there is no world or no resource table. The cast isn't checked at run time, so
// the path has to name a texture.
CTexture* LoadTexture(const char* path) {
  CResourceTable* table = Resources();
  return table != nullptr ? static_cast<CTexture*>(table->Load(path)) : nullptr;
}

// The map's art is drawn over the map blended by its alpha.
CTexture* LoadBlendedTexture(const char* path) {
  CTexture* texture = LoadTexture(path);
  if (texture != nullptr) texture->SetFlags(0x200, 0, 0, true);
  return texture;
}

// A texture of 32-bit texels cleared to 0 with a device texture of format
// 21: a render target, or a layer whose texels are copied to the device
// whenever they are marked changed.
std::unique_ptr<CTexture> MakeLayerTexture(const char* name, uint32_t size, CD3DRasterizer* renderer,
                                           bool renderTarget) {
  // A render target starts as opaque black rather than 0. The other layers start fully
  // transparent, so they hide nothing of the map until texels are written.
  std::vector<uint32_t> clear(size_t(size) * size, renderTarget ? kBlack : 0u);
  auto texture = std::make_unique<CTexture>();
  texture->Create(clear.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name, true);
  if (CTextureBitmap* bitmap = texture->GetBitmap()) {
    // A layer's texels start clear and are blended by their alpha; the
    // rendered top view is opaque.
    if (!renderTarget) {
      bitmap->GetDesc().m_Flags |= kBitmapAlphaZero | kBitmapAlphaPartial;
      texture->SetFlags(0x200, 0, 0, true);
    }
    // A negative result is logged and nothing more: the caller gets the CTexture either way. A
    // non-null layer therefore doesn't prove that the device holds a texture for it.
    if (renderer != nullptr &&
        renderer->CreateCustomTexture(bitmap, kFormatArgb, size, size, 1, renderTarget, false, false, false,
                                      !renderTarget) < 0)
      DebugPrintf("HUD: the renderer made no texture for \"%s\"\n", name);
  }
  return texture;
}

// Copies four bytes, so the bitmap must hold 32-bit texels, as those of MakeLayerTexture do. The
// position is passed on unchecked and the caller keeps it inside the bitmap. The change flag isn't
// set here: call MarkChanged once after a batch of texels.
void WriteTexel(CTexture* texture, int x, int y, uint32_t colour) {
  CTextureBitmap* bitmap = texture->GetBitmap();
  if (bitmap == nullptr || !bitmap->HasTexels()) return;
  std::memcpy(bitmap->GetPixelPtr(x, y), &colour, 4);
}

void MarkChanged(CTexture* texture) {
  if (CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr)
    bitmap->GetDesc().m_Flags |= kBitmapChanged;
}

// The terrain's bounds, or false without terrain or with a flat extent.
bool LevelBounds(const CVarnholtLevel* level, CBox& out) {
  // The extents are compared strictly because callers divide by them. With a flat terrain the box
  // has already been written to out when false comes back, so the return value must be tested, not
  // the box.
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetPatchGrid() : nullptr;
  if (terrain == nullptr) return false;
  out = terrain->GetBounds();
  return out.max.x > out.min.x && out.max.y > out.min.y;
}

// Projection of p onto the edge from a to b: 0 at a, 1 at b.
float EdgeParameter(float px, float py, const ScreenPolygonVertex& a, const ScreenPolygonVertex& b) {
  // This is the dot product with the edge divided by the edge's squared length. With a at (0, 0),
  // b at (10, 0) and the point (5, 3) it gives 50 / 100 = 0.5; the distance to the side of the
  // edge has no effect. An edge of no length gives -1, which the range test of UnprojectFromQuad
  // rejects.
  const float ex = b.x - a.x, ey = b.y - a.y;
  const float length2 = ex * ex + ey * ey;
  return length2 > 0.0f ? ((px - a.x) * ex + (py - a.y) * ey) / length2 : -1.0f;
}

// Replaces the top byte and keeps the colour: alpha 128 turns 0xFFFFFFFF into 0x80FFFFFF. The
// value must lie in 0..255, which SetMapOverlayAlpha ensures by clamping.
void SetQuadAlpha(ScreenPolygonVertex* quad, uint32_t alpha) {
  for (int i = 0; i < 4; ++i) quad[i].colour = (alpha << 24) | (quad[i].colour & 0xFFFFFFu);
}

}  // namespace

// --- set-up ---

namespace {

struct FilterButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
};
// UpdateMapFilters finds four buttons by consecutive ids from kHudFirstFilter, and RefreshMap
// finds the smoke button by kHudSmoke, so the ids here have to agree with those constants. The
// tooltips pass through hud::Translated when the buttons are built.
const FilterButton kFilterButtons[6] = {
    {50, "Button1", "Filter Objects"},    {51, "Button2", "Filter Fire"}, {52, "Button3", "Filter Burnables"},
    {53, "Button4", "Filter Background"}, {54, "Zoom", "Zoom"},           {55, "SmokeRender", "SmokeRender"},
};

}  // namespace

CHUDMinimap::CHUDMinimap(CHUD& owner) : m_Owner(owner) {}

// m_MinimapTexture may point at the texture m_OwnedMinimap holds, so it is cleared together with
// its owner. The flags are taken off the objects that still exist, so that none stays marked as
// having an alert after the list that tracked it is gone.
CHUDMinimap::~CHUDMinimap() {
  m_FireLayer.reset();
  m_BurnablesLayer.reset();
  m_OwnedMinimap.reset();
  m_MinimapTexture = nullptr;
  m_WindArrow.reset();
  for (const HudAlertRecord& marker : m_Markers) {
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(marker.id)) object->m_AlertFlag = 0;
  }
  m_Markers.clear();
}

// Must run before Init, which copies m_LargeMapCorners into the large map's quad. The frame
// element starts hidden to agree with m_LargeMapShown = 0, and ToggleLargeMap changes the two
// together.
void CHUDMinimap::BuildLargeMapFrame(CUIManager& main, CArtSet* art) {
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  m_LargeMapShown = 0;
  m_MapRefreshTime = 0.0f;
  CSprite* frame = hud::Sprite(art, "BigMiniBackground");
  const int fx = (W - hud::Width(frame)) / 2 - 20;
  const int fy = (H - hud::Height(frame)) / 2;
  main.AddElement(std::make_unique<CUISprite>(kHudBigMap, frame, fx, fy))->m_State = kUIHidden;
  // Corners run top left, top right, bottom right, bottom left, as x and y pairs, around a square
  // of 278 pixels inside the frame. On an 800 by 600 screen with a 350 by 350 frame, fx is 205 and
  // fy 125, so the map spans (240, 161) to (518, 439). As vertex 1 lies along world +y and vertex
  // 3 along +x, y runs to the right on this map and x runs down.
  const float corners[8] = {float(fx + 35),  float(fy + 36),  float(fx + 313), float(fy + 36),
                            float(fx + 313), float(fy + 314), float(fx + 35),  float(fy + 314)};
  std::copy(corners, corners + 8, m_LargeMapCorners);
}

void CHUDMinimap::BuildFilterButtons(CUIManager& main, CArtSet* art, int32_t click, int32_t rollover) {
  const int W = hud::ScreenWidth();
  // The panel is handed to the manager as a unique_ptr, so m_FilterPanel is a borrowed pointer and
  // must not be deleted here.
  m_FilterPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  for (const FilterButton& b : kFilterButtons) {
    CSprite* sprite = hud::Sprite(art, b.sprite);
    auto button = std::make_unique<CUIButton>(b.id, sprite, W - hud::Width(sprite), 0, -1, hud::ButtonSound(click),
                                              hud::ButtonSound(rollover));
    // Set before the button is moved into the panel, since the local pointer is null afterwards.
    button->m_TooltipText = hud::Translated(b.tooltip);
    m_FilterPanel->AddElement(std::move(button));
  }
}

void CHUDMinimap::GetLargeMapCorners(float out[8]) const {
  std::copy(m_LargeMapCorners, m_LargeMapCorners + 8, out);
}

// The time counted here doesn't start a refresh by itself. RefreshMap sets it back to 0, and
// DrawMap reads it in between as the phase of the fire layer's pulse.
void CHUDMinimap::Tick(float seconds) {
  m_MapRefreshTime += seconds;
  if (m_WindArrow != nullptr) m_WindArrow->AdvanceControlOps(seconds);
}

// The flag rules the drawing of the large map and whether MinimapToWorld accepts points on it; the
// element is just the frame around it. If the element isn't found the flag still changes.
void CHUDMinimap::ToggleLargeMap() {
  m_LargeMapShown = m_LargeMapShown != 0 ? 0 : 1;
  if (CUIElement* frame = m_Owner.FindElement(kHudBigMap))
    frame->m_State = m_LargeMapShown != 0 ? kUINormal : kUIHidden;
}

// Ids aren't checked for duplicates, so each call adds a record. The given position serves until
// UpdateMinimapLayers next replaces it with the object's own, and a record whose id has no object
// is dropped there.
void CHUDMinimap::AddAlert(uint32_t id, int32_t kind, const C3DVector& position) {
  HudAlertRecord record;
  record.id = id;
  record.kind = kind;
  record.x = position.x;
  record.y = position.y;
  m_Markers.push_back(record);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 1;
}

// Erases the first record with this id. An unknown id returns early and leaves the object's flag
// as it was.
void CHUDMinimap::RemoveAlert(uint32_t id) {
  auto it = std::find_if(m_Markers.begin(), m_Markers.end(), [id](const HudAlertRecord& m) { return m.id == id; });
  if (it == m_Markers.end()) return;
  m_Markers.erase(it);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 0;
}

// Needs the corners set by BuildLargeMapFrame. A missing level, world, renderer or resource table
// is tolerated: the matching texture, bounds or mesh is left out or replaced by a fallback, and
// the drawing code tests for that.
void CHUDMinimap::Init() {
  CVarnholtLevel* level = m_Owner.Level();
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;

  // 1. The level's top view: cached beside the level, or rendered at the
  // first refresh. A level without a folder has nowhere to keep it.
  m_MinimapPath.clear();
  if (level != nullptr && !level->GetLevelFolder().empty()) {
    // Trailing separators are cut from a copy so that the path gets exactly one: a folder
    // "levels/a//" gives "levels/a/MapRender.tga".
    std::string folder = level->GetLevelFolder();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    m_MinimapPath = folder + "/MapRender.tga";
  }
  m_MinimapTexture = nullptr;
  m_OwnedMinimap.reset();
  if (!m_MinimapPath.empty() && plat::fs::Exists(m_MinimapPath)) m_MinimapTexture = LoadTexture(m_MinimapPath.c_str());
  // A value of 1 means that the top view needs no rendering. RenderMinimapCache sets it as well
  // once it has had its turn, so it doesn't prove that the picture came from a file. A file that
  // exists but fails to load leaves 0 here and takes the rendered path.
  m_MinimapFromFile = m_MinimapTexture != nullptr ? 1 : 0;
  if (m_MinimapTexture == nullptr) {
    m_OwnedMinimap = MakeLayerTexture("MiniMap Texture", kMinimapSize, renderer, true);
    m_MinimapTexture = m_OwnedMinimap.get();
  }

  // 2. Texture coordinates from the centres of the path grid's corner
  // squares, so that the map shows what the grid covers.
  CBox bounds;
  const bool haveBounds = LevelBounds(level, bounds);
  CPathGrid* grid = level != nullptr ? level->GetPathGrid() : nullptr;
  C3DVector corners[4] = {bounds.min, C3DVector(bounds.min.x, bounds.max.y, 0),
                          C3DVector(bounds.max.x, bounds.max.y, 0), C3DVector(bounds.max.x, bounds.min.y, 0)};
  // Without a usable grid the terrain's own corners stay and u and v run from 0 to 1. With squares
  // of 10 units over a terrain from 0 to 1000, the outer centres lie at 5 and 995, so the
  // coordinates run from 0.005 to 0.995.
  if (grid != nullptr && grid->m_Columns > 0 && grid->m_Rows > 0) {
    const int32_t lastColumn = grid->m_Columns - 1, lastRow = grid->m_Rows - 1;
    corners[0] = grid->GetSquareCenter(0, 0);
    corners[1] = grid->GetSquareCenter(0, lastRow);
    corners[2] = grid->GetSquareCenter(lastColumn, lastRow);
    corners[3] = grid->GetSquareCenter(lastColumn, 0);
  }
  for (int i = 0; i < 4; ++i) {
    const float u = haveBounds ? (corners[i].x - bounds.min.x) / (bounds.max.x - bounds.min.x) : 0.0f;
    const float v = haveBounds ? (corners[i].y - bounds.min.y) / (bounds.max.y - bounds.min.y) : 0.0f;
    // The small map's positions are placeholders until ComputeMapQuads runs at the end of Init.
    // The large map doesn't turn, so its positions are set here once.
    m_SmallMapQuad[i] = ScreenPolygonVertex{0.0f, 0.0f, u, v, 0.0f, 0.0f, 0xFFFFFFFFu};
    m_LargeMapQuad[i] = m_SmallMapQuad[i];
    m_LargeMapQuad[i].x = m_LargeMapCorners[2 * i];
    m_LargeMapQuad[i].y = m_LargeMapCorners[2 * i + 1];
  }
  m_LargeMapQuad[0].tu0 += 0.01f;
  m_LargeMapQuad[3].tu0 += 0.01f;
  m_LargeMapQuad[0].tv0 += 0.01f;
  m_LargeMapQuad[1].tv0 += 0.01f;

  // 3. Markers, the map's frame and the compass.
  for (int i = 0; i < 4; ++i) m_MarkerTextures[i] = LoadBlendedTexture(kMarkerTexturePaths[i]);
  m_MapOverlay = LoadBlendedTexture(kMapOverlayPath);
  m_CompassOverlay = LoadBlendedTexture(kCompassOverlayPath);
  m_CompassTexture = LoadBlendedTexture(kCompassPath);
  // The compass has its own coordinates, independent of the terrain: the edge with v = 1 lies
  // between vertices 0 and 1. Its positions come from ComputeMapQuads, with the same angles as the
  // small map, so both turn together.
  const float compassUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i)
    m_CompassQuad[i] = ScreenPolygonVertex{0.0f, 0.0f, compassUV[i][0], compassUV[i][1], 0.0f, 0.0f, 0xFFFFFFFFu};

  // 4. The fire and burnables layers.
  m_FireLayer = MakeLayerTexture("FireLayer Texture", kFireLayerSize, renderer, false);
  m_BurnablesLayer = MakeLayerTexture("Burnables Texture", kBurnablesLayerSize, renderer, false);
  // These zeros make the next UpdateMinimapLayers write the whole fire layer instead of one band,
  // and let the burnables layer be built again for the new level.
  m_FireLayerFilled = 0;
  m_BurnablesBuilt = 0;
  m_FireRowCounter = 0;
  m_MapDrawing = 0;
  // The third byte reads the other way round: 1 hides the burnables, while 1 shows the markers,
  // the fire and the base map. At the start the burnables are thus the one layer switched off.
  m_ShowMarkers = m_ShowFire = m_HideBurnables = m_ShowBaseMap = 1;

  // The wind arrow, lit by its own light state.
  m_WindArrow.reset();
  CResourceTable* table = Resources();
  // Without the mesh m_WindArrow stays null; Tick and DrawArrow test for that, and the map is
  // drawn without arrows.
  if (auto* mesh = table != nullptr ? static_cast<CShadedMesh*>(table->Load(kArrowMeshPath)) : nullptr) {
    m_WindArrow = std::make_unique<CMeshInstance>();
    m_WindArrow->Init(mesh, nullptr, nullptr);
    m_WindArrow->InitLightState(false, 1000000.0f, 1000000.0f, true);
  }
  // Has to follow the loops above, which put the small map's and the compass's vertices at (0, 0).
  ComputeMapQuads();
}

// Zero texels are transparent, so the fire vanishes from the map at once. Resetting
// m_FireLayerFilled has the next refresh with the fire shown write all rows; otherwise the cleared
// map would fill up band by band.
void CHUDMinimap::ClearFireLayer() {
  if (m_FireLayer == nullptr) return;
  CTextureBitmap* bitmap = m_FireLayer->GetBitmap();
  if (bitmap != nullptr && bitmap->HasTexels())
    std::memset(bitmap->GetLevelData(0), 0, bitmap->GetLevelSize(0));
  MarkChanged(m_FireLayer.get());
  m_FireLayerFilled = 0;
}

// --- projection ---

float CHUDMinimap::GetScreenAngle(const C3DVector& direction, bool cameraFrame) const {
  C3DVector d = direction;
  if (cameraFrame) {
    CVarnholtLevel* level = m_Owner.Level();
    CCamera* camera = level != nullptr ? level->GetCurrentCamera() : nullptr;
    // Turns the world direction into the camera's own axes. Without a camera the direction is used
    // as it is.
    if (camera != nullptr) d = camera->m_Orientation.InverseRotateVector(direction);
  }
  // A direction along +x gives pi / 4 and one along +y gives -pi / 4. The result isn't wrapped and
  // can lie anywhere from -3 pi / 4 to 5 pi / 4, so compare such angles by their sine and cosine
  // or wrap them first.
  return kPi * 0.25f - std::atan2(d.y, d.x);
}

// The vertices sit a quarter turn apart on a circle, and the sine is subtracted because screen y
// grows downward. With W = 800 and heading 0 the small map's vertices are (660, 190), (580, 110),
// (660, 30) and (740, 110). At heading pi / 4, which is what GetScreenAngle gives for +x, the edge
// from vertex 0 to vertex 3 runs straight up. Call it again after m_CameraHeading changes.
void CHUDMinimap::ComputeMapQuads() {
  const float W = float(hud::ScreenWidth());
  const float h = m_CameraHeading;
  const float angles[4] = {h - kPi * 0.5f, h + kPi, h + kPi * 0.5f, h};
  for (int i = 0; i < 4; ++i) {
    const float c = std::cos(angles[i]), s = std::sin(angles[i]);
    m_SmallMapQuad[i].x = W - 140.0f + 80.0f * c;
    m_SmallMapQuad[i].y = 110.0f - 80.0f * s;
    m_CompassQuad[i].x = W - 62.0f + 43.0f * c;
    m_CompassQuad[i].y = 194.0f - 43.0f * s;
  }
}

namespace {

// vertex0 + t (vertex1 - vertex0) + s (vertex3 - vertex0), with s and t the
// point's fractions of the terrain along x and y.
void ProjectOnQuad(const ScreenPolygonVertex* quad, const CVarnholtLevel* level, const C3DVector& p, float& sx,
                   float& sy) {
  // Without bounds both fractions stay 0 and the point lands on vertex 0. Points off the terrain
  // aren't clamped and come out beyond the quad. On a terrain from 0 to 1000 both ways, (250, 500)
  // gives s = 0.25 and t = 0.5; on a large map from (240, 161) to (518, 439) that is the pixel
  // (379, 230.5).
  CBox bounds;
  float s = 0.0f, t = 0.0f;
  if (LevelBounds(level, bounds)) {
    s = (p.x - bounds.min.x) / (bounds.max.x - bounds.min.x);
    t = (p.y - bounds.min.y) / (bounds.max.y - bounds.min.y);
  }
  sx = quad[0].x + t * (quad[1].x - quad[0].x) + s * (quad[3].x - quad[0].x);
  sy = quad[0].y + t * (quad[1].y - quad[0].y) + s * (quad[3].y - quad[0].y);
}

// The reverse of ProjectOnQuad. Each fraction comes from its own edge, which works because both
// map quads are squares with perpendicular edges; a skewed quad would need both solved together.
// The height returned is the terrain's lowest, not that of the ground at the point, and out is
// untouched when the result is false.
bool UnprojectFromQuad(const ScreenPolygonVertex* quad, const CVarnholtLevel* level, float px, float py,
                       C3DVector& out) {
  CBox bounds;
  if (!LevelBounds(level, bounds)) return false;
  const float a = EdgeParameter(px, py, quad[0], quad[1]);
  const float b = EdgeParameter(px, py, quad[0], quad[3]);
  if (a < 0.0f || a > 1.0f || b < 0.0f || b > 1.0f) return false;
  out.Set(bounds.min.x + b * (bounds.max.x - bounds.min.x), bounds.min.y + a * (bounds.max.y - bounds.min.y),
          bounds.min.z);
  return true;
}

}  // namespace

void CHUDMinimap::WorldToMinimap(const C3DVector& world, float& sx, float& sy) const {
  ProjectOnQuad(m_SmallMapQuad, m_Owner.Level(), world, sx, sy);
}

void CHUDMinimap::WorldToBigMap(const C3DVector& world, float& sx, float& sy) const {
  ProjectOnQuad(m_LargeMapQuad, m_Owner.Level(), world, sx, sy);
}

bool CHUDMinimap::MinimapToWorld(float sx, float sy, C3DVector& out) const {
  const float W = float(hud::ScreenWidth());
  // This is the square around the circle the small map turns in: centre (W - 140, 110), radius 80.
  // It contains the quad at every heading, and the exact test is left to UnprojectFromQuad. A
  // point in the square but off the turned map is refused without trying the large map.
  if (sx >= W - 220.0f && sx <= W - 60.0f && sy >= 30.0f && sy <= 190.0f)
    return UnprojectFromQuad(m_SmallMapQuad, m_Owner.Level(), sx, sy, out);
  // Comparing with vertices 0 and 2 is enough here because the large map stands upright, with
  // vertex 0 at its top left and vertex 2 at its bottom right.
  if (m_LargeMapShown != 0 && sx >= m_LargeMapQuad[0].x && sx <= m_LargeMapQuad[2].x &&
      sy >= m_LargeMapQuad[0].y && sy <= m_LargeMapQuad[2].y)
    return UnprojectFromQuad(m_LargeMapQuad, m_Owner.Level(), sx, sy, out);
  return false;
}

// The alpha lives in the two map quads, which the base map, the burnables and the fire share.
// Whoever lowers it must put 255 back, as DrawMap does, or the next layers drawn come out faded
// too.
void CHUDMinimap::SetMapOverlayAlpha(int32_t alpha) {
  const auto a = uint32_t(std::clamp(alpha, 0, 255));
  SetQuadAlpha(m_SmallMapQuad, a);
  SetQuadAlpha(m_LargeMapQuad, a);
}

// --- the filters and layers ---

void CHUDMinimap::UpdateMapFilters() {
  // The order must match the buttons' ids. A button held down sets its byte to 0 and a released
  // one sets it to 1, so pressing hides markers, fire or base map, but shows the burnables. Acting
  // just on a change keeps the button's state from being rewritten at each call.
  uint8_t* const bytes[4] = {&m_ShowMarkers, &m_ShowFire, &m_HideBurnables, &m_ShowBaseMap};
  for (int i = 0; i < 4; ++i) {
    CUIElement* button = m_Owner.FindElement(kHudFirstFilter + i);
    if (button == nullptr) continue;
    const bool down = button->IsHighlighted();
    if (down && *bytes[i] == 1) {
      *bytes[i] = 0;
      button->m_State = kUIClicked;  // latched down
    } else if (!down && *bytes[i] == 0) {
      *bytes[i] = 1;
    }
  }
}

void CHUDMinimap::UpdateMinimapLayers() {
  CVarnholtLevel* level = m_Owner.Level();
  // 1. Markers follow their objects; those of objects gone are dropped.
  if (m_ShowMarkers != 0) {
    // The predicate does two jobs: it copies the object's present position into the record and
    // tells remove_if whether the object is gone. Units are looked up first, other objects through
    // their world transform. While the markers filter is off, this step is skipped and the records
    // keep their last positions.
    auto gone = std::remove_if(m_Markers.begin(), m_Markers.end(), [](HudAlertRecord& marker) {
      C3DVector at;
      if (CVNUnit* unit = CUnitLevel::GetUnit(marker.id)) {
        at = unit->GetPosition();
      } else if (CVNBaseObject* object = CUnitLevel::GetVNObject(marker.id)) {
        at = object->GetWorldTransform().position;
      } else {
        return true;
      }
      marker.x = at.x;
      marker.y = at.y;
      return false;
    });
    m_Markers.erase(gone, m_Markers.end());
  }

  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  CBox bounds;
  if (fire == nullptr || !LevelBounds(level, bounds)) return;
  const float width = bounds.max.x - bounds.min.x, depth = bounds.max.y - bounds.min.y;

  // 2. The fire layer, a band of rows a refresh (all of them after a clear).
  if (m_ShowFire != 0 && m_FireLayer != nullptr) {
    const int size = kFireLayerSize;
    int first = 0, last = size - 1;
    // A full pass leaves m_FireRowCounter alone, and banding goes on from where it stood. With 64
    // rows the bands are 0-15, 16-31, 32-47 and 48-63, then the counter returns to 0. The last
    // band is cut at size - 1, so a size that isn't a multiple of 16 stays inside the texture.
    if (m_FireLayerFilled != 0) {
      first = m_FireRowCounter;
      last = first + kFireBandRows - 1;
      m_FireRowCounter += kFireBandRows;
      if (m_FireRowCounter >= size) {
        last = size - 1;
        m_FireRowCounter = 0;
      }
    }
    m_FireLayerFilled = 1;
    const float sx = width / float(size), sy = depth / float(size);
    for (int r = first; r <= last; ++r) {
      for (int c = 0; c < size; ++c) {
        const C3DVector low(bounds.min.x + float(c) * sx, bounds.min.y + float(r) * sy, bounds.min.z);
        // The box spans the terrain's full height, so that fire in the cell counts at whatever
        // level it burns.
        const CBox box(low, C3DVector(low.x + sx, low.y + sy, bounds.max.z));
        const float statistic = std::min(fire->GetRegionStatistic(box), 1.0f);
        uint32_t colour = 0;
        if (statistic > 0.0f) {
          // The random half makes burning cells flicker between refreshes. A statistic of 1 with a
          // random 0.5 gives t = 0.75 and green 255 - 191 = 64, the colour 0xFFFF4000. Fire is
          // tested before burnt ground, so a cell that still burns doesn't show black.
          colour = LerpColour(CColor(kYellow), CColor(kRed), (Random01() + statistic) * 0.5f).value;
        } else if (fire->GetBurntFractionAt(low, true, false) > kCharredFraction) {
          colour = kBlack;
        }
        WriteTexel(m_FireLayer.get(), c, r, colour);
      }
    }
    MarkChanged(m_FireLayer.get());
  }

  // 3. The burnables layer, once, when first shown.
  if (m_HideBurnables == 0 && m_BurnablesBuilt == 0 && m_BurnablesLayer != nullptr) {
    const FireConstants* k = fire->GetConstants();
    const int size = kBurnablesLayerSize;
    const float sx = width / float(size), sy = depth / float(size);
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        const C3DVector at(bounds.min.x + float(c) * sx, bounds.min.y + float(r) * sy, bounds.min.z);
        // The lookup with 1 has precedence; the one with 0 is asked when the first finds no fuel.
        int32_t fuel = fire->GetFuelTypeAt(at, 1);
        if (fuel == 0) fuel = fire->GetFuelTypeAt(at, 0);
        // No constants, fuel 0 or the null fuel leave the record null, and the texel becomes
        // opaque black. Such places cover the base map instead of letting it show through.
        const FuelRecord* record =
            k != nullptr && fuel > 0 && fuel != k->NullFuel ? GetFuelRecord(*k, fuel) : nullptr;
        WriteTexel(m_BurnablesLayer.get(), c, r, record != nullptr ? record->FuelColor : kBlack);
      }
    }
    MarkChanged(m_BurnablesLayer.get());
    m_BurnablesBuilt = 1;
  }
}

// Renders the top view at most once after each Init and does nothing when it was loaded from a
// file. The caller's camera and viewport are saved before the first change and put back at the
// end.
void CHUDMinimap::RenderMinimapCache(CRenderContext* context) {
  if (m_MinimapFromFile != 0 || context == nullptr || m_OwnedMinimap == nullptr) return;
  CVarnholtLevel* level = m_Owner.Level();
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetPatchGrid() : nullptr;
  CRasterizerInterface* renderer = context->GetRasterizer();
  CBox bounds;
  if (renderer == nullptr || terrain == nullptr || terrain->GetRoot() == nullptr || !LevelBounds(level, bounds))
    return;
  const CCamera saved = context->GetCamera();
  float savedViewport[6];
  std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);

  // Straight down on the terrain's middle, from above its highest point (a
  // camera at the middle's height would cut off the hills), u along +x and v
  // along +y.
  const float width = bounds.max.x - bounds.min.x, depth = bounds.max.y - bounds.min.y;
  CCamera camera;
  camera.m_Orientation.position.Set((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                                    bounds.max.z + 10.0f);
  // Row 0 is the view direction. The axes are mirrored: row 0 cross row 1 is (0, 1, 0), and row 2
  // is its negative. Seen from above, u along +x and v along +y can't be had by turning an
  // unmirrored camera, so making these rows right-handed would flip the picture against the quads'
  // coordinates.
  camera.m_Orientation.rows[0].Set(0.0f, 0.0f, -1.0f);
  camera.m_Orientation.rows[1].Set(-1.0f, 0.0f, 0.0f);
  camera.m_Orientation.rows[2].Set(0.0f, -1.0f, 0.0f);
  // The camera stands 10 above the highest point, so the terrain begins beyond the near plane at
  // 5. For heights from 0 to 100 the camera is at 110 and the far plane at 160, which leaves 50
  // below the lowest ground.
  camera.m_Near = 5.0f;
  camera.m_Far = bounds.max.z + 10.0f - bounds.min.z + 50.0f;
  camera.EnableOrthographic();
  camera.SetAspect(width / depth);
  camera.SetOrthoSize(width);
  const float viewport[6] = {0.0f, 0.0f, 0.0f, float(kMinimapSize), float(kMinimapSize), 1.0f};

  // This return comes before the camera is changed, so nothing needs restoring. m_MinimapFromFile
  // stays 0 and the next refresh tries again.
  if (!renderer->SetTextureRenderTarget(m_OwnedMinimap.get(), 0, 0xFFFFFFFFu, true)) {
    DebugPrintf("Error: Could not switch render targets.\n");
    return;
  }
  context->SetCamera(camera, viewport);
  if (context->BeginScene(viewport, renderer, true)) {
    context->Clear(true, true, kRed);
    DebugPrintf("Rendering minimap cache.\n");
    terrain->CompositePatchTexture(context, terrain->GetRoot(), false);
    context->Flush();
    context->EndScene();
    // The target is switched back before the texture is saved. The failing branch below does the
    // same, so that later drawing doesn't land in the map's texture.
    renderer->SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
    if (!m_MinimapPath.empty()) {
      renderer->SaveTexture(m_OwnedMinimap->GetBitmap(), m_MinimapPath.c_str());
      if (!plat::fs::Exists(m_MinimapPath))
        DebugPrintf("HUD: the minimap could not be kept as %s; it is drawn again at the next load\n",
                    m_MinimapPath.c_str());
    }
  } else {
    renderer->SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
    DebugPrintf("Error: Could not render to minimap cache.\n");
  }
  // Set after a failed scene as well, so that case isn't retried at each refresh.
  m_MinimapFromFile = 1;
  context->SetCamera(saved, savedViewport);
}

void CHUDMinimap::RefreshMap(CRenderContext* context) {
  // Starts the fire layer's pulse again from its beginning, in step with the texels about to be
  // rewritten.
  m_MapRefreshTime = 0.0f;
  UpdateMinimapLayers();
  m_MapDrawing = 1;
  RenderMinimapCache(context);
  // The smoke button: held down, the fire draws no smoke.
  CVarnholtLevel* level = m_Owner.Level();
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  CUIElement* smoke = m_Owner.FindElement(kHudSmoke);
  if (fire != nullptr && smoke != nullptr) fire->SetSmokeShown(!smoke->IsHighlighted());
}

// --- drawing ---

void CHUDMinimap::DrawMap(CRenderContext* context) {
  CVarnholtLevel* level = m_Owner.Level();
  CSwoopCam* swoop = level != nullptr ? level->GetSwoopCam() : nullptr;
  if (swoop == nullptr || context == nullptr) return;
  // The returns above and on this line come before a scene is open. An early return added further
  // down would have to call EndScene first. From here the drawing goes from back to front, so the
  // order of the calls decides what covers what.
  if (!context->BeginScene(nullptr, nullptr, true)) return;
  const float W = float(hud::ScreenWidth());
  const bool large = m_LargeMapShown != 0;
  auto quads = [&](CTexture* texture) {
    context->DrawScreenPolygon(m_SmallMapQuad, texture, 4, nullptr);
    if (large) context->DrawScreenPolygon(m_LargeMapQuad, texture, 4, nullptr);
  };
  if (m_ShowBaseMap != 0 && m_MinimapTexture != nullptr) quads(m_MinimapTexture);
  if (m_MapOverlay != nullptr) context->DrawSprite(W - 272.0f, -20.0f, W - 16.0f, 236.0f, m_MapOverlay, 0xFFFFFFFFu);
  if (m_CompassTexture != nullptr && m_CompassOverlay != nullptr) {
    context->DrawScreenPolygon(m_CompassQuad, m_CompassTexture, 4, nullptr);
    context->DrawSprite(W - 96.0f, 156.0f, W - 28.0f, 224.0f, m_CompassOverlay, 0xFFFFFFFFu);
  }
  RenderWindArrow(context);
  if (m_Owner.GetStatistics().IsForecastArrowShown()) RenderForecastArrow(context);
  if (m_HideBurnables == 0 && m_BurnablesLayer != nullptr) quads(m_BurnablesLayer.get());
  if (m_ShowFire != 0 && m_FireLayer != nullptr) {
    // The layer pulses: drawn twice with alphas that share out the refresh
    // interval, a little flicker on top.
    const float a = std::clamp(m_MapRefreshTime * 0.6667f + Random01() * 0.2f - 0.1f, 0.0f, 1.0f);
    // At 0.75 seconds after a refresh, with a random value of 0.5, a is about 0.5 and both passes
    // use alpha 127. Without the flicker the first pass reaches full strength after about 1.5
    // seconds; the clamp holds it there if the next refresh comes later.
    SetMapOverlayAlpha(int32_t(a * 255.0f));
    quads(m_FireLayer.get());
    SetMapOverlayAlpha(int32_t((1.0f - a) * 255.0f));
    quads(m_FireLayer.get());
    SetMapOverlayAlpha(255);
  }
  for (const HudAlertRecord& marker : m_Markers) {
    const MarkerLook look = LookOf(marker.kind);
    // Fire and burnable markers aren't filtered, so they stay on the small map even when the
    // markers are switched off.
    if (look.texture < 0 || (look.filtered && m_ShowMarkers == 0)) continue;
    CTexture* texture = m_MarkerTextures[look.texture];
    const C3DVector at(marker.x, marker.y, 0.0f);
    float x = 0.0f, y = 0.0f;
    WorldToMinimap(at, x, y);
    context->DrawSprite(x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f, texture, look.colour);
    if (large && look.onLargeMap) {
      WorldToBigMap(at, x, y);
      context->DrawSprite(x - 4.0f, y - 4.0f, x + 4.0f, y + 4.0f, texture, look.colour);
    }
  }
  float x = 0.0f, y = 0.0f;
  // The camera's mark is drawn after the alerts, so it stays visible when they share its place.
  const C3DVector focus = swoop->m_FocalPoint;
  WorldToMinimap(focus, x, y);
  context->DrawSprite(x - 4.0f, y - 4.0f, x + 4.0f, y + 4.0f, m_MarkerTextures[kCameraTexture], 0xFFFFFFFFu);
  if (large) {
    WorldToBigMap(focus, x, y);
    context->DrawSprite(x - 8.0f, y - 8.0f, x + 8.0f, y + 8.0f, m_MarkerTextures[kCameraTexture], 0xFFFFFFFFu);
  }
  context->Flush();
  context->EndScene();
}

// Both arrows use this one mesh, so each call sets its direction and opacity anew. The box is
// left, top, right and bottom in pixels. It runs inside DrawMap's open scene and puts the camera
// and viewport back before returning.
void CHUDMinimap::DrawArrow(CRenderContext* context, const C3DVector& direction, float opacity, const float box[4]) {
  if (m_WindArrow == nullptr || context == nullptr) return;
  CVarnholtLevel* level = m_Owner.Level();
  CCamera* view = level != nullptr ? level->GetCurrentCamera() : nullptr;
  if (view == nullptr) return;
  C3DVector d = direction;
  // A vector of almost no length can't be normalised, so it points along +x instead.
  if (d.Length() < 0.000001f) d.Set(1.0f, 0.0f, 0.0f);
  d.Normalize();
  COrientation arrow;
  arrow.SetIdentity();
  // The side axis is world up cross the direction: for d = (0, 1, 0) it is (-1, 0, 0), and row 2
  // becomes (0, 0, 1). A vertical direction makes this product vanish, hence the fixed side axis
  // below.
  C3DVector side = CrossProduct(C3DVector(0.0f, 0.0f, 1.0f), d);
  if (side.Length() < 0.000001f) side.Set(0.0f, 1.0f, 0.0f);
  side.Normalize();
  arrow.rows[0] = d;
  arrow.rows[1] = side;
  arrow.rows[2] = CrossProduct(d, side);
  arrow.ScaleAxes(1.57f, 1.57f, 1.57f, false);
  m_WindArrow->SetLocalTransform(arrow);
  m_WindArrow->SetOpacityRecursive(opacity, true);

  // Seen as the player sees the world, from far enough back that the
  // arrow keeps its size whatever the zoom.
  const CCamera saved = context->GetCamera();
  float savedViewport[6];
  std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);
  CCamera camera;
  camera.m_Orientation = view->m_Orientation;
  camera.m_Orientation.position = arrow.position - view->m_Orientation.rows[0] * 500.0f;
  camera.m_Near = 0.1f;
  camera.m_Far = 2000.0f;
  camera.EnableOrthographic();
  camera.SetOrthoSize(450.4f);
  camera.SetAspect((box[2] - box[0]) / std::max(box[3] - box[1], 1.0f));
  const float viewport[6] = {box[0], box[1], 0.0f, box[2], box[3], 1.0f};
  context->SetCamera(camera, viewport);
  // The scene's depth stays out of the arrow's little window.
  context->Clear(true, false, 0);
  context->DrawMesh(m_WindArrow.get());
  // Flushed while the arrow's camera and transform still hold, before the saved camera returns and
  // the other arrow may turn the same mesh.
  context->Flush();
  context->SetCamera(saved, savedViewport);
}

void CHUDMinimap::RenderWindArrow(CRenderContext* context) {
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  if (weather == nullptr) return;
  // Fades out in calm air.
  const float mph = weather->GetWindSpeed() * 2.239f;
  // At 0.5 or below the arrow is invisible, at 1.25 it is about half opaque, and from 2 upward it
  // is solid.
  const float opacity = mph < 2.0f ? std::clamp((mph - 0.5f) * 0.6667f, 0.0f, 1.0f) : 1.0f;
  const float W = float(hud::ScreenWidth()), H = float(hud::ScreenHeight());
  const float box[4] = {W - 92.0f, H - 295.0f, W - 34.0f, H - 237.0f};
  DrawArrow(context, weather->GetWindVector(), opacity, box);
}

// Unlike the wind arrow this one keeps full opacity, however weak the forecast wind is.
void CHUDMinimap::RenderForecastArrow(CRenderContext* context) {
  const float W = float(hud::ScreenWidth()), H = float(hud::ScreenHeight());
  const float box[4] = {W - 96.0f, H - 94.0f, W - 55.0f, H - 53.0f};
  DrawArrow(context, m_Owner.GetStatistics().GetForecastWindDirection(), 1.0f, box);
}

// --- input ---

bool CHUDMinimap::HandleMapClick(const UIInputEvent& event) {
  C3DVector at;
  // False tells the caller that the point lies on neither map. A point on a map gives true even
  // when there is no camera or command layer to act on it.
  if (!MinimapToWorld(event.x, event.y, at)) return false;
  CVarnholtLevel* level = m_Owner.Level();
  // A left press moves the camera's focus. Any other control value reaches the order branch, so
  // the caller must pass in just those events that are meant to give an order.
  if (event.control == kRawMouseLeftDown) {
    if (CSwoopCam* swoop = level != nullptr ? level->GetSwoopCam() : nullptr) swoop->SetFocalPoint(at, false);
  } else if (CCommandLayer* commands = m_Owner.Commands()) {
    commands->IssueTargetedOrder(at);
  }
  return true;
}
