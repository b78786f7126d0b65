// The program's start-up in its own process, as the program runs it: the
// game's services registered, the settings, the main window, the world's
// start and the frame loop with the window's messages, on the display the
// environment gives (an X display, else SDL's off-screen driver), wall time
// from the process's start (the kernel's record of it, so the loading of
// the program counts too; the copy of the data folder, which a real start
// does not make, is taken off):
// - BM_StartToMenu: to the main menu's first frame; the splash is skipped
//   by a click at its first frame, as an impatient player does
//   ("splash_ms": to the splash's first frame; "menu_ms": the figure);
// - BM_StartToLevel: on to the first frame of the tutorial's level, the
//   menus gone through by keys and clicks as soon as each page shows (a
//   name typed on a first start, the profile taken on a later one)
//   ("level_ms"; "load_ms": from the challenge's start key to that frame).
// Each runs once: only a process's first start is a start. Run the program
// once per measurement (bench/start_times.sh does, with cold and warm
// caches). With VN_START_FOLDER set, the program works in that folder: the
// data is copied there (with the files' times) only when it holds none, so
// that a second start finds the caches the first one wrote; with VN_COLD_START=1 the data's files are
// dropped from the system's page cache before the start.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DemoData.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "rules/VarnholtLevel.h"

namespace vk = plat::input;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the process started, from the kernel's start time (in clock
// ticks since boot) and the boot-time clock.
double SecondsSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command's name is in parentheses and may hold spaces: count from
  // after it. The start time is field 22; the state is field 3.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) start = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks = double(sysconf(_SC_CLK_TCK));
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(start) / ticks;
}

// The top live layer's name.
std::string Top() {
  CGameWorld* world = GetAppWorld();
  if (world == nullptr) return "";
  const auto& layers = world->GetLayers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager") return (*it)->GetName();
  }
  return "";
}

// Drops a folder's files from the page cache (after writing them out).
void DropFromPageCache(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The copy gets the times of the installed files: a file the program checks
// against its source by time (a texture converted from a Targa) stays as
// current as in the install, as an installer or an unpacked archive leaves
// it, rather than seeming older than its source by the order of the copy.
void KeepWriteTimes(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(from, error)) {
    if (!entry.is_regular_file(error)) continue;
    const auto time = entry.last_write_time(error);
    if (!error) std::filesystem::last_write_time(to / std::filesystem::relative(entry.path(), from), time, error);
  }
}

// The working folder with the data, as the header of this file tells.
bool EnterFolder(std::string& why) {
  const char* folder = std::getenv("VN_START_FOLDER");
  if (folder == nullptr || *folder == '\0') {
    if (!vnbench::EnterDataFolder(why)) return false;
  } else {
    std::error_code error;
    const std::filesystem::path data = std::filesystem::path(folder) / "data";
    if (!std::filesystem::exists(data, error)) {
      std::filesystem::create_directories(folder, error);
      std::filesystem::copy(vnbench::BuildData(), data, std::filesystem::copy_options::recursive, error);
      if (error) {
        why = "copying the data: " + error.message();
        return false;
      }
      KeepWriteTimes(vnbench::BuildData(), data);
    }
    if (::chdir(folder) != 0) {
      why = std::string("cannot enter ") + folder;
      return false;
    }
  }
  const char* cold = std::getenv("VN_COLD_START");
  if (cold != nullptr && std::string(cold) == "1") DropFromPageCache("data");
  return true;
}

class Program {
 public:
  // The program's start, up to its first frame; false when it fails.
  bool Start(std::string& why) {
    if (!EnterFolder(why)) return false;
    // The data folder's copy is not part of a start.
    m_Copy = Clock::now() - m_Mark;
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    InitFrameSteps();
    CreateSettings();
    if (!RegisterWindowClass(nullptr) || !CreateMainWindow(nullptr, plat::window::SW_SHOWNORMAL)) {
      why = "the window did not open";
      return false;
    }
    if (!GameInit(GetMainWindow(), nullptr)) {
      why = "the world did not start";
      return false;
    }
    return Frame();
  }

  // Reads the time since the process started; called before Start, which
  // takes the data copy off.
  void MarkProcessStart() {
    m_Mark = Clock::now();
    m_SinceStart = SecondsSinceProcessStart();
  }

  ~Program() {
    AppShutdown();
    plat::window::Shutdown();
  }

