/*
 * Holds one process-wide command-line text, which the setters replace whole.
 */
#include "platform/process/CommandLine.h"

#include "platform/fs/FileSystem.h"

namespace plat::process {

namespace {
std::string& Text() {
  static std::string text;
  return text;
}
}  // namespace

void SetCommandLine(int argc, const char* const* argv, const char* folder) {
  std::string program = folder != nullptr ? folder : plat::fs::GetExecutableFolder();
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "Varnholt";
  // Only the file name is kept from argv[0]: "./bin/game" gives "game", as the folder is put in
  // front separately.
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string text = "\"" + program + "/" + name + "\"";
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    text += " ";
    text += argv[i];
  }
  Text() = text;
}

void SetCommandLineText(const std::string& text) {
  Text() = text;
}

// The pointer refers to the stored string, so a later setter call can invalidate it.
const char* GetCommandLine() {
  return Text().c_str();
}

void CloseHelp(const char*) {}

}  // namespace plat::process
