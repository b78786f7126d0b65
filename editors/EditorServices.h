#pragma once
// Hands the editors' parts to the layers below: the parameter editor, the
// parameter types whose editing works in the world, and the edit navigator
// that a typed word opens. Run once at start-up (again does no harm).

void RegisterEditorServices();
