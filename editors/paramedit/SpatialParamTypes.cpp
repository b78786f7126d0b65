#include "editors/paramedit/SpatialParamTypes.h"

#include <cstdarg>
#include <cstdio>

#include "core/params/ParamManager.h"
#include "core/params/ParamPanels.h"
#include "editors/paramedit/SpatialEdit.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"

static_assert(sizeof(C3DVector) == 12 && sizeof(C4DVector) == 16);
static_assert(sizeof(COrientation) == 48 && sizeof(CBox) == 24);

namespace {

// Room for twelve "%.6f" numbers of the largest float.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  out += text;
}

double D(float v) {
  return static_cast<double>(v);
}

// The value readers' token rhythm: Skip passes over tokens whatever they are,
// Number converts the next one (an empty token at the end converts to 0.0).
class SpatialTextReader {
 public:
  explicit SpatialTextReader(const char* text)
      : m_Tokenizer(text != nullptr ? text : "", "(,)", kTextCommentMarker, kTextMaxTokenLength) {}
  SpatialTextReader& Skip(int n) {
    for (int i = 0; i < n; ++i) m_Tokenizer.NextToken();
    return *this;
  }
  float Number() { return TextToFloat(m_Tokenizer.NextToken()); }

 private:
  CTokenizer m_Tokenizer;
};

bool EditorIsOpen() {
  CParamManager* manager = GetParamManager();
  return manager != nullptr && manager->IsEditorOpen();
}

C3DUIElement* FindControl(C3DUIContainer* widget, const char* name) {
  return widget != nullptr ? widget->FindChild(name) : nullptr;
}

// A numbers-only field showing the component with two decimals.
C3DUITextField* BindField(C3DUIContainer* widget, const char* name, float component) {
  C3DUITextField* field = FindPanelField(widget, name);
  if (field == nullptr) return nullptr;
  field->SetNumbersOnly(true);
  std::string text;
  AppendFormat(text, "%.2f", D(component));
  SetPanelFieldText(field, text.c_str());
  return field;
}

C3DUIElement* BindButton(C3DUIContainer* widget, const char* name) {
  C3DUIElement* button = FindControl(widget, name);
  if (button != nullptr) button->SetState(C3DUIElement::kStateNormal);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// "3DVector"

C3DVectorParamDef::C3DVectorParamDef() : CParamDef(kParamType3DVector, "3DVector") {}

void C3DVectorParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  Set(value, EditorIsOpen() ? GetEditFocusPoint() : C3DVector());
}

void C3DVectorParamDef::WriteText(void* value, std::string& out, int) {
  C3DVector v = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f)", D(v.x), D(v.y), D(v.z));
}

void C3DVectorParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  C3DVector v;
  v.x = in.Skip(1).Number();
  v.y = in.Skip(1).Number();
  v.z = in.Skip(1).Number();
  Set(value, v);
}

void C3DVectorParamDef::GetDisplayText(void* value, std::string& out) {
  WriteText(value, out, 0);
}

void C3DVectorParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  C3DVector v = value != nullptr ? Get(value) : C3DVector();
  m_EditX = BindField(widget, "EditX", v.x);
  m_EditY = BindField(widget, "EditY", v.y);
  m_EditZ = BindField(widget, "EditZ", v.z);
  m_Pick = BindButton(widget, "Pick");
  m_Move = BindButton(widget, "Move");
  m_Focus = BindButton(widget, "Focus");
  m_ActiveAxis = -1;
}

// ---------------------------------------------------------------------------
// "4DVector"

C4DVectorParamDef::C4DVectorParamDef() : CParamDef(kParamType4DVector, "4DVector") {}

void C4DVectorParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, C4DVector());
}

void C4DVectorParamDef::WriteText(void* value, std::string& out, int) {
  C4DVector v = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f,%.2f)", D(v.x), D(v.y), D(v.z), D(v.w));
}

void C4DVectorParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  C4DVector v;
  v.x = in.Skip(1).Number();
  v.y = in.Skip(1).Number();
  v.z = in.Skip(1).Number();
  v.w = in.Skip(1).Number();
  Set(value, v);
}

void C4DVectorParamDef::GetDisplayText(void* value, std::string& out) {
  WriteText(value, out, 0);
}

void C4DVectorParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  C4DVector v = value != nullptr ? Get(value) : C4DVector();
  m_EditX = BindField(widget, "EditX", v.x);
  m_EditY = BindField(widget, "EditY", v.y);
  m_EditZ = BindField(widget, "EditZ", v.z);
  m_EditW = BindField(widget, "EditW", v.w);
}

bool C4DVectorParamDef::UpdateEditPanel(void* value, float) {
  C3DUITextField* fields[4] = {m_EditX, m_EditY, m_EditZ, m_EditW};
  bool selected = false;
  for (C3DUITextField* field : fields) {
    if (field == nullptr) return false;  // a panel without the four fields is not supported
    field->SetEditable(true);
    selected = selected || field->IsSelected();
  }
  if (!selected || value == nullptr) return false;
  Set(value, C4DVector(TextToFloat(m_EditX->GetLine(0)), TextToFloat(m_EditY->GetLine(0)),
                       TextToFloat(m_EditZ->GetLine(0)), TextToFloat(m_EditW->GetLine(0))));
  return true;
}

