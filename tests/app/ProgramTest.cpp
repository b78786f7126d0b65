// The real game program, started headless: it runs its world until it is
// told to quit (SIGTERM posts the quit message), shuts down in order and
// leaves with 0; a second copy finds the first, asks it to come to the front
// and leaves with 0 at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace {

const char* const kProgram = VN_BUILD_DIR "/Varnholt";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the program with its standard error (the developer log) in a file.
// A private runtime folder keeps the test's copies apart from any other.
class Program {
 public:
  Program(const std::string& runtimeDir, const std::string& configDir, const std::string& logPath)
      : m_Log(logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
          entry.rfind("VN_HEADLESS=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    env.push_back("XDG_CONFIG_HOME=" + configDir);
    env.push_back("VN_HEADLESS=1");
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = kProgram;
    char* argv[] = {program.data(), nullptr};
    m_Started = posix_spawn(&m_Pid, kProgram, &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (m_Started && !m_Reaped) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }

  bool Started() const { return m_Started; }
  std::string Log() const { return ReadAll(m_Log); }

  // Waits until the log holds the text; false after the timeout.
  bool WaitForLog(const std::string& text, std::chrono::seconds timeout) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The exit status, or -1 when it did not end in time (or by a signal).
  int WaitForExit(std::chrono::seconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t done = waitpid(m_Pid, &status, WNOHANG);
      if (done == m_Pid) {
        m_Reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Terminate() { kill(m_Pid, SIGTERM); }

 private:
  std::string m_Log;
  pid_t m_Pid = 0;
  bool m_Started = false;
  bool m_Reaped = false;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram;
    std::filesystem::create_directories(m_Dir.Path() + "/run");
    std::filesystem::permissions(m_Dir.Path() + "/run", std::filesystem::perms::owner_all);
  }
  std::string Runtime() const { return m_Dir.Path() + "/run"; }
  std::string Config() const { return m_Dir.Path() + "/config"; }
  std::string LogPath(const char* name) const { return m_Dir.Path() + "/" + name; }

  vntest::ScopedTempDir m_Dir;
};

TEST_F(ProgramTest, RunsHeadlessUntilToldToQuit) {
  Program game(Runtime(), Config(), LogPath("first.log"));
  ASSERT_TRUE(game.Started());
  // The splash screen ticking means the loop, the frames and the layer pass run.
  ASSERT_TRUE(game.WaitForLog("CQuorlSplashScreenLogic: first tick", std::chrono::seconds(10))) << game.Log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(game.WaitForExit(std::chrono::seconds(0)), -1) << "ended on its own:\n" << game.Log();

  game.Terminate();
  EXPECT_EQ(game.WaitForExit(std::chrono::seconds(10)), 0);
  std::string log = game.Log();
  size_t adding = log.find("Adding Layer");
  size_t quit = log.find("Window: quit requested by signal");
  size_t last = log.find("Program should quit normally now...");
  EXPECT_NE(adding, std::string::npos) << log;
  ASSERT_NE(quit, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(quit, last);
  // Both constants files of the demo data were there to load.
  EXPECT_EQ(log.find("Error Loading File"), std::string::npos) << log;
  // The program recorded its folder for the user's desktop.
  std::string store = ReadAll(Config() + "/varnholt/registry.txt");
  EXPECT_NE(store.find("InstallDirectory"), std::string::npos) << store;
  EXPECT_NE(store.find(std::filesystem::canonical(VN_BUILD_DIR).string()), std::string::npos) << store;
  // The runtime folder keeps the lock file only; the socket went with the program.
  EXPECT_FALSE(std::filesystem::exists(Runtime() + "/varnholt-Varnholt.sock"));
}

TEST_F(ProgramTest, SecondCopyBringsTheFirstForwardAndLeaves) {
  Program first(Runtime(), Config(), LogPath("first.log"));
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForLog("CQuorlSplashScreenLogic: first tick", std::chrono::seconds(10)))
      << first.Log();

  Program second(Runtime(), Config(), LogPath("second.log"));
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(std::chrono::seconds(10)), 0);
  // The second copy made nothing: no layer, no world, no shutdown.
  EXPECT_EQ(second.Log().find("Adding Layer"), std::string::npos) << second.Log();
  EXPECT_EQ(second.Log().find("Program should quit normally now..."), std::string::npos);

  EXPECT_TRUE(first.WaitForLog("Window: another copy asked to bring the window to the front",
                               std::chrono::seconds(5)))
      << first.Log();
  EXPECT_EQ(first.WaitForExit(std::chrono::seconds(0)), -1);
  first.Terminate();
  EXPECT_EQ(first.WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_NE(first.Log().find("Program should quit normally now..."), std::string::npos);
}

}  // namespace
