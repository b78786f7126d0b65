#include "core/diag/DebugLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debug/Debug.h"
#include "platform/debug/RepeatFilter.h"

void DebugPrintf(const char* format, ...) {
  if (format == nullptr) return;
  // Formatting may touch errno; the caller may still want its own.
  int savedErrno = errno;
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';

  // Standard error is the debugger output's stand-in as well; the line below
  // writes it there once, so the channel's own echo is left out.
  plat::debug::OutputToSinks(text);

  // Standard error gets the text alone, through the channel's repeat filter,
  // folded by the format: a fault met by every object differs only in its
  // numbers. errno is not part of the message: most lines report no failed
  // call, and errno then holds whatever an earlier, unrelated call left in it.
  // A format that opens with a text argument says nothing of its kind; the
  // text does.
  const bool textIsKind = std::strncmp(format, "%s", 2) == 0;
  plat::debug::EchoLine(plat::debug::KindOf(textIsKind ? text : format), text);
  errno = savedErrno;
}
