/*
 * Ties the editing state of CBaseBitmapEditor to a 3D screen of controls and to a flat picture of
 * the current layer. BuildUI looks the controls up once; from then on HandleCommand polls them
 * every tick and passes differences to the base, while the overridden change hooks carry the
 * base's state back to the controls. HandleInput and Render both turn the mouse into layer
 * coordinates through PickPoint. They share m_PickId, the surface a stroke works on: 1 for the
 * flat view, 0 for the terrain, -1 while undecided.
 */
#include "editors/bitmap/3DBitmapEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/ui3d/3DDropBox.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UIAttachPoint.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "ui/UIInputEvent.h"

C3DBitmapEditor::C3DBitmapEditor() {
  m_PickId = -1;
}

C3DBitmapEditor::~C3DBitmapEditor() {
  // The layers and brushes go first, while the level is still edited.
  SetLayerGroup(nullptr);
  DeleteBrushes();
  // Named with its class so that the override, which would also empty and hide the palette box,
  // does not run.
  CBaseBitmapEditor::ClearPalette(true);
  CGameWorld* world = GetGameWorld();
  if (CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr) level->ResetLevelState(-1);
}

// Null when there is no manager or no such control. The const_cast is needed because
// Get3DUIManager is not const.
C3DUIElement* C3DBitmapEditor::Find(const char* name) const {
  C3DUIManager* manager = const_cast<C3DBitmapEditor*>(this)->Get3DUIManager();
  return manager != nullptr ? manager->FindChildAnywhere(name) : nullptr;
}

void C3DBitmapEditor::OnAddToWorld(bool active) {
  C3DUIActionLayer::OnAddToWorld(active);
  BuildUI();
}

void C3DBitmapEditor::BuildUI() {
  // The screen has to be loaded before Find can see its controls. Each pointer kept below is null
  // when the name is absent or the control has another type, and its users test for that.
  LoadUI(kBitmapEditorScreen);
  m_BitmapArea = dynamic_cast<CUIAttachPoint*>(Find("BitmapArea"));
  m_PaletteBox = dynamic_cast<C3DDropBox*>(Find("Palette"));
  m_LayerBox = dynamic_cast<C3DDropBox*>(Find("CurrentBitmap"));
  m_BrushSize = dynamic_cast<C3DUITextField*>(Find("BrushSize"));
  if (m_BrushSize != nullptr) m_BrushSize->SetNumbersOnly(true);
  m_AlphaScroll = dynamic_cast<C3DScrollBar*>(Find("AlphaScroll"));
  // The controls show what the editor already holds.
  ShowAlphaControls(m_AlphaShown);
  SetSaveHidden(m_SaveHidden ? 1 : 0);
  // Entries added before the screen was loaded found no box to go into, so the box is filled again
  // from m_Palette.
  if (m_PaletteBox != nullptr) {
    m_PaletteBox->ClearItems();
    for (const CPaletteEntry& entry : m_Palette) m_PaletteBox->AddItem(entry.name.c_str());
    m_PaletteBox->SetSelection(m_PaletteSelection);
  }
  OnLayersChanged(false);
}

void C3DBitmapEditor::OnLayersChanged(bool selectionOnly) {
  if (m_LayerBox == nullptr) return;
  if (!selectionOnly) {
    m_LayerBox->ClearItems();
    CBitmapLayerGroup* group = GetLayerGroup();
    const uint32_t count = group != nullptr ? group->GetNumLayers() : 0;
    for (uint32_t i = 0; i < count; ++i) {
      CBitmapLayerDescriptor* layer = group->GetLayer(i);
      // A null layer still gets an item, which keeps positions in the box equal to indices in the
      // group.
      m_LayerBox->AddItem(layer != nullptr ? layer->GetName().c_str() : "");
    }
  }
  m_LayerBox->SetSelection(GetLayerIndex());
}

void C3DBitmapEditor::OnColourChanged() {
  CBaseBitmapEditor::OnColourChanged();
  // The comparison leaves the box alone when the change came from the box itself, and -1 (no entry
  // chosen) is not passed on.
  if (m_PaletteBox != nullptr && m_PaletteSelection != -1 && m_PaletteSelection != m_PaletteBox->GetSelection())
    m_PaletteBox->SetSelection(m_PaletteSelection);
}

// Mode 1 hides the button and other values show it. The flag is kept even without a screen, so
// that BuildUI can apply it later.
void C3DBitmapEditor::SetSaveHidden(int mode) {
  m_SaveHidden = mode == 1;
  if (C3DUIElement* save = Find("Save")) save->SetState(m_SaveHidden ? 0 : 1);
}

