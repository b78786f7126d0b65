#pragma once
// The shipped demo data that a campaign run reads, copied from the build
// folder into the test's own working folder.

#include <filesystem>
#include <string>

namespace vntest {

inline void CopyShippedCampaignData() {
  for (const char* file :
       {"data/Game.ini", "data/Fire.ini", "data/ChallengeScenarios.ini", "data/RandomScenarios.ini"}) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
  }
  for (const char* folder : {"data/terrain", "data/levels/demo", "data/objects", "data/sounds", "data/ui",
                             "data/textures", "data/fonts"}) {
    if (!std::filesystem::exists(std::string(VN_BUILD_DIR) + "/" + folder)) continue;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                          std::filesystem::copy_options::recursive);
  }
}

}  // namespace vntest
