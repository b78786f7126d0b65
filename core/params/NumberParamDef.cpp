/*
 * Stores, prints and edits a 32-bit float in a value block. Defaults, text read in and panel edits
 * all pass through the virtual Limit before they are stored, so a derived type can restrict them
 * by overriding that one method. Saved text has eight decimals, while the display and the edit
 * field show three.
 */
#include "core/params/NumberParamDef.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/params/ParamPanels.h"
#include "core/text/KeyValueParser.h"

namespace {

void AppendFormatted(std::string& out, const char* format, float v) {
  // "%.8f" of the largest float needs 49 characters.
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(v));
  out += text;
}

// NaN never equals itself, so a plain comparison would report a stored NaN as changed on every
// update.
bool SameNumber(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

CNumberParamDef::CNumberParamDef() : CParamDef(kParamTypeNumber, "Number") {}

void CNumberParamDef::InitValue(void* value) {
  // Zero may lie outside a derived type's limits: with limits 1 to 5 the default becomes 1.
  if (value != nullptr) Set(value, Limit(0.0f));
}

void CNumberParamDef::WriteText(void* value, std::string& out, int) {
  AppendFormatted(out, "%.8f", Get(value));
}

void CNumberParamDef::ReadText(void* value, const char* text) {
  if (value != nullptr) Set(value, Limit(TextToFloat(text)));
}

void CNumberParamDef::GetDisplayText(void* value, std::string& out) {
  AppendFormatted(out, "%.3f", Get(value));
}

void CNumberParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_Field = GetPanelMainField(widget);
  m_IncButton = widget != nullptr ? widget->FindChild("IncButton") : nullptr;
  m_DecButton = widget != nullptr ? widget->FindChild("DecButton") : nullptr;
  if (m_Field != nullptr) m_Field->SetNumbersOnly(true);
  if (value == nullptr) return;
  std::string text;
  AppendFormatted(text, "%.3f", Get(value));
  SetPanelFieldText(m_Field, text.c_str());
}

bool CNumberParamDef::UpdateEditPanel(void* value, float elapsedSeconds) {
  if (value == nullptr || m_Field == nullptr) return false;
  float v = TextToFloat(m_Field->GetLine(0));
  bool rewrite = false;
  int direction = StepPanelButtons(m_IncButton, m_DecButton, elapsedSeconds);
  if (direction != 0) {
    // A tenth of the whole part, at least 0.01.
    float whole = std::isfinite(v) ? std::trunc(v) : 0.0f;
    // 25.7 has the whole part 25 and steps by 2.5 to 28.2; 0.5 has the whole part 0 and steps by
    // the minimum to 0.51.
    float step = std::fabs(whole) * 0.1f;
    if (step < 0.01f) step = 0.01f;
    float next = v + static_cast<float>(direction) * step;
    if (!SameNumber(next, v)) rewrite = true;
    v = next;
  }
  float limited = Limit(v);
  // The field may need correcting even if the value stays the same: with an upper limit of 1 and 1
  // stored, typing 5 puts 1 back in the field but reports no change.
  if (!SameNumber(limited, v)) rewrite = true;
  v = limited;
  bool changed = !SameNumber(v, Get(value));
  if (changed) {
    Set(value, v);
    rewrite = true;
  }
  if (rewrite) {
    std::string text;
    AppendFormatted(text, "%.3f", v);
    SetPanelFieldText(m_Field, text.c_str());
  }
  return changed;
}
