#pragma once
// What the read cache of FileUtils.h counts, for tests: the opens of one file
// by ReadFileRange, its name in any letter case.

#include <cstdint>

uint32_t GetReadCacheOpenCount(const char* fileName);
