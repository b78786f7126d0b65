#pragma once
// A temporary folder of the benchmark program's own: made on first use under
// the system's temporary folder with an unpredictable name, and removed with
// everything in it when the program ends. Benchmarks write nowhere else.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vnbench {

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vnbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
  }
  ~BenchFolder() {
    std::error_code error;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, error);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  // Empty when no folder could be made.
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

// The program's folder.
inline const std::string& Folder() {
  static BenchFolder folder;
  return folder.Path();
}

}  // namespace vnbench
