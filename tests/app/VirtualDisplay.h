#pragma once
// A virtual X display (Xvfb, 1024 x 768 x 24 unless another screen is asked
// for) for one test, started on a free display number and stopped with the
// test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vntest {

// A virtual X display for one test, started on a free display number.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& logPath, const std::string& screen = "1024x768x24") {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = "Xvfb";
    std::vector<std::string> args = {program, "-displayfd",  "3",         "-screen",
                                     "0",     screen,        "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    bool spawned = posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (!spawned) {
      m_Pid = 0;
      close(ready[0]);
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd waiting = {ready[0], POLLIN, 0};
    while (poll(&waiting, 1, 15000) == 1) {
      char c;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(ready[0]);
    if (!number.empty()) m_Display = ":" + number;
  }
  ~VirtualDisplay() { Stop(SIGTERM); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Empty when the server could not be started.
  const std::string& Display() const { return m_Display; }
  void Stop(int signal) {
    if (m_Pid <= 0) return;
    kill(m_Pid, signal);
    waitpid(m_Pid, nullptr, 0);
    m_Pid = 0;
  }

 private:
  pid_t m_Pid = 0;
  std::string m_Display;
};

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace vntest
