/*
 * Defines the shared depth variable, which starts out at 16.
 */
#include "ui/ScreenFormat.h"

int ScreenBitDepth = 16;
