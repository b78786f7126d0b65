#pragma once
// The part of a body that carries the effects attached from its mesh's
// markers lives with the attachment code; bodies include it from here.

#include "framework/attach/AttachObjectCarrier.h"
#include "framework/attach/AttachObject.h"
