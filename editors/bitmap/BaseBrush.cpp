/*
 * Turns picked layer points into stroke segments and keeps the textures a stroke needs.
 * CFlowingBrush::HandleInput drives it: a press inside the layer sets the stroke flag, calls
 * BeginStroke and paints a dot, moves hand segments to Apply, and the release calls EndStroke. The
 * scratch texture and the copy of the layer exist only during a stroke, and only when a merge
 * operation is set.
 */
#include "editors/bitmap/BaseBrush.h"

#include "core/resources/ResourceTable.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/TextureMergeOp.h"
#include "ui/UIInputEvent.h"

void CBaseBrush::TextureDeleter::operator()(CTexture* texture) const {
  if (texture == nullptr) return;
  texture->Release();
  delete texture;
}

CBaseBrush::CBaseBrush() {
  CResourceTable* table = GetResourceTable();
  m_BrushTexture = table != nullptr ? static_cast<CTexture*>(table->Load("data/textures/basicbrush.tga")) : nullptr;
}

CBaseBrush::~CBaseBrush() {
  ReleaseStrokeTextures();
}

std::unique_ptr<CBaseBrushProperties> CBaseBrush::CreateProperties() const {
  return std::make_unique<CBaseBrushProperties>();
}

void CBaseBrush::SetMergeOp(std::unique_ptr<CTextureMergeOp> op, bool release) {
  m_MergeOp = std::move(op);
  if (release) ReleaseStrokeTextures();
}

void CBaseBrush::ReleaseStrokeTextures() {
  m_StrokeTexture.reset();
  m_StrokeStartTexture.reset();
}

// Old textures go first, so a start that fails never leaves those of an earlier stroke behind.
void CBaseBrush::StartStrokeTextures(CBitmapLayerDescriptor* layer) {
  ReleaseStrokeTextures();
  if (!m_MergeOp || layer == nullptr) return;
  m_StrokeTexture.reset(new CTexture());
  CTexture* source = layer->GetTexture();
  int32_t width = 0, height = 0;
  const uint32_t* pixels = TexturePixels32(source, width, height);
  if (pixels == nullptr || !m_MergeOp->Prepare(*source, *m_StrokeTexture)) return;
  m_StrokeStartTexture.reset(new CTexture());
  // The masks give the copy the 0xAARRGGBB layout of packedColour.
  m_StrokeStartTexture->Create(pixels, 4, uint32_t(width), uint32_t(height), 0xFF0000u, 0xFF00u, 0xFFu,
                               0xFF000000u, 0, "Stroke Start", true);
}

void CBaseBrush::BeginStroke(CBitmapLayerDescriptor* layer) {
  StartStrokeTextures(layer);
  if (layer != nullptr) layer->BeginEdit();
}

void CBaseBrush::EndStroke(CBitmapLayerDescriptor* layer) {
  // The edit closes before the textures go, the reverse of BeginStroke's order.
  if (layer != nullptr) layer->EndEdit();
  ReleaseStrokeTextures();
}

bool CFlowingBrush::HandleInput(CBitmapLayerDescriptor* layer, const UIInputEvent& event) {
  if ((event.flags & kInputLayerPoint) == 0) return false;
  const float point[2] = {event.x, event.y};
  switch (event.control) {
    case kRawMouseMove:
    case kRawMouseDrag:
      if (GetStrokeFlag() != 0) Apply(layer, m_LastPoint, point, m_LastPressure, event.value);
      m_LastPoint[0] = point[0];
      m_LastPoint[1] = point[1];
      m_LastPressure = event.value;
      return true;
    case kRawMouseLeftUp:
      if (GetStrokeFlag() != 0) {
        // A release where the last move ended adds no segment; one outside the layer still ends
        // the stroke.
        if (point[0] != m_LastPoint[0] || point[1] != m_LastPoint[1])
          Apply(layer, m_LastPoint, point, m_LastPressure, event.value);
        SetStrokeFlag(0);
        EndStroke(layer);
      }
      return true;
    case kRawMouseLeftDown:
      // A press at x = 1.02 starts nothing, yet is still reported as handled.
      if (point[0] >= 0.0f && point[0] <= 1.0f && point[1] >= 0.0f && point[1] <= 1.0f) {
        m_LastPoint[0] = point[0];
        m_LastPoint[1] = point[1];
        m_LastPressure = event.value;
        SetStrokeFlag(1);
        // BeginStroke must come before Apply, which may paint into the scratch texture made there.
        BeginStroke(layer);
        Apply(layer, point, point, event.value, event.value);
      }
      return true;
    default:
      return false;
  }
}
