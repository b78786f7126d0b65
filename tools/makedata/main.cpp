// vn-makedata: writes the generated part of the demo data into a data folder
// (and, with --icons, the program's icons for an install).
// Every generator is deterministic, so a rebuild gives the same bytes.
//
// The generators run the game's own loaders and writers, which report their
// progress on standard error. A build shows none of it: while they run,
// standard error goes to "vn-makedata.log" beside the data folder, and only a
// generator that fails prints, with the lines it wrote.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Services.h"
#include "tools/makedata/Generators.h"
#include "tools/makedata/Icons.h"

namespace {

// Standard error into a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : m_Path(path) {
    std::fflush(stderr);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    m_Saved = dup(2);
    if (m_Saved >= 0) dup2(file, 2);
    close(file);
  }
  ~StderrToFile() { Restore(); }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

  // Bytes written so far, and the text from an earlier position on.
  long Position() {
    std::fflush(stderr);
    return m_Saved >= 0 ? long(lseek(2, 0, SEEK_END)) : 0;
  }
  std::string TextFrom(long position) {
    std::fflush(stderr);
    std::ifstream in(m_Path, std::ios::binary);
    in.seekg(position);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Restore() {
    if (m_Saved < 0) return;
    std::fflush(stderr);
    dup2(m_Saved, 2);
    close(m_Saved);
    m_Saved = -1;
  }

 private:
  std::string m_Path;
  int m_Saved = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--icons") {
    if (vnmake::WriteIcons(argv[2], argv[3])) return 0;
    std::fprintf(stderr, "vn-makedata: cannot write the icons into %s\n", argv[2]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: vn-makedata <data folder>\n       vn-makedata --icons <folder> <name>\n");
    return 2;
  }
  std::string dataFolder = argv[1];
  // What the game program installs at start: the parameter types
  // (positions, orientations, boxes, paths) the world's records are built
  // from, and the loaders and hooks the demo world reaches.
  InstallProgramServices();

  std::filesystem::path data = std::filesystem::absolute(dataFolder).lexically_normal();
  if (data.filename().empty()) data = data.parent_path();
  StderrToFile log((data.parent_path() / "vn-makedata.log").string());
  std::string failures;
  for (const vnmake::Generator& generator : vnmake::AllGenerators()) {
    std::fprintf(stderr, "--- %s\n", generator.name);
    const long start = log.Position();
    if (!generator.run(dataFolder)) {
      failures += log.TextFrom(start);
      failures += std::string("vn-makedata: ") + generator.name + " failed\n";
    }
  }
  log.Restore();
  std::fputs(failures.c_str(), stderr);
  return failures.empty() ? 0 : 1;
}
