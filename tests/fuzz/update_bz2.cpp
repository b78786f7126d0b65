// Fuzzes the decompression of a downloaded ".bz2" file and its check against
// its version entry: any bytes, any entry size and CRC. The target file must
// either be left as it was or hold exactly what the entry describes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/Crc32.h"
#include "launcher/Updater.h"
#include "platform/debug/Debug.h"
#include "ui/StringTable.h"

namespace {

// Set once in LLVMFuzzerInitialize and shared by every input, so each run overwrites the same two
// paths instead of piling up files.
std::string g_Folder;

// A file that cannot be opened gives an empty vector, so a target that has vanished after a
// refusal differs from "old" and aborts.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return out;
  int c;
  while ((c = std::fgetc(in)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(in);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vnfuzz-update-XXXXXX";
  const char* made = mkdtemp(pattern);
  g_Folder = made != nullptr ? made : "/tmp";
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 8) return 0;
  static CStringTable strings;
  CUpdater updater(strings, UpdaterSettings());
  updater.m_RunResult = true;
  updater.m_DecompressRoot = g_Folder;
  auto entry = std::make_unique<CVersionEntry>();
  entry->SetName("target.bin");
  // Little-endian, cut to 20 bits so that the size stays between 0 and 1048575 and never turns
  // negative: bytes 34 12 F0 make 0xF01234, which the mask reduces to 0x1234, or 4660.
  entry->m_Size = static_cast<int32_t>((bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) & 0xFFFFF);
  entry->m_Crc = uint32_t(bytes[4]) | (uint32_t(bytes[5]) << 8) | (uint32_t(bytes[6]) << 16) |
                 (uint32_t(bytes[7]) << 24);
  // Copied now because the push_back below moves the entry away and leaves this pointer null.
  const int32_t expectedSize = entry->m_Size;
  const uint32_t expectedCrc = entry->m_Crc;
  updater.m_Entries.push_back(std::move(entry));

  const std::string target = g_Folder + "/target.bin";
  const std::string packed = target + ".bz2";
  // Rewritten for every input, since an earlier accepted one may have replaced the contents that
  // the refusal check compares against.
  FILE* out = std::fopen(target.c_str(), "wb");
  std::fputs("old", out);
  std::fclose(out);
  out = std::fopen(packed.c_str(), "wb");
  std::fwrite(bytes + 8, 1, size - 8, out);
  std::fclose(out);

  const bool ok = updater.DecompressFile(packed);
  const std::vector<uint8_t> result = ReadAll(target);
  // Success must leave exactly the size and CRC taken from the input's first eight bytes; failure
  // must leave the three bytes written above.
  if (ok) {
    if (result.size() != static_cast<size_t>(expectedSize) ||
        Crc32Update(0, result.data(), static_cast<int32_t>(result.size())) != expectedCrc) {
      std::abort();
    }
  } else if (result != std::vector<uint8_t>{'o', 'l', 'd'}) {
    std::abort();
  }
  std::remove(packed.c_str());
  return 0;
}
