#pragma once
// What the benchmarks that drive the whole world report beside a frame's
// time: the CPU time of every thread of the process (the OpenGL driver's
// rasterizing threads among them), the device's draws and primitives, the
// heap allocations, and the machine's load while it ran. Include
// CountingAllocator.h before this header in the program's one source file.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/D3DDevice.h"

namespace vnbench {

// CPU time of every thread of the process so far, in milliseconds: what the
// machine spent, less sensitive to its load than the wall time.
inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) * 1e-6;
}

// The device's draws and primitives so far.
inline void DeviceCounts(uint64_t& draws, uint64_t& primitives) {
  draws = primitives = 0;
  if (auto* gl = dynamic_cast<plat::gfx::gl::GlDevice*>(GetD3DDevice())) {
    draws = gl->Stats().draws;
    primitives = gl->Stats().primitives;
  } else if (auto* null = dynamic_cast<plat::gfx::null::NullDevice*>(GetD3DDevice())) {
    draws = null->DrawsMade();
    primitives = null->PrimitivesDrawn();
  }
}

// Shader programs the OpenGL device has linked so far (0 on the null
// device): a frame that meets a new state key links one, and the driver
// compiles it then.
inline uint64_t ProgramsBuilt() {
  auto* gl = dynamic_cast<plat::gfx::gl::GlDevice*>(GetD3DDevice());
  return gl != nullptr ? gl->Stats().programsBuilt : 0;
}

// The machine's load over the last minute (-1 when it cannot be read).
inline double MachineLoad() {
  double load = -1.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

// With VN_PERF_CONTROL set to the control fifo of `perf record --control
// fifo:<fifo> -D -1`, perf samples the measured frames only.
inline void PerfControl(const char* command) {
  const char* fifo = std::getenv("VN_PERF_CONTROL");
  if (fifo == nullptr) return;
  if (std::FILE* f = std::fopen(fifo, "w")) {
    std::fprintf(f, "%s\n", command);
    std::fclose(f);
  }
}

// Counts over the measured frames: Begin and End around each measured
// frame, Report once at the end.
class FrameMeter {
 public:
  FrameMeter() : m_ProgramsBefore(ProgramsBuilt()), m_Load(MachineLoad()) { PerfControl("enable"); }
  ~FrameMeter() { PerfControl("disable"); }
  void Begin() {
    DeviceCounts(m_DrawsBefore, m_PrimitivesBefore);
    m_AllocationsBefore = g_Allocations.load();
    m_CpuBefore = ProcessCpuMs();
  }
  void End() {
    m_Cpu += ProcessCpuMs() - m_CpuBefore;
    m_Allocations += g_Allocations.load() - m_AllocationsBefore;
    uint64_t draws = 0, primitives = 0;
    DeviceCounts(draws, primitives);
    m_Draws += draws - m_DrawsBefore;
    m_Primitives += primitives - m_PrimitivesBefore;
    ++m_Frames;
  }
  uint64_t Frames() const { return m_Frames; }
  void Report(benchmark::State& state) const {
    const double n = double(m_Frames != 0 ? m_Frames : 1);
    state.counters["all_threads_cpu_ms"] = m_Cpu / n;
    state.counters["allocs_per_frame"] = double(m_Allocations) / n;
    state.counters["draws_per_frame"] = double(m_Draws) / n;
    state.counters["tris_per_frame"] = double(m_Primitives) / n;
    state.counters["programs_linked"] = double(ProgramsBuilt() - m_ProgramsBefore);
    state.counters["load"] = (m_Load + MachineLoad()) * 0.5;
  }

 private:
  uint64_t m_DrawsBefore = 0, m_PrimitivesBefore = 0, m_Draws = 0, m_Primitives = 0;
  uint64_t m_AllocationsBefore = 0, m_Allocations = 0, m_Frames = 0, m_ProgramsBefore = 0;
  double m_CpuBefore = 0.0, m_Cpu = 0.0, m_Load = 0.0;
};

}  // namespace vnbench
