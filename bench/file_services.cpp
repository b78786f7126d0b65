// Throughput of the file services every cache reader stands on: the CRC-32
// that validates caches, chunk reads of a small archive, which must be served
// from the one-file read cache after the first, and opens of a path spelt in
// another letter case than on disk, as the game's data names its files.
// Everything is written under a temporary folder of the benchmark's own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "core/files/ChunkFile.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "platform/fs/FileSystem.h"

using vnbench::Folder;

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
  if (Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string path = Folder() + "/chunks.arc";
  // An empty file is an archive without chunks: the rewrite starts from it
  // without reporting a missing file.
  std::ofstream(path, std::ios::trunc).close();
  std::vector<unsigned char> chunk(4096, 0x11);
  std::vector<const void*> data(32, chunk.data());
  std::vector<uint32_t> sizes(32, static_cast<uint32_t>(chunk.size()));
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < 32; ++i) indices.push_back(i);
  if (!RewriteChunkArchive(path.c_str(), 32, data.data(), sizes.data(), indices.data(), nullptr)) {
    state.SkipWithError("archive not written");
    return;
  }
  int32_t index = 0;
  for (auto _ : state) {
    CChunkFileRef ref;
    ref.Set(path.c_str(), index);
    index = (index + 1) % 32;
    uint32_t size = 0;
    uint8_t* bytes = ref.Read(&size);
    benchmark::DoNotOptimize(bytes);
    ReleaseFileBuffer(bytes);
  }
}
BENCHMARK(BM_ChunkReadFromCache);

// Opens one file four folders deep, spelt as on disk (arg 0) or with every
// element in another letter case (arg 1).
static void BM_OpenPath(benchmark::State& state) {
  if (Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string root = Folder() + "/open";
  if (!std::filesystem::exists(root)) {
    std::filesystem::create_directories(root + "/Data/Levels/Demo");
    // Neighbours, so that a folder listing has something to read.
    for (int i = 0; i < 64; ++i) {
      std::ofstream(root + "/Data/Levels/Demo/Other" + std::to_string(i) + ".ini") << "x";
    }
    std::ofstream(root + "/Data/Levels/Demo/Fire.ini") << "[Fire]";
    // Listings are only kept for folders whose times have settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::string path =
      root + (state.range(0) == 0 ? "/Data/Levels/Demo/Fire.ini" : "/DATA/levels/DEMO/fire.INI");
  for (auto _ : state) {
    plat::fs::File file;
    if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
      state.SkipWithError("open failed");
      return;
    }
  }
}
BENCHMARK(BM_OpenPath)->Arg(0)->Arg(1);
