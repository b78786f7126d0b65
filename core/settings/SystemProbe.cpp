#include "core/settings/SystemProbe.h"

#include <unistd.h>

#include <cstdio>

#include "platform/time/Time.h"

namespace {

// Until the graphics layer can report the adapter's texture memory, answer
// what a modest card of today offers.
constexpr uint64_t kAssumedVideoMemory = 128ull * 1024 * 1024;
constexpr int kWorkloadLines = 200;

CSystemProbe*& InstalledProbe() {
  static CSystemProbe* probe = nullptr;
  return probe;
}

}  // namespace

uint64_t CSystemProbe::GetPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool CSystemProbe::GetVideoMemory(uint64_t* bytes) {
  if (bytes != nullptr) *bytes = kAssumedVideoMemory;
  return true;
}

uint32_t CSystemProbe::TimeWorkloadRun() {
  char text[64];
  uint32_t start = plat::time::GetTimeMs();
  for (int i = 0; i < kWorkloadLines; ++i) {
    std::snprintf(text, sizeof(text), "Timer Ctr = %i, %f", i, i * 0.357);
  }
  return plat::time::GetTimeMs() - start;
}

// The desktop has one display whose fullscreen modes include 16-bit ones;
// the graphics layer's own probe replaces this once it can enumerate.
bool CSystemProbe::GetAdapterCount(uint32_t* count) {
  if (count != nullptr) *count = 1;
  return true;
}

uint32_t CSystemProbe::GetFullscreenDepth(uint32_t adapter) {
  return adapter == 0 ? 16 : 0;
}

CSystemProbe& GetSystemProbe() {
  static CSystemProbe builtIn;
  CSystemProbe* probe = InstalledProbe();
  return probe != nullptr ? *probe : builtIn;
}

void SetSystemProbe(CSystemProbe* probe) {
  InstalledProbe() = probe;
}