void C3DBitmapEditor::ShowAlphaControls(bool show) {
  m_AlphaShown = show;
  if (C3DUIElement* text = Find("AlphaText")) text->SetState(show ? 1 : 0);
  if (m_AlphaScroll != nullptr) {
    m_AlphaScroll->SetState(show ? 1 : 0);
    // The bar starts at the current alpha; otherwise HandleCommand would see a difference on its
    // next run and paint with the bar's old position.
    if (show) m_AlphaScroll->SetPosition(m_Colour[3]);
  }
}

void C3DBitmapEditor::ClearPalette(bool hide) {
  CBaseBitmapEditor::ClearPalette(hide);
  if (m_PaletteBox != nullptr) {
    m_PaletteBox->ClearItems();
    m_PaletteBox->SetState(hide ? 0 : 1);
  }
}

void C3DBitmapEditor::AddPaletteEntry(const CPaletteEntry& entry) {
  // The box holds the name before the base may select the first entry.
  if (m_PaletteBox != nullptr) m_PaletteBox->AddItem(entry.name.c_str());
  CBaseBitmapEditor::AddPaletteEntry(entry);
}

// HandleCommand ticks the base layer itself, so a call to the base from here would tick it twice.
void C3DBitmapEditor::Tick(float seconds) {
  HandleCommand(seconds);
}

// Ticks the layer first, so the selections and positions read below are those of this tick.
void C3DBitmapEditor::HandleCommand(float seconds) {
  C3DUIActionLayer::Tick(seconds);
  if (C3DUIManager* manager = Get3DUIManager()) {
    std::vector<C3DUIElement*> selected;
    manager->GetSelectedControls(selected);
    for (C3DUIElement* control : selected) {
      const char* name = control->GetName();
      if (strcasecmp(name, "close") == 0) {
        MarkDead();
      } else if (strcasecmp(name, "save") == 0) {
        if (CBitmapLayerDescriptor* layer = GetCurrentLayer()) layer->Save(nullptr);
        // The button is let go again, because a control left selected would save once more on the
        // next tick.
        control->SetSelected(false);
      } else if (strcasecmp(name, "SaveAll") == 0) {
        if (CBitmapLayerGroup* group = GetLayerGroup()) group->SaveCache();
        control->SetSelected(false);
      }
    }
  }
  if (m_AlphaShown && m_AlphaScroll != nullptr && m_AlphaScroll->GetPosition() != m_Colour[3]) {
    const float alpha = m_AlphaScroll->GetPosition();
    const float colour[4] = {m_Colour[0], m_Colour[1], m_Colour[2], alpha};
    SetPaintColor(colour);
    if (auto* text = dynamic_cast<C3DUITextField*>(Find("AlphaText"))) text->SetLineNumber(alpha, 3, false, 0);
  }
  // A box without a choice (no entries) leaves the editor's own.
  if (m_PaletteBox != nullptr && m_PaletteBox->GetSelection() >= 0 &&
      m_PaletteBox->GetSelection() != m_PaletteSelection)
    SelectPaletteEntry(m_PaletteBox->GetSelection());
  // No report is asked for, since the box already shows the new choice.
  if (m_LayerBox != nullptr && m_LayerBox->GetSelection() >= 0 && m_LayerBox->GetSelection() != GetLayerIndex())
    SetLayer(m_LayerBox->GetSelection(), false);
  // The field is read on every tick, so half-typed text counts too. Empty text gives 0 and is
  // ignored, which keeps the last size; "12" sets a radius of 6.
  if (m_BrushSize != nullptr) {
    const char* line = m_BrushSize->GetLine(0);
    const float size = line != nullptr ? std::strtof(line, nullptr) : 0.0f;
    if (size > 0.0f && std::isfinite(size)) SetBrushSize(size);
  }
}

// Reads the box from the mesh joint that the attach point sits on: three smallest coordinates,
// then three largest. The type and length tests come before the copy, and on false neither output
// has been written.
bool C3DBitmapEditor::GetFlatView(COrientation& world, float box[6]) const {
  CMeshInstance* node = m_BitmapArea != nullptr ? m_BitmapArea->GetNode() : nullptr;
  const int32_t joint = m_BitmapArea != nullptr ? m_BitmapArea->GetJointIndex() : -1;
  const CShadedMesh* mesh = node != nullptr ? node->m_pSourceMesh : nullptr;
  const MeshJointRecord* record = mesh != nullptr ? mesh->GetJointRecord(joint) : nullptr;
  if (record == nullptr || record->m_Type != kJointBox || record->m_Data.size() < 6 * sizeof(float)) return false;
  std::memcpy(box, record->m_Data.data(), 6 * sizeof(float));
  node->GetJointTransform(joint, world);
  return true;
}

