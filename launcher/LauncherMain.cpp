/*
 * Starts the launcher, runs its message loop and tears it down. The entry gives way to a copy
 * already running or to a sibling tool, and otherwise makes the window and then the screen. Each
 * pass of the loop handles one message, steps the screen if none waits and the launcher is active,
 * or sleeps. The window procedure and the keyboard hook reach the screen through Screen(), which
 * is empty before it is made and after it is reset, so both check it first.
 */
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "launcher/LauncherScreen.h"
#include "platform/bitmap/WindowTarget.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/InstallRoots.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/time/Time.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"
#include "ui/StringTable.h"

namespace {

namespace win = plat::window;

constexpr const char* kClassName = "Varnholt Starter";

std::unique_ptr<CLauncherScreen>& Screen() {
  static std::unique_ptr<CLauncherScreen> screen;
  return screen;
}

intptr_t KeyHook(int code, uintptr_t wParam, intptr_t lParam) {
  // Bit 31 of lParam is set when a key goes up, so a key acts on its press alone.
  const bool released = (static_cast<uint32_t>(lParam) & 0x80000000u) != 0;
  if (code == plat::input::HC_ACTION && !released) {
    if (wParam == plat::input::VK_ESCAPE) {
      win::PostMessage(Launcher().window, win::WM_CLOSE, 0, 0);
    } else if (Screen()) {
      uint8_t state[256];
      plat::input::GetKeyboardState(state);
      uint8_t character = 0;
      // Only a result of 1 means exactly one character; other keys are still posted, with
      // character 0.
      if (plat::input::ToAscii(static_cast<uint32_t>(wParam), 0, state, &character) != 1) character = 0;
      Screen()->PostKey(static_cast<uint32_t>(wParam), character);
    }
  }
  return 0;
}

// Whatever way the entry leaves once it holds the one-copy guard, the guard's
// socket goes with it: a socket file left behind would only make the next
// start clean up after this one.
struct InstanceGuard {
  ~InstanceGuard() { plat::window::SingleInstance::Release(); }
};

// The web sites are deployment settings (no built-in addresses).
void LoadSiteSettings() {
  plat::registry::Key key;
  // Without the key both sites keep the values they had.
  if (!plat::registry::OpenKey("Software\\QuorlwickGames\\VNUpdater\\", &key)) return;
  plat::registry::GetString(key, "PublisherSite", &Launcher().publisherSite);
  plat::registry::GetString(key, "MakerSite", &Launcher().makerSite);
  plat::registry::CloseKey(&key);
}

}  // namespace

win::LRESULT LauncherWndProc(win::HWND window, uint32_t message, win::WPARAM wParam, win::LPARAM lParam) {
  if (Screen()) Screen()->HandleMessage(window, message, wParam, lParam);
  switch (message) {
    case win::WM_DESTROY:
      if (Screen()) Screen()->Close();
      plat::bitmap::ReleaseWindowTarget(window);
      // Makes GetMessage return 0 in the entry's loop, and the 0 given here becomes the exit code.
      win::PostQuitMessage(0);
      return 0;
    case win::WM_SIZE:
      // 1: minimised.
      Launcher().active = wParam != 1;
      return win::DefWindowProc(window, message, wParam, lParam);
    case win::WM_ACTIVATEAPP:
      Launcher().active = wParam != 0;
      return 0;
    default:
      return win::DefWindowProc(window, message, wParam, lParam);
  }
}

int LauncherWinMain(int argc, const char* const* argv) {
  // Every relative path of the launcher and the updater starts in the install
  // folder: its own folder, or the installed data folder of an installed
  // copy, which its command line names as its folder too.
  const plat::fs::InstallLayout layout = plat::fs::FindInstallLayout(plat::fs::GetExecutableFolder());
  plat::process::SetCommandLine(argc, argv, layout.installed ? layout.data.c_str() : nullptr);
  // Leaves before the guard exists, so this copy does not release the socket of the running one.
  if (plat::window::SingleInstance::FindOtherCopyAndRestore("VNUpdater")) return 0;
  const InstanceGuard guard;

  std::string arguments;
  // Starts at 1 to skip the program name. The space after each argument is what ends a language
  // code.
  for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + " ";
  LauncherState& state = Launcher();
  state.language = ParseLauncherArguments(arguments, &state.autoUpdate);

  state.startTime = plat::time::GetTimeMs();
  // Reading a button also clears its pressed-since-last-poll mark, so earlier clicks are
  // forgotten.
  plat::input::GetAsyncKeyState(plat::input::VK_LBUTTON);
  plat::input::GetAsyncKeyState(plat::input::VK_RBUTTON);

  // Comes before the first ProgramFolder call, which falls back to the current folder, and before
  // the strings load from a relative path.
  plat::fs::SetCurrentDirectory(layout.data);
  if (plat::fs::Exists(ProgramFolder() + "/Plontex")) {
    const std::string tool = plat::fs::ResolvePath(ProgramFolder() + "/Plontex");
    // If the tool cannot be started, the launcher carries on as usual.
    if (plat::process::Spawn(tool, {tool})) return -1;
  }

  win::RegisterClass(kClassName, &LauncherWndProc);
  state.window =
      win::CreateWindow(kClassName, "Varnholt Updater", win::Style::Overlapped, -1, -1, 400, 300, false);
  if (state.window == nullptr) return 0;

  CStringTable strings;
  // Borrows a local of this function, so the pointer is set back to null before the loop's exit
  // returns.
  state.strings = &strings;
  LoadLauncherStrings(strings, state.language);
  state.updater = LoadUpdaterSettings();
  LoadSiteSettings();

  win::ShowWindow(state.window, win::SW_SHOW);
  Screen() = std::make_unique<CLauncherScreen>();
  if (!Screen()->Init(plat::process::GetCommandLine())) return 0;
  const plat::input::HookHandle hook = plat::input::SetKeyboardHook(&KeyHook);
  win::InstallQuitSignals();

  int exitCode = 0;
  win::MSG msg;
  while (true) {
    // Only looks; the message stays queued for GetMessage, which removes it and reports quitting
    // as 0.
    if (win::PeekMessage(&msg, nullptr, false)) {
      if (win::GetMessage(&msg, nullptr) == 0) {
        exitCode = static_cast<int>(msg.wParam);
        break;
      }
      win::TranslateMessage(&msg);
      win::DispatchMessage(&msg);
    } else if (state.active) {
      Screen()->Tick();
    } else {
      // Keeps an inactive launcher from spinning; messages are still looked for about thirty times
      // a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
  }
  plat::input::UnhookKeyboardHook(hook);
  // The screen goes while the string table is still in place, because its updater was made with
  // that table.
  Screen().reset();
  plat::bitmap::ReleaseWindowTarget(state.window);
  state.strings = nullptr;
  win::Shutdown();
  return exitCode;
}
