#pragma once
// "Color": a 32-bit colour word 0xAARRGGBB (opaque white by default), written
// and read as a signed integer. Its panel has red, green, blue and alpha
// fields and, drawn beside them, a picker: a saturation-and-value square and
// a hue bar that the mouse drags in. The picker's screen rectangles are taken
// on its first draw and kept from then on.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/params/ParamDef.h"

class C3DUITextField;
class CBox;
class CCamera;
class COrientation;

void RGBToHSV(uint32_t colour, float* hue, float* saturation, float* value);
void HSVToRGB(uint32_t* colour, float hue, float saturation, float value);

struct CScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The picker's geometry in world space, as DrawPanel draws it.
struct CColorPickerShapes {
  struct Quad {
    C3DVector corners[4];
    uint32_t colours[4];
  };
  struct Triangle {
    C3DVector corners[3];
  };
  Quad swatch;
  std::vector<Quad> cells;        // 16 cells of the square, column by column
  std::vector<Quad> segments;     // 32 segments of the hue bar, bottom first
  std::vector<Triangle> markers;  // 4 of the square's marker, then 2 of the hue
  // Corners whose screen positions give the rectangles: top left, then
  // bottom right, of the square and of the hue bar.
  C3DVector squareTopLeft, squareBottomRight, hueTopLeft, hueBottomRight;
};

class CColorParamDef : public CParamDef {
 public:
  CColorParamDef();

  uint32_t GetValueSize() override { return 4; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "RGBEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void DrawPanel(CRenderContext* context, void* value) override;

  // Packs the bytes; true (and stored) when the word changed.
  static bool SetColor(void* value, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  static uint32_t Get(const void* value) { return LoadBlock<uint32_t>(value); }
  static void Set(void* value, uint32_t v) { StoreBlock(value, v); }

  // The picker in the plane of the widget's frame for the current hue,
  // saturation and value.
  CColorPickerShapes BuildPicker(const COrientation& frame, uint32_t colour) const;
  // What DrawPanel does after drawing: unless they are kept, takes the two
  // screen rectangles (projected with the camera into the viewport), then
  // keeps them.
  void PlacePicker(const CColorPickerShapes& shapes, const CCamera* camera, const CBox& viewport);

  float GetHue() const { return m_Hue; }
  float GetSaturation() const { return m_Saturation; }
  float GetValue() const { return m_Value; }
  const CScreenRect& GetHueRect() const { return m_HueRect; }
  const CScreenRect& GetSquareRect() const { return m_SquareRect; }
  int32_t GetDragMode() const { return m_DragMode; }

 protected:
  // The mouse of the input manager; tests replace it.
  virtual void GetMouse(int32_t* x, int32_t* y, bool* leftButtonDown);

 private:
  void WriteFields(uint32_t colour);

  C3DUITextField* m_EditRed = nullptr;
  C3DUITextField* m_EditGreen = nullptr;
  C3DUITextField* m_EditBlue = nullptr;
  C3DUITextField* m_EditAlpha = nullptr;
  float m_Hue = 0.0f;
  float m_Saturation = 0.0f;
  float m_Value = 0.0f;
  bool m_RectsKept = false;
  CScreenRect m_HueRect;
  CScreenRect m_SquareRect;
  int32_t m_DragMode = 0;
};
