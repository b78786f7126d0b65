// The command layer's drawing inside the 3D scene: the markers and
// selection rings under units, the boxes under selected structures, the
// box-selection frame, the order previews, the units themselves, the point
// marker and the structure being placed. The same four marker instances are
// moved, tinted and drawn again for every object, so a frame makes no mesh
// instances and, once the lists have grown, allocates nothing.

#include <algorithm>
#include <cmath>

#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "units/UnitAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// The box drag shows only after the button has been held this long.
constexpr float kDragDelay = 0.25f;
constexpr float kMinDragDistance = 0.5f;
constexpr float kMinFramePixels = 4.0f;
constexpr float kFrameThickness = 2.0f;
constexpr uint32_t kFrameColour = 0xFF00FFFFu;
// Raised a little so that the flattened box is not lost in the ground.
constexpr float kBoxLift = 0.2f;

void Tint(CMeshInstance& instance, const CColor& colour) {
  instance.SetColor(float(colour.Red()) / 255.0f, float(colour.Green()) / 255.0f, float(colour.Blue()) / 255.0f,
                    false);
}

}  // namespace

float CCommandLayer::GetSelectionFade(const CVNBaseObject& object, bool unit, bool halted) {
  if (unit && halted) return object.IsSelected() ? 1.0f : 0.0f;
  const float t = object.GetSelectionTime();
  return std::clamp(object.IsSelected() ? 2.0f * t : 1.0f - 2.0f * t, 0.0f, 1.0f);
}

void CCommandLayer::Render(CRenderContext& context) {
  m_Scratch.m_FrameUnits.clear();
  m_DrawObjects.clear();
  m_DrawFades.clear();
  CGameWorld* world = GetGameWorld();
  CGameLogic* logic = GetGameLogic();
  const bool halted = logic != nullptr && logic->IsHalted();

  for (uint32_t id : m_OverlayObjects) {
    CGameObject* found = world != nullptr ? world->FindObject(id) : nullptr;
    if (auto* unit = dynamic_cast<CVNUnit*>(found)) {
      m_Scratch.m_FrameUnits.push_back(unit);
      COrientation marker;
      marker.SetIdentity();
      GetUnitMarkerTransform(unit, marker);
      if (m_UnitMarker != nullptr) {
        const CColor colour(unit->Type().MarkerColor);
        m_UnitMarker->SetLocalTransform(marker);
        Tint(*m_UnitMarker, colour);
        m_UnitMarker->SetOpacityRecursive(float(colour.Alpha()) / 255.0f, true);
        // The marker's attachments say the unit may be given a new order.
        CUnitAction* action = unit->GetAction();
        m_UnitMarker->SetVisible(action != nullptr && action->IsInterruptible(), true);
        context.DrawMesh(m_UnitMarker.get());
      }
      const float fade = GetSelectionFade(*unit, true, halted);
      if (m_SelectedMarker != nullptr && fade > 0.0f) {
        m_DrawObjects.push_back(unit);
        m_DrawFades.push_back(fade * fade);
        CColor ring;
        GetGroupColor(ring, unit->GetGroupNumber());
        m_SelectedMarker->SetLocalTransform(marker);
        Tint(*m_SelectedMarker, ring);
        m_SelectedMarker->SetOpacityRecursive(fade, true);
        context.DrawMesh(m_SelectedMarker.get());
      }
    } else if (auto* structure = dynamic_cast<CVNStructure*>(found)) {
      const float fade = GetSelectionFade(*structure, false, halted);
      if (m_SelectedBuildingMarker != nullptr && fade > 0.0f) {
        m_DrawObjects.push_back(structure);
        m_DrawFades.push_back(fade * fade);
      }
    }
  }

  RenderStructureBoxes(context);
  const bool dragShown = RenderDragFrame(context);

  if (m_CommandMode >= kModeCutTrees && m_CommandMode <= kModeCrewDrop) {
    const auto subdivisions = int32_t(std::floor(m_OrderRadius * 0.2f));
    m_Scratch.m_Ids.clear();
    CollectUnitsForMode(m_CommandMode, m_Scratch.m_Ids);  // selection order is id order
    SyncIdSet(m_Scratch.m_PreviewIds, m_Scratch.m_Ids);
    const C3DVector& from = !dragShown && !m_LineAnchored ? m_CursorPoint : m_PressPoint;
    C3DVector start, end;
    ClampOrderSegment(from, m_CursorPoint, m_MinOrderLength, m_MaxOrderLength, start, end);
    RenderOrderPreview(context, m_Scratch.m_PreviewIds, m_CommandMode, start, end, m_OrderRadius,
                       subdivisions, false);
  }

  if (logic != nullptr) {
    size_t index = 0;
    if (m_Scratch.m_OrderPreviewIds.size() < logic->GetOrders().size())
      m_Scratch.m_OrderPreviewIds.resize(logic->GetOrders().size());
    for (const OrderRecord& order : logic->GetOrders()) {
      // The record's units (what CollectOrderUnits gives), brought into the
      // order's own set.
      m_Scratch.m_Ids.clear();
      for (const OrderRecord::Entry& entry : order.actions) m_Scratch.m_Ids.push_back(entry.unit);
      std::sort(m_Scratch.m_Ids.begin(), m_Scratch.m_Ids.end());
      m_Scratch.m_Ids.erase(std::unique(m_Scratch.m_Ids.begin(), m_Scratch.m_Ids.end()),
                            m_Scratch.m_Ids.end());
      ObjectIdSet& ids = m_Scratch.m_OrderPreviewIds[index];
      SyncIdSet(ids, m_Scratch.m_Ids);
      RenderOrderPreview(context, ids, int32_t(logic->GetOrderIdAt(index)), order.first, order.second,
                         order.GetRadius(), 2, IsOrderHighlighted(int32_t(index)));
      ++index;
    }
  }

  for (CVNUnit* unit : m_Scratch.m_FrameUnits) unit->RenderOverlay(&context);

  // The point marker lies over everything: the whole depth range squeezed
  // onto its near end, and the depth buffer left as it was.
  const float nearest = context.m_Viewport[2], farthest = context.m_Viewport[5];
  context.SetDepthRange(nearest, nearest);
  CRasterizerInterface* rasterizer = context.GetRasterizer();
  if (rasterizer != nullptr) rasterizer->EnableBufferWrites(false);
  if (m_ShowPointMarker && m_PointMarker != nullptr) context.DrawMesh(m_PointMarker.get());
  if (rasterizer != nullptr) rasterizer->EnableBufferWrites(true);
  context.SetDepthRange(nearest, farthest);

  if (m_PlacementMesh != nullptr) {
    CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
    auto* texture = table != nullptr ? static_cast<CTexture*>(table->Load("data/textures/footprint.tga")) : nullptr;
    CVarnholtLevel* level = Level();
    CRenderablePatchGrid* terrain = level != nullptr ? level->GetPatchGrid() : nullptr;
    m_PlacementFootprint.Render(context, terrain != nullptr ? terrain->GetRoot() : nullptr, texture);
    context.DrawMesh(m_PlacementMesh.get());
  }
}

