/*
 * Fills and finds the text fields of parameter edit panels, and turns a held increment or
 * decrement button into repeated steps. StepPanelButtons keeps its timer and first-press flag
 * between calls, so it also has to be called while no button is held: that call rearms the
 * immediate first step.
 */
#include "core/params/ParamPanels.h"

namespace {

// One timer for all number panels: only one panel is edited at a time.
float s_RepeatTimer = 0.0f;
bool s_FirstPress = true;

constexpr float kFirstRepeatDelay = 0.3f;
constexpr float kRepeatDelay = 0.05f;

}  // namespace

void SetPanelFieldText(C3DUITextField* field, const char* text) {
  if (field == nullptr) return;
  field->SetNumLines(field->GetMaxLines());
  field->AddText(text, true);
}

C3DUITextField* FindPanelField(C3DUIContainer* widget, const char* name) {
  if (widget == nullptr) return nullptr;
  return dynamic_cast<C3DUITextField*>(widget->FindChild(name));
}

C3DUITextField* GetPanelMainField(C3DUIContainer* widget) {
  if (widget == nullptr) return nullptr;
  return dynamic_cast<C3DUITextField*>(widget->GetTextPart());
}

int StepPanelButtons(C3DUIElement* incButton, C3DUIElement* decButton, float elapsedSeconds) {
  bool incPressed = incButton != nullptr && incButton->IsHighlighted();
  bool decPressed = decButton != nullptr && decButton->IsHighlighted();
  if (!incPressed && !decPressed) {
    s_RepeatTimer = 0.0f;
    s_FirstPress = true;
    return 0;
  }
  // The timer rests at zero, so a new press steps at once; the second step waits 0.3 s, later ones
  // 0.05 s.
  s_RepeatTimer -= elapsedSeconds;
  if (s_RepeatTimer > 0.0f) return 0;
  s_RepeatTimer = s_FirstPress ? kFirstRepeatDelay : kRepeatDelay;
  s_FirstPress = false;
  int direction = 0;
  // With both buttons highlighted, the increment button wins.
  if (incPressed) {
    if (!incButton->IsSelected()) direction = 1;
    incButton->SetState(C3DUIElement::kStateOver);
  } else {
    if (!decButton->IsSelected()) direction = -1;
    decButton->SetState(C3DUIElement::kStateOver);
  }
  return direction;
}
