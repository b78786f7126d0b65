// Registration of paths that the table already holds, the common case: every
// subsystem registers its files in constructors and level loads. It must
// cost one normalisation and one hash lookup, never a look at the disk.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "core/resources/ResourceTable.h"

static void BM_RegisterKnownPath(benchmark::State& state) {
  if (vnbench::Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::filesystem::path folder = std::filesystem::path(vnbench::Folder()) / "resources";
  std::filesystem::create_directories(folder / "Sounds");
  std::vector<std::string> spellings;
  CResourceTable table;
  for (int i = 0; i < 1000; ++i) {
    std::filesystem::path file = folder / "Sounds" / ("Fire" + std::to_string(i) + ".WAV");
    std::ofstream(file) << "x";
    std::string path = file.string();
    table.Register(path.c_str());
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    spellings.push_back(path);
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Register(spellings[next].c_str()));
    next = (next + 1) % spellings.size();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RegisterKnownPath);
