#include "core/math/LengthPrefixedString.h"

#include <cstdint>
#include <cstring>

#include "core/diag/DebugLog.h"

bool WriteLengthPrefixedString(const std::string& text, FILE* file) {
  if (!file) return false;
  const uint32_t count = uint32_t(strnlen(text.data(), text.size()));
  const unsigned char bytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                  uint8_t(count >> 24)};
  if (fwrite(bytes, 4, 1, file) != 1) return false;
  if (count == 0) return true;
  return fwrite(text.data(), 1, count, file) == count;
}

bool ReadLengthPrefixedString(std::string& text, FILE* file) {
  if (!file) return false;
  unsigned char bytes[4];
  const bool gotCount = fread(bytes, 4, 1, file) == 1;
  text.clear();
  if (!gotCount) return false;
  const uint32_t count = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                         (uint32_t(bytes[3]) << 24);
  if (count == 0) return true;

  // A damaged or hostile count must not make us allocate or read what the
  // file does not hold.
  const long here = ftell(file);
  if (here >= 0 && fseek(file, 0, SEEK_END) == 0) {
    const long size = ftell(file);
    fseek(file, here, SEEK_SET);
    if (size >= here && uint64_t(count) > uint64_t(size - here)) {
      DebugPrintf("ReadLengthPrefixedString - count %u exceeds the %ld bytes left\n", count, size - here);
      return false;
    }
  }
  // Streams that cannot tell their size are read in chunks, so the buffer
  // never grows past the bytes that really arrived.
  std::string buffer;
  uint32_t left = count;
  char chunk[4096];
  while (left > 0) {
    const size_t want = left < sizeof(chunk) ? left : sizeof(chunk);
    const size_t got = fread(chunk, 1, want, file);
    buffer.append(chunk, got);
    if (got != want) {
      DebugPrintf("ReadLengthPrefixedString - file ends %u bytes into a %u-byte string\n",
                  uint32_t(count - left + got), count);
      return false;
    }
    left -= uint32_t(want);
  }
  text.assign(buffer.c_str());  // the string ends at the first zero byte
  return true;
}

bool SerializeString(std::string& text, FILE* file, bool write) {
  return write ? WriteLengthPrefixedString(text, file) : ReadLengthPrefixedString(text, file);
}
