// The demo terrain's lightmap bundle and the level's ground cache: the level
// is loaded once, headless, through the game's own world, which builds the
// terrain from the generated layers, lights it and writes its ground cache;
// then the terrain's lightmaps are baked and written beside the height
// layer, and the site mesh's beside the site mesh. A first start of the game then loads both instead of building.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "framework/level/GameLevel.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtWorld.h"

namespace vnmake {

namespace {
namespace fs = std::filesystem;

const char* const kLevel = "data/levels/demo/demo.ini";
const char* const kGroundCache = "data/levels/demo/GroundCache.map";
const char* const kLightmaps = "data/levels/demo/demoterrain_LT.mob";
// 2 x 2 lightmaps of 16 texels: 32 m a texel over the 1024 m terrain. Each
// texel costs 16 ray casts at the fine tessellation (about 1.7 ms), so a
// finer bundle would cost every build seconds to minutes.
constexpr int32_t kLightmapTiles = 2;
constexpr int32_t kLightmapTexels = 16;
// The site mesh's lightmaps: half a metre a texel in lightmaps of 256.
const char* const kSiteLightmaps = "data/levels/demo/demosite_LtMap.mob";
constexpr float kSiteTexelSize = 0.5f;
constexpr int kSiteLightmapSize = 256;

// Runs the level load from the folder that holds "data" (the level's paths
// are relative to it), and returns to the previous folder afterwards.
class FolderChange {
 public:
  explicit FolderChange(const fs::path& to) : m_Previous(fs::current_path()) { fs::current_path(to); }
  ~FolderChange() {
    std::error_code ignored;
    fs::current_path(m_Previous, ignored);
  }

 private:
  fs::path m_Previous;
};
}  // namespace

bool WriteDemoLighting(const std::string& dataFolder) {
  fs::path data = fs::absolute(fs::path(dataFolder)).lexically_normal();
  if (data.filename().empty()) data = data.parent_path();
  if (data.filename() != "data") {
    std::fprintf(stderr, "vn-makedata: the data folder must be named \"data\": %s\n", data.string().c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  FolderChange folder(data.parent_path());
  // Nothing of an earlier run may stand in for the build.
  std::error_code ignored;
  fs::remove(kGroundCache, ignored);
  fs::remove(kLightmaps, ignored);
  fs::remove(kSiteLightmaps, ignored);
  // No window, no sound device: the world only loads.
  setenv("VN_HEADLESS", "1", 0);
  bool ok = false;
  uint64_t texels = 0;
  {
    auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    world->LoadLevel(kLevel, nullptr);
    CGameLevel* level = world->GetLevel();
    CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
    if (grid != nullptr && grid->GetRoot() != nullptr) {
      grid->GenerateLightmaps(kLightmapTiles, kLightmapTiles, kLightmapTexels, kLightmaps);
      texels = grid->GetBakedTexels();
      // The site mesh (the house among its buildings) bakes its own
      // lightmaps and is saved with their coordinates.
      const bool site = level->GenerateMeshLightData(kSiteTexelSize, kSiteLightmapSize, 1);
      ok = site && fs::exists(kSiteLightmaps) && fs::exists(kLightmaps) && fs::exists(kGroundCache);
    }
    world->CloseLevel(true);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "vn-makedata: the demo terrain's lightmaps or ground cache were not written\n");
    return false;
  }
  DebugPrintf("vn-makedata: demo terrain lighting, %llu lightmap texels and the ground cache in %.2f s\n",
              static_cast<unsigned long long>(texels), seconds);
  return true;
}

}  // namespace vnmake
