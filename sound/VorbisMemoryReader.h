#pragma once
// The reader that vorbisfile decodes a mapped Ogg Vorbis file through: the
// file's bytes stay where they are mapped, and the reader only keeps a
// position in them.

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct VorbisMemoryReader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  // May lie outside the file after a seek (the seek then answers -1 or 1);
  // reads there copy nothing.
  int64_t position = 0;
  // When set and true, every read fails, so that a decode in progress ends.
  const std::atomic<bool>* abort = nullptr;
};

// fread-like: (size_t)-1 when aborted, 0 for size 0 or at or past the end,
// else whole elements read (the count cut to the bytes left).
size_t VorbisMemoryRead(void* destination, size_t size, size_t count, void* reader);
// The low 32 bits of the offset, from the start, the position or the end;
// -1 when the new position is negative, 1 beyond the length, else 0.
int VorbisMemorySeek(void* reader, ogg_int64_t offset, int whence);
long VorbisMemoryTell(void* reader);
// The bytes belong to their mapping: nothing to close.
int VorbisMemoryClose(void* reader);

// The four callbacks above, for ov_open_callbacks.
ov_callbacks VorbisMemoryCallbacks();
