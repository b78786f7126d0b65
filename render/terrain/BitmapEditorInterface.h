#pragma once
// What the terrain's bitmap layers ask of the bitmap editor that holds them
// (the editor lives above the terrain): when a layer becomes current it fills
// the editor's palette, chooses the alpha and save controls and may set the
// paint colour. The editor implements this interface.

#include <string>

// A named colour offered by a layer; channels 0..1.
struct CPaletteEntry {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  std::string name = "None";
};

class CBitmapEditorInterface {
 public:
  virtual ~CBitmapEditorInterface() = default;
  // Empties the palette; hide also hides its control.
  virtual void ClearPalette(bool hide) = 0;
  virtual void AddPaletteEntry(const CPaletteEntry& entry) = 0;
  virtual void ShowAlphaControls(bool show) = 0;
  // Mode 1 hides the editor's single-layer save.
  virtual void SetSaveHidden(int mode) = 0;
  // Red, green, blue, alpha, 0..1; snapped to the palette when it has entries.
  virtual void SetPaintColor(const float colour[4]) = 0;
};
