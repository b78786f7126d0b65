#pragma once
// The ways a file can stand at its path and still not open for reading, for
// the tables of readers' tests: `plant` puts one at the path, `cause` is how
// the log names it. Permissions count only for a user they bind (not root).

#include <string>
#include <vector>

namespace vntest {

struct UnopenableFile {
  const char* what;
  const char* cause;
  void (*plant)(const std::string& path);
};
std::vector<UnopenableFile> UnopenableFiles();
// The same after a first case of no file at all, whose cause is the reader's
// advice for a missing file (`missing`, which may be null).
std::vector<UnopenableFile> MissingOrUnopenableFiles(const char* missing);

}  // namespace vntest
