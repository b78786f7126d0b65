/*
 * Picks the back end: the null one when the caller asks or VN_HEADLESS is exactly "1", otherwise
 * OpenGL.
 */
#include <cstdlib>
#include <cstring>

#include "platform/gfx/Backends.h"
#include "platform/gfx/Device.h"

namespace plat::gfx {

bool IsHeadless() {
  const char* value = std::getenv("VN_HEADLESS");
  return value && std::strcmp(value, "1") == 0;
}

GfxSystem* CreateGfxSystem(bool headless) {
  if (headless || IsHeadless()) return null::CreateNullGfxSystem();
  return gl::CreateGlGfxSystem();
}

}  // namespace plat::gfx