// ---------------------------------------------------------------------------
// "Orientation"

COrientationParamDef::COrientationParamDef() : CParamDef(kParamTypeOrientation, "Orientation") {}

void COrientationParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  Set(value, EditorIsOpen() ? GetSpatialEditFocus() : COrientation());
}

void COrientationParamDef::WriteText(void* value, std::string& out, int) {
  COrientation o = Get(value);
  const C3DVector* r = o.rows;
  AppendFormat(out, "(%.6f,%.6f,%.6f), (%.6f,%.6f,%.6f), (%.6f,%.6f,%.6f), (%.2f,%.2f,%.2f)", D(r[0].x),
               D(r[0].y), D(r[0].z), D(r[1].x), D(r[1].y), D(r[1].z), D(r[2].x), D(r[2].y), D(r[2].z),
               D(o.position.x), D(o.position.y), D(o.position.z));
}

void COrientationParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  COrientation o;
  for (int row = 0; row < 3; ++row) {
    o.rows[row].x = in.Skip(row == 0 ? 1 : 3).Number();
    o.rows[row].y = in.Skip(1).Number();
    o.rows[row].z = in.Skip(1).Number();
  }
  o.position.x = in.Skip(3).Number();
  o.position.y = in.Skip(1).Number();
  o.position.z = in.Skip(1).Number();
  Set(value, o);
}

void COrientationParamDef::GetDisplayText(void* value, std::string& out) {
  COrientation o = Get(value);
  AppendFormat(out, "P(%.2f,%.2f,%.2f), F(%.2f,%.2f,%.2f)", D(o.position.x), D(o.position.y), D(o.position.z),
               D(o.rows[0].x), D(o.rows[0].y), D(o.rows[0].z));
}

void COrientationParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  COrientation o = value != nullptr ? Get(value) : COrientation();
  m_EditX = BindField(widget, "EditX", o.position.x);
  m_EditY = BindField(widget, "EditY", o.position.y);
  m_EditZ = BindField(widget, "EditZ", o.position.z);
  m_Pick = BindButton(widget, "Pick");
  m_Move = BindButton(widget, "Move");
  m_Focus = BindButton(widget, "Focus");
  m_Rotate = BindButton(widget, "Rotate");
  m_ActiveAxis = -1;
}

// ---------------------------------------------------------------------------
// "Box"

CBoxParamDef::CBoxParamDef() : CParamDef(kParamTypeBox, "Box") {}

void CBoxParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  CBox box;
  if (EditorIsOpen()) {
    box.SetFromCenterRadius(GetEditFocusPoint(), 1.0f);
  } else {
    box.SetFromCenterRadius(C3DVector(), 0.5f);
  }
  Set(value, box);
}

void CBoxParamDef::WriteText(void* value, std::string& out, int) {
  CBox b = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f), (%.2f,%.2f,%.2f)", D(b.min.x), D(b.min.y), D(b.min.z), D(b.max.x),
               D(b.max.y), D(b.max.z));
}

void CBoxParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  CBox b;
  b.min.x = in.Skip(1).Number();
  b.min.y = in.Skip(1).Number();
  b.min.z = in.Skip(1).Number();
  b.max.x = in.Skip(3).Number();
  b.max.y = in.Skip(1).Number();
  b.max.z = in.Skip(1).Number();
  Set(value, b);
}

void CBoxParamDef::GetDisplayText(void* value, std::string& out) {
  CBox b = Get(value);
  C3DVector centre = (b.min + b.max) * 0.5f;
  C3DVector size = b.max - b.min;
  AppendFormat(out, "(%.2f,%.2f,%.2f), Dims(%.2f,%.2f,%.2f)", D(centre.x), D(centre.y), D(centre.z),
               D(size.x), D(size.y), D(size.z));
}

void CBoxParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  CBox b = value != nullptr ? Get(value) : CBox();
  C3DVector centre = (b.min + b.max) * 0.5f;
  C3DVector size = b.max - b.min;
  m_EditX = BindField(widget, "EditX", centre.x);
  m_EditY = BindField(widget, "EditY", centre.y);
  m_EditZ = BindField(widget, "EditZ", centre.z);
  m_EditDX = BindField(widget, "EditDX", size.x);
  m_EditDY = BindField(widget, "EditDY", size.y);
  m_EditDZ = BindField(widget, "EditDZ", size.z);
  m_Pick = BindButton(widget, "Pick");
  m_Move = BindButton(widget, "Move");
  m_Focus = BindButton(widget, "Focus");
  m_Scale = BindButton(widget, "Scale");
  m_ActiveAxis = -1;
}
