#pragma once
// Where a benchmark's allocations come from: with tracing on, every allocation
// (counted by CountingAllocator.h, which the program includes first) records
// its call stack into fixed storage, so tracing itself allocates nothing;
// PrintAllocTraces prints the stacks, most frequent first, as return
// addresses for addr2line.

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace vnbench {

inline constexpr int kTraceDepth = 12;
inline constexpr size_t kTraceCapacity = 8192;
struct AllocTrace {
  void* frames[kTraceDepth];
  int depth;
};
inline AllocTrace g_Traces[kTraceCapacity];
inline std::atomic<size_t> g_TraceCount{0};
inline std::atomic<bool> g_Tracing{false};
inline thread_local bool t_InTrace = false;

// The allocation hook (g_OnAllocation).
inline void RecordAllocTrace() {
  if (!g_Tracing.load(std::memory_order_relaxed) || t_InTrace) return;
  const size_t i = g_TraceCount.fetch_add(1, std::memory_order_relaxed);
  if (i >= kTraceCapacity) return;
  t_InTrace = true;
  g_Traces[i].depth = backtrace(g_Traces[i].frames, kTraceDepth);
  t_InTrace = false;
}

// Loads the unwinder before anything is traced and forgets earlier traces.
inline void StartAllocTraces() {
  void* warm[2];
  backtrace(warm, 2);
  g_TraceCount = 0;
}

inline void PrintAllocTraces(uint64_t steps, const char* what) {
  const size_t count = std::min(g_TraceCount.load(), kTraceCapacity);
  std::vector<bool> counted(count, false);
  std::vector<std::pair<size_t, size_t>> groups;  // (allocations, first trace)
  for (size_t i = 0; i < count; ++i) {
    if (counted[i]) continue;
    size_t same = 0;
    for (size_t j = i; j < count; ++j) {
      if (counted[j] || g_Traces[j].depth != g_Traces[i].depth ||
          std::memcmp(g_Traces[j].frames, g_Traces[i].frames, sizeof(void*) * size_t(g_Traces[i].depth)) != 0)
        continue;
      counted[j] = true;
      ++same;
    }
    groups.emplace_back(same, i);
  }
  std::sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::fprintf(stderr, "%zu allocations traced over %llu %s\n", count, static_cast<unsigned long long>(steps),
               what);
  for (size_t g = 0; g < groups.size() && g < 16; ++g) {
    std::fprintf(stderr, "%zu x:\n", groups[g].first);
    const AllocTrace& trace = g_Traces[groups[g].second];
    backtrace_symbols_fd(trace.frames, trace.depth, 2);
  }
}

}  // namespace vnbench
