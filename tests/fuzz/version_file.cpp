// Fuzzes the reader of the update server's version file: any header, any
// bzip2 stream, any body. Whatever it accepts must name only files below the
// install folder.

#include <cstdint>
#include <cstdlib>

#include "launcher/VersionEntry.h"
#include "platform/debug/Debug.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<std::unique_ptr<CVersionEntry>> entries;
  if (ReadVersionFile(bytes, size, entries)) {
    for (const auto& entry : entries) {
      if (!IsConfinedEntryName(entry->m_Name, entry->IsFolder())) std::abort();
    }
  }
  return 0;
}
