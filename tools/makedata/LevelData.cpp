// The demo level's binary files: its trigger file (a record count, no
// records yet), beside the hand-written settings text in data/levels/demo.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vnmake {

bool GenerateDemoLevel(const std::string& dataFolder) {
  std::filesystem::path folder = std::filesystem::path(dataFolder) / "levels" / "demo";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::ofstream out(folder / "demo_triggers.bin", std::ios::binary | std::ios::trunc);
  const uint8_t count[4] = {0, 0, 0, 0};
  out.write(reinterpret_cast<const char*>(count), sizeof(count));
  return static_cast<bool>(out);
}

}  // namespace vnmake
