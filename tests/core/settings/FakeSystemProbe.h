#pragma once
// A machine whose memory, adapters and workload times the test decides.

#include <cstdint>
#include <vector>

#include "core/settings/SystemProbe.h"

class FakeSystemProbe : public CSystemProbe {
 public:
  FakeSystemProbe() { SetSystemProbe(this); }
  ~FakeSystemProbe() override { SetSystemProbe(nullptr); }

  // Eleven runs whose counted eight add up to total: a slow warm-up and two
  // slow runs that the test must leave out.
  void SetTestTime(uint32_t total) {
    m_Runs = {1000, 500, 400};
    for (int i = 0; i < 8; ++i) m_Runs.push_back(total / 8 + (static_cast<uint32_t>(i) < total % 8 ? 1 : 0));
    m_NextRun = 0;
  }

  uint64_t GetPhysicalMemory() override { return m_PhysicalMemory; }
  bool GetVideoMemory(uint64_t* bytes) override {
    *bytes = m_VideoMemory;
    return m_HasDevice;
  }
  uint32_t TimeWorkloadRun() override { return m_Runs[m_NextRun++ % m_Runs.size()]; }
  bool GetAdapterCount(uint32_t* count) override {
    *count = static_cast<uint32_t>(m_AdapterDepths.size());
    return m_HasGraphics;
  }
  uint32_t GetFullscreenDepth(uint32_t adapter) override {
    return adapter < m_AdapterDepths.size() ? m_AdapterDepths[adapter] : 0;
  }

  uint64_t m_PhysicalMemory = 512000000;
  uint64_t m_VideoMemory = 64000000;
  bool m_HasDevice = true;
  bool m_HasGraphics = true;
  std::vector<uint32_t> m_AdapterDepths{16};
  std::vector<uint32_t> m_Runs{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t m_NextRun = 0;
};
