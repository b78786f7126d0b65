// Feeds arbitrary challenge text to the camera set-up's key scan
// ("FocalPoint", "Zoom", "Tilt", "Smooth"): every read stays in the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/CameraKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CameraKeys keys = ScanCameraKeys(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)keys;
  return 0;
}
