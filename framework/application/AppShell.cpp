/*
 * Carries the program from start to end: it prepares the folder, files and settings, opens the
 * window, builds the game world, then alternates between draining window messages and running one
 * frame. The free functions share one state record, g_App, which holds the window, the world, the
 * settings and the video mode. The order of the start matters, since the window reads the settings
 * and the world takes both. The window procedure can run before the world exists and after it is
 * gone, so the code it reaches checks for a null world. However the end comes, it goes through
 * AppShutdown, whose quit message stops the loop.
 */
#include "framework/application/AppShell.h"

#include <cstdio>
#include <string>
#include <thread>

#include "core/diag/DebugLog.h"
#include "core/ini/IniCache.h"
#include "core/settings/GameSettings.h"
#include "core/settings/Settings.h"
#include "framework/application/InstallFolderRecord.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/InstallRoots.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/process/CommandLine.h"
#include "platform/rand/Rand.h"
#include "platform/registry/Registry.h"
#include "platform/time/Time.h"
#include "platform/window/SingleInstance.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"

using namespace plat::window;

// With MinStep at 33 this is 4 * 33 + 1 = 133 milliseconds.
uint32_t MaxStep = 4 * MinStep + 1;

namespace {

// Also the window's title and the key by which a second start finds the running copy, so the
// window class and that search must keep using the same string.
constexpr const char* kClassName = "Varnholt";

AppGameParts g_GameParts;

// Owns the world and the settings through plain pointers. AppShutdown deletes them, and AppStartUp
// frees the settings itself when the window fails to open.
struct AppState {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  CGameWorld* world = nullptr;
  CGameSettings* settings = nullptr;
  uint32_t frameClock = 0;
  VideoModeState videoMode = VideoModeState::None;
  int clientWidth = kWindowedWidth;
  int clientHeight = kWindowedHeight;
  // The last cursor state handed to the system cursor, so that repeated
  // cursor messages do not pile up its show count.
  int systemCursorState = -1;
};

AppState g_App;

// Null until the world has a render context, so callers test the result before they touch the
// device.
CD3DRasterizer* Renderer() {
  if (g_App.world == nullptr || g_App.world->GetRenderContext() == nullptr) return nullptr;
  return g_App.world->GetRenderContext()->GetDeviceRasterizer();
}

void SetScreenBitDepthFrom(CD3DRasterizer* renderer) {
  const CSurfaceLock* lock = renderer->GetSurfaceLock();
  // A green mask of 0x3E0 covers five bits, which marks the 15-bit format even if the surface
  // reports 16 bits per pixel. Any other format is rounded down to whole bytes: 16 stays 16, 32
  // stays 32.
  ScreenBitDepth = lock->m_GreenMask == 0x3E0 ? 15 : (lock->m_BitsPerPixel / 8) * 8;
}

// Fullscreen play puts the window over the whole screen at the mode's size.
void PlaceWindow(const char* prefix) {
  // In windowed mode the position and size are left alone and the window is only shown.
  if (g_App.settings != nullptr && g_App.settings->GetData().m_Fullscreen != 0 && g_App.world != nullptr) {
    int width = g_App.world->GetScreenWidth();
    int height = g_App.world->GetScreenHeight();
    DebugPrintf("%s: SetWindowPos w = %d, h = %d\n", prefix, width, height);
    bool moved = SetWindowPos(g_App.window, true, 0, 0, width, height);
    std::string line =
        std::string(prefix) + (moved ? ": Successed SetWindowPos call.\n" : ": Failed SetWindowPos call.\n");
    plat::debug::OutputDebugString(line.c_str());
  }
  ShowWindow(g_App.window, SW_SHOWNORMAL);
}

// Runs the queue dry for the window; false when WM_QUIT arrived (the program
// has then shut down).
bool DrainWindowMessages(HWND window) {
  MSG msg;
  while (PeekMessage(&msg, window, false)) {
    // GetMessage answers 0 for WM_QUIT, which must not be dispatched but ends the program.
    if (GetMessage(&msg, window) == 0) {
      AppShutdown();
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

}  // namespace

// MaxStep is a writable global, so each start puts it back to the value derived from MinStep.
void InitFrameSteps() {
  MaxStep = 4 * MinStep + 1;
}

CGameSettings* GetAppSettings() {
  return g_App.settings;
}
CGameWorld* GetAppWorld() {
  return g_App.world;
}
HWND GetMainWindow() {
  return g_App.window;
}
VideoModeState GetVideoModeState() {
  return g_App.videoMode;
}
uint32_t GetFrameClock() {
  return g_App.frameClock;
}
void SetFrameClock(uint32_t time) {
  g_App.frameClock = time;
}

// Derives the folder from the command line. For "/games/v/bin/app" -x in quotes, the program part
// is cut before the closing quote, the last separator leaves "/games/v/bin with its opening quote,
// and that quote is then erased. A program name without a separator, or one directly under the
// root, leaves the current directory and the player roots as they were.
void SetWorkingFolder() {
  std::string line = plat::process::GetCommandLine();
  // Only the program path is cut; arguments may hold separators of their own.
  std::string program;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    program = line.substr(0, close == std::string::npos ? std::string::npos : close);
  } else {
    program = line.substr(0, line.find(' '));
  }
  size_t cut = program.find_last_of('/');
  // Backslashes count only when the path holds no forward slash at all.
  if (cut == std::string::npos) cut = program.find_last_of('\\');
  if (cut == std::string::npos) return;
  std::string folder = program.substr(0, cut);
  if (!folder.empty() && folder[0] == '"') folder.erase(0, 1);
  if (folder.empty()) return;
  // A build folder holds its data and takes what the game writes; an
  // installed copy reads its data from the install root and writes to the
  // player's folders.
  const plat::fs::InstallLayout layout = plat::fs::FindInstallLayout(folder);
  // Later steps name their files relative to this directory, so it has to be set before any of
  // them run.
  plat::fs::SetCurrentDirectory(layout.data);
  plat::fs::SetPlayerRoots(layout.installed ? plat::fs::PlayerRootsFromEnvironment()
                                            : plat::fs::PlayerRoots{});
  if (layout.installed) {
    const plat::fs::PlayerRoots roots = plat::fs::GetPlayerRoots();
    if (roots.IsSet()) {
      DebugPrintf("Data from %s; settings in %s, the player's files in %s, caches in %s\n",
                  layout.data.c_str(), roots.config.c_str(), roots.data.c_str(), roots.cache.c_str());
    } else {
      DebugPrintf("Data from %s; no home folder found, so the player's files go to the install folder\n",
                  layout.data.c_str());
    }
  }
  // The answer is ignored: a start goes on whether or not the folder could be recorded.
  RecordInstallDirectory(layout.data);
}

// The paths are relative, so SetWorkingFolder must have run. It must also follow the check for
// another copy, whose unfinished writes would otherwise look like leftovers.
size_t RemoveInterruptedSaves() {
  size_t removed = plat::registry::RemoveInterruptedWrites();
  for (const char* file : {kSettingsFileName, kIniCacheFileName, "data/fonts/*"})
    removed += plat::fs::RemoveInterruptedWrites(file);
  // Each player's profile folder.
  for (const plat::fs::FindData& entry : plat::fs::FindFiles("profiles/*")) {
    if (entry.isDirectory) removed += plat::fs::RemoveInterruptedWrites("profiles/" + entry.name + "/*");
  }
  // The list ends at its null entry; a null list means the game has no files of its own to clear.
  if (const char* const* files = g_GameParts.savedFiles) {
    for (; *files != nullptr; ++files) removed += plat::fs::RemoveInterruptedWrites(*files);
  }
  if (removed > 0)
    DebugPrintf("Removed %u files left by saves that a former run did not finish.\n", unsigned(removed));
  return removed;
}

void CreateSettings() {
  g_App.settings = new CGameSettings();
  g_App.settings->Load();
  // The high bit means the key is down at this moment. Holding F12 during the start flips between
  // fullscreen and windowed, and the choice is saved for later starts.
  if (plat::input::GetAsyncKeyState(plat::input::VK_F12) & 0x8000) {
    CSettingsData& data = g_App.settings->GetData();
    data.m_Fullscreen = data.m_Fullscreen != 0 ? 0 : 1;
    plat::debug::OutputDebugString(data.m_Fullscreen != 0 ? "Switching to Fullscreen Mode!\n"
                                                          : "Switching to Windowed Mode!\n");
    g_App.settings->Save();
  }
  // Done after the save above, so a switch to windowed mode writes the loaded width and height to
  // the file, not the fixed 800 by 600.
  if (g_App.settings->GetData().m_Fullscreen == 0) {
    g_App.settings->GetData().m_Width = kWindowedWidth;
    g_App.settings->GetData().m_Height = kWindowedHeight;
  }
}

bool RegisterWindowClass(HINSTANCE) {
  return RegisterClass(kClassName, MainWindowProc);
}

// Needs the registered class, and the settings to choose between the two window styles. The window
// is stored in g_App only once creation has succeeded.
bool CreateMainWindow(HINSTANCE instance, int showCommand) {
  g_App.instance = instance;
  bool fullscreen = g_App.settings != nullptr && g_App.settings->GetData().m_Fullscreen != 0;
  HWND window = nullptr;
  if (fullscreen) {
    int width = static_cast<int>(g_App.settings->GetData().m_Width);
    int height = static_cast<int>(g_App.settings->GetData().m_Height);
    window = CreateWindow(kClassName, kClassName, Style::Popup, 0, 0, width, height, true);
    if (window != nullptr) {
      SetCursor(false);
      ShowWindow(window, SW_SHOWNORMAL);
    }
  } else {
    window =
        CreateWindow(kClassName, kClassName, Style::Overlapped, 0, 0, kWindowedWidth, kWindowedHeight, false);
    if (window != nullptr) {
      RECT client;
      GetClientRect(window, &client);
      // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
      g_App.clientWidth = client.right;
      g_App.clientHeight = client.bottom;
      ShowWindow(window, showCommand);
    }
  }
  if (window == nullptr) return false;
  g_App.window = window;
  return true;
}

void OnWindowActivate() {
  // The world counts as active only while this window holds the keyboard focus, not merely because
  // an activation message came.
  if (g_App.world != nullptr) g_App.world->SetActive(GetFocus() == g_App.window);
}

// Closing runs in a chain: WM_CLOSE destroys the window, WM_DESTROY calls AppShutdown, and the
// quit message posted there makes the loop's next GetMessage answer 0. The loop then calls
// AppShutdown again, which finds no world and returns.
LRESULT MainWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      plat::process::CloseHelp("Varnholt.HLP");
      AppShutdown();
      return 0;
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATEAPP:
      return 0;
    case WM_ACTIVATE:
      OnWindowActivate();
      return 0;
    case WM_PAINT:
      return 1;
    case WM_CLOSE:
    case WM_QUIT:
      DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      // A nonzero answer tells the system the background is dealt with, so it does not paint over
      // the rendered picture.
      return 1;
    case WM_SETCURSOR: {
      SetCursor(false);
      CD3DRasterizer* renderer = Renderer();
      CMouseCursor* cursor = g_App.world != nullptr ? g_App.world->GetMouseCursor() : nullptr;
      if (cursor != nullptr && renderer != nullptr) {
        bool active = cursor->IsActive();
        renderer->ShowCursor(active);
        // The state starts at -1, which matches neither 0 nor 1, so the first message always
        // reaches the system cursor.
        if (g_App.systemCursorState != (active ? 1 : 0)) {
          ShowCursor(active);
          g_App.systemCursorState = active ? 1 : 0;
        }
      }
      return 1;
    }
    case WM_DISPLAYCHANGE:
    case WM_COMMAND:
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: {
      return ForwardMouseMessage(window, message, wParam, lParam);
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

bool GameInit(HWND window, HINSTANCE instance) {
  // Seeded before the world is built, so random draws during its construction already follow the
  // new seed.
  plat::rand::Srand(plat::time::GetTimeMs());
  g_App.window = window;
  g_App.world = g_GameParts.createWorld != nullptr ? g_GameParts.createWorld(window, instance, g_App.settings)
                                                   : new CGameWorld(window, instance, g_App.settings, true);
  // Needs the world from the line above; without one it returns at once.
  SetProperVideoModeForUserInterface();
  SetCursor(false);
  if (CMouseCursor* cursor = g_App.world->GetMouseCursor()) {
    cursor->Setup(0);
    cursor->Show(true);
  }
  if (g_GameParts.createFirstScreen != nullptr) g_App.world->InsertLayerAtBottom(g_GameParts.createFirstScreen());
  // Read after the world and the first screen are built, so that the time spent loading does not
  // become game time.
  g_App.frameClock = plat::time::GetTimeMs();
  ShowWindow(window, SW_SHOWNORMAL);
  return true;
}

// Clears the session's messages and places the window on every call, but sets up the device again
// only when another mode was current.
void SetProperVideoModeForUserInterface() {
  if (g_App.world == nullptr) return;
  if (CSessionManager* session = g_App.world->GetSessionManager()) {
    if (CMessageManager* messages = session->GetMessageManager()) messages->Clear();
  }
  CRenderContext* context = g_App.world->GetRenderContext();
  if (g_App.videoMode != VideoModeState::UserInterface && context != nullptr) {
    CD3DRasterizer* renderer = g_App.world->EnsureDeviceRasterizer();
    context->m_DetailLodScale = 1.0f;
    // A copy, so the fixed interface mode of 800 by 600 at 16 bits never overwrites the player's
    // own settings.
    CSettingsData mode;
    if (g_App.settings != nullptr) mode = g_App.settings->GetData();
    // Comes before the assignments below, which must have the last word on size, depth and texture
    // mode.
    mode.SetDetailDefaults();
    mode.m_Width = kWindowedWidth;
    mode.m_Height = kWindowedHeight;
    mode.m_BitsPerPixel = 16;
    mode.m_TextureMode = 0;
    mode.m_Fullscreen = g_App.settings != nullptr ? g_App.settings->GetData().m_Fullscreen : 0;
    renderer->Init(g_App.window, mode, false);
    context->Init(renderer, nullptr);
    // Reads the surface format, so it has to follow the renderer's Init for the new mode.
    SetScreenBitDepthFrom(renderer);
    g_App.videoMode = VideoModeState::UserInterface;
  }
  PlaceWindow("SetProperVideoModeForUserInterface");
}

void SetProperVideoModeForRender() {
  CD3DRasterizer* renderer = Renderer();
  if (renderer == nullptr) return;
  // Only a change from the interface mode applies the player's settings. If the render mode is
  // already current, edited settings wait until the interface mode has been set in between.
  if (g_App.videoMode == VideoModeState::UserInterface && g_App.settings != nullptr) {
    CRenderContext* context = g_App.world->GetRenderContext();
    renderer->Init(g_App.window, g_App.settings->GetData(), false);
    context->m_DetailLodScale = 1.0f;
    context->Init(renderer, nullptr);
    renderer->m_MipLodBias = 0.0f;
    renderer->m_ConstructionFlag = 0;
    SetScreenBitDepthFrom(renderer);
    g_App.videoMode = VideoModeState::Render;
  }
  PlaceWindow("SetProperVideoModeForRender");
}

// May be called repeatedly: the world pointer marks whether there is anything to shut down.
void AppShutdown() {
  if (g_App.world == nullptr) return;
  // The world was given the settings pointer when it was created, so it goes first and the
  // settings after it.
  delete g_App.world;
  g_App.world = nullptr;
  delete g_App.settings;
  g_App.settings = nullptr;
  // The renderer went with the world; a later start makes a new one.
  g_App.videoMode = VideoModeState::None;
  // Forgets the last cursor state, so a later start hands its first one to the system again.
  g_App.systemCursorState = -1;
  plat::debug::OutputDebugString("Program should quit normally now...\n");
  ShowCursor(true);
  PostQuitMessage(0);
}

// Each step relies on those before it: the folder before the files, the clean-up before the caches
// and settings are read, the settings before the window. It ends with the first frame, whose
// result decides whether the program runs on.
bool AppStartUp(HINSTANCE instance, int showCommand, int* result) {
  *result = 0;
  if (SingleInstance::FindOtherCopyAndRestore(kClassName)) {
    // The other copy's window may be on another desktop or hidden: the one
    // who started this copy is told why nothing new appears.
    std::fputs("Varnholt is already running; its window was brought to the front.\n", stderr);
    return false;
  }
  InitFrameSteps();
  SetWorkingFolder();
  RemoveInterruptedSaves();
  LoadIniCache();
  CreateSettings();
  if (!RegisterWindowClass(instance)) return false;
  if (!CreateMainWindow(instance, showCommand)) {
    // AppShutdown would do nothing here, as no world exists yet, so the settings are freed by
    // hand.
    delete g_App.settings;
    g_App.settings = nullptr;
    // A copy without a window must not turn later starts away, not even while
    // its message is on screen; and a start that failed does not end with 0.
    SingleInstance::Release();
    std::string text = std::string("Varnholt could not open its window: ") + GetWindowError();
    plat::dialog::MessageBox(nullptr, text.c_str(), kClassName,
                             plat::dialog::MB_OK | plat::dialog::MB_ICONERROR);
    *result = 1;
    return false;
  }
  // Handles the messages that creating the window left behind before the world is built.
  if (!DrainWindowMessages(g_App.window)) return false;
  GameInit(g_App.window, instance);
  return AppTick() != 0;
}

bool AppLoopPass() {
  MSG msg;
  // The null window takes in messages for every window of the thread, unlike the drain during
  // start-up. The queue is emptied before the frame, so the frame sees the latest input.
  while (PeekMessage(&msg, nullptr, false)) {
    if (GetMessage(&msg, nullptr) == 0) {
      AppShutdown();
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return AppTick() != 0;
}

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int showCommand) {
  int result = 0;
  // The result is 1 when the window could not be opened; a start that ended for another reason
  // gives 0.
  if (!AppStartUp(instance, showCommand, &result)) return result;
  while (AppLoopPass()) {
  }
  return 0;
}

// Copies the record but not the savedFiles array it points to, which must stay alive until the
// start has read it. Parts set after GameInit has run no longer affect that world or its first
// screen.
void SetAppGameParts(const AppGameParts& parts) {
  g_GameParts = parts;
}

const AppGameParts& GetAppGameParts() {
  return g_GameParts;
}
