/*
 * Holds the state of a bitmap editing session (layer group, brushes, palette and paint colour) and
 * converts screen points to layer coordinates. Layer changes end in OnLayersChanged and colour
 * changes in OnColourChanged, through which a derived editor keeps its controls in step. Colour
 * sampling and the terrain cursor go through the virtual PickPoint, so a derived editor can add
 * surfaces of its own. Brushes and layers are addressed by index, with -1 for none.
 */
#include "editors/bitmap/BaseBitmapEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Not owned. The first editor built holds this place until it is destroyed; one built meanwhile
// does not take it over.
CBaseBitmapEditor* s_ActiveEditor = nullptr;

// Clamps to 0..255 and cuts the fraction: 0.5 becomes 127 and 2.0 becomes 255. NaN fails the
// comparison and gives 0.
uint32_t ToByte(float channel) {
  const float v = channel * 255.0f;
  return v >= 0.0f ? uint32_t(std::min(v, 255.0f)) : 0u;
}

}  // namespace

CBaseBitmapEditor* CBaseBitmapEditor::GetActive() {
  return s_ActiveEditor;
}

CBaseBitmapEditor::CBaseBitmapEditor() {
  if (s_ActiveEditor == nullptr) s_ActiveEditor = this;
}

CBaseBitmapEditor::~CBaseBitmapEditor() {
  // The layers go before the brushes: a layer ending its edit may still be
  // told by nothing else.
  m_Group.reset();
  m_Brushes.clear();
  m_Palette.clear();
  if (s_ActiveEditor == this) s_ActiveEditor = nullptr;
}

// Returns the new brush's index, or -1 for null. Properties are made before the first brush is
// selected, because selecting writes the paint colour into them.
int32_t CBaseBitmapEditor::AddBrush(std::unique_ptr<CBaseBrush> brush) {
  if (!brush) return -1;
  if (brush->GetProperties() == nullptr) brush->SetProperties(brush->CreateProperties());
  m_Brushes.push_back(std::move(brush));
  if (m_Brushes.size() == 1) SelectBrush(0);
  return int32_t(m_Brushes.size()) - 1;
}

void CBaseBitmapEditor::SelectBrush(int32_t index) {
  // Out-of-range indices are pulled in: with three brushes, 7 selects 2 and -4 selects 0.
  m_PrimaryBrush = m_Brushes.empty() ? -1 : std::clamp(index, 0, int32_t(m_Brushes.size()) - 1);
  ApplyColourToBrush();
}

void CBaseBitmapEditor::SetSecondaryBrush(int32_t index) {
  // Only the upper end is limited. A negative index stays negative and means no secondary brush,
  // as GetBrush then returns null.
  m_SecondaryBrush = m_Brushes.empty() ? -1 : std::min(index, int32_t(m_Brushes.size()) - 1);
}

CBaseBrush* CBaseBitmapEditor::GetBrush(int32_t index) const {
  return index >= 0 && size_t(index) < m_Brushes.size() ? m_Brushes[size_t(index)].get() : nullptr;
}

void CBaseBitmapEditor::DeleteBrushes() {
  m_Brushes.clear();
  m_PrimaryBrush = m_SecondaryBrush = -1;
}

CBitmapLayerDescriptor* CBaseBitmapEditor::GetCurrentLayer() const {
  return m_Group != nullptr && m_CurrentLayer >= 0 ? m_Group->GetLayer(size_t(m_CurrentLayer)) : nullptr;
}

void CBaseBitmapEditor::SetLayerGroup(std::unique_ptr<CBitmapLayerGroup> group) {
  if (m_Group) {
    m_Group.reset();
    // Without this, an old index of 0 would make SetLayer(0) below see no change and leave the new
    // group's first layer inactive.
    m_CurrentLayer = -1;
    OnLayersChanged(false);
  }
  m_Group = std::move(group);
  SetLayer(0, true);
  OnLayersChanged(false);
}

// Makes a layer current and activates it for this editor. The index is clamped, so 9 in a group of
// three becomes 2, and an empty group gives -1. The report is optional for callers whose controls
// already show the choice.
void CBaseBitmapEditor::SetLayer(int32_t index, bool notify) {
  if (!m_Group) {
    m_CurrentLayer = -1;
  } else if (index != m_CurrentLayer) {
    const int32_t count = int32_t(m_Group->GetNumLayers());
    m_CurrentLayer = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (CBitmapLayerDescriptor* layer = GetCurrentLayer()) layer->ActivateInEditor(this);
  }
  if (notify) OnLayersChanged(true);
}

// The paint colour stays as it was. The argument matters only to overrides that have a control to
// hide.
void CBaseBitmapEditor::ClearPalette(bool) {
  m_Palette.clear();
  m_PaletteSelection = -1;
}