  // Runs the loop until a frame has been drawn; false when the program ends.
  bool Frame() {
    const uint32_t clock = GetFrameClock();
    for (;;) {
      plat::window::MSG message;
      while (plat::window::PeekMessage(&message, nullptr, true)) plat::window::DispatchMessage(&message);
      if (AppTick() == 0) return false;
      if (GetFrameClock() != clock) return true;
      usleep(500);
    }
  }

  // Frames until the page is on top (and drawn); false when it never comes.
  bool WaitFor(const char* page, int most = 2000) {
    for (int i = 0; i < most; ++i) {
      if (Top() == page) return Frame();
      if (!Frame()) return false;
    }
    return false;
  }

  void Click(int x, int y) {
    vk::MouseMotionEvent(x, y);
    vk::MouseButtonEvent(vk::kMouseLeft, true, x, y);
    Frame();
    vk::MouseButtonEvent(vk::kMouseLeft, false, x, y);
    Frame();
  }
  void Press(uint8_t key) {
    vk::KeyEvent(key, true, false);
    Frame();
    vk::KeyEvent(key, false, false);
    Frame();
  }
  // A point of the menus' 800 x 600 layouts, which stand centred.
  int PageX(int x) const { return (GetAppWorld()->GetScreenWidth() - 800) / 2 + x; }
  int PageY(int y) const { return (GetAppWorld()->GetScreenHeight() - 600) / 2 + y; }

  // Milliseconds since the process started, without the data copy.
  double Ms() const {
    return m_SinceStart * 1000.0 + std::chrono::duration<double, std::milli>(Clock::now() - m_Mark - m_Copy).count();
  }

 private:
  double m_SinceStart = 0.0;
  Clock::time_point m_Mark;
  Clock::duration m_Copy{};
};

// From the start to the main menu's first frame; false (with the reason) when
// it is not reached.
bool ToMenu(Program& program, benchmark::State& state, std::string& why) {
  program.MarkProcessStart();
  if (!program.Start(why)) return false;
  if (!program.WaitFor("SplashScreen")) {
    why = "no splash";
    return false;
  }
  state.counters["splash_ms"] = program.Ms();
  program.Click(400, 300);
  if (!program.WaitFor("MainScreen")) {
    why = "no main menu after the splash (" + Top() + " on top)";
    return false;
  }
  state.counters["menu_ms"] = program.Ms();
  return true;
}

void BM_StartToMenu(benchmark::State& state) {
  for (auto _ : state) {
    Program program;
    std::string why;
    if (!ToMenu(program, state, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(program.Ms() * 0.001);
  }
}

void BM_StartToLevel(benchmark::State& state) {
  for (auto _ : state) {
    Program program;
    std::string why;
    if (!ToMenu(program, state, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    // Play, a name, the profile, the challenges, the tutorial.
    // A first start asks for a name; a later one offers the profiles made.
    program.Click(program.PageX(400), program.PageY(192));
    for (int i = 0; i < 2000 && Top() != "EnterNameDialog" && Top() != "SelectProfileScreen"; ++i) {
      if (!program.Frame()) break;
    }
    if (Top() == "EnterNameDialog") {
      program.Frame();
      for (uint8_t key : {'T', 'E', 'S', 'S'}) program.Press(key);
      program.Press(vk::VK_RETURN);
    }
    if (!program.WaitFor("SelectProfileScreen")) {
      state.SkipWithError("no profile page");
      return;
    }
    program.Press(vk::VK_RETURN);
    if (!program.WaitFor("PlaySelectScreen")) {
      state.SkipWithError("no play page");
      return;
    }
    program.Press('C');
    if (!program.WaitFor("ChallengeScreen")) {
      state.SkipWithError("no challenge page");
      return;
    }
    const double start = program.Ms();
    program.Press(vk::VK_RETURN);
    bool drawn = false;
    for (int i = 0; i < 2000 && !drawn; ++i) {
      const CVarnholtLevel* level = GetVarnholtLevel();
      const bool loaded = level != nullptr && level->HasLiveGameLogic();
      if (!program.Frame()) break;
      drawn = loaded;
    }
    if (!drawn) {
      state.SkipWithError("the tutorial's level never drew");
      return;
    }
    state.counters["level_ms"] = program.Ms();
    state.counters["load_ms"] = program.Ms() - start;
    state.SetIterationTime(program.Ms() * 0.001);
  }
}

BENCHMARK(BM_StartToMenu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartToLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
