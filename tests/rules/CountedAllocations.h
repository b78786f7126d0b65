#pragma once
// Counts every allocation of the test program that includes this header
// (in one source file only) through the benchmarks' replaced global
// operator new; VN_COUNTS_ALLOCATIONS says whether the count is kept. A
// sanitizer build keeps its own operator new, which checks every pairing.

#if defined(__SANITIZE_ADDRESS__)
#define VN_COUNTS_ALLOCATIONS 0
#else
#define VN_COUNTS_ALLOCATIONS 1
#include "bench/CountingAllocator.h"
#endif
