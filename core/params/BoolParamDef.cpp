/*
 * Moves a one-byte boolean between memory, text and a check box. BuildEditPanel finds the controls
 * and shows the value; UpdateEditPanel then polls the check box and writes back only a change, so
 * it reports true once per toggle.
 */
#include "core/params/BoolParamDef.h"

#include <strings.h>

#include "core/params/ParamPanels.h"

CBoolParamDef::CBoolParamDef() : CParamDef(kParamTypeBoolean, "Boolean") {}

void CBoolParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, false);
}

void CBoolParamDef::WriteText(void* value, std::string& out, int) {
  out += Get(value) ? "true" : "false";
}

void CBoolParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // Only the first four characters count: "TRUE" and "trueish" give true, while "1" and a null
  // text give false.
  Set(value, text != nullptr && strncasecmp(text, "true", 4) == 0);
}

void CBoolParamDef::GetDisplayText(void* value, std::string& out) {
  out += Get(value) ? "true" : "false";
}

void CBoolParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_Label = FindPanelField(widget, "Label");
  m_Checkbox = widget != nullptr ? widget->FindChild("BooleanCheckbox") : nullptr;
  if (value == nullptr) return;
  bool on = Get(value);
  SetPanelFieldText(m_Label, on ? "True" : "False");
  if (m_Checkbox != nullptr)
    m_Checkbox->SetState(on ? C3DUIElement::kStateSelected : C3DUIElement::kStateNormal);
}

bool CBoolParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_Checkbox == nullptr) return false;
  bool checked = m_Checkbox->IsSelected();
  if (checked == Get(value)) return false;
  Set(value, checked);
  SetPanelFieldText(m_Label, checked ? "True" : "False");
  return true;
}
