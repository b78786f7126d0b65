/*
 * Stores, prints and edits a whole number kept as four raw bytes in a value block. Saved text and
 * display text share one decimal formatter, and reading goes through TextToInt. BuildEditPanel has
 * to run before UpdateEditPanel, which polls the field and buttons found there and does nothing
 * without a field.
 */
#include "core/params/IntegerParamDef.h"

#include <cmath>
#include <cstdio>

#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"

namespace {

void AppendInt(std::string& out, int32_t v) {
  // The longest result, -2147483648, takes 11 characters plus the terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(v));
  out += text;
}

}  // namespace

CIntegerParamDef::CIntegerParamDef() : CParamDef(kParamTypeInteger, "Integer") {}

void CIntegerParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, 0);
}

void CIntegerParamDef::WriteText(void* value, std::string& out, int) {
  AppendInt(out, Get(value));
}

void CIntegerParamDef::ReadText(void* value, const char* text) {
  if (value != nullptr) Set(value, TextToInt(text));
}

void CIntegerParamDef::GetDisplayText(void* value, std::string& out) {
  AppendInt(out, Get(value));
}

void CIntegerParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_Field = GetPanelMainField(widget);
  m_IncButton = widget != nullptr ? widget->FindChild("IncButton") : nullptr;
  m_DecButton = widget != nullptr ? widget->FindChild("DecButton") : nullptr;
  if (m_Field != nullptr) m_Field->SetNumbersOnly(true);
  if (value == nullptr) return;
  std::string text;
  AppendInt(text, Get(value));
  SetPanelFieldText(m_Field, text.c_str());
}

bool CIntegerParamDef::UpdateEditPanel(void* value, float elapsedSeconds) {
  if (value == nullptr || m_Field == nullptr) return false;
  int32_t v = TextToInt(m_Field->GetLine(0));
  int direction = StepPanelButtons(m_IncButton, m_DecButton, elapsedSeconds);
  if (direction != 0) {
    // The step grows with the value (a tenth of it, at least 1); the sum is
    // cut towards zero.
    double step = std::fabs(static_cast<double>(v)) * 0.1;
    if (step < 1.0) step = 1.0;
    // At 25 the step is 2.5: up gives 27.5, stored as 27, and down gives 22.5, stored as 22.
    double next = std::trunc(static_cast<double>(v) + direction * step);
    // Clamped while still a double, because converting an out-of-range double to int32_t is
    // undefined.
    if (next > INT32_MAX) next = INT32_MAX;
    if (next < INT32_MIN) next = INT32_MIN;
    v = static_cast<int32_t>(next);
  }
  // Text that parses to the stored value stays as typed; the field is rewritten only after a
  // change.
  if (v == Get(value)) return false;
  Set(value, v);
  std::string text;
  AppendInt(text, v);
  SetPanelFieldText(m_Field, text.c_str());
  return true;
}
