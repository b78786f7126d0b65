#pragma once
// What the settings ask of the machine when they choose their defaults: the
// memory sizes, the display adapters and the timing of a short workload.
// The built-in probe asks the graphics layer; tests put their own probe in
// place, or hand the built-in one a graphics system of their own.

#include <cstdint>

namespace plat::gfx {
class GfxSystem;
}

class CSystemProbe {
 public:
  // Asks a new graphics system of the process for every query.
  CSystemProbe() = default;
  // Asks the given system (a reference is kept) instead.
  explicit CSystemProbe(plat::gfx::GfxSystem* system);
  CSystemProbe(const CSystemProbe&) = delete;
  CSystemProbe& operator=(const CSystemProbe&) = delete;
  virtual ~CSystemProbe();

  // Bytes of physical memory.
  virtual uint64_t GetPhysicalMemory();
  // Texture memory of a reference device on the display, in bytes; false
  // when no device could be made for the test.
  virtual bool GetVideoMemory(uint64_t* bytes);
  // Milliseconds that one run of the fixed workload takes.
  virtual uint32_t TimeWorkloadRun();

  // False when there is no graphics layer to ask at all.
  virtual bool GetAdapterCount(uint32_t* count);
  // Bits per pixel a hardware fullscreen device on the adapter can use with
  // the same format for display and back buffer: 16 when a 16-bit format
  // works, else 32 when a 32-bit one does, else 0.
  virtual uint32_t GetFullscreenDepth(uint32_t adapter);

 private:
  // A new reference to the system to ask, or null when none can be had.
  plat::gfx::GfxSystem* AcquireSystem();

  plat::gfx::GfxSystem* m_System = nullptr;
};

// The probe in use; the built-in one until SetSystemProbe is given another.
CSystemProbe& GetSystemProbe();
// Installs a probe the caller keeps alive; null restores the built-in one.
void SetSystemProbe(CSystemProbe* probe);
