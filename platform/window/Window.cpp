#include "platform/window/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor/DeviceCursor.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/SdlEvents.h"
#include "platform/time/Time.h"
#include "platform/window/PointerCapture.h"
#include "platform/window/SingleInstance.h"

namespace plat::window {

struct WindowRecord {
  std::string className;
  std::string title;
  WNDPROC procedure = nullptr;
  Style style = Style::Overlapped;
  SDL_Window* sdl = nullptr;
  unsigned long xWindow = 0;  // the X11 window behind it, when there is one
  bool lost = false;          // destroyed by the window system
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool topmost = false;
  bool captured = false;  // the game asked for the pointer to stay inside
};

namespace {

struct State {
  std::map<std::string, WNDPROC> classes;
  std::vector<std::unique_ptr<WindowRecord>> windows;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  HWND focus = nullptr;
  int cursorCount = 0;
  bool cursorOverWindow = true;
  bool videoOpen = false;
  bool videoFailed = false;
  std::string videoError;
};

State& S() {
  static State state;
  return state;
}

std::atomic<bool> g_SignalQuit{false};
std::atomic<int> g_Headless{-1};

void Log(const char* text) {
  plat::debug::OutputDebugString(text);
}

// The display the desktop names, for messages.
std::string DisplayName() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0') return std::string("the display '") + display + "'";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0') return std::string("the display '") + wayland + "'";
  return "a display (DISPLAY is not set)";
}

// Drivers that open no display at all: the game would run unseen and, as the
// one copy allowed per user, turn every later start away. They are used only
// when asked for by name (SDL_VIDEODRIVER).
bool IsInvisibleDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
         std::strcmp(name, "evdev") == 0;
}

// The X11 connection's failures. Xlib reports them through process-wide
// handlers whose defaults print a dump and end the process; the game instead
// treats a protocol error about its own window as that window being gone (the
// window system destroyed it) and a lost connection as a clear fatal error.
// libX11 is the one SDL already loaded, so it is looked up, not linked.
using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
using XIOErrorHandlerFn = int (*)(Display*);
constexpr int kMaxXWindows = 16;
std::atomic<unsigned long> g_XWindows[kMaxXWindows];
std::atomic<unsigned long> g_XLostWindow{0};
XErrorHandlerFn g_PreviousXErrorHandler = nullptr;
int (*g_XSync)(Display*, Bool) = nullptr;
Display* g_XDisplay = nullptr;
std::string g_DisplayForLog;

bool IsOurXWindow(unsigned long id) {
  if (id == 0) return false;
  for (auto& known : g_XWindows) {
    if (known.load() == id) return true;
  }
  return false;
}

int OnXError(Display* display, XErrorEvent* error) {
  // A window or drawable that no longer exists (extension errors, such as
  // GLX's, name the same drawable).
  bool gone = error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code >= 128;
  if (gone && IsOurXWindow(error->resourceid)) {
    g_XLostWindow.store(error->resourceid);
    return 0;
  }
  // A request about a window that is already gone (the video layer asks about
  // the window or its frame while the window system tears it down) is not
  // worth ending the program over: the DestroyNotify that follows takes the
  // normal close path.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    plat::debug::OutputDebugString("Window: a request named a window that no longer exists\n");
    return 0;
  }
  return g_PreviousXErrorHandler != nullptr ? g_PreviousXErrorHandler(display, error) : 0;
}

int OnXConnectionLost(Display*) {
  // Nothing of the window system can be used any more, and Xlib ends the
  // process when this returns: say so plainly and leave.
  std::string line = "Window: the connection to " + g_DisplayForLog + " was lost\n";
  plat::debug::OutputDebugString(line.c_str());
  SingleInstance::Release();
  _exit(1);
}

void InstallXHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  auto setError = reinterpret_cast<XErrorHandlerFn (*)(XErrorHandlerFn)>(dlsym(x11, "XSetErrorHandler"));
  auto setIOError =
      reinterpret_cast<XIOErrorHandlerFn (*)(XIOErrorHandlerFn)>(dlsym(x11, "XSetIOErrorHandler"));
  g_XSync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
  g_DisplayForLog = DisplayName();
  if (setError != nullptr) g_PreviousXErrorHandler = setError(OnXError);
  if (setIOError != nullptr) setIOError(OnXConnectionLost);
  // The library stays loaded for the handlers' sake (SDL holds it anyway).
}

