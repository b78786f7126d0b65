#pragma once
// The part of a body that carries the effects attached from its mesh's
// markers: the one carrier of the attachment code.

#include "framework/attach/AttachObject.h"
#include "framework/attach/AttachObjectCarrier.h"
