#include "core/files/FileUtils.h"
#include "core/files/ReadCacheStats.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "core/diag/DebugLog.h"
#include "core/files/LoadFailure.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr uint32_t kCacheBufferSize = 1000000;
// Whole files below this size are kept in the cache buffer; range reads
// below it reuse the buffer without caching a file.
constexpr uint32_t kCacheLimit = 999999;

struct ReadCache {
  uint8_t* buffer = nullptr;
  std::string name;  // empty: no file cached
  uint32_t size = 0;
  uint32_t openCount = 0;
  // Opens by file name, lower case.
  std::unordered_map<std::string, uint32_t> opensByName;
};

std::string LowerName(const char* name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

ReadCache& Cache() {
  static ReadCache cache;
  return cache;
}

uint8_t* CacheBuffer() {
  ReadCache& cache = Cache();
  if (cache.buffer == nullptr) {
    // One extra byte for the NUL behind a file of the largest cached size.
    cache.buffer = static_cast<uint8_t*>(std::malloc(kCacheBufferSize + 1));
  }
  return cache.buffer;
}

void ForgetCachedFile() {
  ReadCache& cache = Cache();
  cache.name.clear();
  cache.size = 0;
}

}  // namespace

void GetCurrentDirectoryString(std::string& out) { out = plat::fs::GetCurrentDirectory(); }

