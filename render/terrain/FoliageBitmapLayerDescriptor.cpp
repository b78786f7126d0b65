/*
 * Ties one foliage type's pixel layer to the terrain grid. The constructor stretches the layer
 * over the ground box, and ApplyRegion uses that mapping to turn a painted pixel rectangle into a
 * world box, in which the grid places its plants anew. BeginEdit and EndEdit bracket the
 * ApplyRegion calls of a stroke. The grid is held as a plain pointer and is not freed here.
 */
#include "render/terrain/FoliageBitmapLayerDescriptor.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "render/terrain/BitmapEditorInterface.h"
#include "render/terrain/BitmapLayerGroup.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/PatchQuery.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

CFoliageBitmapLayerDescriptor::CFoliageBitmapLayerDescriptor(CRenderablePatchGrid* grid, const std::string& name,
                                                             int32_t foliageType)
    : m_Grid(grid), m_FoliageType(foliageType) {
  SetName(name);
  // Without a grid or a root the layer gets its name but no mapping of its own.
  if (m_Grid == nullptr || m_Grid->GetRoot() == nullptr) return;
  // Layer point (0, 0) to (1, 1) spans the ground, as the foliage maps do.
  const CBox box = TerrainGroundBox(*m_Grid);
  COrientation layerToWorld;
  layerToWorld.SetIdentity();
  // The floor of 1e-6 keeps an axis from shrinking to zero on ground with no extent, which would
  // leave the mapping without an inverse.
  layerToWorld.rows[0].Set(std::max(box.max.x - box.min.x, 1e-6f), 0.0f, 0.0f);
  layerToWorld.rows[1].Set(0.0f, std::max(box.max.y - box.min.y, 1e-6f), 0.0f);
  layerToWorld.position.Set(box.min.x, box.min.y, 0.0f);
  SetLayerToWorld(layerToWorld, true);
}

bool CFoliageBitmapLayerDescriptor::HasContent() const {
  int32_t width = 0, height = 0;
  const uint32_t* pixels = TexturePixels32(GetTexture(), width, height);
  if (pixels == nullptr) return false;
  const size_t count = size_t(width) * size_t(height);
  // Opaque black (0xFF000000) and clear red (0x00FF0000) both count as empty; 0x01FF0000 counts as
  // content.
  for (size_t i = 0; i < count; ++i)
    if ((pixels[i] & 0xFFFFFFu) != 0 && (pixels[i] >> 24) != 0) return true;
  return false;
}

void CFoliageBitmapLayerDescriptor::BeginEdit() {
  SetDecorationsJoinImposters(false);
}

void CFoliageBitmapLayerDescriptor::EndEdit() {
  // Switched back on even when there is no grid, so that a BeginEdit is not left without its
  // counterpart.
  SetDecorationsJoinImposters(true);
  if (m_Grid != nullptr) m_Grid->AddDecorationsToImposters();
}

void CFoliageBitmapLayerDescriptor::ApplyRegion(const BitmapPixelRect& rect) {
  CBitmapLayerGroup* group = GetGroup();
  if (m_Grid == nullptr || group == nullptr || group->GetNumLayers() == 0 || GetWidth() <= 0 ||
      GetHeight() <= 0)
    return;
  // The textures of the whole group go along, since the plants in the box are replaced: with this
  // layer's texture alone the other types would be lost there.
  std::vector<CTexture*> textures;
  for (size_t i = 0; i < group->GetNumLayers(); ++i)
    if (CBitmapLayerDescriptor* layer = group->GetLayer(i); layer != nullptr && layer->GetTexture() != nullptr)
      textures.push_back(layer->GetTexture());
  const auto corner = [&](int32_t x, int32_t y) {
    return GetLayerToWorld().TransformPoint(
        C3DVector(float(x) / float(GetWidth()), float(y) / float(GetHeight()), 0.0f));
  };
  // On a layer 512 pixels wide, x0 = 128 lies a quarter of the way across and x1 = 512 at the far
  // edge.
  const C3DVector a = corner(rect.x0, rect.y0);
  const C3DVector b = corner(rect.x1, rect.y1);
  // The corners are sorted per axis, and the height is left open so that patches at any height are
  // found.
  CBox box(C3DVector(std::min(a.x, b.x), std::min(a.y, b.y), -FLT_MAX),
           C3DVector(std::max(a.x, b.x), std::max(a.y, b.y), FLT_MAX));
  CPatchBoxQuery query(box);
  m_Grid->ReplaceDecorationsInQuery(&query, textures.data(), uint32_t(textures.size()));
}

void CFoliageBitmapLayerDescriptor::ActivateInEditor(CBitmapEditorInterface* editor) {
  if (editor == nullptr) return;
  editor->ClearPalette(true);
  editor->ShowAlphaControls(true);
  editor->SetSaveHidden(1);
  const CTerrainDecorationReader* reader = m_Grid != nullptr ? m_Grid->GetDecorationReader() : nullptr;
  const CTerrainColorEntry* entry = reader != nullptr ? reader->GetType(m_FoliageType) : nullptr;
  // The palette and alpha controls are already set by now; only the paint colour stays as it was.
  if (entry == nullptr) return;
  const float colour[4] = {float(entry->m_Color.Red()) / 255.0f, float(entry->m_Color.Green()) / 255.0f,
                           float(entry->m_Color.Blue()) / 255.0f, float(entry->m_Color.Alpha()) / 255.0f};
  editor->SetPaintColor(colour);
}

bool CFoliageBitmapLayerDescriptor::Save(const char* path) {
  // An empty layer writes no file and returns false, just as a missing path does.
  if (path == nullptr || *path == '\0' || !HasContent()) return false;
  return SaveTargaTo(path);
}
