#pragma once
// The build's data/ folder for the benchmarks that load the demo: it is
// copied into the program's own temporary folder once, and the program works
// there, since a level load writes its caches beside the level. The
// process-wide settings are put at full detail (shadows on), as the demo
// picture tests draw.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "BenchFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"

namespace vnbench {

// The build's data/ folder lies beside the bench/ folder of this program.
inline std::filesystem::path BuildData() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().parent_path() / "data";
}

// Copies the data into the program's temporary folder once and enters it;
// false (with the reason) when that cannot be done.
inline bool EnterDataFolder(std::string& why) {
  static int state = 0;  // 0 not tried, 1 ready, 2 failed
  static std::string reason;
  if (state == 0) {
    state = 2;
    const std::filesystem::path source = BuildData();
    std::error_code error;
    if (Folder().empty()) {
      reason = "no temporary folder";
    } else if (source.empty() || !std::filesystem::exists(source / "levels/demo/demo.ini", error)) {
      reason = "no demo data in " + source.string();
    } else {
      std::filesystem::copy(source, std::filesystem::path(Folder()) / "data",
                            std::filesystem::copy_options::recursive, error);
      if (error) {
        reason = "copying the demo data: " + error.message();
      } else if (::chdir(Folder().c_str()) != 0) {
        reason = "cannot enter " + Folder();
      } else {
        state = 1;
      }
    }
  }
  why = reason;
  return state == 1;
}

// The process-wide settings at full detail.
inline CSettings& FullDetail() {
  static CSettings settings;
  static bool set = false;
  if (!set) {
    CSettingsData& data = settings.GetData();
    data.m_TerrainDetail = data.m_Detail2 = data.m_LightingDetail = data.m_Detail4 = data.m_Detail5 =
        data.m_TextureDetail = 1.0f;
    data.m_FeatureFlags = 7;
    SetSettings(&settings);
    set = true;
  }
  return settings;
}

}  // namespace vnbench