void RememberXWindow(WindowRecord* record) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(record->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  record->xWindow = static_cast<unsigned long>(info.info.x11.window);
  g_XDisplay = info.info.x11.display;
  InstallXHandlers();
  for (auto& slot : g_XWindows) {
    unsigned long empty = 0;
    if (slot.compare_exchange_strong(empty, record->xWindow)) break;
  }
  // The raw events carry the window system's own destruction of the window.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// Destroys the SDL window and waits for the server's answers while the
// game's error handler is in place: requests about a window that the window
// system already destroyed fail, and the video system's shutdown would
// otherwise hand those failures to Xlib's fatal default.
void DestroySdlWindow(WindowRecord* record) {
  if (record->sdl == nullptr) return;
  SDL_DestroyWindow(record->sdl);
  record->sdl = nullptr;
  if (record->xWindow != 0 && g_XSync != nullptr && g_XDisplay != nullptr) g_XSync(g_XDisplay, False);
}

// Wayland's client library prints its own complaint on standard error when it
// has no runtime folder to find the compositor's socket in; without one (and
// without an absolute socket path) no Wayland display can be reached anyway.
bool CanReachWayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && display[0] == '/') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && runtime[0] != '\0';
}

bool TryVideo(std::string* errors) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  if (!errors->empty()) *errors += "; ";
  *errors += SDL_GetError();
  return false;
}

bool OpenVideo() {
  State& s = S();
  if (s.videoOpen) return true;
  if (s.videoFailed) return false;
  // The game handles SIGTERM and SIGINT itself (InstallQuitSignals); SDL's own
  // handlers would turn them into events that mean something else here.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string errors;
  bool opened = false;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && chosen[0] != '\0') {
    opened = TryVideo(&errors);
  } else {
    for (int i = 0; !opened && i < SDL_GetNumVideoDrivers(); ++i) {
      const char* name = SDL_GetVideoDriver(i);
      if (name == nullptr || IsInvisibleDriver(name)) continue;
      if (std::strcmp(name, "wayland") == 0 && !CanReachWayland()) {
        if (!errors.empty()) errors += "; ";
        errors += "wayland not available";
        continue;
      }
      SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
      opened = TryVideo(&errors);
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (errors.empty()) errors = "no video driver";
  }
  if (!opened) {
    // Kept for GetWindowError: whoever asked for the window tells the user,
    // in one line.
    s.videoError = "could not open " + DisplayName() + ": " + errors;
    s.videoFailed = true;
    return false;
  }
  s.videoOpen = true;
  return true;
}

HWND FindBySdlId(uint32_t id) {
  for (auto& w : S().windows) {
    if (w->sdl != nullptr && SDL_GetWindowID(w->sdl) == id) return w.get();
  }
  return nullptr;
}

bool Exists(HWND window) {
  if (window == nullptr) return false;
  for (auto& w : S().windows) {
    if (w.get() == window) return true;
  }
  return false;
}

