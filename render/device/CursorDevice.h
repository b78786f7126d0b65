#pragma once
// Hardware-cursor calls of the device, and the pixel copy that the hand-drawn
// cursor uses between the frame and its save-under surfaces.

#include <cstdint>

#include "render/device/SurfaceLock.h"

// Moves the device's cursor to a screen position (flag 1: at once).
void SetDeviceCursorPosition(int x, int y, uint32_t flags);
void ShowDeviceCursor(bool show);
// Copies a width x height rectangle from the source at (sourceX, sourceY) to
// the destination at (x, y), clipped to both; false, copying nothing, when a
// record has no pixels or the two differ in bits per pixel.
bool BlitCursorImage(CSurfaceLock* destination, int x, int y, int width, int height,
                     const CSurfaceLock* source, int sourceX, int sourceY);
