#pragma once
// What painting a terrain bitmap layer needs, apart from the screen that
// shows it: the layer group being edited and its current layer, the brushes
// with a primary (left button) and a secondary (right button) one, the paint
// colour with its palette, and picking layer points under the mouse.

#include <cstdint>
#include <memory>
#include <vector>

#include "editors/bitmap/BaseBrush.h"
#include "render/terrain/BitmapEditorInterface.h"

class CBitmapLayerDescriptor;
class CBitmapLayerGroup;
class CRenderContext;

class CBaseBitmapEditor : public CBitmapEditorInterface {
 public:
  CBaseBitmapEditor();
  ~CBaseBitmapEditor() override;
  CBaseBitmapEditor(const CBaseBitmapEditor&) = delete;
  CBaseBitmapEditor& operator=(const CBaseBitmapEditor&) = delete;

  // The first editor made while none is active; the level draws its brush
  // cursor and the opener refuses a second one while it lives.
  static CBaseBitmapEditor* GetActive();

  virtual void OnLayersChanged(bool selectionOnly) { (void)selectionOnly; }
  virtual void OnColourChanged() { ApplyColourToBrush(); }
  // Picks a layer point under a screen point (pixels in, layer point out):
  // -1 not known yet, 0 on the terrain, 1 on a flat view of the layer.
  virtual int32_t PickPoint(float point[2], int32_t pickId);
  virtual void SetBrushSize(float size);
  void SetSaveHidden(int mode) override { (void)mode; }
  void ShowAlphaControls(bool show) override { (void)show; }
  void ClearPalette(bool hide) override;
  void AddPaletteEntry(const CPaletteEntry& entry) override;
  virtual void RenderBrushCursor(CRenderContext* context);

  // -1 for null. A brush without properties gets its own defaults; the first
  // brush becomes the primary.
  int32_t AddBrush(std::unique_ptr<CBaseBrush> brush);
  void SelectBrush(int32_t index);
  void SetSecondaryBrush(int32_t index);
  CBaseBrush* GetBrush(int32_t index) const;
  void DeleteBrushes();
  void SetLayerGroup(std::unique_ptr<CBitmapLayerGroup> group);
  void SetLayer(int32_t index, bool notify);
  // Takes the colour, or with a palette the nearest entry (alpha differences
  // count three quarters).
  void SetPaintColor(const float colour[4]) override;
  void SelectPaletteEntry(int32_t index);
  void ApplyColourToBrush();
  void SetBrushRadius(int32_t index, float size);
  // The eyedropper: the first layer with a visible pixel under the point
  // becomes current and lends its colour.
  void PickColor(const float screenPoint[2]);

  int32_t GetPrimaryBrush() const { return m_PrimaryBrush; }
  int32_t GetSecondaryBrush() const { return m_SecondaryBrush; }
  size_t GetNumBrushes() const { return m_Brushes.size(); }
  const std::vector<CPaletteEntry>& GetPalette() const { return m_Palette; }
  int32_t GetPaletteSelection() const { return m_PaletteSelection; }
  const float* GetColour() const { return m_Colour; }
  CBitmapLayerGroup* GetLayerGroup() const { return m_Group.get(); }
  int32_t GetLayerIndex() const { return m_CurrentLayer; }
  CBitmapLayerDescriptor* GetCurrentLayer() const;
  int32_t GetPickId() const { return m_PickId; }

 protected:
  // The terrain pick alone.
  int32_t PickTerrainPoint(float point[2], int32_t pickId);

  std::vector<std::unique_ptr<CBaseBrush>> m_Brushes;
  int32_t m_PrimaryBrush = -1;
  int32_t m_SecondaryBrush = -1;
  bool m_RightStroke = false;
  std::vector<CPaletteEntry> m_Palette;
  int32_t m_PaletteSelection = -1;
  float m_Colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::unique_ptr<CBitmapLayerGroup> m_Group;
  int32_t m_CurrentLayer = -1;
  int32_t m_PickId = -1;
};
