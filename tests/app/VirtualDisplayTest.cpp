// The whole-program tests' virtual display: it is ready when it says so (a
// client completes the X handshake), it never takes a number that stale
// files still name, a server that fails or does not answer is replaced on
// another number, and it leaves no socket, lock or process behind, also
// when it is killed or the test dies.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VirtualDisplay.h"

namespace {

using vntest::VirtualDisplay;

int NumberOf(const VirtualDisplay& display) {
  return std::atoi(display.Display().c_str() + 1);
}
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}
// Waits for a condition with generous patience; true when it came.
template <typename Condition>
bool Eventually(Condition condition, double seconds = 30.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
// Nothing of the display's server left: no socket, no lock, no answer.
bool Gone(int number) {
  return !Exists(VirtualDisplay::SocketPath(number)) && !Exists(VirtualDisplay::LockPath(number)) &&
         !VirtualDisplay::Answers(number, 1000) && !VirtualDisplay::Answers(number, 1000, true);
}

// A socket file nobody listens on, as a killed server leaves it.
void PlantStaleSocket(const std::string& path) {
  std::filesystem::create_directories("/tmp/.X11-unix");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
  close(fd);
}

// Files planted for the case and removed after it.
class Planted {
 public:
  ~Planted() {
    for (const std::string& path : m_Paths) unlink(path.c_str());
  }
  void Socket(int number) {
    m_Paths.push_back(VirtualDisplay::SocketPath(number));
    PlantStaleSocket(m_Paths.back());
  }
  // A lock naming a process that is gone.
  void Lock(int number) {
    m_Paths.push_back(VirtualDisplay::LockPath(number));
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    char text[16];
    std::snprintf(text, sizeof(text), "%10d\n", int(child));
    vntest::WriteText(m_Paths.back(), text);
  }

 private:
  std::vector<std::string> m_Paths;
};

// The first `count` numbers nothing names now from a start spread by
// process (so that cases running side by side seldom meet); empty when
// there are not so many.
std::vector<int> FreeNumbers(size_t count) {
  std::vector<int> free;
  const int start = int(uint32_t(getpid()) * 13u % uint32_t(VirtualDisplay::kNumbers));
  for (int i = 0; i < VirtualDisplay::kNumbers && free.size() < count; ++i) {
    const int number = VirtualDisplay::kFirstNumber + (start + i) % VirtualDisplay::kNumbers;
    if (Gone(number)) free.push_back(number);
  }
  if (free.size() < count) free.clear();
  return free;
}

class VirtualDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vntest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  }
  vntest::ScopedTempDir m_Dir;
};

TEST_F(VirtualDisplayTest, ItAnswersWhenReadyAndLeavesNothingHoweverItEnds) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    VirtualDisplay display(m_Dir.Path() + "/xvfb.log");
    ASSERT_FALSE(display.Display().empty());
    const int number = NumberOf(display);
    EXPECT_GE(number, VirtualDisplay::kFirstNumber);
    EXPECT_TRUE(Exists(VirtualDisplay::SocketPath(number)));
    // Clients one after another, as the readiness check and the game are:
    // a server that resets when its last client leaves refuses the next.
    int answered = 0;
    for (int client = 0; client < 20; ++client) answered += VirtualDisplay::Answers(number, 10000) ? 1 : 0;
    EXPECT_EQ(answered, 20);
    EXPECT_TRUE(Exists(VirtualDisplay::LockPath(number)));
    display.Stop(signal);
    EXPECT_TRUE(Gone(number));
  }
}

TEST_F(VirtualDisplayTest, ItNeverTakesANumberThatStaleFilesName) {
  // The first three free numbers from where the display starts looking,
  // all named by stale files: a socket with no lock (as a killed server
  // leaves), a lock, both.
  const std::vector<int> free = FreeNumbers(3);
  ASSERT_EQ(free.size(), 3u);
  Planted planted;
  planted.Socket(free[0]);
  planted.Lock(free[1]);
  planted.Socket(free[2]);
  planted.Lock(free[2]);
  VirtualDisplay display(m_Dir.Path() + "/xvfb.log", free[0]);
  ASSERT_FALSE(display.Display().empty());
  for (int stale : free) EXPECT_NE(NumberOf(display), stale);
  // The planted files are not the display's to remove.
  display.Stop(SIGTERM);
  EXPECT_TRUE(Exists(VirtualDisplay::SocketPath(free[0])));
  EXPECT_TRUE(Exists(VirtualDisplay::LockPath(free[1])));
}

// A server that fails at once, also one that dies leaving its lock behind,
// is cleared away and a real one started on another number.
TEST_F(VirtualDisplayTest, AServerThatFailsIsClearedAwayAndReplacedOnAnotherNumber) {
  const std::string real = vntest::FindOnPath("Xvfb");
  struct Case {
    const char* name;
    const char* behaviour;
  };
  for (const Case& c :
       {Case{"exits", "exit 1"}, Case{"dies", "printf '%10d\\n' $$ > /tmp/.X${1#:}-lock; kill -KILL $$"}}) {
    SCOPED_TRACE(c.name);
    const std::string bin = m_Dir.Path() + "/" + c.name;
    std::filesystem::create_directories(bin);
    const std::string marker = bin + "/tried";
    // The first start misbehaves and notes its number; later ones are real.
    vntest::WriteText(bin + "/Xvfb", "#!/bin/sh\nif [ ! -e '" + marker + "' ]; then echo \"${1#:}\" > '" +
                                         marker + "'; " + c.behaviour + "; fi\nexec '" + real + "' \"$@\"\n");
    std::filesystem::permissions(bin + "/Xvfb", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    int number = -1;
    {
      VirtualDisplay display(m_Dir.Path() + "/xvfb.log");
      setenv("PATH", path.c_str(), 1);
      ASSERT_FALSE(display.Display().empty());
      number = NumberOf(display);
      EXPECT_TRUE(VirtualDisplay::Answers(number, 10000));
    }
    std::string tried;
    std::ifstream(marker) >> tried;
    ASSERT_FALSE(tried.empty());
    EXPECT_NE(std::atoi(tried.c_str()), number);
    EXPECT_TRUE(Gone(number));
    EXPECT_TRUE(Gone(std::atoi(tried.c_str())));
  }
}

// A test that crashes or is killed takes its server with it, and the server
// removes its socket and lock.
TEST_F(VirtualDisplayTest, ItDiesWithATestThatIsKilled) {
  int numbers[2];
  ASSERT_EQ(pipe(numbers), 0);
  const pid_t test = fork();
  if (test == 0) {
    close(numbers[0]);
    VirtualDisplay display(m_Dir.Path() + "/xvfb.log");
    const std::string name = display.Display() + "\n";
    if (write(numbers[1], name.data(), name.size()) < 0) _exit(1);
    pause();
    _exit(0);
  }
  close(numbers[1]);
  std::string name;
  char c;
  while (read(numbers[0], &c, 1) == 1 && c != '\n') name.push_back(c);
  close(numbers[0]);
  ASSERT_FALSE(name.empty());
  const int number = std::atoi(name.c_str() + 1);
  EXPECT_TRUE(VirtualDisplay::Answers(number, 10000));
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  EXPECT_TRUE(Eventually([&] { return Gone(number); }));
}

}  // namespace
