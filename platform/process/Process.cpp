/*
 * Starts programs through posix_spawn or execv with argument vectors built by ArgumentList.
 * Failures are written to the debug output and answered with false.
 */
#include "platform/process/Process.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug/Debug.h"

extern char** environ;

namespace plat::process {

namespace {

// The pointers lead into the strings of args, which must outlive the list. The closing null marks
// the end for the exec family.
std::vector<char*> ArgumentList(const std::vector<std::string>& args) {
  std::vector<char*> list;
  list.reserve(args.size() + 1);
  for (const std::string& arg : args) list.push_back(const_cast<char*>(arg.c_str()));
  list.push_back(nullptr);
  return list;
}

bool SpawnWith(const std::string& program, const std::vector<std::string>& args, bool search) {
  std::vector<char*> argv = ArgumentList(args);
  pid_t pid = 0;
  // The spawn calls return the error number instead of setting errno. Only the searching form
  // looks through PATH.
  const int error = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                           : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    plat::debug::OutputDebugString(("Cannot start " + program + ": " + std::strerror(error) + "\n").c_str());
    return false;
  }
  return true;
}

}  // namespace

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
  return SpawnWith(program, args, false);
}

bool ExecReplace(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv = ArgumentList(args);
  // Does not return on success, so the lines below are the failure path.
  execv(program.c_str(), argv.data());
  plat::debug::OutputDebugString(("Cannot start " + program + ": " + std::strerror(errno) + "\n").c_str());
  return false;
}

bool OpenUrl(const std::string& url) {
  // An address starting with a dash would be read as an option.
  if (url.empty() || url[0] == '-') return false;
  // True means the handler started, not that it opened the address.
  return SpawnWith("xdg-open", {"xdg-open", url}, true);
}

}  // namespace plat::process
