// Feeds arbitrary bytes to the settings store as its file ("registry.txt" in
// a scratch configuration folder), then reads the game's values and changes
// one. Whatever the file holds, reading never goes past it, a value read
// back after a change is the value set, and the store stays inside its
// folder.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/debug/Debug.h"
#include "platform/registry/Registry.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string g_Store;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-registry-XXXXXX";
  if (mkdtemp(folder) == nullptr || setenv("XDG_CONFIG_HOME", folder, 1) != 0) return 1;
  if (mkdir((std::string(folder) + "/varnholt").c_str(), 0700) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  g_Store = plat::registry::GetStoreFile();
  return g_Store.empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::remove((g_Store + ".bad").c_str());
  std::FILE* file = std::fopen(g_Store.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  using namespace plat::registry;
  const char* const paths[] = {"Software\\QuorlwickGames\\Varnholt",
                               "Software/QuorlwickGames/Varnholt/Profiles", "a", ""};
  for (const char* path : paths) {
    Key key;
    if (!OpenKey(path, &key)) continue;
    std::string text;
    uint32_t word = 0;
    for (const char* name : {"Language", "PlayerRank", "Last", "InstallPath", ""}) {
      GetString(key, name, &text);
      GetDword(key, name, &word);
    }
    CloseKey(&key);
  }
  Key key;
  if (CreateKey("Software\\QuorlwickGames\\Varnholt", &key)) {
    const std::string value(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    if (SetString(key, "FuzzValue", value)) {
      std::string back;
      Check(GetString(key, "fuzzvalue", &back) && back == value);
    }
    if (SetDword(key, "FuzzWord", uint32_t(size))) {
      uint32_t back = 0;
      Check(GetDword(key, "FUZZWORD", &back) && back == uint32_t(size));
    }
    CloseKey(&key);
  }
  return 0;
}
