#pragma once
// What the frame driver keeps for the whole process besides the frame clock:
// the screen-capture mode and the screenshot counter. PrintScreen toggles the
// capture while screen capture is enabled; Ctrl held at the toggle picks DDS
// files instead of bitmaps.

#include <cstdint>

enum class CaptureMode : int { Off = 0, Bitmap = 1, Dds = 2 };

CaptureMode GetCaptureMode();
// Screenshots taken so far; the next one is this number plus one.
uint32_t GetScreenshotCount();
