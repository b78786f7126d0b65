#pragma once
// Screenshots of the frame driver. The game names them after a drive-letter
// folder ("c:\Scr00001.bmp"); here they go to the install folder, which is
// the current folder from start-up on.
// The renderer writes the frame it presents next under that name (DDS when
// the name holds ".dds", else a Windows bitmap).

#include <string>

class CD3DRasterizer;

// The file a screenshot name stands for: a drive letter and the separators
// after it are dropped ("c:\Scr00001.bmp" -> "Scr00001.bmp"); any other name
// is kept as given.
std::string ScreenshotPath(const char* name);

// Asks the renderer to save its next presented frame under the name's file.
// Nothing without a renderer or a name.
void RequestScreenshotFile(CD3DRasterizer* renderer, const char* name);

// The file of the last request ("" before the first); the capture tests and
// the device code read it.
const std::string& GetLastScreenshotRequest();
