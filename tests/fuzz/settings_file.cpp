// Feeds arbitrary bytes to the settings reader, both straight and as
// "settings.dat" through Load. Whatever the bytes, the reader must either take
// a consistent table or fall back to the defaults, and never read outside
// what it has.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/settings/GameSettings.h"
#include "core/settings/SystemProbe.h"
#include "platform/debug/Debug.h"

namespace {

// A fixed machine, so the defaults are the same every time and cost nothing.
class QuietProbe : public CSystemProbe {
 public:
  uint64_t GetPhysicalMemory() override { return 256000000; }
  bool GetVideoMemory(uint64_t* bytes) override {
    *bytes = 64000000;
    return true;
  }
  uint32_t TimeWorkloadRun() override { return 1; }
};

QuietProbe g_Probe;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-settings-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  SetSystemProbe(&g_Probe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGameSettings settings;
  std::span<const uint8_t> bytes(data, size);
  if (settings.Deserialize(bytes)) {
    uint32_t count = settings.GetBindingCount();
    Check(count <= kMaxBindingCount);
    std::vector<uint8_t> image;
    settings.Serialize(image);
    Check(image.size() == 100 + 32 * static_cast<size_t>(count));
    Check(image.size() <= size && std::memcmp(image.data(), data, image.size()) == 0);
    for (uint32_t slot = 0; slot <= 8; ++slot) {
      Check(settings.GetBinding(slot, count) == 0);
      if (count != 0 && slot < 8) settings.SetBinding(slot, count - 1, 1, true);
    }
  } else {
    Check(settings.GetBindingCount() == 0);
  }

  FILE* file = std::fopen("settings.dat", "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  CGameSettings loaded;
  if (!loaded.Load()) Check(loaded.GetBindingCount() == kGameActionCount);
  Check(loaded.GetVersion() == loaded.GetFileVersion());
  return 0;
}
