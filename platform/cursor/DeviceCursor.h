#pragma once
// The device's colour cursor: the pointer image that the desktop draws over
// the game window in place of its own arrow. The game builds the image
// (32-bit ARGB, square) and shows or hides it; the desktop moves it with the
// mouse. Without a display (VN_HEADLESS=1, or no video) the image and state
// are kept but nothing is shown.

#include <cstdint>
#include <vector>

namespace plat::cursor {

// Makes the image (size x size pixels, rows `pitch` bytes apart) the device
// cursor with that hot spot; false when the image is unusable or the desktop
// refuses it (logged).
bool SetImage(const uint32_t* pixels, int size, int pitch, int hotX, int hotY);
// Shows or hides the device cursor over the window.
void Show(bool show);
bool IsShown();
// Where the game last placed the cursor (screen coordinates). The desktop's
// pointer already follows the mouse, so this only records it.
void SetPosition(int x, int y);
void GetPosition(int* x, int* y);
// Drops the image (a device reset loses it); the cursor falls back to the
// desktop's arrow.
void Release();
bool HasImage();

// What the last SetImage kept, for tests.
struct ImageInfo {
  int size = 0;
  int hotX = 0;
  int hotY = 0;
  uint32_t buildCount = 0;
  std::vector<uint32_t> pixels;
};
const ImageInfo& GetImageInfo();

}  // namespace plat::cursor
