#include "core/diag/DebugLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debug/Debug.h"

void DebugPrintf(const char* format, ...) {
  if (format == nullptr) return;
  // Keep errno as the caller left it: the second sink reports it.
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

  // The standard-error sink follows perror's form: the text, ": " and the
  // description of errno; an empty text gives the description alone.
  const char* description = std::strerror(savedErrno);
  if (text[0] != '\0') {
    std::fprintf(stderr, "%s: %s\n", text, description);
  } else {
    std::fprintf(stderr, "%s\n", description);
  }
  errno = savedErrno;
}
