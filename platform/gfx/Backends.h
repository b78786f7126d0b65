#pragma once
// Entry points of the two back ends, called by CreateGfxSystem.

#include "platform/gfx/Device.h"

namespace plat::gfx::null {
// Never fails.
GfxSystem* CreateNullGfxSystem();
}  // namespace plat::gfx::null

namespace plat::gfx::gl {
// Null (with a debug-log line) when SDL's video or OpenGL cannot be had.
GfxSystem* CreateGlGfxSystem();
}  // namespace plat::gfx::gl
