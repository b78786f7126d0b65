#pragma once
// What the settings ask of the machine when they choose their defaults: the
// memory sizes, the display adapters and the timing of a short workload.
// Tests and the graphics layer put their own probe in place.

#include <cstdint>

class CSystemProbe {
 public:
  virtual ~CSystemProbe() = default;

  // Bytes of physical memory.
  virtual uint64_t GetPhysicalMemory();
  // Texture memory a device on the display adapter offers, in bytes; false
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
};

// The probe in use; the built-in one until SetSystemProbe is given another.
CSystemProbe& GetSystemProbe();
// Installs a probe the caller keeps alive; null restores the built-in one.
void SetSystemProbe(CSystemProbe* probe);
