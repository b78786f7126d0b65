// Throughput of the file services every cache reader stands on: the CRC-32
// that validates caches, and chunk reads of a small archive, which must be
// served from the one-file read cache after the first.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/ChunkFile.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"

static void BM_Crc32Update(benchmark::State& state) {
  std::vector<unsigned char> bytes(static_cast<size_t>(state.range(0)), 0x5A);
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = Crc32Update(crc, bytes.data(), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Update)->Arg(8192)->Arg(1 << 20);

static void BM_ChunkReadFromCache(benchmark::State& state) {
  std::string path = (std::filesystem::temp_directory_path() / "vnbench-chunks.arc").string();
  std::filesystem::remove(path);
  std::vector<unsigned char> chunk(4096, 0x11);
  for (int32_t i = 0; i < 32; ++i) {
    CChunkFileRef ref;
    ref.Set(path.c_str(), i);
    ref.Write(chunk.data(), static_cast<uint32_t>(chunk.size()));
  }
  int32_t index = 0;
  for (auto _ : state) {
    CChunkFileRef ref;
    ref.Set(path.c_str(), index);
    index = (index + 1) % 32;
    uint32_t size = 0;
    uint8_t* data = ref.Read(&size);
    benchmark::DoNotOptimize(data);
    ReleaseFileBuffer(data);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ChunkReadFromCache);