void CCommandLayer::RenderStructureBoxes(CRenderContext& context) {
  if (m_SelectedBuildingMarker == nullptr) return;
  for (uint32_t id : m_Selection) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure == nullptr || structure->IsDead()) continue;
    CMeshInstance* node = structure->GetSceneNode();
    const CBox box = node != nullptr && node->m_pSourceMesh != nullptr ? node->m_pSourceMesh->GetBounds() : CBox();
    const C3DVector extent = box.max - box.min;
    const COrientation world = structure->GetWorldTransform();
    COrientation frame = world;
    frame.position = world.TransformPoint(C3DVector(box.min.x + extent.x * 0.5f, box.min.y + extent.y * 0.5f, 0.0f));
    frame.position.z += kBoxLift;
    // Stretched over the structure's box and flattened onto one plane.
    frame.ScaleAxes(extent.x * 0.5f, extent.y * 0.5f, 0.0f, false);
    m_SelectedBuildingMarker->SetLocalTransform(frame);
    m_SelectedBuildingMarker->SetColor(1.0f, 1.0f, 1.0f, true);
    // Above 1 so that the instance's own fade cannot thin it.
    m_SelectedBuildingMarker->SetOpacityRecursive(255.0f, true);
    context.DrawMesh(m_SelectedBuildingMarker.get());
  }
}

bool CCommandLayer::RenderDragFrame(CRenderContext& context) {
  if (!(m_PressTime > kDragDelay) || (m_PressPoint - m_CursorPoint).Length() <= kMinDragDistance) return false;
  if (m_CommandMode != kModeNone) return true;
  float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
  if (!ProjectToScreen(context, m_PressPoint, ax, ay)) ax = ay = 0.0f;
  if (!ProjectToScreen(context, m_CursorPoint, bx, by)) bx = by = 0.0f;
  const float l = std::floor(std::min(ax, bx)), r = std::floor(std::max(ax, bx));
  const float t = std::floor(std::min(ay, by)), b = std::floor(std::max(ay, by));
  if (r - l < kMinFramePixels || b - t < kMinFramePixels) return true;
  const float k = kFrameThickness;
  context.DrawSprite(l, t, l + k, b, nullptr, kFrameColour);
  context.DrawSprite(l, t, r, t + k, nullptr, kFrameColour);
  context.DrawSprite(r - k, t, r, b, nullptr, kFrameColour);
  context.DrawSprite(l, b - k, r, b, nullptr, kFrameColour);
  return true;
}
