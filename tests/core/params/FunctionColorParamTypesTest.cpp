/*
 * Covers the function and colour parameter types, from their text form to what the editor shows.
 * Function values are read as constants and then plotted as lines. Colour values go through text,
 * HSV conversion and an edit panel whose picker has to be built and placed before a drag can
 * start. TestColorDef replaces the mouse, so the tests steer UpdateEditPanel by setting its fields
 * between calls. Values are untyped pointers that the type which made them also releases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/math/Orientation.h"
#include "core/params/ColorParamType.h"
#include "core/params/FunctionParamType.h"
#include "core/params/NumberParamDef.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "core/params/FunctionTypes.h"

namespace {

std::string Write(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 0);
  return out;
}

float Constant(void* value) {
  ParamFunctionValue f = CFunctionNodeParamDef::Get(value);
  EXPECT_EQ(f.m_Kind, 0);
  // NaN equals nothing, so a value without data fails whatever constant the caller expects.
  return f.m_Data != nullptr ? LoadBlock<float>(f.m_Data) : NAN;
}

// The colour type with a mouse the test moves.
class TestColorDef : public CColorParamDef {
 public:
  // Pointer position and button, handed out by GetMouse; a test sets them before the
  // UpdateEditPanel call that should see them.
  int32_t m_X = 0;
  int32_t m_Y = 0;
  bool m_Down = false;

 protected:
  void GetMouse(int32_t* x, int32_t* y, bool* down) override {
    *x = m_X;
    *y = m_Y;
    *down = m_Down;
  }
};

}  // namespace

TEST(FunctionParamType, ConstantsAndTheNullKindReadAsTheBlocksShowThem) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("Function");
  void* value = type->NewParamValue();
  // A new value is the constant 1, and its number is also reachable as a single child of type
  // Number.
  EXPECT_EQ(Constant(value), 1.0f);
  EXPECT_EQ(Write(type, value), "{\r\n\ttype = \"ConstantFunction\"\r\n\tdata = 1.00000000\r\n}");
  EXPECT_EQ(type->GetNumChildren(value), 1u);
  EXPECT_EQ(type->GetChildType(value, 0), manager->Find("Number"));
  EXPECT_EQ(CNumberParamDef::Get(type->GetChildValue(value, 0)), 1.0f);
  EXPECT_STREQ(type->GetChildHelp(value, 0), "constantHelpText");

  struct Case {
    const char* text;
    float constant;
  } cases[] = {
      {"type = \"constantfunction\"\r\ndata = 2.5", 2.5f},
      {"type = \"ConstantFunction\"", 0.0f},  // no data: the number's own default
      {"type = \"NULL\"", 1.0f},
      {"type = \"Sine\"", 1.0f},
      {"type = \"CurveFunction\"\r\ndata = { }", 1.0f},  // the curve type is not registered
      {"", 1.0f},
  };
  // The same value is read again and again, so a NULL, unknown or empty type has to put back the
  // constant 1 and not keep what the previous case left, such as the 0 before "NULL".
  for (const Case& c : cases) {
    type->ReadText(value, c.text);
    EXPECT_EQ(Constant(value), c.constant) << c.text;
  }
  std::string display;
  type->GetDisplayText(value, display);
  // The last case read an empty text, and the display names the kind of function it fell back to,
  // not its number.
  EXPECT_EQ(display, "ConstantFunction");
  EXPECT_EQ(GetFunctionTypeByName("divide2functions"), 5);
  EXPECT_STREQ(GetFunctionTypeName(-1), "NULL");
  type->ReleaseParamValue(&value);
}

TEST(FunctionParamType, PlotScalesToIncludeZeroAndAtLeastTheUnitRange) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("Function");
  struct Case {
    float constant;
    float curveHeight;  // where the curve runs, as a fraction of the height
    float zeroHeight;   // where the zero line runs
  } cases[] = {
      {2.0f, 1.0f, 0.0f},   // scaled to fit: the top edge
      {0.5f, 0.5f, 0.0f},   // shown on 0 to 1: halfway up
      {-0.5f, 0.5f, 1.0f},  // shown on -1 to 0: the zero line at the top
      {0.0f, 0.0f, 0.0f},   // all zero: left as it is
      {-4.0f, 0.0f, 1.0f},
  };
  const C3DVector origin(10, 0, 0);
  const C3DVector x(5, 0, 0);
  const C3DVector y(0, 3, 0);
  // The plotted range is widened to take in zero and to span at least 1. For -0.5 it is -1 to 0,
  // so the curve runs at (-0.5 + 1) / 1 = 0.5 of the height and the zero line at 1. For -4 it is
  // -4 to 0, which puts the curve at the bottom.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constant);
    void* value = type->NewParamValue();
    type->ReadText(value, ("type = \"ConstantFunction\"\r\ndata = " + std::to_string(c.constant)).c_str());
    std::vector<CPlotLine> lines;
    CFunctionNodeParamDef::BuildPlot(value, origin, x, y, lines);
    // 32 curve pieces come first, then the zero line across the full width, then the vertical
    // axis. The count must hold before the fixed indices below are used.
    ASSERT_EQ(lines.size(), 34u);
    for (size_t i = 0; i < 32; ++i) {
      EXPECT_EQ(lines[i].m_Colour, 0x000000FFu);
      EXPECT_FLOAT_EQ(lines[i].m_From.y, 3.0f * c.curveHeight);
      EXPECT_FLOAT_EQ(lines[i].m_To.x - lines[i].m_From.x, 5.0f / 32.0f);
    }
    EXPECT_FLOAT_EQ(lines[0].m_From.x, 10.0f);
    EXPECT_FLOAT_EQ(lines[31].m_To.x, 15.0f);
    EXPECT_FLOAT_EQ(lines[32].m_From.y, 3.0f * c.zeroHeight);
    EXPECT_FLOAT_EQ(lines[32].m_To.x - lines[32].m_From.x, 5.0f);
    EXPECT_EQ(lines[32].m_Colour, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(lines[33].m_To.y - lines[33].m_From.y, 3.0f);
    type->ReleaseParamValue(&value);
  }
}

TEST(ColorParamType, TextDisplayAndTheConversions) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("Color");
  void* value = type->NewParamValue();
  EXPECT_EQ(CColorParamDef::Get(value), 0xFFFFFFFFu);
  // The text is a signed 32-bit decimal, so opaque white is -1.
  EXPECT_EQ(Write(type, value), "-1");
  type->ReadText(value, "-1");
  EXPECT_EQ(CColorParamDef::Get(value), 0xFFFFFFFFu);
  type->ReadText(value, "2164195328");  // beyond the signed range: limited
  EXPECT_EQ(CColorParamDef::Get(value), 0x7FFFFFFFu);
  // This colour is 2164195328 when read as unsigned, the very number that was limited above; as
  // text it has to be the negative -2130771968.
  CColorParamDef::Set(value, 0x80FF0000);
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "#FF0000 a=128");
  EXPECT_EQ(Write(type, value), "-2130771968");
  type->ReleaseParamValue(&value);

  struct Hsv {
    uint32_t colour;
    float hue, saturation, value;
  } toHsv[] = {
      {0xFF000000, 0, 0, 0},   {0xFFFFFFFF, 0, 0, 1},   {0xFF808080, 0, 0, 128.0f / 255},
      {0xFFFF0000, 0, 1, 1},   {0xFF00FF00, 120, 1, 1}, {0xFF0000FF, 240, 1, 1},
      {0xFFFF00FF, 300, 1, 1}, {0x00FFFF00, 60, 1, 1},
  };
  for (const Hsv& c : toHsv) {
    // The -1 values show that all three outputs are written, even for black and grey, where hue
    // has no meaning and is set to 0.
    float h = -1, s = -1, v = -1;
    // Alpha plays no part: 0x00FFFF00 still gives yellow's hue of 60.
    RGBToHSV(c.colour, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, c.hue) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(s, c.saturation) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(v, c.value) << std::hex << c.colour;
  }
  struct Rgb {
    float hue, saturation, value;
    uint32_t colour;
  } toRgb[] = {
      {120, 1, 1, 0xFF00FF00},    {0, 1, 1, 0xFFFF0000},     {360, 1, 1, 0xFFFF0000},
      {240, 1, 0.5f, 0xFF00007F}, {30, 0, 0.5f, 0xFF7F7F7F}, {180, 0.5f, 1, 0xFF7FFFFF},
  };
  // The result is opaque, a hue of 360 wraps round to red, and channels are cut off, not rounded:
  // 0.5 * 255 = 127.5 becomes 0x7F.
  for (const Rgb& c : toRgb) {
    uint32_t colour = 0;
    HSVToRGB(&colour, c.hue, c.saturation, c.value);
    EXPECT_EQ(colour, c.colour) << c.hue << " " << c.saturation << " " << c.value;
  }
}

TEST(ColorParamType, FieldsTakeBytesAndDraggingMakesTheColourOpaque) {
  ScopedParamManager manager;
  TestColorDef type;
  C3DUIContainer widget("RGBEdit");
  C3DUITextField* fields[4];
  const char* names[4] = {"EditX", "EditY", "EditZ", "EditW"};
  for (int i = 0; i < 4; ++i) {
    // The widget owns the fields; the plain pointers kept here are good as long as it lives.
    fields[i] = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>(names[i])));
  }
  type.SetEditWidget(&widget);
  void* value = type.NewParamValue();
  // Alpha 0x40 = 64, red 0, green 255, blue 0. The fields show red, green, blue and alpha in that
  // order.
  CColorParamDef::Set(value, 0x4000FF00);
  type.BuildEditPanel(value);
  EXPECT_STREQ(fields[0]->GetLine(0), "0");
  EXPECT_STREQ(fields[1]->GetLine(0), "255");
  EXPECT_STREQ(fields[3]->GetLine(0), "64");
  EXPECT_FLOAT_EQ(type.GetHue(), 120.0f);

  // The fields still match the value, so there is no change to report.
  EXPECT_FALSE(type.UpdateEditPanel(value, 0.0f));

  // Before the first draw there is nowhere to drag: the button held reads
  // the fields as usual.
  type.m_Down = true;
  EXPECT_FALSE(type.UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(type.GetDragMode(), 0);

  // Place the picker: the widget at the origin, seen from in front.
  COrientation frame;
  CColorPickerShapes shapes = type.BuildPicker(frame, CColorParamDef::Get(value));
  ASSERT_EQ(shapes.cells.size(), 16u);
  ASSERT_EQ(shapes.segments.size(), 32u);
  ASSERT_EQ(shapes.markers.size(), 6u);
  CCamera camera;
  // Row 0 is the view direction and row 1 points left, so +x runs to the right on screen. Row 2 =
  // row 0 cross row 1 keeps the frame right-handed.
  camera.m_Orientation.rows[0].Set(0, 0, -1);  // looking down onto the picker's plane
  camera.m_Orientation.rows[1].Set(-1, 0, 0);
  camera.m_Orientation.rows[2].Set(0, 1, 0);
  camera.m_Orientation.position.Set(8, 1, 40);
  CBox viewport(C3DVector(0, 0, 0), C3DVector(800, 600, 1));
  type.PlacePicker(shapes, &camera, viewport);
  CScreenRect square = type.GetSquareRect();
  CScreenRect hue = type.GetHueRect();
  ASSERT_LT(square.left, square.right);
  ASSERT_LT(square.top, square.bottom);
  ASSERT_LT(hue.left, hue.right);
  // The extra 1 lets the two rectangles touch.
  ASSERT_LT(hue.right, square.left + 1);  // the hue bar lies left of the square

  // Moving into the square with the button still held starts a drag there.
  type.m_X = square.right - 1;
  type.m_Y = square.top;
  EXPECT_TRUE(type.UpdateEditPanel(value, 0.0f));
  // Mode 2 is a drag in the square, 1 a drag on the hue bar, 0 none.
  EXPECT_EQ(type.GetDragMode(), 2);
  // The value started with alpha 64; dragging sets it to 255 and writes the fields again.
  EXPECT_EQ(CColorParamDef::Get(value) >> 24, 0xFFu);
  EXPECT_GT(type.GetSaturation(), 0.9f);
  EXPECT_GT(type.GetValue(), 0.9f);
  EXPECT_STREQ(fields[3]->GetLine(0), "255");

  // The drag stays in its mode until the button is let go.
  type.m_X = hue.left;
  type.m_Y = hue.bottom - 1;
  EXPECT_TRUE(type.UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(type.GetDragMode(), 2);
  // Letting go takes an update of its own to clear the mode. Pressing again, with the pointer now
  // over the bar, then picks the hue.
  type.m_Down = false;
  type.UpdateEditPanel(value, 0.0f);
  EXPECT_EQ(type.GetDragMode(), 0);
  type.m_Down = true;
  EXPECT_TRUE(type.UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(type.GetDragMode(), 1);
  // Hue is 0 at the bottom of the bar, so one pixel above its edge it may be two pixels' worth of
  // the 360 degrees at most, plus a little rounding.
  EXPECT_LT(type.GetHue(), 360.0f * 2 / (hue.bottom - hue.top + 1) + 0.01f);

  // The rectangles stay where the first placement put them.
  camera.m_Orientation.position.Set(100, 100, 40);
  type.PlacePicker(shapes, &camera, viewport);
  EXPECT_EQ(type.GetSquareRect().left, square.left);
  EXPECT_EQ(type.GetHueRect().bottom, hue.bottom);
  // The type was declared before the widget and outlives it, so it must let go of the pointer
  // first.
  type.SetEditWidget(nullptr);
  type.ReleaseParamValue(&value);
}

TEST(ColorParamType, HueMarkerStandsAtItsShareOfTheBar) {
  TestColorDef type;
  struct Case {
    uint32_t colour;
    float share;
  } cases[] = {{0xFFFF0000, 0.0f}, {0xFF00FFFF, 0.5f}, {0xFF0000FF, 240.0f / 360.0f}};
  for (const Case& c : cases) {
    // This widget has no text fields, so building the panel has to work without them.
    C3DUIContainer widget("RGBEdit");
    type.SetEditWidget(&widget);
    void* value = type.NewParamValue();
    CColorParamDef::Set(value, c.colour);
    type.BuildEditPanel(value);
    CColorPickerShapes shapes = type.BuildPicker(COrientation(), c.colour);
    // The bar starts 1.8 below the widget's centre line and is 6.4 high.
    EXPECT_NEAR(shapes.markers[4].corners[0].y, -1.8f + 6.4f * c.share, 1e-4f) << std::hex << c.colour;
    // The bar itself doesn't move with the colour; its first segment starts at the same height in
    // all three cases.
    EXPECT_NEAR(shapes.segments[0].corners[0].y, -1.8f, 1e-5f);
    // The widget ends with this pass while the type goes on to the next, so the pointer is cleared
    // here.
    type.SetEditWidget(nullptr);
    type.ReleaseParamValue(&value);
  }
}