// Keeps to the surface named by pickId, and with -1 takes the flat view if the mouse is over the
// screen's meshes, else the terrain. On a flat hit it replaces the pixel position with layer
// coordinates and returns 1. When it fails, point stays as it was, and HandleInput relies on that.
int32_t C3DBitmapEditor::PickPoint(float point[2], int32_t pickId) {
  C3DUIManager* manager = Get3DUIManager();
  const int32_t sx = int32_t(point[0]), sy = int32_t(point[1]);
  const bool flat = pickId == 1 || (pickId == -1 && manager != nullptr && manager->PickMeshes(sx, sy));
  if (!flat) return PickTerrainPoint(point, pickId);
  if (m_BitmapArea == nullptr || manager == nullptr) return -1;
  RayInfo ray;
  if (!manager->BuildPickRay(sx, sy, ray)) return -1;
  COrientation world;
  float box[6];
  if (!GetFlatView(world, box)) return pickId;
  // The face at the box's largest x, in the world.
  const C3DVector corner = world.TransformPoint(C3DVector(box[3], box[1], box[2]));
  // The face is square to the box's own x axis, so that axis serves as the plane's normal.
  const C3DVector normal = world.rows[0];
  const C3DVector direction = ray.end - ray.start;
  const float along = direction.Dot(normal);
  // Zero means the ray runs parallel to the face and never meets it.
  if (along == 0.0f || !std::isfinite(along)) return pickId;
  const float t = (corner - ray.start).Dot(normal) / along;
  if (!std::isfinite(t)) return pickId;
  COrientation inverse = world;
  if (!inverse.Invert()) return pickId;
  const C3DVector local = inverse.TransformPoint(ray.start + direction * t);
  const float dy = box[4] - box[1], dz = box[5] - box[2];
  if (dy == 0.0f || dz == 0.0f) return pickId;
  // Scales the hit to the face: with y from -2 to 2, a local y of 1 gives (1 + 2) / 4 = 0.75. The
  // plane has no edges here, so a stroke that leaves the picture gives values below 0 or above 1.
  point[0] = (local.y - box[1]) / dy;
  point[1] = (local.z - box[2]) / dz;
  return 1;
}

// Routes mouse input to a brush. While a brush holds a stroke (flag 1) the screen's controls do
// not get mouse events, so dragging across a button does not press it.
void C3DBitmapEditor::HandleInput(UIInputEvent& event) {
  CBaseBrush* brush = GetBrush(m_RightStroke ? m_SecondaryBrush : m_PrimaryBrush);
  const bool owned = brush != nullptr && brush->GetStrokeFlag() == 1;
  // Raw mouse codes are recognised by a magnitude of 0x7FFFFFFB or more. Widening to 64 bits first
  // keeps the absolute value defined for the lowest 32-bit number.
  const bool mouse = std::llabs(int64_t(event.control)) >= 0x7FFFFFFB;
  if (!(owned && mouse)) {
    C3DUIActionLayer::HandleInput(event);
    // With no stroke running, the surface and the brush are chosen afresh. A right press takes the
    // secondary brush if there is one, else the primary.
    if (brush == nullptr || brush->GetStrokeFlag() == 0) {
      m_PickId = -1;
      m_RightStroke = false;
      if (event.control == kRawMouseRightDown && GetBrush(m_SecondaryBrush) != nullptr) {
        m_RightStroke = true;
        brush = GetBrush(m_SecondaryBrush);
      } else {
        brush = GetBrush(m_PrimaryBrush);
      }
    }
  }
  // Both keys must be down, hence the comparison with the full mask. A left press then samples a
  // colour, and no event reaches a brush while they are held.
  if ((event.flags & (kInputShift | kInputCtrl)) == (kInputShift | kInputCtrl)) {
    if (event.control == kRawMouseLeftDown) {
      const float at[2] = {event.x, event.y};
      PickColor(at);
    }
    return;
  }
  if (!mouse || brush == nullptr) return;
  event.flags |= kInputHandled;
  UIInputEvent copy = event;
  // Left and right change places and a move becomes a drag, so in this copy a right-button stroke
  // looks like a left-button one to the brush.
  if (m_RightStroke) {
    switch (copy.control) {
      case kRawMouseRightDown: copy.control = kRawMouseLeftDown; break;
      case kRawMouseLeftDown: copy.control = kRawMouseRightDown; break;
      case kRawMouseRightUp: copy.control = kRawMouseLeftUp; break;
      case kRawMouseLeftUp: copy.control = kRawMouseRightUp; break;
      case kRawMouseMove: copy.control = kRawMouseDrag; break;
      default: break;
    }
  }
  float point[2] = {copy.x, copy.y};
  m_PickId = PickPoint(point, m_PickId);
  // PickPoint changes the point only when it finds a layer position, so a difference marks the
  // copy as holding layer coordinates instead of pixels.
  if (point[0] != copy.x || point[1] != copy.y) {
    copy.x = point[0];
    copy.y = point[1];
    copy.flags |= kInputLayerPoint;
  }
  CBitmapLayerDescriptor* layer = GetCurrentLayer();
  if (layer == nullptr) return;
  // The brush gets the layer-space copy first, if there is one, and then the event with its screen
  // position.
  if ((copy.flags & kInputLayerPoint) != 0) brush->HandleInput(layer, copy);
  brush->HandleInput(layer, event);
}

