#pragma once
// The colour depth of the current display mode (15 for a 555 surface). The
// application shell sets it when it changes the video mode; the art sets
// pick their pixel format from it.

extern int ScreenBitDepth;
