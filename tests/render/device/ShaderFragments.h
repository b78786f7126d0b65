#pragma once
// Puts the game's shader fragments where the renderer looks for them, under
// the current (temporary) folder.

#include <filesystem>
#include <string>

namespace vntest {

inline void InstallShaderFragments() {
  const std::filesystem::path from = std::filesystem::path(VN_SOURCE_DIR) / "data-src/vezuvuriz/dx8";
  std::filesystem::create_directories("data/vezuvuriz/dx8");
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(entry.path(),
                               std::filesystem::path("data/vezuvuriz/dx8") / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace vntest
