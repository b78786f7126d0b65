/*
 * Edits a packed colour through number fields and a mouse-driven picker, and converts it to and
 * from text. The hue, saturation and value members are the picker's working state: BuildEditPanel
 * derives them from the stored word, a drag changes them directly, and an edit in the fields
 * derives them again. DrawPanel builds the shapes from them and, on its first run, records the
 * screen rectangles that UpdateEditPanel tests the mouse against. Until then those rectangles are
 * empty and no drag can start.
 */
#include "core/params/ColorParamType.h"

#include <cmath>
#include <cstdio>

#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/math/Orientation.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"
#include "core/ui3d/EditWidgetFrame.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Maps 0..1 to 0..255 by cutting, not rounding: 0.5 gives 127.5 and so 127. The negated test also
// sends NaN to 0 before the cast.
uint8_t ChannelByte(float unit) {
  float scaled = unit * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

float Clamp(float v, float lo, float hi) {
  // Written as a negated test so that NaN becomes lo.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// Cut towards zero, held inside the integer range.
int32_t ToPixel(float v) {
  // Casting a float outside the integer range is undefined, so the limits are tested first.
  // 2147483520 is the largest float below 2^31; NaN fails the first test and gives INT32_MIN.
  if (!(v > -2147483520.0f)) return INT32_MIN;
  if (v > 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A vector too short to normalise is replaced by the x axis, which avoids a division by zero.
C3DVector UnitOr(const C3DVector& v) {
  float length = v.Length();
  if (length < 0.000001f) return C3DVector(1.0f, 0.0f, 0.0f);
  return v * (1.0f / length);
}

// Inside as the system's rectangle test has it: the right and bottom edges
// lie outside, so an empty rectangle holds no point.
bool Contains(const CScreenRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CScreenRect ProjectRect(const CCamera& camera, const CBox& viewport, const C3DVector& topLeft,
                        const C3DVector& bottomRight) {
  // The corners are not reordered: if the second lands left of or above the first, Contains finds
  // no point in the rectangle.
  C4DVector a = camera.ProjectToRect(topLeft, viewport);
  C4DVector b = camera.ProjectToRect(bottomRight, viewport);
  return CScreenRect{ToPixel(a.x), ToPixel(a.y), ToPixel(b.x), ToPixel(b.y)};
}

void AppendInt(std::string& out, int32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(v));
  out += text;
}

}  // namespace

// Gives the hue in degrees from 0 up to 360, and saturation and value in 0..1. Alpha is ignored,
// and a null output is skipped.
void RGBToHSV(uint32_t colour, float* hue, float* saturation, float* value) {
  float r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>(colour & 0xFF) / 255.0f;
  float max = std::fmax(r, std::fmax(g, b));
  float min = std::fmin(r, std::fmin(g, b));
  float delta = max - min;
  float h = 0.0f;
  float s = 0.0f;
  // A grey has no hue: without this its hue would be 0 / 0.
  if (max != 0.0f && delta != 0.0f) {
    s = delta / max;
    if (r == max) {
      h = (g - b) / delta;
    } else if (g == max) {
      h = 2.0f + (b - r) / delta;
    } else {
      h = 4.0f + (r - g) / delta;
    }
    h *= 60.0f;
    // When red is the largest and blue exceeds green, the hue comes out negative: magenta gives
    // -60, which becomes 300.
    if (h < 0.0f) h += 360.0f;
  }
  if (hue != nullptr) *hue = h;
  if (saturation != nullptr) *saturation = s;
  if (value != nullptr) *value = max;
}

// The result is fully opaque. Hue 90 with full saturation and value gives h = 1.5, so sector 1
// with f = 0.5 and q = 0.5: red 127, green 255, blue 0.
void HSVToRGB(uint32_t* colour, float hue, float saturation, float value) {
  if (colour == nullptr) return;
  float r = value;
  float g = value;
  float b = value;
  if (saturation != 0.0f) {
    // Hue 360 is hue 0 (red): the top of the hue bar must not turn magenta.
    float h = std::fmod(hue / 60.0f, 6.0f);
    // fmod keeps the sign of its argument, so a negative hue is brought up by one full turn.
    if (h < 0.0f) h += 6.0f;
    float i = std::floor(h);
    float f = h - i;
    float p = value * (1.0f - saturation);
    float q = value * (1.0f - saturation * f);
    float t = value * (1.0f - saturation * (1.0f - f));
    // A NaN hue fails the range test and takes sector 5, so it never reaches the cast.
    int sector = (i >= 0.0f && i <= 5.0f) ? static_cast<int>(i) : 5;
    switch (sector) {
      case 0:
        r = value, g = t, b = p;
        break;
      case 1:
        r = q, g = value, b = p;
        break;
      case 2:
        r = p, g = value, b = t;
        break;
      case 3:
        r = p, g = q, b = value;
        break;
      case 4:
        r = t, g = p, b = value;
        break;
      default:
        r = value, g = p, b = q;
        break;
    }
  }
  *colour = 0xFF000000u | static_cast<uint32_t>(ChannelByte(r)) << 16 |
            static_cast<uint32_t>(ChannelByte(g)) << 8 | static_cast<uint32_t>(ChannelByte(b));
}

CColorParamDef::CColorParamDef() : CParamDef(kParamTypeColor, "Color") {}

bool CColorParamDef::SetColor(void* value, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (value == nullptr) return false;
  uint32_t word = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                  static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
  if (word == Get(value)) return false;
  Set(value, word);
  return true;
}

void CColorParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, 0xFFFFFFFF);
}

void CColorParamDef::WriteText(void* value, std::string& out, int) {
  // The word is written as signed, so opaque white appears as -1.
  AppendInt(out, static_cast<int32_t>(Get(value)));
}

void CColorParamDef::ReadText(void* value, const char* text) {
  if (value != nullptr) Set(value, static_cast<uint32_t>(TextToInt(text)));
}

void CColorParamDef::GetDisplayText(void* value, std::string& out) {
  uint32_t word = Get(value);
  char text[32];
  // Alpha is shown apart from the colour: 0x80FF0000 reads "#FF0000 a=128".
  std::snprintf(text, sizeof(text), "#%06X a=%03i", static_cast<unsigned>(word & 0xFFFFFF),
                static_cast<int>(word >> 24));
  out += text;
}

void CColorParamDef::WriteFields(uint32_t colour) {
  const int32_t channels[4] = {static_cast<int32_t>((colour >> 16) & 0xFF),
                               static_cast<int32_t>((colour >> 8) & 0xFF),
                               static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>(colour >> 24)};
  C3DUITextField* fields[4] = {m_EditRed, m_EditGreen, m_EditBlue, m_EditAlpha};
  for (int i = 0; i < 4; ++i) {
    std::string text;
    AppendInt(text, channels[i]);
    SetPanelFieldText(fields[i], text.c_str());
  }
}

void CColorParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_EditRed = FindPanelField(widget, "EditX");
  m_EditGreen = FindPanelField(widget, "EditY");
  m_EditBlue = FindPanelField(widget, "EditZ");
  m_EditAlpha = FindPanelField(widget, "EditW");
  for (C3DUITextField* field : {m_EditRed, m_EditGreen, m_EditBlue, m_EditAlpha}) {
    if (field != nullptr) field->SetNumbersOnly(true);
  }
  uint32_t colour = value != nullptr ? Get(value) : 0xFFFFFFFF;
  RGBToHSV(colour, &m_Hue, &m_Saturation, &m_Value);
  WriteFields(colour);
}