void C3DBitmapEditor::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  C3DUIActionLayer::Render(context, lockWord);
  CBitmapLayerDescriptor* layer = GetCurrentLayer();
  C3DUIManager* manager = Get3DUIManager();
  COrientation world;
  float box[6];
  if (context == nullptr || layer == nullptr || manager == nullptr || !GetFlatView(world, box)) return;
  CTexture* texture = layer->GetTexture();
  int32_t tw = 0, th = 0;
  // Also supplies the texture's size, which the uv scale below divides by.
  if (TexturePixels32(texture, tw, th) == nullptr) return;
  const C3DVector p0 = world.TransformPoint(C3DVector(box[3], box[1], box[2]));
  const C3DVector py = world.TransformPoint(C3DVector(box[3], box[4], box[2]));
  const C3DVector pz = world.TransformPoint(C3DVector(box[3], box[1], box[5]));
  const C3DVector pyz = world.TransformPoint(C3DVector(box[3], box[4], box[5]));
  // Maps u along the box's y and v along its z, the same axes PickPoint uses, so a picked point
  // lands under the mouse.
  const auto face = [&](float u, float v) { return p0 + (py - p0) * u + (pz - p0) * v; };

  // Both ways out from here on must put this environment back.
  CEnvironmentContext* previous = context->GetEnvironment();
  context->SetEnvironment(manager);
  CCamera* camera = manager->GetCamera();
  const float* viewport = manager->GetViewport();
  if (camera != nullptr) {
    const float width = viewport != nullptr ? viewport[3] - viewport[0] : 0.0f;
    const float height = viewport != nullptr ? viewport[4] - viewport[1] : 0.0f;
    // A viewport of 800 by 600 gives 4/3, which also stands in when the height is missing or zero.
    camera->SetAspect(height > 0.0f ? width / height : 4.0f / 3.0f);
    context->SetCamera(*camera, viewport);
  }
  if (!context->BeginScene(viewport, context->GetRasterizer(), true)) {
    context->SetEnvironment(previous);
    return;
  }
  // The layer may fill only part of its texture: 100 pixels of width in a texture of 128 give su =
  // 0.78125. The pairs in uv follow the corner order p0, pz, pyz, py.
  const float su = float(layer->GetWidth()) / float(tw), sv = float(layer->GetHeight()) / float(th);
  const float uv[8] = {0.0f, 0.0f, 0.0f, sv, su, sv, su, 0.0f};
  context->DrawQuad(p0, pz, pyz, py, 0xFFFFFFFFu, true, texture, nullptr, uv);
  context->Flush();

  CInputMan* input = GetInputMan();
  CBaseBrush* brush = GetBrush(m_PrimaryBrush);
  if (input != nullptr && brush != nullptr && brush->GetProperties() != nullptr) {
    const float* mouse = input->GetMousePositionF();
    float point[2] = {mouse[0], mouse[1]};
    // The result is not stored in m_PickId, because drawing must not settle which surface a stroke
    // uses.
    const int32_t picked = PickPoint(point, m_PickId);
    const bool inside = point[0] >= 0.0f && point[0] <= 1.0f && point[1] >= 0.0f && point[1] <= 1.0f;
    // During a stroke the footprint is drawn past the picture's edge as well; otherwise the mouse
    // has to be inside.
    if (picked == 1 && (brush->GetStrokeFlag() != 0 || inside)) {
      const float r = brush->GetProperties()->radius;
      const COrientation& toLayer = layer->GetWorldToLayer();
      // Subtracting the transformed origin removes the layer's offset and leaves the brush's
      // extent. On an unrotated layer 200 units wide, a radius of 10 gives du = 0.05.
      const C3DVector reach = toLayer.TransformPoint(C3DVector(r, r, 0.0f)) - toLayer.TransformPoint(C3DVector());
      const float du = reach.x, dv = reach.y, u = point[0], v = point[1];
      const float spread[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
      context->DrawQuad(face(u - du, v - dv), face(u - du, v + dv), face(u + du, v + dv), face(u + du, v - dv),
                        0xFFFFFFFFu, true, brush->GetBrushTexture(), nullptr, spread);
      context->Flush();
    }
  }
  context->EndScene();
  context->SetEnvironment(previous);
}
