/*
 * Gives vorbisfile its read, seek, tell and close functions over bytes in memory. Read, seek and
 * tell work on one reader, passed as an untyped pointer, and its position is what links them: a
 * seek may leave it outside the file, and the next read checks it before copying.
 */
#include "sound/VorbisMemoryReader.h"

#include <cstdio>
#include <cstring>
#include <limits>

size_t VorbisMemoryRead(void* destination, size_t size, size_t count, void* reader) {
  auto* r = static_cast<VorbisMemoryReader*>(reader);
  if (r->abort != nullptr && r->abort->load()) return static_cast<size_t>(-1);
  if (size == 0) return 0;
  if (r->position < 0 || r->position >= int64_t(r->length)) return 0;
  const auto left = size_t(int64_t(r->length) - r->position);
  // A product that would overflow becomes the largest size_t and is then cut to the bytes left.
  size_t n =
      count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
  if (n > left) n = left;
  if (n < size) return 0;
  std::memcpy(destination, r->data + r->position, n);
  r->position += int64_t(n);
  return n / size;
}

int VorbisMemorySeek(void* reader, ogg_int64_t offset, int whence) {
  auto* r = static_cast<VorbisMemoryReader*>(reader);
  // The low half is taken as signed, so 0xFFFFFFFF means one byte back.
  const auto low = int64_t(int32_t(uint32_t(uint64_t(offset))));
  switch (whence) {
    case SEEK_SET:
      r->position = low;
      break;
    case SEEK_CUR:
      r->position += low;
      break;
    case SEEK_END:
      r->position = int64_t(r->length) + low;
      break;
    default:
      return -1;
  }
  if (r->position < 0) return -1;
  if (r->position > int64_t(r->length)) return 1;
  return 0;
}

long VorbisMemoryTell(void* reader) {
  return long(static_cast<VorbisMemoryReader*>(reader)->position);
}

int VorbisMemoryClose(void*) {
  return 0;
}

ov_callbacks VorbisMemoryCallbacks() {
  ov_callbacks callbacks;
  callbacks.read_func = VorbisMemoryRead;
  callbacks.seek_func = VorbisMemorySeek;
  callbacks.tell_func = VorbisMemoryTell;
  callbacks.close_func = VorbisMemoryClose;
  return callbacks;
}
