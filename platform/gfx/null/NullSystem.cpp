#include "platform/gfx/Backends.h"

namespace plat::gfx::null {

GfxSystem* CreateNullGfxSystem() { return nullptr; }

}  // namespace plat::gfx::null
