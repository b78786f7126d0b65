#pragma once
// The bitmap editor's layer of the world: the screen "bitmap.mesh" with a
// flat view of the current layer ("BitmapArea"), the palette and layer
// choosers, the alpha and brush-size controls and the save buttons; mouse
// strokes go to the brushes, picked on the terrain or on the flat view.

#include <cstdint>

#include "editors/bitmap/BaseBitmapEditor.h"
#include "editors/ui3d/3DUIActionLayer.h"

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

  // The chooser selections, as the drop boxes would hold them.
  int32_t GetPaletteBoxSelection() const { return m_PaletteBoxSelection; }
  void SetPaletteBoxSelection(int32_t index) { m_PaletteBoxSelection = index; }
  int32_t GetLayerBoxSelection() const { return m_LayerBoxSelection; }
  void SetLayerBoxSelection(int32_t index) { m_LayerBoxSelection = index; }
  float GetAlphaPosition() const { return m_AlphaPosition; }
  void SetAlphaPosition(float position) { m_AlphaPosition = position; }
  bool AreAlphaControlsShown() const { return m_AlphaShown; }
  bool IsSaveHidden() const { return m_SaveHidden; }

 private:
  // The flat view's box joint: its world transform and box; false when the
  // control has none.
  bool GetFlatView(COrientation& world, float box[6]) const;
  C3DUIElement* Find(const char* name) const;

  CUIAttachPoint* m_BitmapArea = nullptr;
  C3DUIElement* m_PaletteBox = nullptr;
  C3DUIElement* m_LayerBox = nullptr;
  C3DUIElement* m_AlphaScroll = nullptr;
  C3DUITextField* m_BrushSize = nullptr;
  // What the choosers show until they are controls of their own.
  int32_t m_PaletteBoxSelection = -1;
  int32_t m_LayerBoxSelection = -1;
  float m_AlphaPosition = 1.0f;
  bool m_AlphaShown = false;
  bool m_SaveHidden = false;
};
