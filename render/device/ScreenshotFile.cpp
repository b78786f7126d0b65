/*
 * Turns a screenshot name into a relative path, remembers it and passes it to the renderer, so the
 * stored request and the renderer's name are always the same string.
 */
#include "render/device/ScreenshotFile.h"

#include <cctype>

#include "render/device/D3DRasterizer.h"

namespace {

std::string g_LastRequest;

}  // namespace

std::string ScreenshotPath(const char* name) {
  if (name == nullptr) return std::string();
  std::string path(name);
  // The cast is needed because isalpha is undefined for negative char values.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    size_t start = 2;
    while (start < path.size() && (path[start] == '\\' || path[start] == '/')) ++start;
    path.erase(0, start);
  }
  return path;
}

void RequestScreenshotFile(CD3DRasterizer* renderer, const char* name) {
  if (renderer == nullptr || name == nullptr || name[0] == '\0') return;
  g_LastRequest = ScreenshotPath(name);
  renderer->RequestScreenshot(g_LastRequest.c_str());
}

const std::string& GetLastScreenshotRequest() {
  return g_LastRequest;
}
