#pragma once
// The input event record lives with the 2D toolkit, which reads it below the
// framework; the framework's producers and layers reach it here as before.

#include "ui/UIInputEvent.h"