void CColorParamDef::GetMouse(int32_t* x, int32_t* y, bool* leftButtonDown) {
  ReadParamMouse(x, y, leftButtonDown);
}

// The mouse takes precedence: the number fields are read only when no drag is active. A drag
// returns true on every call, even when the colour stays the same.
bool CColorParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr) return false;
  int32_t x = 0;
  int32_t y = 0;
  bool down = false;
  GetMouse(&x, &y, &down);
  if (!down) {
    m_DragMode = 0;
  } else if (m_DragMode == 0) {
    // Mode 2 drags in the square and mode 1 in the hue bar. The mode is chosen once and held until
    // the button is released, so the mouse may leave the rectangle; the clamps below then hold the
    // result at the edge.
    if (Contains(m_SquareRect, x, y)) {
      m_DragMode = 2;
    } else if (Contains(m_HueRect, x, y)) {
      m_DragMode = 1;
    }
  }

  if (m_DragMode != 0) {
    if (m_DragMode == 1) {
      const CScreenRect& r = m_HueRect;
      // Adding 1 keeps the divisor from being zero when top equals bottom, and the 64-bit step
      // keeps the subtraction from overflowing. With top 100 and bottom 199 the height is 100, so
      // y = 150 gives hue 180.
      float height = static_cast<float>(static_cast<int64_t>(r.bottom) - r.top + 1);
      m_Hue =
          Clamp(360.0f - 360.0f * static_cast<float>(static_cast<int64_t>(y) - r.top) / height, 0.0f, 360.0f);
    } else {
      const CScreenRect& r = m_SquareRect;
      float height = static_cast<float>(static_cast<int64_t>(r.bottom) - r.top + 1);
      float width = static_cast<float>(static_cast<int64_t>(r.right) - r.left + 1);
      m_Value = Clamp(1.0f - static_cast<float>(static_cast<int64_t>(y) - r.top) / height, 0.0f, 1.0f);
      m_Saturation = Clamp(static_cast<float>(static_cast<int64_t>(x) - r.left) / width, 0.0f, 1.0f);
    }
    uint32_t colour = 0;
    // The members are not derived back from the word, so a drag through grey or black, which carry
    // no hue, keeps the hue chosen before.
    HSVToRGB(&colour, m_Hue, m_Saturation, m_Value);
    SetColor(value, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 0xFF);
    // The fields must follow the drag: once the button is up they are read again, and old text
    // would overwrite the new colour.
    WriteFields(Get(value));
    return true;
  }

  if (m_EditRed == nullptr || m_EditGreen == nullptr || m_EditBlue == nullptr || m_EditAlpha == nullptr)
    return false;
  // Each field is taken as a byte: 300 keeps its low eight bits, 44.
  auto byte = [](C3DUITextField* field) { return static_cast<uint8_t>(TextToInt(field->GetLine(0)) & 0xFF); };
  // Unchanged fields leave here, before the members are derived again; this preserves the hue of a
  // grey after a drag.
  if (!SetColor(value, byte(m_EditRed), byte(m_EditGreen), byte(m_EditBlue), byte(m_EditAlpha))) return false;
  RGBToHSV(Get(value), &m_Hue, &m_Saturation, &m_Value);
  return true;
}