void GetPathFolder(const char* path, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = '\0';
  if (path == nullptr) return;
  size_t length = std::strlen(path);
  size_t cut = 0;  // one past the last separator after the first character
  for (size_t i = 1; i < length; ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i + 1;
  }
  if (cut == 0) {
    std::strncpy(out, ".", outSize - 1);
    out[outSize - 1] = '\0';
    return;
  }
  size_t n = cut < outSize - 1 ? cut : outSize - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

bool FileExists(const char* path) {
  if (path == nullptr) return false;
  return plat::fs::Exists(path);
}

std::string DescribeLoadFailure(const char* fileName, int error) {
  if (fileName == nullptr || fileName[0] == '\0' || !plat::fs::Exists(fileName)) return std::string();
  if (plat::fs::IsDirectory(fileName)) return "it is a folder, not a file";
  if (error == 0 || error == ENOENT) return "it cannot be read";
  return std::string("it cannot be read (") + std::strerror(error) + ")";
}

void ReportLoadError(const char* fileName) {
  std::string current;
  GetCurrentDirectoryString(current);
  std::string reason = DescribeLoadFailure(fileName, plat::fs::GetLastError());
  plat::debug::OutputDebugString("Error Loading File: '");
  plat::debug::OutputDebugString(fileName != nullptr ? fileName : "");
  if (reason.empty()) {
    plat::debug::OutputDebugString("' - Check Path and File Exists!\n");
  } else {
    plat::debug::OutputDebugString(("' - " + reason + "!\n").c_str());
  }
  plat::debug::OutputDebugString("Current Working Directory: ");
  plat::debug::OutputDebugString(current.c_str());
  plat::debug::OutputDebugString("\n");
}

void ReportCreateError(const char* fileName) {
  // A path that does not lead anywhere keeps the advice; a cause the file
  // system named (a full disk, a permission, a folder in the way) is said.
  int error = plat::fs::GetLastError();
  plat::debug::OutputDebugString("Error Creating File: '");
  plat::debug::OutputDebugString(fileName != nullptr ? fileName : "");
  if (error == 0 || error == ENOENT || error == ENOTDIR) {
    plat::debug::OutputDebugString("' - Check Path and File Attributes!\n");
  } else {
    plat::debug::OutputDebugString((std::string("' - ") + std::strerror(error) + "!\n").c_str());
  }
}

bool WriteFileChecked(const char* fileName, const void* data, uint32_t size, uint32_t offset,
                      bool createFolder, bool truncate) {
  if (fileName == nullptr || data == nullptr) return false;
  if (createFolder) {
    char folder[1024];
    GetPathFolder(fileName, folder, sizeof(folder));
    if (!plat::fs::Exists(folder)) plat::fs::CreateDirectory(folder);
  }
  plat::fs::ClearLastError();
  bool ok;
  if (truncate) {
    // The old contents go anyway: build the new file beside it, so that a
    // failed write leaves the old one whole.
    ok = ReplaceFileContents(fileName, data, size, offset);
  } else {
    plat::fs::File file;
    if (!file.Open(fileName, plat::fs::Access::Write, plat::fs::Disposition::OpenAlways)) {
      ReportCreateError(fileName);
      return false;
    }
    if (offset != 0 && !file.Seek(offset)) {
      DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
      return false;
    }
    ok = file.Write(data, size) == size;
  }
  // Even a failed write may have touched the file: the next read must not be
  // served from the old image.
  DropCachedFile(fileName);
  return ok;
}

bool ReplaceFileContents(const char* fileName, const void* data, uint32_t size, uint32_t offset) {
  if (fileName == nullptr || (data == nullptr && size != 0)) return false;
  bool exists = false;
  std::string target = plat::fs::ResolvePath(fileName, &exists);
  // A read-only file stays unwritten, exactly as an in-place open would fail.
  plat::fs::ClearLastError();
  if (exists && !plat::fs::IsWritable(target)) {
    ReportCreateError(fileName);
    return false;
  }
  bool badSeek = false;
  bool ok = plat::fs::WriteFileAtomically(target, [&](plat::fs::File& file) {
    if (offset != 0 && !file.Seek(offset)) {
      badSeek = true;
      return false;
    }
    return size == 0 || file.Write(data, size) == size;
  });
  if (badSeek) DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
  if (!ok) ReportCreateError(fileName);
  DropCachedFile(fileName);
  return ok;
}

uint8_t* ReadFileRange(const char* fileName, uint32_t* outSize, uint32_t offset, uint32_t maxSize) {
  if (fileName == nullptr) return nullptr;
  ReadCache& cache = Cache();

  if (!cache.name.empty() && plat::fs::CompareNoCase(cache.name, fileName) == 0) {
    if (offset > cache.size) {
      DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
      return nullptr;
    }
    uint32_t left = cache.size - offset;
    if (outSize != nullptr) *outSize = left < maxSize ? left : maxSize;
    return cache.buffer + offset;
  }

  ForgetCachedFile();
  uint8_t* buffer = CacheBuffer();
  if (buffer == nullptr) return nullptr;

  plat::fs::File file;
  ++cache.openCount;
  ++cache.opensByName[LowerName(fileName)];
  if (!file.Open(fileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(fileName);
    return nullptr;
  }
  int64_t fileSize64 = file.Size();
  if (fileSize64 < 0 || fileSize64 > static_cast<int64_t>(UINT32_MAX)) {
    DebugPrintf("Bad File Get Size! %s, %d\n", fileName, static_cast<int>(fileSize64));
    return nullptr;
  }
  uint32_t fileSize = static_cast<uint32_t>(fileSize64);
  // An offset beyond the end has nothing to read; the host would seek there
  // happily and the size below would wrap.
  if (offset > fileSize) {
    DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
    return nullptr;
  }
  if (offset != 0 && !file.Seek(offset)) {
    DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
    return nullptr;
  }
  uint32_t left = fileSize - offset;
  uint32_t n = left < maxSize ? left : maxSize;

  if (offset == 0 && fileSize < kCacheLimit) {
    if (file.Read(buffer, fileSize) != fileSize) return nullptr;
    buffer[fileSize] = 0;
    if (outSize != nullptr) *outSize = n;
    cache.name = fileName;
    cache.size = fileSize;
    return buffer;
  }

  uint8_t* target = buffer;
  if (n >= kCacheLimit) {
    target = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
    if (target == nullptr) return nullptr;
  }
  if (file.Read(target, n) != n) {
    if (target != buffer) std::free(target);
    return nullptr;
  }
  target[n] = 0;
  if (outSize != nullptr) *outSize = n;
  return target;
}

void ReleaseFileBuffer(const void* buffer) {
  if (buffer == nullptr) return;
  ReadCache& cache = Cache();
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Anything inside the cache buffer belongs to the cache, whether or not a
  // file is still cached: a write or another read may have forgotten the name
  // while the caller still held a pointer into it, and freeing that pointer
  // would corrupt the heap.
  if (cache.buffer != nullptr && p >= cache.buffer && p <= cache.buffer + kCacheBufferSize) return;
  std::free(const_cast<void*>(buffer));
}

void DropCachedFile(const char* fileName) {
  if (fileName == nullptr) return;
  ReadCache& cache = Cache();
  if (cache.name.empty()) return;
  // The same file may be spelt in several ways (letter case, either
  // separator, a leading "./"): compare the names, then the files they name.
  if (plat::fs::CompareNoCase(cache.name, fileName) == 0 || plat::fs::SameFile(cache.name, fileName)) {
    ForgetCachedFile();
  }
}

void FreeReadCacheBuffer() {
  ReadCache& cache = Cache();
  ForgetCachedFile();
  std::free(cache.buffer);
  cache.buffer = nullptr;
}

uint32_t GetReadCacheOpenCount() { return Cache().openCount; }

uint32_t GetReadCacheOpenCount(const char* fileName) {
  if (fileName == nullptr) return 0;
  const ReadCache& cache = Cache();
  const auto found = cache.opensByName.find(LowerName(fileName));
  return found != cache.opensByName.end() ? found->second : 0;
}

std::string GetReadCacheFileName() { return Cache().name; }

namespace {

// What a stretch read brought: null when the file could not be opened, sized
// or sought, or a read failed; else the bytes read (fewer than asked when the
// file ended early).
struct StretchRead {
  uint8_t* data = nullptr;
  uint32_t count = 0;
  uint32_t asked = 0;
};

// The one reader behind ReadWholeFile and LoadFileToBuffer: `allocate` gets
// the byte count to read and answers room for it plus a terminator.
template <class Allocate>
StretchRead ReadStretch(const char* fileName, uint32_t offset, uint32_t maxBytes, Allocate&& allocate) {
  StretchRead result;
  plat::fs::File file;
  if (fileName == nullptr || !file.Open(fileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(fileName);
    return result;
  }
  const int64_t size = file.Size();
  if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
    DebugPrintf("Bad File Get Size! %s, %d\n", fileName, static_cast<int>(size));
    return result;
  }
  // Past the end there is nothing to read and the remaining size would wrap.
  if (offset > static_cast<uint64_t>(size) || (offset != 0 && !file.Seek(offset))) {
    DebugPrintf("Bad Seek Position! %s, %d\n", fileName, static_cast<int>(offset));
    return result;
  }
  const uint32_t left = static_cast<uint32_t>(size) - offset;
  const uint32_t n = maxBytes < left ? maxBytes : left;
  uint8_t* target = allocate(n);
  if (target == nullptr) {
    DebugPrintf("Out of memory reading %s (%u bytes)\n", fileName, n);
    return result;
  }
  plat::fs::ClearLastError();
  const size_t got = n != 0 ? file.Read(target, n) : 0;
  if (got != n && plat::fs::GetLastError() != 0) {
    ReportLoadError(fileName);
    return result;
  }
  target[got] = 0;
  result.data = target;
  result.count = static_cast<uint32_t>(got);
  result.asked = n;
  return result;
}

}  // namespace

bool ReadWholeFile(const char* fileName, std::vector<uint8_t>& out) {
  out.clear();
  const StretchRead read = ReadStretch(fileName, 0, UINT32_MAX, [&out](uint32_t n) {
    out.resize(static_cast<size_t>(n) + 1);
    return out.data();
  });
  if (read.data == nullptr || read.count != read.asked) {
    if (read.data != nullptr) ReportLoadError(fileName);
    out.clear();
    return false;
  }
  out.resize(read.count);
  return true;
}

std::unique_ptr<char[]> LoadFileToBuffer(const char* path, uint32_t* outSize, uint32_t offset,
                                         uint32_t maxBytes) {
  if (path == nullptr) return nullptr;
  std::unique_ptr<char[]> buffer;
  const StretchRead read = ReadStretch(path, offset, maxBytes, [&buffer](uint32_t n) {
    buffer.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    return reinterpret_cast<uint8_t*>(buffer.get());
  });
  if (read.data == nullptr) return nullptr;
  if (outSize != nullptr) *outSize = read.count;
  return buffer;
}
