// Fuzzes the chunked-archive readers with arbitrary files: the count, every
// chunk, its offset and name, and a rewrite of a chunk into the hostile
// archive, whose result must read back consistently.
//
// Run with -close_fd_mask=2: every rejected archive is logged on standard
// error, which otherwise slows the run to a crawl.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"

namespace {

std::string g_Folder;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vnfuzz-chunk-XXXXXX";
  const char* made = mkdtemp(pattern);
  g_Folder = made != nullptr ? made : "/tmp";
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string path = g_Folder + "/archive.bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size != 0) std::fwrite(bytes, 1, size, out);
  std::fclose(out);
  // A new file under the same name: the cached image of the last input is stale.
  DropCachedFile(path.c_str());

  uint32_t count = GetChunkCount(path.c_str());
  // A count the file accepts always fits its directory.
  Check(count == 0 || 8 + 76ull * count <= size);
  uint32_t limit = count < 64 ? count : 64;
  for (uint32_t i = 0; i <= limit; ++i) {  // one past the end on purpose
    CChunkFileRef ref;
    ref.Set(path.c_str(), static_cast<int32_t>(i));
    uint32_t chunkSize = 0;
    uint8_t* data = ref.Read(&chunkSize);
    if (data != nullptr) {
      Check(i < count);
      Check(chunkSize <= size);
      volatile uint8_t sum = 0;
      for (uint32_t b = 0; b < chunkSize; ++b) sum = static_cast<uint8_t>(sum + data[b]);
      ReleaseFileBuffer(data);
    }
    uint32_t offset = ref.GetOffset();
    Check(offset <= size);
    std::unique_ptr<char[]> name = ref.GetName();
    if (name) Check(std::strlen(name.get()) <= kChunkNameLength);
  }

  CChunkFileRef whole;
  whole.Set(path.c_str(), -1);
  uint32_t wholeSize = 0;
  uint8_t* all = whole.Read(&wholeSize);
  if (all != nullptr) {
    Check(wholeSize == size && (size == 0 || std::memcmp(all, bytes, size) == 0));
    ReleaseFileBuffer(all);
  }

  // Rewrite one small chunk into whatever the input holds; the result must be
  // a well-formed archive that holds the new bytes at that index.
  if (size > 0) {
    uint32_t index = bytes[0] % 8;
    const char payload[] = "fuzzed chunk";
    CChunkFileRef ref;
    ref.Set(path.c_str(), static_cast<int32_t>(index));
    ref.Write(payload, sizeof(payload));
    uint32_t newCount = GetChunkCount(path.c_str());
    Check(newCount > index);
    uint32_t got = 0;
    uint8_t* back = ref.Read(&got);
    Check(back != nullptr && got == sizeof(payload) && std::memcmp(back, payload, got) == 0);
    ReleaseFileBuffer(back);
    for (uint32_t i = 0; i < newCount && i < 64; ++i) {
      CChunkFileRef other;
      other.Set(path.c_str(), static_cast<int32_t>(i));
      uint8_t* chunk = other.Read(&got);
      Check(chunk != nullptr);  // every slot of a rewritten archive is readable
      ReleaseFileBuffer(chunk);
    }
  }
  return 0;
}
