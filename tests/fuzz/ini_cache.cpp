// Feeds arbitrary bytes to the ini cache reader, straight and as
// "data/inicache.bin" through the start-up refresh. Whatever the bytes, the
// reader must either take a consistent image or give up with empty maps and
// rebuild, and never read past what it has.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "core/ini/IniCache.h"
#include "core/ini/IniReader.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-inicache-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  plat::fs::CreateDirectory("data");
  // One small ini file, so that a rebuild has something to read.
  FILE* ini = std::fopen("data/game.ini", "wb");
  if (ini != nullptr) {
    std::fputs("[Game]\r\nSpeed = 2\r\n", ini);
    std::fclose(ini);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  CIniCache cache;
  if (cache.Deserialize(bytes)) {
    // What was taken must survive its own round trip.
    std::vector<uint8_t> image;
    Check(cache.Serialize(image));
    Check(!image.empty() && image[0] == kIniCacheVersion);
    CIniCache again;
    Check(again.Deserialize(std::span<const uint8_t>(image).subspan(1)));
    Check(again.GetFiles() == cache.GetFiles());
  } else {
    Check(cache.GetFiles().empty());
  }

  // The same bytes as an ini file must parse without trouble.
  CIniFileReader reader;
  reader.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& section : reader.GetSectionNames()) {
    for (const std::string& key : reader.GetKeyNames(section.c_str())) {
      Check(reader.GetValue(section.c_str(), key.c_str(), "").size() <= kIniMaxValueLength);
    }
  }

  // And as the cache file at start-up, behind a version byte.
  FILE* file = std::fopen(kIniCacheFileName, "wb");
  if (file == nullptr) return 0;
  std::fputc(kIniCacheVersion, file);
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  CIniCache loaded;
  loaded.Load();
  Check(loaded.IsReady());
  Check(loaded.WasReadFromFile() || loaded.GetFiles().count("DATA/GAME.INI") == 1);
  return 0;
}
