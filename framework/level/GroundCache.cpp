/*
 * Reads, checks and writes the binary header of a ground cache, and checks the terrain bytes
 * behind it against the checksum that header stores. Reader and writer handle the fields in the
 * same fixed order, so a change to one needs the same change in the other and a new version
 * number. The header must be read first: that leaves the file at the terrain part and yields the
 * checksum the body read needs. A header can be good yet stale, which is why both answers are
 * returned.
 */
#include "framework/level/GroundCache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"

namespace {
// Builds the value byte by byte, so the file format does not depend on the machine's byte order;
// value is untouched when the read fails.
bool ReadU16(std::FILE* file, uint16_t& value) {
  uint8_t b[2];
  if (std::fread(b, 2, 1, file) != 1) return false;
  value = uint16_t(b[0] | b[1] << 8);
  return true;
}

bool ReadU32(std::FILE* file, uint32_t& value) {
  uint8_t b[4];
  if (std::fread(b, 4, 1, file) != 1) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool WriteU16(std::FILE* file, uint16_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  return std::fwrite(b, 2, 1, file) == 1;
}

bool WriteU32(std::FILE* file, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return std::fwrite(b, 4, 1, file) == 1;
}

// Bytes from the current position to the end, or -1 when the file cannot
// tell.
long RemainingBytes(std::FILE* file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}
}  // namespace

// Hashes the exact bit patterns of the five floats, so even 0.0 and -0.0 give different keys.
uint32_t GroundCacheBuildKey(const float dimensions[3], const float patchSize[2]) {
  uint8_t bytes[20];
  for (int i = 0; i < 5; ++i) {
    uint32_t bits;
    float value = i < 3 ? dimensions[i] : patchSize[i - 3];
    std::memcpy(&bits, &value, 4);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(bits >> (8 * b));
  }
  return Crc32Update(0, bytes, sizeof(bytes));
}

GroundCacheCheck ReadGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources,
                                       bool keepCurrent, uint32_t sums[4], uint32_t buildKey) {
  GroundCacheCheck check;
  if (file == nullptr) return check;
  uint8_t version = 0xFF;
  bool ok = std::fread(&version, 1, 1, file) == 1;
  if (!ok) check.problem = "is empty";
  if (ok && version != kGroundCacheVersion) {
    // Older caches carry no checksum of their terrain: built again.
    check.problem =
        "is of version " + std::to_string(version) + ", not " + std::to_string(kGroundCacheVersion);
    ok = false;
  }
  uint16_t count = 0;
  if (ok) ok = ReadU16(file, count);
  // Sources are matched by position, so a changed number or order of them makes the cache stale,
  // not unreadable.
  bool current = count == sources.size();
  if (ok) {
    long remaining = RemainingBytes(file);
    // Covers the source CRCs alone: a count of 5 needs 20 bytes here, and the fields after them
    // are caught by their own reads.
    if (remaining < 0 || static_cast<uint64_t>(remaining) < uint64_t(count) * 4u) {
      check.problem = "claims " + std::to_string(count) + " sources but is too short";
      ok = false;
    }
  }
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t crc = 0;
    // current implies that count equals sources.size(), which keeps sources[i] in range. After the
    // first mismatch no more source files are hashed, but the stored CRCs are still read to reach
    // the fields behind them.
    if (current && keepCurrent) crc = Crc32OfFiles(sources[i].c_str(), kGroundCacheCrcChunk);
    uint32_t stored = 0;
    ok = ReadU32(file, stored);
    if (keepCurrent) current = current && ok && crc == stored;
  }
  if (ok) {
    // Read into a local array first, so a short read leaves the caller's computed sums whole.
    uint32_t stored[4];
    for (int i = 0; ok && i < 4; ++i) ok = ReadU32(file, stored[i]);
    if (ok) {
      for (int i = 0; i < 4; ++i) sums[i] = stored[i];
    }
  }
  uint32_t storedKey = 0;
  if (ok) ok = ReadU32(file, storedKey) && ReadU32(file, check.bodyCrc);
  // Keeps a more exact reason found earlier.
  if (!ok && check.problem.empty()) check.problem = "has its header cut short";
  if (keepCurrent) current = current && storedKey == buildKey;
  check.ok = ok;
  check.current = keepCurrent && current && ok;
  return check;
}

// An empty terrain part passes only with a crc of 0. After a checksum failure body still holds the
// damaged bytes.
bool ReadGroundCacheBody(std::FILE* file, const char* name, uint32_t crc, std::vector<uint8_t>* body) {
  body->clear();
  long remaining = file != nullptr ? RemainingBytes(file) : -1;
  if (remaining >= 0) {
    body->resize(static_cast<size_t>(remaining));
    if (remaining > 0 && std::fread(body->data(), size_t(remaining), 1, file) != 1) remaining = -1;
  }
  if (remaining < 0) {
    DebugPrintf("CGameLevel: Ground cache %s cannot be read - rebuilding the terrain.\n", name);
    return false;
  }
  uint32_t sum = 0;
  // The checksum call takes an int32_t length, so a 2.5 GiB body goes in pieces of 1, 1 and 0.5
  // GiB.
  for (size_t at = 0; at < body->size(); at += 0x40000000) {
    size_t piece = std::min<size_t>(body->size() - at, 0x40000000);
    sum = Crc32Update(sum, body->data() + at, int32_t(piece));
  }
  if (sum != crc) {
    DebugPrintf("CGameLevel: Ground cache %s is damaged (checksum) - rebuilding the terrain.\n", name);
    return false;
  }
  return true;
}

bool GroundCacheFileCrc(std::FILE* file, long headerSize, uint32_t bodyCrc, uint64_t bodySize,
                        uint32_t* crc) {
  // A header is a few dozen bytes (4 a source); anything near a megabyte is
  // not one.
  if (file == nullptr || headerSize <= 0 || headerSize > (1l << 20) || std::fseek(file, 0, SEEK_SET) != 0)
    return false;
  std::vector<uint8_t> header(static_cast<size_t>(headerSize));
  if (std::fread(header.data(), header.size(), 1, file) != 1) return false;
  *crc = Crc32Continue(Crc32Update(0, header.data(), int32_t(header.size())), bodyCrc, bodySize);
  return true;
}

bool WriteGroundCacheHeader(std::FILE* file, const std::vector<std::string>& sources, const uint32_t sums[4],
                            uint32_t buildKey, uint32_t bodyCrc) {
  // The count is stored in 16 bits.
  if (file == nullptr || sources.size() > 0xFFFF) return false;
  const uint8_t version = kGroundCacheVersion;
  bool ok = std::fwrite(&version, 1, 1, file) == 1;
  ok = ok && WriteU16(file, static_cast<uint16_t>(sources.size()));
  for (const std::string& source : sources) {
    if (!ok) break;
    ok = WriteU32(file, Crc32OfFiles(source.c_str(), kGroundCacheCrcChunk));
  }
  for (int i = 0; ok && i < 4; ++i) ok = WriteU32(file, sums[i]);
  // The terrain checksum must stay the last word: WriteCacheFile writes it as 0 and later patches
  // the header's final four bytes.
  ok = ok && WriteU32(file, buildKey) && WriteU32(file, bodyCrc);
  return ok;
}