// Rows 0 and 1 of the frame, made unit length, are the picker's right and up directions. Row 2 is
// used at its own length, both to move the picker off the frame's origin and to lift markers.
CColorPickerShapes CColorParamDef::BuildPicker(const COrientation& frame, uint32_t colour) const {
  CColorPickerShapes shapes;
  C3DVector a = UnitOr(frame.rows[0]);
  C3DVector b = UnitOr(frame.rows[1]);
  C3DVector n = frame.rows[2];
  C3DVector c = frame.position + n;

  C3DVector p0 = c + a * 0.6f - b * 1.75f;
  shapes.swatch = {{p0, p0 + a * 5.5f, p0 + a * 5.5f + b * 1.4f, p0 + b * 1.4f},
                   {colour, colour, colour, colour}};

  C3DVector s0 = c + a * 9.5f - b * 1.8f;
  // Columns step along saturation and rows along value. Four steps of 1.125 and 1.6 make the
  // square 4.5 wide and 6.4 high, sizes the marker and the corners below repeat.
  auto squareCorner = [&](int column, int row) {
    return s0 + a * (1.125f * static_cast<float>(column)) + b * (1.6f * static_cast<float>(row));
  };
  auto squareColour = [&](int column, int row) {
    uint32_t word = 0;
    HSVToRGB(&word, m_Hue, static_cast<float>(column) / 4.0f, static_cast<float>(row) / 4.0f);
    return word;
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      shapes.cells.push_back(
          {{squareCorner(i, j), squareCorner(i + 1, j), squareCorner(i + 1, j + 1), squareCorner(i, j + 1)},
           {squareColour(i, j), squareColour(i + 1, j), squareColour(i + 1, j + 1), squareColour(i, j + 1)}});
    }
  }
  // Saturation 0.5 and value 0.5 put the marker 2.25 across and 3.2 up. The small step along n
  // lifts it out of the plane of the cells.
  C3DVector m = s0 + a * (4.5f * m_Saturation) + b * (6.4f * m_Value) + n * 0.01f;
  const C3DVector directions[4] = {-a, a, -b, b};
  // Four thin triangles form a cross, each with its point at m and its base 0.3 away.
  for (int k = 0; k < 4; ++k) {
    C3DVector e = k < 2 ? b : a;
    C3DVector tip = m + directions[k] * 0.3f;
    shapes.markers.push_back({{m, tip + e * 0.1f, tip - e * 0.1f}});
  }
  shapes.squareTopLeft = s0 + b * 6.4f;
  shapes.squareBottomRight = s0 + a * 4.5f;

  C3DVector h0 = c + a * 7.05f - b * 1.8f;
  // The 32 segments of height 0.2 fill the same 6.4 as the square.
  for (int k = 0; k < 32; ++k) {
    uint32_t lower = 0;
    uint32_t upper = 0;
    HSVToRGB(&lower, 11.0f * static_cast<float>(k), 1.0f, 1.0f);
    HSVToRGB(&upper, 11.0f * static_cast<float>(k + 1), 1.0f, 1.0f);
    C3DVector bottom = h0 + b * (0.2f * static_cast<float>(k));
    C3DVector top = h0 + b * (0.2f * static_cast<float>(k + 1));
    shapes.segments.push_back(
        {{bottom, bottom + a * 1.45f, top + a * 1.45f, top}, {lower, lower, upper, upper}});
  }
  // Hue 180 puts the pointers at 3.2, half way up. They point inwards from the two sides of the
  // bar, each with its base on the bar's edge.
  C3DVector h = h0 + b * (6.4f * (m_Hue / 360.0f));
  C3DVector left = h + a * 0.3f + n * 0.01f;
  shapes.markers.push_back({{left, left - a * 0.3f + b * 0.2f, left - a * 0.3f - b * 0.2f}});
  C3DVector right = h + a * 1.15f;
  shapes.markers.push_back({{right, right + a * 0.3f + b * 0.2f, right + a * 0.3f - b * 0.2f}});
  shapes.hueTopLeft = h0 + b * 6.4f;
  shapes.hueBottomRight = h0 + a * 1.45f;
  return shapes;
}

