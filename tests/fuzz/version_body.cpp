// Fuzzes the entry list of a decompressed version body directly (the
// compressed reader rarely gets a body through its CRC): names, sizes and
// counts of any shape, read within the body's bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/VersionEntry.h"
#include "platform/debug/Debug.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const int32_t count = static_cast<int8_t>(bytes[0]);
  // A copy of its own size, so reading past it is caught.
  std::vector<uint8_t> body(bytes + 1, bytes + size);
  std::vector<std::unique_ptr<CVersionEntry>> entries;
  if (ParseVersionEntries(body.data(), entries, count, static_cast<uint32_t>(body.size()))) {
    if (count > 0 && entries.size() != static_cast<size_t>(count)) std::abort();
    for (const auto& entry : entries) {
      if (!IsConfinedEntryName(entry->m_Name, entry->IsFolder())) std::abort();
    }
  }
  return 0;
}