void CBaseBitmapEditor::AddPaletteEntry(const CPaletteEntry& entry) {
  m_Palette.push_back(entry);
  if (m_Palette.size() == 1) SelectPaletteEntry(0);
}

// Without a palette the colour is taken as given; with one, the nearest entry is used instead.
// Distance is the sum of channel differences with alpha counted at 0.75: for (1, 0, 0, 1), an
// entry (0.5, 0, 0, 1) at 0.5 beats (1, 0, 0, 0) at 0.75.
void CBaseBitmapEditor::SetPaintColor(const float colour[4]) {
  if (m_Palette.empty()) {
    std::copy(colour, colour + 4, m_Colour);
  } else {
    float best = FLT_MAX;
    int32_t chosen = -1;
    for (size_t i = 0; i < m_Palette.size(); ++i) {
      const CPaletteEntry& e = m_Palette[i];
      const float d = std::fabs(e.red - colour[0]) + std::fabs(e.green - colour[1]) +
                      std::fabs(e.blue - colour[2]) + 0.75f * std::fabs(e.alpha - colour[3]);
      // The strict comparison lets the earlier of two equal entries win. A NaN distance never
      // passes, so chosen can stay -1 and the colour is then unchanged.
      if (d < best) {
        best = d;
        chosen = int32_t(i);
      }
    }
    // SelectPaletteEntry reports the change itself.
    if (chosen >= 0) {
      SelectPaletteEntry(chosen);
      return;
    }
  }
  OnColourChanged();
}

void CBaseBitmapEditor::SelectPaletteEntry(int32_t index) {
  if (index >= 0 && size_t(index) < m_Palette.size()) {
    const CPaletteEntry& e = m_Palette[size_t(index)];
    m_Colour[0] = e.red;
    m_Colour[1] = e.green;
    m_Colour[2] = e.blue;
    m_Colour[3] = e.alpha;
    m_PaletteSelection = index;
  } else {
    m_PaletteSelection = int32_t(m_Palette.size()) - 1;
  }
  OnColourChanged();
}

void CBaseBitmapEditor::ApplyColourToBrush() {
  CBaseBrush* brush = GetBrush(m_PrimaryBrush);
  CBaseBrushProperties* properties = brush != nullptr ? brush->GetProperties() : nullptr;
  if (properties == nullptr) return;
  std::copy(m_Colour, m_Colour + 4, properties->colour);
  // Alpha goes in the top byte, then red, green and blue: opaque red becomes 0xFFFF0000.
  properties->packedColour = (ToByte(m_Colour[3]) << 24) | (ToByte(m_Colour[0]) << 16) |
                             (ToByte(m_Colour[1]) << 8) | ToByte(m_Colour[2]);
}

void CBaseBitmapEditor::SetBrushRadius(int32_t index, float size) {
  CBaseBrush* brush = GetBrush(index);
  CBaseBrushProperties* properties = brush != nullptr ? brush->GetProperties() : nullptr;
  // The size is a diameter. Zero, negative and NaN sizes fail the test and leave the radius alone.
  if (properties != nullptr && size * 0.5f > 0.0f) properties->radius = size * 0.5f;
}

void CBaseBitmapEditor::SetBrushSize(float size) {
  SetBrushRadius(m_PrimaryBrush, size);
  SetBrushRadius(m_SecondaryBrush, size);
}

int32_t CBaseBitmapEditor::PickPoint(float point[2], int32_t pickId) {
  return PickTerrainPoint(point, pickId);
}

// Casts a ray from the camera through the screen point and turns the ground hit into layer
// coordinates. Only -1 and 0 are handled; another id belongs to a different surface and is passed
// back. If something needed is absent or the ray misses, point is untouched.
int32_t CBaseBitmapEditor::PickTerrainPoint(float point[2], int32_t pickId) {
  if (pickId != -1 && pickId != 0) return pickId;
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
  CCamera* camera = level != nullptr ? level->GetCurrentCamera() : nullptr;
  CBitmapLayerDescriptor* layer = GetCurrentLayer();
  CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
  if (grid == nullptr || grid->GetRoot() == nullptr || camera == nullptr || layer == nullptr || input == nullptr)
    return pickId;
  float vx = 0.0f, vy = 0.0f;
  input->ScreenToView(vx, vy, int32_t(point[0]), int32_t(point[1]));
  // Scales view offsets to slopes: with a half angle of 45 degrees t is 1, and vx = 1 looks 45
  // degrees to the right.
  const float t = camera->m_TanHalfFov;
  const COrientation& eye = camera->m_Orientation;
  // Camera frame: x looks ahead, y to the left, z up.
  const C3DVector direction = eye.rows[0] - eye.rows[1] * (vx * t) - eye.rows[2] * (vy * t);
  // The direction has a length of 1 along the view axis, so the ray ends at the far distance and
  // ground beyond it is not picked.
  RayInfo ray(eye.position, eye.position + direction * camera->m_Far);
  CPatchSquare* patch = nullptr;
  if (!grid->GetRoot()->RayCast(ray, &patch, true, -1)) return pickId;
  const C3DVector local = layer->GetWorldToLayer().TransformPoint(ray.hit.point);
  point[0] = local.x;
  point[1] = local.y;
  return layer->IsOverTerrain() ? 0 : pickId;
}

