// Loading the demo level as the build installs it, through the game's world
// the way a challenge loads its scenario:
// - BM_DemoLevelLoad: with the ground cache written by an earlier load (warm).
// - BM_DemoLevelLoadCold: with the level's caches removed before every load, so
//   the terrain is rebuilt and the caches written again.
// The level folder and the objects it names are copied into a scratch folder
// that becomes the working folder for the run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/settings/Settings.h"
#include "rules/VarnholtWorld.h"

namespace {

namespace fs = std::filesystem;

const char* const kDemoLevel = "data/levels/demo/demo.ini";

// A scratch copy of the installed demo data as the working folder.
class DemoFolder {
 public:
  DemoFolder() {
    const fs::path build = VN_BUILD_DIR;
    char pattern[] = "/tmp/vn-demo-load-XXXXXX";
    m_Dir = mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
    fs::create_directories(m_Dir / "data/levels");
    fs::copy(build / "data/levels/demo", m_Dir / "data/levels/demo", fs::copy_options::recursive);
    fs::copy(build / "data/objects", m_Dir / "data/objects", fs::copy_options::recursive);
    m_Previous = fs::current_path();
    fs::current_path(m_Dir);
  }
  ~DemoFolder() {
    fs::current_path(m_Previous);
    std::error_code ignored;
    fs::remove_all(m_Dir, ignored);
  }
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

 private:
  fs::path m_Dir, m_Previous;
};

// The settings a player on full detail has.
class FullDetail {
 public:
  FullDetail() {
    CSettingsData& data = m_Settings.GetData();
    data.m_TerrainDetail = data.m_Detail2 = data.m_LightingDetail = data.m_Detail4 = data.m_Detail5 =
        data.m_TextureDetail = 1.0f;
    data.m_FeatureFlags = 7;
    SetSettings(&m_Settings);
  }
  ~FullDetail() { SetSettings(nullptr); }

 private:
  CSettings m_Settings;
};

void RemoveLevelCaches() {
  for (const char* name : {"data/levels/demo/GroundCache.map", "data/levels/demo/FuelCoverage.dat",
                           "data/levels/demo/CollisionData.dat"}) {
    std::error_code ignored;
    fs::remove(name, ignored);
  }
}

void Load(benchmark::State& state, bool cold) {
  DemoFolder folder;
  FullDetail detail;
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  // The first load writes the caches a warm load reads.
  world->LoadLevel(kDemoLevel, nullptr);
  if (world->GetLevel() == nullptr) {
    state.SkipWithError("the demo level did not load");
    return;
  }
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      RemoveLevelCaches();
      state.ResumeTiming();
    }
    world->LoadLevel(kDemoLevel, nullptr);
    benchmark::DoNotOptimize(world->GetLevel());
  }
}

void BM_DemoLevelLoad(benchmark::State& state) {
  Load(state, false);
}
BENCHMARK(BM_DemoLevelLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DemoLevelLoadCold(benchmark::State& state) {
  Load(state, true);
}
BENCHMARK(BM_DemoLevelLoadCold)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
