// The real game program, started headless: it runs its world until it is
// told to quit (SIGTERM posts the quit message), shuts down in order and
// leaves with 0; a second copy finds the first, asks it to come to the front
// and leaves with 0 at once. Without a display it fails at once and loudly;
// on a virtual X display (Xvfb) a window destroyed from outside closes it
// normally and a display server that goes away ends it with a clear line.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VirtualDisplay.h"

extern char** environ;

namespace {

const char* const kProgram = VN_BUILD_DIR "/Varnholt";

// How long a test waits for the program to reach a point (a log line, its
// exit). Every wait ends as soon as the point is reached; the bound only
// stops a test whose program hangs, so it is wide enough for a sanitizer
// build starting and stopping on a machine busy with other builds.
constexpr std::chrono::seconds kPatience(120);

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a log that a user would take for a fault. A missing
// settings.dat is left out: whether an earlier run in the build folder left
// one there decides whether it is a first start.
std::vector<std::string> AlarmingLines(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("'settings.dat'") != std::string::npos) continue;
    for (const char* word : {"rror", "could not", "Could not", "Warning", "failed", "No such file",
                             "Resource temporarily", "Memory Left After Release"}) {
      if (line.find(word) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Starts the program with its standard error (the developer log) in a file.
// A private runtime folder keeps the test's copies apart from any other. The
// environment's display settings are dropped; `env` adds what the case needs
// (by default the headless switch).
class Program {
 public:
  Program(const std::string& runtimeDir, const std::string& configDir, const std::string& logPath,
          const std::vector<std::string>& extraEnv = {"VN_HEADLESS=1"})
      : m_Log(logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool dropped = false;
      for (const char* name : {"XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "VN_HEADLESS=", "DISPLAY=",
                               "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}) {
        dropped = dropped || entry.rfind(name, 0) == 0;
      }
      if (!dropped) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    env.push_back("XDG_CONFIG_HOME=" + configDir);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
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
  ASSERT_TRUE(game.WaitForLog("CQuorlSplashScreenLogic: first tick", kPatience)) << game.Log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(game.WaitForExit(std::chrono::seconds(0)), -1) << "ended on its own:\n" << game.Log();

  game.Terminate();
  EXPECT_EQ(game.WaitForExit(kPatience), 0);
  std::string log = game.Log();
  size_t adding = log.find("Adding Layer");
  size_t quit = log.find("Window: quit requested by signal");
  size_t last = log.find("Program should quit normally now...");
  EXPECT_NE(adding, std::string::npos) << log;
  ASSERT_NE(quit, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(quit, last);
  // Started and closed as usual: nothing in the log reads like a fault.
  EXPECT_EQ(Joined(AlarmingLines(log)), "") << log;
  // Both constants files of the demo data were there to load.
  EXPECT_EQ(log.find("Error Loading File: 'data/Game.ini'"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error Loading File: 'data/Fire.ini'"), std::string::npos) << log;
  // Its sound manager started on the null output.
  EXPECT_NE(log.find("CSoundMan::Init - Setting DirectMusic search directory to: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Audio: "), std::string::npos) << log;
  // (The main menu starts the menu theme when it opens, after the splash:
  // FrontEndPlayTest checks it in the program's own start-up.)
  // The program recorded its folder for the user's desktop.
  std::string store = ReadAll(Config() + "/varnholt/registry.txt");
  EXPECT_NE(store.find("InstallDirectory"), std::string::npos) << store;
  EXPECT_NE(store.find(std::filesystem::canonical(VN_BUILD_DIR).string()), std::string::npos) << store;
  // The lock file and the socket went with the program: nothing is left in
  // the runtime folder.
  EXPECT_TRUE(std::filesystem::is_empty(Runtime()));
}

// Writes cut short by an earlier run's end leave their temporaries beside
// the program's files; the next start clears them.
TEST_F(ProgramTest, AStartClearsWhatInterruptedSavesLeft) {
  const std::string suffix = std::filesystem::path(m_Dir.Path()).filename().string();
  const std::vector<std::string> left = {
      std::string(VN_BUILD_DIR) + "/settings.dat.vntmp." + suffix,
      Config() + "/varnholt/registry.txt.vntmp." + suffix,
  };
  struct RemoveLeft {
    const std::vector<std::string>& files;
    ~RemoveLeft() {
      std::error_code ignored;
      for (const std::string& file : files) std::filesystem::remove(file, ignored);
    }
  } removeLeft{left};
  std::filesystem::create_directories(Config() + "/varnholt");
  for (const std::string& file : left) std::ofstream(file) << "cut short";

  Program game(Runtime(), Config(), LogPath("first.log"));
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitForLog("CQuorlSplashScreenLogic: first tick", kPatience)) << game.Log();
  for (const std::string& file : left) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_NE(game.Log().find("files left by saves that a former run did not finish."), std::string::npos)
      << game.Log();
  game.Terminate();
  EXPECT_EQ(game.WaitForExit(kPatience), 0);
}

TEST_F(ProgramTest, SecondCopyBringsTheFirstForwardAndLeaves) {
  Program first(Runtime(), Config(), LogPath("first.log"));
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForLog("CQuorlSplashScreenLogic: first tick", kPatience)) << first.Log();

  Program second(Runtime(), Config(), LogPath("second.log"));
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(kPatience), 0);
  // Whoever started it is told why no window appears.
  EXPECT_NE(second.Log().find("Varnholt is already running; its window was brought to the front.\n"),
            std::string::npos)
      << second.Log();
  // The second copy made nothing: no layer, no world, no shutdown.
  EXPECT_EQ(second.Log().find("Adding Layer"), std::string::npos) << second.Log();
  EXPECT_EQ(second.Log().find("Program should quit normally now..."), std::string::npos);

  EXPECT_TRUE(first.WaitForLog("Window: another copy asked to bring the window to the front", kPatience))
      << first.Log();
  EXPECT_EQ(first.WaitForExit(std::chrono::seconds(0)), -1);
  first.Terminate();
  EXPECT_EQ(first.WaitForExit(kPatience), 0);
  EXPECT_NE(first.Log().find("Program should quit normally now..."), std::string::npos);
}

TEST_F(ProgramTest, WithoutADisplayItFailsLoudlyAndLeavesTheNextStartFree) {
  // A display number that no server answers: above the virtual displays'
  // numbers, which the tests running beside this one may take meanwhile.
  int number = vntest::VirtualDisplay::kFirstNumber + vntest::VirtualDisplay::kNumbers +
               static_cast<int>(getpid() % 1000);
  while (std::filesystem::exists(vntest::VirtualDisplay::SocketPath(number)) ||
         std::filesystem::exists(vntest::VirtualDisplay::LockPath(number)))
    ++number;
  const std::string display = ":" + std::to_string(number);
  struct Case {
    std::vector<std::string> env;
    std::string named;
  } cases[] = {
      {{"DISPLAY=" + display}, "could not open the display '" + display + "'"},
      {{}, "could not open a display (DISPLAY is not set)"},
  };
  for (const Case& c : cases) {
    Program game(Runtime(), Config(), LogPath("nodisplay.log"), c.env);
    ASSERT_TRUE(game.Started());
    int code = game.WaitForExit(kPatience);
    EXPECT_GT(code, 0) << "ended by a signal or still running:\n" << game.Log();
    std::string log = game.Log();
    EXPECT_NE(log.find(c.named), std::string::npos) << log;
    // The one line the user needs, and nothing about a box that cannot be
    // shown without a display.
    std::vector<std::string> alarming = AlarmingLines(log);
    ASSERT_EQ(alarming.size(), 1u) << log;
    EXPECT_EQ(alarming[0].rfind("MessageBox: Varnholt: Varnholt could not open its window: " + c.named, 0), 0u)
        << log;
    EXPECT_EQ(log.find("Adding Layer"), std::string::npos) << log;

    // The failed copy does not hold the one-copy guard: the next start runs.
    Program headless(Runtime(), Config(), LogPath("headless.log"));
    ASSERT_TRUE(headless.Started());
    ASSERT_TRUE(headless.WaitForLog("CQuorlSplashScreenLogic: first tick", kPatience)) << headless.Log();
    headless.Terminate();
    EXPECT_EQ(headless.WaitForExit(kPatience), 0);
  }
}

// What the test needs of Xlib, looked up at run time: an outside client that
// finds the game's window by its title and destroys it, as a window manager
// or a tool would.
struct XClient {
  // Xlib's types, as far as the calls below need them (its header's macros
  // would collide with the test framework's names).
  using XDisplay = void;
  using XWindow = unsigned long;

  void* library = nullptr;
  XDisplay* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(XDisplay*) = nullptr;
  XWindow (*defaultRootWindow)(XDisplay*) = nullptr;
  int (*queryTree)(XDisplay*, XWindow, XWindow*, XWindow*, XWindow**, unsigned int*) = nullptr;
  int (*fetchName)(XDisplay*, XWindow, char**) = nullptr;
  int (*free)(void*) = nullptr;
  int (*destroyWindow)(XDisplay*, XWindow) = nullptr;
  int (*sync)(XDisplay*, int) = nullptr;

  bool Load() {
    library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    Find(openDisplay, "XOpenDisplay");
    Find(closeDisplay, "XCloseDisplay");
    Find(defaultRootWindow, "XDefaultRootWindow");
    Find(queryTree, "XQueryTree");
    Find(fetchName, "XFetchName");
    Find(free, "XFree");
    Find(destroyWindow, "XDestroyWindow");
    Find(sync, "XSync");
    return openDisplay && closeDisplay && defaultRootWindow && queryTree && fetchName && free &&
           destroyWindow && sync;
  }
  template <typename T>
  void Find(T& function, const char* name) {
    function = reinterpret_cast<T>(dlsym(library, name));
  }

  // Destroys the top-level window with that title; false when there is none.
  bool DestroyWindowTitled(const std::string& display, const char* title) {
    XDisplay* connection = openDisplay(display.c_str());
    if (connection == nullptr) return false;
    XWindow root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool destroyed = false;
    if (queryTree(connection, defaultRootWindow(connection), &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && !destroyed; ++i) {
        char* name = nullptr;
        if (fetchName(connection, children[i], &name) != 0 && name != nullptr) {
          if (std::string(name) == title) {
            destroyWindow(connection, children[i]);
            sync(connection, 0);
            destroyed = true;
          }
          free(name);
        }
      }
      if (children != nullptr) free(children);
    }
    closeDisplay(connection);
    return destroyed;
  }
};

class ProgramOnXvfbTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!vntest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    if (!m_X.Load()) GTEST_SKIP() << "libX11 is not available";
    m_Display = std::make_unique<vntest::VirtualDisplay>(LogPath("xvfb.log"));
    if (m_Display->Display().empty()) GTEST_SKIP() << "Xvfb did not start: " << ReadAll(LogPath("xvfb.log"));
  }

  // The game on the virtual display, once its window is up and its world runs.
  std::unique_ptr<Program> StartGame() {
    auto game = std::make_unique<Program>(Runtime(), Config(), LogPath("game.log"),
                                          std::vector<std::string>{"DISPLAY=" + m_Display->Display()});
    EXPECT_TRUE(game->Started());
    EXPECT_TRUE(game->WaitForLog("CQuorlSplashScreenLogic: first tick", kPatience)) << game->Log();
    return game;
  }

  XClient m_X;
  std::unique_ptr<vntest::VirtualDisplay> m_Display;
};

TEST_F(ProgramOnXvfbTest, AWindowDestroyedFromOutsideClosesTheProgramNormally) {
  std::unique_ptr<Program> game = StartGame();
  bool destroyed = false;
  for (int attempt = 0; attempt < 100 && !destroyed; ++attempt) {
    destroyed = m_X.DestroyWindowTitled(m_Display->Display(), "Varnholt");
    if (!destroyed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(destroyed) << game->Log();
  EXPECT_EQ(game->WaitForExit(kPatience), 0) << game->Log();
  std::string log = game->Log();
  EXPECT_NE(log.find("Window: the window was destroyed by the window system"), std::string::npos) << log;
  EXPECT_NE(log.find("Program should quit normally now..."), std::string::npos) << log;
}

TEST_F(ProgramOnXvfbTest, StartedAndClosedItLogsNoFault) {
  std::unique_ptr<Program> game = StartGame();
  game->Terminate();
  EXPECT_EQ(game->WaitForExit(kPatience), 0) << game->Log();
  std::string log = game->Log();
  EXPECT_NE(log.find("Program should quit normally now..."), std::string::npos) << log;
  EXPECT_EQ(Joined(AlarmingLines(log)), "") << log;
}

TEST_F(ProgramOnXvfbTest, ALostDisplayEndsTheProgramWithALine) {
  std::unique_ptr<Program> game = StartGame();
  m_Display->Stop(SIGKILL);
  int code = game->WaitForExit(kPatience);
  std::string log = game->Log();
  EXPECT_EQ(code, 1) << log;
  EXPECT_NE(log.find("Window: the connection to the display '" + m_Display->Display() + "' was lost"),
            std::string::npos)
      << log;
}

}  // namespace
