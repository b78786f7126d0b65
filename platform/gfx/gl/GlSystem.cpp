// Placeholder from the interface branch so the layer links before the
// OpenGL back end exists; the OpenGL back end replaces this file.
#include "platform/gfx/Backends.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx::gl {

GfxSystem* CreateGlGfxSystem() {
  GfxLog("gfx: the OpenGL back end is not built yet\n");
  return nullptr;
}

}  // namespace plat::gfx::gl
