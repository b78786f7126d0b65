#pragma once
// Hardware-cursor calls of the device.

#include <cstdint>

#include "render/device/SurfaceLock.h"

// Moves the device's cursor to a screen position (flag 1: at once).
void SetDeviceCursorPosition(int x, int y, uint32_t flags);
void ShowDeviceCursor(bool show);
