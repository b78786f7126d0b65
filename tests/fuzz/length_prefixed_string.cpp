// Reads length-prefixed string records from arbitrary bytes until the reader
// refuses: it must never read or allocate past what the bytes hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/math/LengthPrefixedString.h"
#include "platform/debug/Debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (plat::debug::SetEchoToStderr(false), true);
  (void)quiet;
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  std::string text;
  for (int i = 0; i < 64 && ReadLengthPrefixedString(text, f); ++i) {
    if (text.size() > size) __builtin_trap();
  }
  fclose(f);
  return 0;
}
