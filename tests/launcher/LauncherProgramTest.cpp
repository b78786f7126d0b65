// The launcher run as the program it is, headless: a normal start and close
// says nothing alarming and leaves no socket behind, and a close during a
// transfer that a slow server keeps alive ends it at once, without the
// transfer's temporary file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "UpdateFixture.h"
#include "platform/registry/Registry.h"

extern char** environ;

using namespace vntest;
namespace fs = std::filesystem;

namespace {

// How long a test waits for the program to reach a point. Every wait ends as
// soon as the point is reached; the bound only stops a test whose program
// hangs.
constexpr std::chrono::seconds kPatience(60);

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_Old) {
      setenv(m_Name.c_str(), m_Old->c_str(), 1);
    } else {
      unsetenv(m_Name.c_str());
    }
  }

 private:
  std::string m_Name;
  std::optional<std::string> m_Old;
};

// The launcher with its standard error in a file, headless, with private
// runtime and configuration folders.
class Launcher {
 public:
  Launcher(const std::string& program, const std::vector<std::string>& args, const std::string& runtimeDir,
           const std::string& configDir, const std::string& logPath)
      : m_Log(logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool dropped = false;
      for (const char* name : {"XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "VN_HEADLESS=", "DISPLAY="}) {
        dropped = dropped || entry.rfind(name, 0) == 0;
      }
      if (!dropped) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    env.push_back("XDG_CONFIG_HOME=" + configDir);
    env.push_back("VN_HEADLESS=1");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_Started = posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Launcher() {
    if (m_Started && !m_Reaped) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  bool Started() const { return m_Started; }
  std::string Log() const { return ReadAll(m_Log); }
  bool WaitForLog(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit status, or -1 when it did not end in time (or by a signal).
  int WaitForExit(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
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

class LauncherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(VN_BUILD_DIR "/VNUpdater"));
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all);
  }
  std::string Runtime() const { return m_Dir.Path() + "/run"; }
  std::string Config() const { return m_Dir.Path() + "/config"; }
  std::string LogPath() const { return m_Dir.Path() + "/launcher.log"; }

  ScopedTempDir m_Dir;
};

}  // namespace

// Started from the build folder, on the shipped data, and closed.
TEST_F(LauncherProgramTest, ANormalStartAndCloseSayNothingAlarmingAndLeaveNoSocketOrLock) {
  Launcher launcher(VN_BUILD_DIR "/VNUpdater", {}, Runtime(), Config(), LogPath());
  ASSERT_TRUE(launcher.Started());
  ASSERT_TRUE(launcher.WaitForLog("Launcher: menu art from ")) << launcher.Log();
  EXPECT_TRUE(fs::exists(Runtime() + "/varnholt-VNUpdater.sock"));
  launcher.Terminate();
  EXPECT_EQ(launcher.WaitForExit(kPatience), 0) << launcher.Log();
  const std::string log = launcher.Log();
  for (const char* word : {"rror", "annot", "failed", "Warning"}) {
    EXPECT_EQ(log.find(word), std::string::npos) << log;
  }
  EXPECT_FALSE(fs::exists(Runtime() + "/varnholt-VNUpdater.sock"));
  EXPECT_FALSE(fs::exists(Runtime() + "/varnholt-VNUpdater.lock"));
}

// A close (SIGTERM, as the window's close) while a server sends two bytes
// each half second ends the launcher and removes the transfer's temporary
// file.
TEST_F(LauncherProgramTest, ACloseDuringASlowTransferEndsTheLauncher) {
  // An install folder of its own: the launcher works in its program's folder.
  const std::string install = m_Dir.Path() + "/install";
  fs::create_directories(install + "/data");
  fs::copy_file(VN_BUILD_DIR "/VNUpdater", install + "/VNUpdater");
  fs::create_directories(install + "/data/ui");
  fs::copy(VN_BUILD_DIR "/data/ui/updater", install + "/data/ui/updater", fs::copy_options::recursive);
  WriteText(install + "/data/Game.ini", "old contents");

  ServerTree server(m_Dir.Path() + "/server");
  // Bytes bzip2 cannot shrink: the server takes minutes over their .bz2.
  std::vector<unsigned char> content(2000);
  uint32_t state = 12345;
  for (unsigned char& b : content) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 23);
  }
  server.PutVersion(VersionFile({EntryFor("data\\Game.ini", content)}));
  server.PutCompressed("data/Game.ini", content);
  TestServer http("http", server.Root(), {"--drip", "/Varnholt/UpdaterV2/compressed/data/Game.ini.bz2"});
  ASSERT_GT(http.Port(), 0);
  {
    ScopedEnv config("XDG_CONFIG_HOME", Config());
    plat::registry::Key key;
    ASSERT_TRUE(plat::registry::CreateKey("Software\\QuorlwickGames\\VNUpdater\\", &key));
    plat::registry::SetString(key, "UpdateServer", "127.0.0.1");
    plat::registry::SetDword(key, "HttpPort", static_cast<uint32_t>(http.Port()));
    plat::registry::SetDword(key, "FtpPort", static_cast<uint32_t>(UnusedPort()));
    plat::registry::CloseKey(&key);
  }

  Launcher launcher(install + "/VNUpdater", {"-update"}, Runtime(), Config(), LogPath());
  ASSERT_TRUE(launcher.Started());
  bool begun = false;
  for (int i = 0; i < 2400 && !begun; ++i) {
    begun = !TemporaryFiles(install + "/data").empty();
    if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(begun) << launcher.Log();
  launcher.Terminate();
  // The server would keep the transfer going for minutes.
  EXPECT_EQ(launcher.WaitForExit(std::chrono::seconds(30)), 0) << launcher.Log();
  EXPECT_TRUE(TemporaryFiles(install + "/data").empty());
  EXPECT_FALSE(fs::exists(install + "/data/Game.ini.bz2"));
  EXPECT_EQ(ReadAll(install + "/data/Game.ini"), "old contents");
  EXPECT_FALSE(fs::exists(Runtime() + "/varnholt-VNUpdater.sock"));
}
