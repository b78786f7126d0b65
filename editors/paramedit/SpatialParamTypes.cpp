/*
 * Gives a new 3D vector, orientation or box its starting value and connects edit panels to the
 * values behind them. Each InitValue takes the edit focus while the editor is open and otherwise
 * leaves the default to its base class. Each BuildEditPanel looks its controls up by name in the
 * edit widget and keeps the pointers, which are null for a missing control. The 4D vector's
 * UpdateEditPanel reads those kept fields back into the value, so BuildEditPanel has to run before
 * it has any effect.
 */
#include "editors/paramedit/SpatialParamTypes.h"

#include <cstdio>

#include "core/params/ParamManager.h"
#include "core/params/ParamPanels.h"
#include "editors/paramedit/SpatialEdit.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"

namespace {

// Having no param manager counts as a closed editor.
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
  char text[64];
  // The largest float prints as 39 digits before the point, so with sign, point and decimals it
  // still fits the 64 characters.
  std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(component));
  SetPanelFieldText(field, text);
  return field;
}

C3DUIElement* BindButton(C3DUIContainer* widget, const char* name) {
  C3DUIElement* button = FindControl(widget, name);
  // Rebuilding the panel resets the button, so a mode left on for an earlier value does not carry
  // over to this one.
  if (button != nullptr) button->SetState(C3DUIElement::kStateNormal);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// "3DVector"

C3DVectorParamDef::C3DVectorParamDef() = default;

void C3DVectorParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  if (!EditorIsOpen()) return C3DVectorValueDef::InitValue(value);
  Set(value, GetEditFocusPoint());
}

void C3DVectorParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  // Without a value the panel still gets built, showing a default-constructed vector.
  C3DVector v = value != nullptr ? Get(value) : C3DVector();
  m_EditX = BindField(widget, "EditX", v.x);
  m_EditY = BindField(widget, "EditY", v.y);
  m_EditZ = BindField(widget, "EditZ", v.z);
  m_Pick = BindButton(widget, "Pick");
  m_Move = BindButton(widget, "Move");
  m_Focus = BindButton(widget, "Focus");
  // The axes count from 0, so -1 stands for none: a rebuilt panel starts with no drag under way.
  m_ActiveAxis = -1;
}

// ---------------------------------------------------------------------------
// "4DVector"

C4DVectorParamDef::C4DVectorParamDef() = default;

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
    // The loop does not stop at the first selected field, because each one still has to be made
    // editable.
    selected = selected || field->IsSelected();
  }
  // The text is copied into the value only while a field is selected; at other times the
  // two-decimal text must not replace the more exact value.
  if (!selected || value == nullptr) return false;
  // All four components are read together, each from the first line of its field, whichever field
  // is selected.
  Set(value, C4DVector(TextToFloat(m_EditX->GetLine(0)), TextToFloat(m_EditY->GetLine(0)),
                       TextToFloat(m_EditZ->GetLine(0)), TextToFloat(m_EditW->GetLine(0))));
  return true;
}

// ---------------------------------------------------------------------------
// "Orientation"

COrientationParamDef::COrientationParamDef() = default;

void COrientationParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  if (!EditorIsOpen()) return COrientationValueDef::InitValue(value);
  Set(value, GetSpatialEditFocus());
}

void COrientationParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  // Only the position has text fields; the rotation is reached through the Rotate button.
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

CBoxParamDef::CBoxParamDef() = default;

void CBoxParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  if (!EditorIsOpen()) return CBoxValueDef::InitValue(value);
  CBox box;
  box.SetFromCenterRadius(GetEditFocusPoint(), 1.0f);
  Set(value, box);
}

void CBoxParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  CBox b = value != nullptr ? Get(value) : CBox();
  // The fields show centre and size while the box stores corners: min (1, 2, 3) and max (3, 6, 3)
  // show as centre (2, 4, 3) and size (2, 4, 0).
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
