#pragma once
// The header of a level's ground cache: a version byte, the CRC-32 of every
// source file the terrain was built from, and the four environment-map sums
// the terrain was lit with; the patch grid's serialised terrain follows.
// Binary, little-endian, no padding.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr uint8_t kGroundCacheVersion = 1;
inline constexpr uint32_t kGroundCacheCrcChunk = 8192;

struct GroundCacheCheck {
  // The header was read completely and its version is known.
  bool ok = false;
  // Every stored CRC matches its source (only decided when keeping the cache
  // current; false otherwise).
  bool current = false;
};

// Reads the header from the start of an open file and leaves the file at the
// terrain part. sums holds the computed environment-map sums on entry and the
// stored ones after a good read of a version-1 header. A count that claims
// more CRCs than the file holds makes the header bad (logged).
GroundCacheCheck ReadGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources,
                                       bool keepCurrent, uint32_t sums[4]);

// Writes version 1, the sources' CRCs and the sums; false when any write
// failed.
bool WriteGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources, const uint32_t sums[4]);