void ApplyCursor() {
  State& s = S();
  if (!s.videoOpen) return;
  // The game's device cursor replaces the desktop's arrow over the window, so
  // taking the arrow's shape away does not hide it; the show count does.
  bool show = s.cursorCount >= 0 && (s.cursorOverWindow || plat::cursor::IsShown());
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void Queue(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = plat::time::GetTimeMs();
  S().queue.push_back(msg);
}

void SetFocus(HWND window) {
  State& s = S();
  if (s.focus == window) return;
  HWND previous = s.focus;
  s.focus = window;
  plat::input::SetForeground(window != nullptr);
  if (previous != nullptr && Exists(previous)) {
    Queue(previous, WM_ACTIVATE, WA_INACTIVE, 0);
    Queue(previous, WM_ACTIVATEAPP, 0, 0);
  }
  if (window != nullptr) {
    Queue(window, WM_ACTIVATEAPP, 1, 0);
    Queue(window, WM_ACTIVATE, WA_ACTIVE, 0);
  }
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  HWND window = FindBySdlId(e.windowID);
  if (window == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: {
      bool pending = std::any_of(S().queue.begin(), S().queue.end(), [window](const MSG& m) {
        return m.hwnd == window && m.message == WM_PAINT;
      });
      if (!pending) Queue(window, WM_PAINT, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT_MOVED:
      window->x = e.data1;
      window->y = e.data2;
      Queue(window, WM_MOVE, 0, MakeLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window->width = e.data1;
      window->height = e.data2;
      Queue(window, WM_SIZE, 0, MakeLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetFocus(window);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (S().focus == window) SetFocus(nullptr);
      break;
    case SDL_WINDOWEVENT_ENTER:
      S().cursorOverWindow = true;
      Queue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // Outside the window the desktop's cursor is always shown.
      S().cursorOverWindow = false;
      ApplyCursor();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Queue(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// A window the window system destroyed (or closed from outside) takes the
// program's normal close path; what is left of it is never drawn again.
void WindowLost(unsigned long xWindow) {
  for (auto& w : S().windows) {
    if (w->xWindow != xWindow || w->lost) continue;
    w->lost = true;
    Log("Window: the window was destroyed by the window system\n");
    Queue(w.get(), WM_CLOSE, 0, 0);
  }
}

void TranslateEvent(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) TranslateWindowEvent(e.window);
  if (e.type == SDL_SYSWMEVENT && e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& event = e.syswm.msg->msg.x11.event;
    if (event.type == DestroyNotify) WindowLost(static_cast<unsigned long>(event.xdestroywindow.window));
  }
}

// Mouse messages come from the input layer, which keeps the cursor and the
// buttons; they go to the window the mouse belongs to, each move preceded by
// the cursor message the desktop sends before it.
void RouteMouseMessage(const plat::input::MouseMessage& message) {
  State& s = S();
  if (s.windows.empty()) return;
  HWND window = s.windows.front().get();
  if (message.message == WM_MOUSEMOVE) {
    Queue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
  }
  Queue(window, message.message, message.wParam, message.lParam);
}

// Brings everything outside into the queue: a quit asked for by a signal,
// restore requests from a second copy, and the desktop's events.
void Pump() {
  State& s = S();
  if (g_SignalQuit.exchange(false)) {
    Log("Window: quit requested by signal\n");
    PostQuitMessage(0);
  }
  if (SingleInstance::TakeRestoreRequest()) {
    Log("Window: another copy asked to bring the window to the front\n");
    if (!s.windows.empty()) BringToFront(s.windows.front().get());
  }
  if (!s.videoOpen) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    plat::input::HandleSdlEvent(e);
    TranslateEvent(e);
  }
  if (unsigned long lost = g_XLostWindow.exchange(0)) WindowLost(lost);
}

bool Confined(const WindowRecord& window) {
  return window.style == Style::Popup || window.captured;
}

// The desktop's grab follows the window's confinement while it is shown (a
// hidden window cannot hold the pointer).
void ApplyGrab(WindowRecord& window) {
  if (window.sdl == nullptr || !window.visible) return;
  SDL_SetWindowGrab(window.sdl, Confined(window) ? SDL_TRUE : SDL_FALSE);
}

bool Matches(const MSG& m, HWND window) {
  return window == nullptr || m.hwnd == window;
}

void OnSignal(int) {
  g_SignalQuit.store(true);
}

}  // namespace

bool IsHeadless() {
  int cached = g_Headless.load();
  if (cached < 0) {
    const char* value = std::getenv("VN_HEADLESS");
    cached = (value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0) ? 1 : 0;
    g_Headless.store(cached);
  }
  return cached == 1;
}

const char* GetWindowError() {
  return S().videoError.c_str();
}

bool IsDisplayUnavailable() {
  return S().videoFailed;
}

bool RegisterClass(const char* className, WNDPROC procedure) {
  if (className == nullptr || className[0] == '\0' || procedure == nullptr) return false;
  S().classes[className] = procedure;
  return true;
}

HWND CreateWindow(const char* className, const char* title, Style style, int x, int y, int width, int height,
                  bool visible) {
  State& s = S();
  if (className == nullptr) return nullptr;
  auto found = s.classes.find(className);
  if (found == s.classes.end()) {
    Log("Window: unknown window class\n");
    return nullptr;
  }
  if (width <= 0 || height <= 0) return nullptr;
  auto record = std::make_unique<WindowRecord>();
  record->className = className;
  record->title = title != nullptr ? title : "";
  record->procedure = found->second;
  record->style = style;
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;
  if (!IsHeadless()) {
    if (!OpenVideo()) return nullptr;
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    // A popup covers the screen by its position and size; the display mode
    // itself is the renderer's to change.
    if (style == Style::Popup) flags |= SDL_WINDOW_BORDERLESS;
    record->sdl = SDL_CreateWindow(record->title.c_str(), x, y, width, height, flags);
    if (record->sdl == nullptr) {
      s.videoError = std::string("could not create the window: ") + SDL_GetError();
      return nullptr;
    }
    RememberXWindow(record.get());
  }
  HWND handle = record.get();
  if (s.windows.empty()) {
    plat::input::SetMouseWindow(record->sdl);
    plat::input::SetMouseMessageSink(RouteMouseMessage);
  }
  s.windows.push_back(std::move(record));
  SendMessage(handle, WM_CREATE, 0, 0);
  if (visible && Exists(handle)) ShowWindow(handle, SW_SHOWNORMAL);
  return Exists(handle) ? handle : nullptr;
}

bool DestroyWindow(HWND window) {
  if (!Exists(window)) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  State& s = S();
  // The procedure may have destroyed it already while handling WM_DESTROY.
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [window](auto& w) { return w.get() == window; });
  if (it == s.windows.end()) return true;
  if (it == s.windows.begin()) {
    plat::input::SetMouseMessageSink({});
    plat::input::SetMouseWindow(nullptr);
  }
  DestroySdlWindow(it->get());
  s.windows.erase(it);
  if (s.focus == window) s.focus = nullptr;
  // Nothing queued for a window that is gone may reach a procedure.
  s.queue.erase(
      std::remove_if(s.queue.begin(), s.queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
      s.queue.end());
  return true;
}

bool IsWindow(HWND window) {
  return Exists(window);
}

HWND FindWindow(const char* className) {
  if (className == nullptr) return nullptr;
  for (auto& w : S().windows) {
    if (w->className == className) return w.get();
  }
  return nullptr;
}

bool ShowWindow(HWND window, int command) {
  if (!Exists(window)) return false;
  bool wasVisible = window->visible;
  if (command == SW_HIDE) {
    window->visible = false;
    if (window->sdl != nullptr) SDL_HideWindow(window->sdl);
    if (S().focus == window) SetFocus(nullptr);
    return wasVisible;
  }
  window->visible = true;
  if (window->sdl != nullptr) {
    if (command == SW_RESTORE) SDL_RestoreWindow(window->sdl);
    SDL_ShowWindow(window->sdl);
    if (!wasVisible) {
      SDL_RaiseWindow(window->sdl);
      SDL_SetWindowInputFocus(window->sdl);
    }
    ApplyGrab(*window);
  } else {
    // Without a display a shown window is the active one.
    SetFocus(window);
  }
  return wasVisible;
}

bool SetWindowText(HWND window, const char* text) {
  if (!Exists(window)) return false;
  window->title = text != nullptr ? text : "";
  if (window->sdl != nullptr) SDL_SetWindowTitle(window->sdl, window->title.c_str());
  return true;
}

const char* GetWindowText(HWND window) {
  return Exists(window) ? window->title.c_str() : "";
}

bool GetClientRect(HWND window, RECT* rect) {
  if (!Exists(window) || rect == nullptr) return false;
  int w = window->width;
  int h = window->height;
  if (window->sdl != nullptr) SDL_GetWindowSize(window->sdl, &w, &h);
  rect->left = 0;
  rect->top = 0;
  rect->right = w;
  rect->bottom = h;
  return true;
}

void* GetNativeWindow(HWND window) {
  return Exists(window) ? window->sdl : nullptr;
}

bool SetWindowPos(HWND window, bool topmost, int x, int y, int width, int height) {
  if (!Exists(window) || width <= 0 || height <= 0) return false;
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  window->topmost = topmost;
  if (window->sdl != nullptr) {
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowAlwaysOnTop(window->sdl, topmost ? SDL_TRUE : SDL_FALSE);
  }
  return true;
}

bool SetClientSize(HWND window, int width, int height) {
  if (!Exists(window) || width <= 0 || height <= 0) return false;
  window->width = width;
  window->height = height;
  if (window->sdl != nullptr) SDL_SetWindowSize(window->sdl, width, height);
  return true;
}

void BringToFront(HWND window) {
  if (!Exists(window)) return;
  window->visible = true;
  if (window->sdl != nullptr) {
    SDL_RestoreWindow(window->sdl);
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
  } else {
    SetFocus(window);
  }
}

void SetPointerCaptured(HWND window, bool captured) {
  if (!Exists(window) || window->captured == captured) return;
  window->captured = captured;
  ApplyGrab(*window);
}

bool IsPointerConfined(HWND window) {
  return Exists(window) && Confined(*window);
}

HWND GetFocus() {
  HWND focus = S().focus;
  return Exists(focus) ? focus : nullptr;
}

HWND GetParent(HWND) {
  return nullptr;
}

void SetCursor(bool visible) {
  State& s = S();
  s.cursorOverWindow = visible;
  ApplyCursor();
}

int ShowCursor(bool show) {
  State& s = S();
  // The count does not bring back a cursor whose shape was taken away over
  // the window (SetCursor(false)); the desktop's own returns outside it.
  s.cursorCount += show ? 1 : -1;
  ApplyCursor();
  return s.cursorCount;
}

void RefreshCursor() {
  ApplyCursor();
}

bool IsSystemCursorVisible() {
  const State& s = S();
  return s.cursorCount >= 0 && s.cursorOverWindow;
}

bool PeekMessage(MSG* msg, HWND window, bool remove) {
  Pump();
  State& s = S();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(*it, window)) continue;
    if (msg != nullptr) *msg = *it;
    if (remove) s.queue.erase(it);
    return true;
  }
  if (s.quitPosted) {
    if (msg != nullptr) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quitCode);
      msg->time = plat::time::GetTimeMs();
    }
    if (remove) s.quitPosted = false;
    return true;
  }
  // An empty queue gives the processor away for a moment, as waiting on the
  // desktop's queue would; the game's loop polls it between frames.
  std::this_thread::sleep_for(std::chrono::microseconds(500));
  return false;
}

int GetMessage(MSG* msg, HWND window) {
  MSG local;
  for (;;) {
    if (PeekMessage(&local, window, true)) break;
    if (S().videoOpen) {
      SDL_WaitEventTimeout(nullptr, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (msg != nullptr) *msg = local;
  return local.message == WM_QUIT ? 0 : 1;
}

bool TranslateMessage(const MSG*) {
  return false;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || !Exists(msg->hwnd)) return 0;
  return msg->hwnd->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!Exists(window) || window->procedure == nullptr) return 0;
  return window->procedure(window, message, wParam, lParam);
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && !Exists(window)) return false;
  Queue(window, message, wParam, lParam);
  return true;
}

void PostQuitMessage(int exitCode) {
  State& s = S();
  s.quitPosted = true;
  s.quitCode = exitCode;
}

LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

void InstallQuitSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void Shutdown() {
  State& s = S();
  plat::input::SetMouseMessageSink({});
  plat::input::SetMouseWindow(nullptr);
  for (auto& w : s.windows) DestroySdlWindow(w.get());
  s.windows.clear();
  s.queue.clear();
  s.focus = nullptr;
  s.quitPosted = false;
  // The cursor's show count and shape belonged to the windows just removed.
  s.cursorCount = 0;
  s.cursorOverWindow = true;
  if (s.videoOpen) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    s.videoOpen = false;
  }
  // Whether to run headless is read again when windows are next made.
  g_Headless.store(-1);
}

SDL_Window* GetDesktopWindow(HWND window) {
  return IsWindow(window) ? window->sdl : nullptr;
}

}  // namespace plat::window