// Picks afresh with -1, then takes the first layer in group order that is not transparent at that
// point, making it current and its colour the paint colour.
void CBaseBitmapEditor::PickColor(const float screenPoint[2]) {
  float point[2] = {screenPoint[0], screenPoint[1]};
  if (PickPoint(point, -1) < 0 || !m_Group) return;
  for (size_t i = 0; i < m_Group->GetNumLayers(); ++i) {
    CBitmapLayerDescriptor* layer = m_Group->GetLayer(i);
    if (layer == nullptr) continue;
    float colour[4];
    layer->PointToPixel(colour, point[0], point[1]);
    for (float& c : colour) c = float(ToByte(c)) / 255.0f;
    if (ToByte(colour[3]) == 0) continue;
    SetLayer(int32_t(i), true);
    SetPaintColor(colour);
    return;
  }
}

// Lays the brush's texture over the terrain as a grid of small quads whose corners sit on the
// ground, so the cursor follows hills.
void CBaseBitmapEditor::RenderBrushCursor(CRenderContext* context) {
  CBaseBrush* brush = GetBrush(m_PrimaryBrush);
  CBitmapLayerDescriptor* layer = GetCurrentLayer();
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
  CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
  if (context == nullptr || !m_Group || layer == nullptr || brush == nullptr || brush->GetProperties() == nullptr ||
      grid == nullptr || grid->GetRoot() == nullptr || input == nullptr)
    return;
  const float* mouse = input->GetMousePositionF();
  float point[2] = {mouse[0], mouse[1]};
  PickPoint(point, m_PickId);
  // Written as a negation so that NaN counts as outside. A running stroke keeps its cursor beyond
  // the layer's edge.
  if (brush->GetStrokeFlag() == 0 && !(point[0] >= 0.0f && point[0] <= 1.0f && point[1] >= 0.0f && point[1] <= 1.0f))
    return;
  const C3DVector centre = layer->GetLayerToWorld().TransformPoint(C3DVector(point[0], point[1], 0.0f));
  const float r = brush->GetProperties()->radius;
  if (!(r > 0.0f) || !std::isfinite(r)) return;
  // Larger brushes get more cells, up to 65 a side. A radius of 3 gives n = 2, hence 3 cells, each
  // 2 units wide.
  const int32_t n = std::min(int32_t(2.0f * std::sqrt(r * (1.0f / 3.0f))), 64);
  const int32_t cells = n + 1;
  const float side = 2.0f * r / float(cells);
  CRasterizerInterface* rasterizer = context->GetRasterizer();
  uint32_t previous = 4;
  if (rasterizer != nullptr) {
    // These settings outlast the cursor, so they are put back after the loop; otherwise later
    // drawing would inherit them.
    rasterizer->EnableBufferWrites(false);
    previous = rasterizer->GetZCompareFunction();
    rasterizer->SetZCompareFunction(8);
  }
  const CPatchNode* root = grid->GetRoot();
  // Neighbouring cells ask for a shared corner with the same i and j, so the quads meet without
  // gaps.
  const auto ground = [&](int32_t i, int32_t j) {
    C3DVector out;
    return root->GetGroundPointXY(out, centre.x - r + float(i) * side, centre.y - r + float(j) * side, -1);
  };
  for (int32_t j = 0; j < cells; ++j)
    for (int32_t i = 0; i < cells; ++i) {
      // Each cell shows its own share of one texture; with 3 cells the first spans 0 to 1/3.
      const float u0 = float(i) / float(cells), u1 = float(i + 1) / float(cells);
      const float v0 = float(j) / float(cells), v1 = float(j + 1) / float(cells);
      const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
      context->DrawQuad(ground(i, j), ground(i + 1, j), ground(i + 1, j + 1), ground(i, j + 1), 0x20FFFFFFu, true,
                        brush->GetBrushTexture(), nullptr, uv);
    }
  if (rasterizer != nullptr) {
    rasterizer->SetZCompareFunction(previous);
    rasterizer->EnableBufferWrites(true);
  }
}
