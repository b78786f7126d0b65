#pragma once
// Counts every allocation of the program: the global operator new is replaced
// (include this header in one source file of a benchmark program only).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_Allocations{0};
// Called on every allocation when set (a benchmark tracing where they come
// from); it must not allocate.
inline void (*g_OnAllocation)() = nullptr;

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_OnAllocation != nullptr) g_OnAllocation();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
// Over-aligned types (a cache-line aligned record, say) come through these:
// they count as well.
void* operator new(std::size_t size, std::align_val_t align) {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_OnAllocation != nullptr) g_OnAllocation();
  const auto a = static_cast<std::size_t>(align);
  const std::size_t rounded = ((size != 0 ? size : 1) + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
