#pragma once
// The header of a level's ground cache: a version byte, the CRC-32 of every
// source file the terrain was built from, the four environment-map sums the
// terrain was lit with, from version 2 the key of the level's terrain-shaping
// values ("PatchDimensions", "PatchSize") and the CRC-32 of the terrain part;
// the patch grid's serialised terrain follows. Binary, little-endian, no
// padding. Caches older than version 2 cannot show damage to their terrain
// part and are rebuilt.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 3: each plant carries its cached lighting.
inline constexpr uint8_t kGroundCacheVersion = 3;
inline constexpr uint32_t kGroundCacheCrcChunk = 8192;

struct GroundCacheCheck {
  // The header was read completely and its version is known.
  bool ok = false;
  // Every stored CRC matches its source (only decided when keeping the cache
  // current; false otherwise).
  bool current = false;
  // The stored CRC-32 of the terrain part (after a good read).
  uint32_t bodyCrc = 0;
  // Why a header was not ok ("is empty", "is of version 2, not 3", ...), for
  // the caller's line naming the file; empty when it was.
  std::string problem;
};

// The key of the level's values that shape the terrain built from a height
// layer besides its files: the three "PatchDimensions" and the two
// "PatchSize" values, as little-endian floats.
uint32_t GroundCacheBuildKey(const float dimensions[3], const float patchSize[2]);

// Reads the header from the start of an open file and leaves the file at the
// terrain part. sums holds the computed environment-map sums on entry and the
// stored ones after a good read. A count that claims more CRCs than the file
// holds, or a version other than the current one, makes the header bad
// (logged). The cache is current when every source CRC and the build key
// match.
GroundCacheCheck ReadGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources,
                                       bool keepCurrent, uint32_t sums[4], uint32_t buildKey = 0);

// Reads the rest of the file (the terrain part) into body; false, logged with
// the file's name, when it cannot be read or its CRC-32 is not crc.
bool ReadGroundCacheBody(std::FILE* file, const char* name, uint32_t crc, std::vector<uint8_t>* body);

// The CRC-32 (from 0) of a whole cache file: its first headerSize bytes,
// read again from the open file, continued by the terrain part's CRC over
// its bodySize bytes. False when the header cannot be read again.
bool GroundCacheFileCrc(std::FILE* file, long headerSize, uint32_t bodyCrc, uint64_t bodySize, uint32_t* crc);

// Writes the current version, the sources' CRCs, the sums, the build key and
// the terrain part's CRC; false when any write failed.
bool WriteGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources, const uint32_t sums[4],
                            uint32_t buildKey = 0, uint32_t bodyCrc = 0);
