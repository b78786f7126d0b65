#pragma once
// Small helpers that the parameter types share for their edit panels.

#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"

class C3DUIContainer;

// Replaces the whole text of a field (keeping its number of lines).
void SetPanelFieldText(C3DUITextField* field, const char* text);

// The named control of the widget as a text field, or null.
C3DUITextField* FindPanelField(C3DUIContainer* widget, const char* name);

// The widget's main child (its text part) as a text field, or null.
C3DUITextField* GetPanelMainField(C3DUIContainer* widget);

// Auto-repeat of the increment and decrement buttons, shared by every
// Integer and Number panel. Answers +1 or -1 when a step is due on this tick
// (the acting button is put back to pointer-over), else 0.
int StepPanelButtons(C3DUIElement* incButton, C3DUIElement* decButton, float elapsedSeconds);
