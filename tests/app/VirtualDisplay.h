#pragma once
// A virtual X display (Xvfb, 1024 x 768 x 24) for one test, surely its own
// and ready when Display() names it:
// - it takes a number no lock file, socket or live server names (a stale
//   socket left by a killed server would hand the game a display that
//   refuses it), from a range far above the numbers people start by hand;
// - the server is ready when it holds the number's lock and a client
//   connection has completed the X protocol's handshake on its socket; a
//   server that loses the number to another, exits or never answers is
//   stopped and a fresh one tried on another number;
// - it dies with the thread that made it, even when the test crashes or is
//   killed (the kernel sends it SIGTERM, on which it removes its socket and
//   lock), and when it is stopped here its socket and lock are removed as
//   well, also after SIGKILL.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vntest {

// The full path of a program found on PATH; empty when it is not there.
inline std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

inline bool OnPath(const char* program) {
  return !FindOnPath(program).empty();
}

class VirtualDisplay {
 public:
  // Numbers are tried from here on; :0 to :99 are left to people.
  static constexpr int kFirstNumber = 100;
  static constexpr int kNumbers = 900;
  static constexpr int kAttempts = 8;
  // How long one server may take to become ready (a sanitizer build on a
  // busy machine starts slowly); a server that answers is used at once.
  static constexpr int kReadyMs = 30000;

  // The server's own messages go to `logPath`. Display() is empty when no
  // server could be made ready.
  explicit VirtualDisplay(const std::string& logPath) : VirtualDisplay(logPath, std::string("1024x768x24")) {}
  // A screen of another size and depth ("1280x1024x24").
  VirtualDisplay(const std::string& logPath, const std::string& screen)
      // A start spread by process, so that tests starting side by side
      // seldom try the same number.
      : VirtualDisplay(logPath, kFirstNumber + int(uint32_t(getpid()) * 7u % uint32_t(kNumbers)), screen) {}
  // The same, trying numbers from `firstTry` on.
  VirtualDisplay(const std::string& logPath, int firstTry, const std::string& screen = "1024x768x24")
      : m_LogPath(logPath), m_Screen(screen) {
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) return;
    int number = firstTry;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      number = NextFreeNumber(number);
      if (number < 0) return;
      if (Start(program, number)) return;
      number = kFirstNumber + (number - kFirstNumber + 1) % kNumbers;
    }
  }
  ~VirtualDisplay() { Stop(SIGTERM); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<number>", or empty when the server could not be started.
  const std::string& Display() const { return m_Display; }

  // Ends the server with the signal and removes what it leaves behind.
  // Display() keeps its name (a test may look for it in the game's log).
  void Stop(int signal) {
    if (m_Pid <= 0) return;
    kill(m_Pid, signal);
    while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    RemoveLeftovers(m_Number, m_Pid);
    m_Pid = 0;
  }

  static std::string LockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }
  static std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

  // Whether a server answers the X protocol's handshake on the display's
  // socket (abstract or in the file system) within the time.
  static bool Answers(int number, int timeoutMs, bool abstractSocket = false) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = SocketPath(number);
    socklen_t length = 0;
    if (abstractSocket) {
      // Linux's abstract namespace: a leading zero byte, no file.
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    } else {
      std::memcpy(address.sun_path, path.data(), path.size() + 1);
      length = socklen_t(sizeof(address));
    }
    bool answered = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      // The connection setup of the X protocol: little-endian, version
      // 11.0, no authorisation. The reply's first byte is 1 on success.
      const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      if (write(fd, setup, sizeof(setup)) == ssize_t(sizeof(setup))) {
        unsigned char reply[8] = {};
        size_t got = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < sizeof(reply)) {
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
          if (left.count() <= 0) break;
          pollfd waiting = {fd, POLLIN, 0};
          if (poll(&waiting, 1, int(left.count())) != 1) break;
          const ssize_t n = read(fd, reply + got, sizeof(reply) - got);
          if (n <= 0) break;
          got += size_t(n);
        }
        answered = got == sizeof(reply) && reply[0] == 1;
      }
    }
    close(fd);
    return answered;
  }

 private:
  static bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }

  // The first number from `from` on that no lock, socket file or live
  // server names; -1 when all are taken.
  static int NextFreeNumber(int from) {
    for (int i = 0; i < kNumbers; ++i) {
      const int number = kFirstNumber + ((from - kFirstNumber + i) % kNumbers + kNumbers) % kNumbers;
      if (Exists(LockPath(number)) || Exists(SocketPath(number))) continue;
      // A server without files (another mount of /tmp) still holds its
      // abstract socket.
      if (Answers(number, 1000, true)) continue;
      return number;
    }
    return -1;
  }

  // Starts a server on the number and waits until it is ready; false (and
  // nothing left running) when it is not.
  bool Start(const std::string& program, int number) {
    const std::string name = ":" + std::to_string(number);
    // A server resets when its last client leaves and refuses clients
    // meanwhile: the readiness check's own connection would hand the game
    // a display that refuses it.
    std::vector<std::string> args = {program, name, "-screen", "0", m_Screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int log = open(m_LogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only what is safe between fork and exec: the server ends when the
      // thread that started it does, whatever ends it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
      }
      if (log >= 0) dup2(log, 2);
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    if (log >= 0) close(log);
    if (pid < 0) return false;
    m_Pid = pid;
    m_Number = number;
    // Ready when the server holds the number's lock (a server that lost the
    // number to another exits; the socket is then the other's) and a client
    // completes the handshake on its socket.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyMs);
    for (;;) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) {
        m_Pid = 0;
        RemoveLeftovers(number, pid);
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (LockOwner(number) == long(pid) && Answers(number, int(left.count()))) {
        m_Display = name;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(SIGKILL);
    return false;
  }

  // The process a display's lock names; 0 when there is none.
  static long LockOwner(int number) {
    std::ifstream lock(LockPath(number));
    long owner = 0;
    return lock >> owner ? owner : 0;
  }

  // A server killed outright leaves its socket and lock. Both are removed
  // only while the lock still names that server: another server cannot
  // take the number before the lock goes, and no VirtualDisplay takes a
  // number whose socket or lock is there, so the socket goes first.
  static void RemoveLeftovers(int number, pid_t pid) {
    if (LockOwner(number) != long(pid)) return;
    unlink(SocketPath(number).c_str());
    unlink(LockPath(number).c_str());
  }

  std::string m_LogPath;
  std::string m_Screen;
  pid_t m_Pid = 0;
  int m_Number = -1;
  std::string m_Display;
};

}  // namespace vntest
