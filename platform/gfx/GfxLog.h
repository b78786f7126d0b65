#pragma once
// printf-style lines of the graphics layer to the developer channel.

namespace plat::gfx {

void GfxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat::gfx
