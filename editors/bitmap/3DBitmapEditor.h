#pragma once
// The bitmap editor's layer of the world: the screen "bitmap.mesh" with a
// flat view of the current layer ("BitmapArea"), the palette and layer
// choosers, the alpha and brush-size controls and the save buttons; mouse
// strokes go to the brushes, picked on the terrain or on the flat view.

#include <cstdint>

#include "editors/bitmap/BaseBitmapEditor.h"
#include "editors/ui3d/3DUIActionLayer.h"

class C3DDropBox;
class C3DScrollBar;
class C3DUIElement;
class COrientation;
class C3DUITextField;
class CUIAttachPoint;
class CMeshInstance;

inline constexpr const char* kBitmapEditorScreen = "data/ui/paramedit/bitmap.mesh";

class C3DBitmapEditor : public C3DUIActionLayer, public CBaseBitmapEditor {
 public:
  C3DBitmapEditor();
  ~C3DBitmapEditor() override;
  const char* GetName() override { return "BitmapEditor"; }

  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  bool BlocksLowerLayers() override { return false; }
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  void HandleInput(UIInputEvent& event) override;

  void OnLayersChanged(bool selectionOnly) override;
  void OnColourChanged() override;
  int32_t PickPoint(float point[2], int32_t pickId) override;
  void SetSaveHidden(int mode) override;
  void ShowAlphaControls(bool show) override;
  void ClearPalette(bool hide) override;
  void AddPaletteEntry(const CPaletteEntry& entry) override;

  // Loads the screen and looks up its controls.
  void BuildUI();
  // The tick's commands: close, save, save all, alpha, palette, layer and
  // brush size.
  void HandleCommand(float seconds);

  // The choosers: the palette and layer drop boxes and the alpha bar (null
  // when the screen has none).
  C3DDropBox* GetPaletteBox() const { return m_PaletteBox; }
  C3DDropBox* GetLayerBox() const { return m_LayerBox; }
  C3DScrollBar* GetAlphaScroll() const { return m_AlphaScroll; }
  bool AreAlphaControlsShown() const { return m_AlphaShown; }
  bool IsSaveHidden() const { return m_SaveHidden; }

 private:
  // The flat view's box joint: its world transform and box; false when the
  // control has none.
  bool GetFlatView(COrientation& world, float box[6]) const;
  C3DUIElement* Find(const char* name) const;

  CUIAttachPoint* m_BitmapArea = nullptr;
  C3DDropBox* m_PaletteBox = nullptr;
  C3DDropBox* m_LayerBox = nullptr;
  C3DScrollBar* m_AlphaScroll = nullptr;
  C3DUITextField* m_BrushSize = nullptr;
  bool m_AlphaShown = false;
  bool m_SaveHidden = false;
};
