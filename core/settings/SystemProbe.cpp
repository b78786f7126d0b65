/*
 * Answers the settings' questions about the machine through sysconf, a millisecond clock and the
 * graphics layer. Each graphics query takes its own reference from AcquireSystem and releases it
 * before returning, whether the system is the held one or newly created. GetSystemProbe hands out
 * the installed probe, or a built-in one when none is installed.
 */
#include "core/settings/SystemProbe.h"

#include <unistd.h>

#include <cstdio>

#include "platform/gfx/Device.h"
#include "platform/gfx/ReferenceDevice.h"
#include "platform/time/Time.h"

namespace {

constexpr int kWorkloadLines = 200;

CSystemProbe*& InstalledProbe() {
  static CSystemProbe* probe = nullptr;
  return probe;
}

// Whether a hardware full-screen device can show and draw in the format:
// the adapter offers a full-screen mode in it and takes it as a render
// target while the display is in it.
bool CanUseFullscreenFormat(plat::gfx::GfxSystem* system, uint32_t adapter, plat::gfx::Format format) {
  using namespace plat::gfx;
  const uint32_t count = system->GetAdapterModeCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    DisplayMode mode;
    if (Failed(system->EnumAdapterModes(adapter, i, &mode)) || mode.format != format) continue;
    // The check depends on the format and not on the mode's size, so the first matching mode
    // settles the answer.
    return Succeeded(system->CheckDeviceFormat(adapter, DeviceType::Hal, format, kUsageRenderTarget,
                                               ResourceType::Surface, format));
  }
  return false;
}

}  // namespace

CSystemProbe::CSystemProbe(plat::gfx::GfxSystem* system) : m_System(system) {
  if (m_System != nullptr) m_System->AddRef();
}

CSystemProbe::~CSystemProbe() {
  if (m_System != nullptr) m_System->Release();
}

plat::gfx::GfxSystem* CSystemProbe::AcquireSystem() {
  // The new system already carries the reference that the caller releases; only the held one needs
  // an AddRef.
  if (m_System == nullptr) return plat::gfx::CreateGfxSystem();
  m_System->AddRef();
  return m_System;
}

uint64_t CSystemProbe::GetPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1. The 0 returned then is below the low memory limit, so
  // ChooseDefaults picks the low preset.
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors are widened first, so a 32-bit long cannot overflow: 1048576 pages of 4096 bytes
  // give 4294967296.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool CSystemProbe::GetVideoMemory(uint64_t* bytes) {
  plat::gfx::GfxSystem* system = AcquireSystem();
  if (system == nullptr) return false;
  plat::gfx::Device* device = nullptr;
  const bool made = plat::gfx::Succeeded(plat::gfx::CreateReferenceDevice(system, nullptr, &device));
  if (made) {
    // Written only when the device was made; on false the caller's value stays as it was.
    if (bytes != nullptr) *bytes = device->GetAvailableTextureMem();
    device->Release();
  }
  system->Release();
  return made;
}

uint32_t CSystemProbe::TimeWorkloadRun() {
  char text[64];
  uint32_t start = plat::time::GetTimeMs();
  for (int i = 0; i < kWorkloadLines; ++i) {
    std::snprintf(text, sizeof(text), "Timer Ctr = %i, %f", i, i * 0.357);
  }
  // Unsigned subtraction survives a wrap of the 32-bit counter: start 4294967290 and end 4 give
  // 10.
  return plat::time::GetTimeMs() - start;
}

bool CSystemProbe::GetAdapterCount(uint32_t* count) {
  plat::gfx::GfxSystem* system = AcquireSystem();
  if (system == nullptr) return false;
  if (count != nullptr) *count = system->GetAdapterCount();
  system->Release();
  return true;
}

uint32_t CSystemProbe::GetFullscreenDepth(uint32_t adapter) {
  using plat::gfx::Format;
  plat::gfx::GfxSystem* system = AcquireSystem();
  if (system == nullptr) return 0;
  uint32_t depth = 0;
  for (Format format : {Format::R5G6B5, Format::X1R5G5B5, Format::X4R4G4B4}) {
    // Once depth is set, the remaining formats of both loops are not asked.
    if (depth == 0 && CanUseFullscreenFormat(system, adapter, format)) depth = 16;
  }
  for (Format format : {Format::R8G8B8, Format::X8R8G8B8}) {
    if (depth == 0 && CanUseFullscreenFormat(system, adapter, format)) depth = 32;
  }
  system->Release();
  return depth;
}

CSystemProbe& GetSystemProbe() {
  static CSystemProbe builtIn;
  CSystemProbe* probe = InstalledProbe();
  return probe != nullptr ? *probe : builtIn;
}

void SetSystemProbe(CSystemProbe* probe) {
  InstalledProbe() = probe;
}