void CColorParamDef::PlacePicker(const CColorPickerShapes& shapes, const CCamera* camera,
                                 const CBox& viewport) {
  if (m_RectsKept) return;
  if (camera != nullptr) {
    m_SquareRect = ProjectRect(*camera, viewport, shapes.squareTopLeft, shapes.squareBottomRight);
    m_HueRect = ProjectRect(*camera, viewport, shapes.hueTopLeft, shapes.hueBottomRight);
  }
  m_RectsKept = true;
}

// Needs BuildEditPanel to have run first, since the square and the markers come from the members
// and only the swatch from the value.
void CColorParamDef::DrawPanel(CRenderContext* context, void* value) {
  if (context == nullptr || value == nullptr) return;
  CColorPickerShapes shapes = BuildPicker(GetEditWidgetWorldFrame(GetEditWidget()), Get(value));
  ParamDrawTexturedQuad(context, shapes.swatch.corners, shapes.swatch.colours[0]);
  for (const CColorPickerShapes::Quad& cell : shapes.cells) ParamDrawQuadUV(context, cell.corners, cell.colours);
  // Relies on the order in which BuildPicker adds markers: the first four belong to the square and
  // are drawn after its cells, the others after the hue bar they point at.
  for (size_t i = 0; i < 4 && i < shapes.markers.size(); ++i) {
    ParamDrawScreenPrimitive(context, shapes.markers[i].corners, kWhite);
  }
  for (const CColorPickerShapes::Quad& segment : shapes.segments) {
    ParamDrawQuadUV(context, segment.corners, segment.colours);
  }
  for (size_t i = 4; i < shapes.markers.size(); ++i)
    ParamDrawScreenPrimitive(context, shapes.markers[i].corners, kWhite);
  CBox viewport;
  const CCamera* camera = GetParamDrawCamera(context, &viewport);
  PlacePicker(shapes, camera, viewport);
}
