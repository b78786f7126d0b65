#pragma once
// Small file services that every reader and writer of the game uses, and the
// process-wide cache of the last whole file read (main thread only).
//
// A buffer from ReadFileRange is either a pointer into the cache buffer (valid
// until the next read through the cache, never freed by the caller) or a heap
// block the caller owns; ReleaseFileBuffer tells them apart. Every buffer is
// followed by one NUL byte so that texts can be parsed in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

void GetCurrentDirectoryString(std::string& out);

// Folder part of a path up to and including the last separator, or "." when
// the path has no separator after its first character. The result is cut to
// fit the buffer.
void GetPathFolder(const char* path, char* out, size_t outSize);

bool FileExists(const char* path);

// Writes data at an offset (creating the file's folder, one level, when asked;
// truncating the file when asked). False on any failure, including a short
// write. Drops the file from the read cache. A truncating write goes through
// ReplaceFileContents, so a failure leaves the old file intact.
bool WriteFileChecked(const char* fileName, const void* data, uint32_t size, uint32_t offset,
                      bool createFolder, bool truncate);

// Writes a whole new file (data at the offset, zeros before it) under a
// temporary name beside it and renames it over the old one; a failure reports
// the create error and leaves the old file as it was. A read-only file is
// refused. Drops the file from the read cache.
bool ReplaceFileContents(const char* fileName, const void* data, uint32_t size, uint32_t offset = 0);

void ReportLoadError(const char* fileName);
void ReportCreateError(const char* fileName);

// Reads up to maxSize bytes from offset; null on failure or when the offset
// lies beyond the end of the file.
uint8_t* ReadFileRange(const char* fileName, uint32_t* outSize, uint32_t offset,
                       uint32_t maxSize = UINT32_MAX);
void ReleaseFileBuffer(const void* buffer);

// The whole file in a buffer of its own; false after the load error report
// when it cannot be read.
bool ReadWholeFile(const char* fileName, std::vector<uint8_t>& out);

// Up to maxBytes bytes of the file from the offset in a new buffer of their
// own, followed by one NUL byte (an empty file gives just the NUL). Null after
// the load error report when the file cannot be opened, after "Bad Seek
// Position!" when the offset cannot be reached, and when a read fails; a file
// that ends early (it shrank while read) gives what it held, with that count.
std::unique_ptr<char[]> LoadFileToBuffer(const char* path, uint32_t* outSize, uint32_t offset = 0,
                                         uint32_t maxBytes = UINT32_MAX);

// Forgets the cached copy of a file (after it has been rewritten), whatever
// spelling of its name the cache holds.
void DropCachedFile(const char* fileName);

// Frees the cache buffer and forgets the cached file (the resource table
// does so when it is destroyed); the next read allocates a new buffer.
void FreeReadCacheBuffer();

// Statistics of the read cache, for tests: files opened by ReadFileRange, and
// the name of the file currently cached (empty when none).
uint32_t GetReadCacheOpenCount();
std::string GetReadCacheFileName();
