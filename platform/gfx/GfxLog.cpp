/*
 * Formats a printf-style message into a 1024-byte stack buffer, cutting longer text short, and
 * passes it to the debug output.
 */
#include "platform/gfx/GfxLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug/Debug.h"

namespace plat::gfx {

void GfxLog(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  plat::debug::OutputDebugString(buffer);
}

}  // namespace plat::gfx
